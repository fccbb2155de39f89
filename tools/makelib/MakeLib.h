#pragma once

#include "SampleLibraryWriter.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/** The demo sample library generator behind `gorvanth-makelib`: plucked steel strings by
    physical modelling on all seven strings, damped and harmonic sets, glides, noises, releases,
    and long decaying resonance and tail sets, written in the loader's on-disk format.

    A voice plays its three layers (pluck, resonance, tail) at the pitch ratio of the pluck's
    zone, so every set is recorded at the same frets: a tail or resonance sample then always sits
    on the pluck's own note.

    Only the core of the sample sets is generated: every set a fallback chain ends at (the solo
    twin where the chain's chord set would reach it), so every set the engine can ask for finds a
    sample through the fallbacks. The tables below drive the generator, its tests and its docs. */
namespace MakeLib
{
/** How a set sounds. */
enum class Voice
{
    open, muted, picked, glideDown, glideUp, legato, harmonic, pinchHarmonic, tremolo, swell,
    releaseOpen, releaseMuted, resonance, tailSolo, tailChord
};

/** One generated sample set. */
struct SetPlan
{
    const char* name;
    Voice voice;
    bool core;           ///< core sets get the longer samples and every zone
    bool spec = false;   ///< a set a pluck asks for as its technique's set: read on layer 0 over the whole neck ("spec/")
};

/** The generated sets. */
const std::vector<SetPlan>& sets();

/** Noise numbers the engine plays (one sample each): pick noises, strum scrapes, knocks, squeaks. */
const std::vector<int>& noiseNumbers();

/** One library size. */
struct SizePlan
{
    const char* name;
    std::vector<int> zoneFrets;        ///< recording frets of every set's zones
    std::vector<int> velocities;       ///< velocity layers
    int roundRobins;                   ///< of the core sets
    int otherRoundRobins;              ///< of the other sets
    double coreSeconds, otherSeconds;  ///< pluck lengths; each ends in a slow fade the tail covers
    double tailSeconds;                ///< longest tail and resonance (shorter where the string dies sooner)
    double noiseSeconds;
    double openSeconds;                ///< the core open pluck, which hands its string over to the tail in phase
};

/** Silence before the onset of every pluck, resonance and noise sample, as a recorded library
    has it: the instrument reports it (less the "sample start" skip) as part of its latency, so
    notes sound at the reported latency. Release samples start at once. */
inline constexpr double leadInMs = 34.0;

/** Frames of the lead-in at the library's 48 kHz. */
int leadInFrames();

/** "tiny" (tests, a few MB), "small" (the default, about 200 MB), "large" (1-2 GB, benchmarks). */
const std::vector<SizePlan>& sizes();
const SizePlan* sizeNamed (const juce::String& name);

struct Options
{
    juce::File out;
    SampleLibraryWriter::Catalogue catalogue = SampleLibraryWriter::Catalogue::packed;
    qrm::SampleFileFormat layout = qrm::SampleFileFormat::qrms;
    juce::String size = "small";
    std::uint32_t seed = 1;
    int jobs = 2;
};

/** Progress: samples done of the total. */
using Progress = std::function<void (int done, int total)>;

/** Writes the library. Refuses a folder that cannot be created or written, and a non-empty
    folder that does not already hold a library (nothing of the user's is overwritten). Over an
    earlier library the catalogue and merge files are replaced whole, whatever form they had. */
juce::Result make (const Options& options, const Progress& progress = {});

/** The files a library made with these options consists of (catalogue and merge files). */
juce::Array<juce::File> libraryFiles (const Options& options);

/** Number of samples a size makes. */
int countSamples (const SizePlan& size);

/** What the generator writes changes with this number. Test fixtures that share one library
    across processes mark it complete with it, and make it again when an older generator wrote it. */
inline constexpr int generatorVersion = 7;

/** Marks a made library complete (a "complete" file holding the generator version). */
bool markComplete (const juce::File& folder);

/** True when the folder holds a library this generator marked complete. */
bool isCompleteAndCurrent (const juce::File& folder);
} // namespace MakeLib
