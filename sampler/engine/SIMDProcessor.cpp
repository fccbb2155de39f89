/*
 * Moves audio between host blocks of any length and a renderer that takes whole multiples of 16
 * frames. The three positions count frames from offset: for each chunk writePos advances first,
 * renderPos follows in steps of 16, then readPos, and all drop by the chunk length as the
 * remainder slides forward. prepareFifo must have run first and must not overlap processHostBlock,
 * since both use the same buffer and positions.
 */
#include "SIMDProcessor.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace qrm
{
std::unique_ptr<float[], AlignedDeleter> allocateAlignedFloats (std::size_t count)
{
    // std::aligned_alloc wants a size that is a multiple of the alignment: 20 floats are 80 bytes,
    // rounded up to 128. A count of 0 still gets 64 bytes.
    const std::size_t bytes = (count * sizeof (float) + 63) / 64 * 64;
    auto* p = static_cast<float*> (std::aligned_alloc (64, std::max<std::size_t> (bytes, 64)));
    if (p == nullptr)
        throw std::bad_alloc();
    std::memset (p, 0, std::max<std::size_t> (bytes, 64));
    return std::unique_ptr<float[], AlignedDeleter> (p);
}

SIMDProcessor::SIMDProcessor()
    : memory (allocateAlignedFloats ((std::size_t) internalBlockSize))
{
}

SIMDProcessor::~SIMDProcessor() = default;

void SIMDProcessor::prepareFifo()
{
    memory = allocateAlignedFloats ((std::size_t) numChannels * internalBlockSize);
    channels = numChannels;
    framesPerChannel = internalBlockSize;
    renderPos = granularity;
    readPos = 0;
    writePos = granularity;
    offset = 0;
}

void SIMDProcessor::processHostBlock (float* const* io, int numIo, int frames, bool captureInput) noexcept
{
    // Before prepareFifo, memory holds one channel only; returning here leaves the host's channels
    // untouched.
    if (channels < numChannels)
        return;   // never prepared

    float* base[numChannels];
    for (int c = 0; c < numChannels; ++c)
        base[c] = memory.get() + (std::size_t) c * (std::size_t) framesPerChannel;

    const auto hostChannel = [io, numIo] (int c) -> float* { return io != nullptr && c < numIo ? io[c] : nullptr; };

    int done = 0;
    while (done < frames)
    {
        const int e = std::min (frames - done, maxChunk);

        if (captureInput)
            for (int c = 0; c < 2; ++c)
            {
                float* to = base[c] + offset + writePos;
                if (const float* from = hostChannel (c))
                    std::memcpy (to, from + done, sizeof (float) * (std::size_t) e);
                else
                    std::memset (to, 0, sizeof (float) * (std::size_t) e);
            }

        writePos += e;
        // Rounds down to whole 16s, so fewer than 16 frames stay pending. writePos is 16 + e ahead
        // of readPos, hence more than e rendered frames are always ready to hand out.
        const int r = (writePos - renderPos) & ~(granularity - 1);
        if (r > 0)
        {
            // Captured input goes through in blocks of the granularity, whatever the host's
            // block; rendered voices take the whole run at once.
            const int step = captureInput ? granularity : r;
            for (int from = 0; from < r; from += step)
            {
                float* view[numChannels];
                for (int c = 0; c < numChannels; ++c)
                    view[c] = base[c] + offset + renderPos + from;
                processBlock (captureInput, view, step);
            }
            renderPos += r;
        }

        for (int c = 0; c < 2; ++c)
            if (float* to = hostChannel (c))
                std::memcpy (to + done, base[c] + offset + readPos, sizeof (float) * (std::size_t) e);
        readPos += e;

        // Keep what is rendered but not handed out (and, when capturing, the input not rendered
        // yet); realign so the next render starts on a 16-byte boundary. Only channels 0 and 1
        // hold signal.
        const int keep = (captureInput ? writePos : renderPos) - readPos;
        // Makes newOffset plus the new renderPos a multiple of 4 floats. A first block of 10
        // frames leaves renderPos 16: 6 & 3 is 2, the offset becomes 2 and the next render starts
        // at 8.
        const int newOffset = 4 - ((renderPos - e) & 3);
        for (int c = 0; c < 2; ++c)
            std::memmove (base[c] + newOffset, base[c] + offset + readPos, sizeof (float) * (std::size_t) keep);
        offset = newOffset;
        renderPos -= e;
        readPos -= e;
        writePos -= e;
        done += e;
    }
}
} // namespace qrm
