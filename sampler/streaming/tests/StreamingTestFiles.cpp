/*
 * Writes integer frames to a sample file, streams frames back through a reader in blocks of random
 * size, and computes from the same integers the floats a region should give, so a test can compare
 * the two.
 */
#include "StreamingTestFiles.h"

#include <random>

namespace gvn::test
{
juce::File writeSampleFile (const TempDir& dir, const std::string& name, qrm::SampleFileFormat format,
                            const std::vector<int32_t>& frames)
{
    const juce::File file (juce::String (dir.file (name)));
    const auto result = qrm::SampleFileWriter::writeFile (file, format, frames);
    if (result.failed())
        throw std::runtime_error (result.getErrorMessage().toStdString());
    return file;
}

std::vector<float> streamAll (qrm::DFDSampleReader& reader, int64_t total, int& lastStatus, uint32_t seed)
{
    std::atomic<bool> wait { true };
    // The reader holds a pointer to this local flag, so it is cleared again before returning.
    reader.setWaitFlag (&wait);
    std::mt19937 random (seed);
    std::vector<float> out ((size_t) total);
    int64_t done = 0;
    lastStatus = qrm::DFDSampleReader::delivered;
    while (done < total)
    {
        const int block = (int) std::min<int64_t> (total - done, 1 + (int) (random() % 2048));
        lastStatus = reader.read (out.data() + done, block);
        // The block counts even when its status ends the loop, so its frames stay in the result.
        done += block;
        if (lastStatus != qrm::DFDSampleReader::delivered)
            break;
    }
    out.resize ((size_t) done);
    reader.setWaitFlag (nullptr);
    return out;
}

std::vector<float> expectedFrames (const std::vector<int32_t>& data, int64_t start, int64_t length,
                                   int64_t loopStart, int64_t from, int64_t count)
{
    std::vector<float> out ((size_t) count);
    for (int64_t i = 0; i < count; ++i)
    {
        int64_t index = from + i;
        // With length 100 and loopStart 60, index 130 becomes 60 + 70 % 40 = 90. loopStart must
        // lie below length, as their difference is the divisor; a negative one means no loop.
        if (loopStart >= 0 && index >= length)
            index = loopStart + (index - loopStart) % (length - loopStart);
        out[(size_t) i] = index < length ? floatOf (data[(size_t) (start + index)]) : 0.0f;
    }
    return out;
}
} // namespace gvn::test
