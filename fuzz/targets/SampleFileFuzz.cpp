// Sample files of a library (both layouts) with the region a catalogue gives them: opening
// checks the header against the file, then the preload and a direct read through the loop.
//
// Input: byte 0 bit 0 set: the next 24 bytes are the region's start, length and loop start
// (little-endian int64); otherwise the whole data to the end, no loop. The rest is the file.

#include "DFD/DFDSample.h"
#include "QrmException.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <unistd.h>

namespace
{
int64_t readInt64 (const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return (int64_t) v;
}

const juce::File& scratchFile()
{
    static const juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                       .getChildFile ("gorvanth-fuzz-sample-" + juce::String ((int) ::getpid()) + ".wav");
    return file;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    int64_t start = 0, length = -1, loopStart = -1;
    size_t offset = 1;
    if ((data[0] & 1) != 0)
    {
        if (size < 25)
            return 0;
        start = readInt64 (data + 1);
        length = readInt64 (data + 9);
        loopStart = readInt64 (data + 17);
        offset = 25;
    }

    const auto& file = scratchFile();
    if (! file.replaceWithData (data + offset, size - offset))
        return 0;

    try
    {
        const qrm::DFDSample sample (file, start, length, 1024, loopStart);
        int32_t frames[64] = {};
        int32_t* out = frames;
        int64_t position = 0;
        int count = (int) juce::jmin<int64_t> (64, sample.getPreloadLength());
        sample.readInt (out, position, count);

        uint8_t raw[3 * 64] = {};
        sample.readFrames (sample.getLengthFrames() / 2, 64, raw);
    }
    catch (const qrm::Exception&) {}
    catch (const std::bad_alloc&) {}

    file.deleteFile();
    return 0;
}
