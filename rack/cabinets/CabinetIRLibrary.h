#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace EffectRack
{
/** One impulse response of the cabinet library: immutable once the library is built. */
struct CabinetIR
{
    juce::String name;
    double rate = 0.0;
    std::vector<float> samples;
    float meanSquare = 0.0f;   ///< sum of squares (in double) / length; > 0 for every entry
};

/** Where the user's own responses come from, and the limits of the scan (outside input). */
struct CabinetUserFolderScan
{
    static constexpr int maxDepth = 8;                       ///< sub-folder levels below the user folder
    static constexpr juce::int64 maxFileBytes = 128 << 20;   ///< larger files are skipped
    static constexpr int maxEntriesVisited = 100000;         ///< the walk stops after this many entries
    static constexpr int maxFrames = 32768;                  ///< frames read from a file
    static constexpr double minRate = 8000.0, maxRate = 384000.0;

    /** The regular files below `folder` (symlinks followed without cycles, at most maxDepth
        levels, FIFOs, devices and oversized files left out) whose names end in ".wav" in any case,
        as sorted full paths. */
    static std::vector<juce::File> findFiles (const juce::File& folder);

    /** Reads one user response (the first channel of at most maxFrames frames). Returns false with
        the reason when the file is not usable: not a readable WAV file, a rate outside
        minRate..maxRate, no frames, non-finite samples, or silence. */
    static bool load (const juce::File& file, CabinetIR& result, juce::String& reason);

    /** The name of a user response: the file name without its extension (a name that is only an
        extension, such as ".wav", is kept whole). */
    static juce::String nameOf (const juce::File& file);
};

/** The cabinet impulse-response library: the 66 built-in responses followed by the usable ".wav"
    files of the per-user folder "user_cab_dsp" (at most 512 entries in all), in sorted path order
    so that the indices hosts store stay the same between runs.

    One list per process, built on first use (never at static initialisation): the first call of
    getInstance, getIRNames or getNumIRs generates the built-in responses and scans the folder.
    The list never changes afterwards and holds only raw samples: each Cabinets instance converts
    what it needs to its own rate. Every member is safe to read from any thread; the first call
    reads files, so make it off the audio thread (the Cabinets effect makes it in prepare and in
    its state code). Skipped user files are reported with one line each on standard error. */
class CabinetEffectModelSharedData
{
public:
    static constexpr int maxEntries = 512;
    static constexpr int numBuiltIn = 66;

    /** The process-wide library, built on the first call (thread-safe). Not on the audio thread. */
    static std::shared_ptr<const CabinetEffectModelSharedData> getInstance();

    /** Appends every entry's name in index order (names is not cleared first). */
    static void getIRNames (juce::StringArray& names);

    /** The number of entries (66 plus the user responses loaded). */
    static int getNumIRs();

    /** A library of the built-in responses plus the usable files below userFolder (tests and the
        instance use it; an invalid File or a non-folder gives the built-in responses only). */
    explicit CabinetEffectModelSharedData (const juce::File& userFolder);

    int size() const noexcept { return (int) entries.size(); }
    const CabinetIR& entry (int index) const noexcept { return entries[(size_t) index]; }

    /** The first entry named exactly `name` (case-sensitive), or -1. */
    int indexOf (const juce::String& name) const;

    /** The per-user folder of the user responses (created when missing). */
    static juce::File userFolder();

private:
    void add (const juce::String& name, const float* samples, int length, double rate);

    std::vector<CabinetIR> entries;
};
} // namespace EffectRack
