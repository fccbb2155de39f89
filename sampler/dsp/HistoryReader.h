#pragma once

#include "filters/AlignedScratchArena.h"

#include <array>
#include <cstdint>

namespace qrm
{
/** What a voice's history window pulls its source frames from (the voice source chain). */
class VoiceSource
{
public:
    virtual ~VoiceSource() = default;

    /** Renders exactly `count` frames; returns 0 (delivered), 1 (end), 2 (disk failure) or 3 (data late). */
    virtual int read (float* out, int count, AlignedScratchArena& arena) = 0;

    /** Stops every layer for good (until the next start): later reads deliver silence. */
    virtual void stopAllLayers() = 0;
};

/** A sliding window over a voice's source frames for the resampler's interpolation taps.

    The window moves by whole blocks of 2048 frames and keeps the 40 frames before the block,
    so a reader can look up to 31 frames back from any position inside it. Source positions
    count from the first frame the source delivered after clearWindow(). */
class SIMDHistoryBuffer
{
public:
    static constexpr int historyLength = 40;
    static constexpr int blockLength = 2048;
    static constexpr int bufferLength = historyLength + blockLength;

    SIMDHistoryBuffer() noexcept { clearWindow(); }
    virtual ~SIMDHistoryBuffer() = default;

    /** Fills `out` with the next `count` source frames; returns 1 when it had to pad with
        silence because the source has ended, else 0. */
    virtual int read (float* out, int count, AlignedScratchArena& arena) = 0;

    /** Pointer to the source frame at `position`, refilling the window as needed; the caller
        may read up to 31 frames before it. Positions only move forwards between clears. */
    const float* getReadPointer (std::int64_t position, AlignedScratchArena& arena) noexcept
    {
        // Inline for the resampler's per-frame call: only a refill leaves this path.
        lastRequested = position;
        if (((position + 3) & ~std::int64_t (3)) - windowStart < blockLength)
            return buffer.data() + historyLength + (position - windowStart);
        return refillAndPoint (position, arena);
    }

    /** Zeroes the buffer and restarts the window before source frame 0. */
    void clearWindow() noexcept;

    /** True once the source has ended and the last requested position lies beyond every frame
        delivered up to and including the refill that reported the end. */
    bool isPlayedOut() const noexcept { return ended && lastRequested >= deliveredBeforeEnd; }

    bool hasSourceEnded() const noexcept { return ended; }
    std::int64_t getWindowStart() const noexcept { return windowStart; }
    std::int64_t getFramesDeliveredBeforeEnd() const noexcept { return deliveredBeforeEnd; }
    int getRefillCount() const noexcept { return refills; }

private:
    const float* refillAndPoint (std::int64_t position, AlignedScratchArena& arena) noexcept;

    alignas (16) std::array<float, bufferLength> buffer {};
    std::int64_t deliveredBeforeEnd = 0;
    std::int64_t lastRequested = 0;
    std::int64_t windowStart = 0;
    int refills = 0;
    bool ended = false;
};

/** A history buffer and the block's arena as the window the resampler reads
    (Resampler::resample asks it for getReadPointer (position)). */
struct HistoryWindow
{
    SIMDHistoryBuffer& buffer;
    AlignedScratchArena& arena;

    const float* getReadPointer (std::int64_t position) noexcept { return buffer.getReadPointer (position, arena); }
};

/** The history window of a voice, fed from its source chain through a 2048-frame read-ahead.

    When the source fails or its data comes late, the frames still buffered fade out over at
    most 2048 frames, the source is stopped, and silence follows (then the end is reported). */
class HistoryReader final : public SIMDHistoryBuffer
{
public:
    static constexpr int readAheadLength = 2048;

    explicit HistoryReader (VoiceSource& source) noexcept : src (source) {}

    int read (float* out, int count, AlignedScratchArena& arena) override;

    /** Voice start: fills the read-ahead from the (already started) source, keeps its status,
        sets the end fade to 1 and clears the window. */
    void start (AlignedScratchArena& arena) noexcept;

    /** Stops the source and clears the window and the read-ahead. */
    void reset() noexcept;

    int getSourceStatus() const noexcept { return sourceStatus; }
    float getEndFade() const noexcept { return endFade; }

private:
    VoiceSource& src;
    alignas (16) std::array<float, readAheadLength> readAhead {};
    int readAheadCount = 0;
    float endFade = 1.0f;
    int sourceStatus = 0;
};
} // namespace qrm
