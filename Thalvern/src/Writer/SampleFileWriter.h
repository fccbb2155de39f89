#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace qrm
{
/** The two sample-file layouts the sampler reads. */
enum class SampleFileFormat
{
    qrms,   ///< "QRMS", a 64-bit data length, 51 unused bytes, then the data at byte 63
    riff    ///< a RIFF/WAVE file, 24-bit mono PCM
};

/** Writes sample files in either layout: one sample, or a merged file of several samples laid
    end to end (each then addressed by its start frame and length).

    Frames are given as 24-bit values in 32-bit integers (-8388608 .. 8388607); values outside
    that range are refused. Files are written atomically: a sibling temporary file is written
    and checked, then renamed over the target, so a failed write leaves the old file intact. */
class SampleFileWriter
{
public:
    /** Appends one sample's frames and returns its start frame within the data.
        Returns -1 (and adds nothing) when a value is outside the 24-bit range. */
    int64_t addSample (const int32_t* frames, size_t numFrames);

    /** Appends one sample from a vector. */
    int64_t addSample (const std::vector<int32_t>& frames) { return addSample (frames.data(), frames.size()); }

    /** Frames added so far. */
    int64_t getNumFrames() const noexcept { return (int64_t) m_data.size() / 3; }

    /** Writes everything added so far to target in the given layout. */
    juce::Result writeTo (const juce::File& target, SampleFileFormat format, int sampleRate = 48000) const;

    /** The whole file's bytes as writeTo would write them. */
    juce::MemoryBlock toBytes (SampleFileFormat format, int sampleRate = 48000) const;

    /** Writes one sample file in one call. */
    static juce::Result writeFile (const juce::File& target, SampleFileFormat format,
                                   const std::vector<int32_t>& frames, int sampleRate = 48000);

    /** Smallest and largest 24-bit values. */
    static constexpr int32_t minValue = -8388608;
    static constexpr int32_t maxValue = 8388607;

private:
    std::vector<uint8_t> m_data;
};
} // namespace qrm
