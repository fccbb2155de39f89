/*
 * Supplies the resampler's taps from a voice source in two stages. A request past the current
 * block slides the window and pulls 2048 frames through the virtual read, which copies them from
 * the read-ahead and tops that up from the source. Holding frames back this way lets a failing
 * source fade out instead of breaking off. start must come before the first request, because an
 * empty read-ahead counts as the end.
 */
#include "HistoryReader.h"

#include <algorithm>
#include <cstring>

namespace qrm
{
void SIMDHistoryBuffer::clearWindow() noexcept
{
    buffer.fill (0.0f);
    // 40 - 2088 = -2048, so a request for position 0 already fails the block test and triggers the
    // first refill, which moves windowStart to 0.
    windowStart = historyLength - bufferLength;
    ended = false;
    deliveredBeforeEnd = 0;
    lastRequested = 0;
    refills = 0;
}

const float* SIMDHistoryBuffer::refillAndPoint (std::int64_t position, AlignedScratchArena& arena) noexcept
{
    // Refills up to three frames early: 2045 rounds to 2048, the window moves on, and the pointer
    // lands 3 frames before the block, where 31 more still fit in the 40 kept.
    const std::int64_t roundedUp = (position + 3) & ~std::int64_t (3);

    while (roundedUp - windowStart >= blockLength)
    {
        std::memmove (buffer.data(), buffer.data() + blockLength, sizeof (float) * historyLength);
        const int result = read (buffer.data() + historyLength, blockLength, arena);
        windowStart += blockLength;
        ++refills;
        if (! ended)
        {
            // The block that reports the end still counts whole, padding included.
            deliveredBeforeEnd += blockLength;
            ended = result != 0;
        }
    }
    return buffer.data() + historyLength + (position - windowStart);
}

//==============================================================================
void HistoryReader::start (AlignedScratchArena& arena) noexcept
{
    sourceStatus = src.read (readAhead.data(), readAheadLength, arena);
    readAheadCount = readAheadLength;
    endFade = 1.0f;
    clearWindow();
}

void HistoryReader::reset() noexcept
{
    src.stopAllLayers();
    readAhead.fill (0.0f);
    readAheadCount = 0;
    sourceStatus = 1;
    endFade = 1.0f;
    clearWindow();
}

int HistoryReader::read (float* out, int count, AlignedScratchArena& arena)
{
    while (count > 0)
    {
        const int n = std::min (count, readAheadCount);
        if (n == 0)
        {
            std::fill (out, out + count, 0.0f);
            return 1;
        }

        std::memcpy (out, readAhead.data(), sizeof (float) * (size_t) n);
        readAheadCount -= n;
        std::memmove (readAhead.data(), readAhead.data() + n, sizeof (float) * (size_t) readAheadCount);

        // Any other status ends the refills for good, so the read-ahead drains and the next pass
        // returns 1.
        if (sourceStatus == 0)
        {
            const int fresh = readAheadLength - readAheadCount;
            sourceStatus = src.read (readAhead.data() + readAheadCount, fresh, arena);

            if (sourceStatus == 2 || sourceStatus == 3)
            {
                // Fade what is still buffered (the frames just handed out, then the read-ahead)
                // from the current level down by 1/2048 per frame; drop the failed frames.
                const float step = 1.0f / (float) readAheadLength;
                float g = endFade;
                for (int i = 0; i < n; ++i)
                {
                    out[i] *= g;
                    g = std::max (g - step, 0.0f);
                }
                for (int i = 0; i < readAheadCount; ++i)
                {
                    readAhead[(size_t) i] *= g;
                    g = std::max (g - step, 0.0f);
                }
                endFade = g;
                std::fill (readAhead.begin() + readAheadCount, readAhead.end(), 0.0f);
                src.stopAllLayers();
            }
            // Full in every case: failed frames were replaced by zeros above, so a failure plays
            // out as fade, then silence, then the end.
            readAheadCount = readAheadLength;
        }

        out += n;
        count -= n;
    }
    return 0;
}
} // namespace qrm
