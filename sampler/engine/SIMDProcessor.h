#pragma once

#include <array>
#include <cstdlib>
#include <memory>

namespace qrm
{
/** Frees memory from std::aligned_alloc. */
struct AlignedDeleter
{
    void operator() (float* p) const noexcept { std::free (p); }
};

/** `count` zeroed floats aligned to 64 bytes; throws std::bad_alloc. Not on the audio thread. */
std::unique_ptr<float[], AlignedDeleter> allocateAlignedFloats (std::size_t count);

/** A fixed-granularity FIFO between the host's blocks and an internal block renderer.

    The host may ask for any number of frames; the renderer (processBlock) is always called for a
    multiple of 16 frames, at most 1008, whose first frame lies on a 16-byte boundary. The FIFO
    starts with 16 frames of silence, so the host receives the rendered signal exactly 16 frames
    late, whatever its block sizes. Host blocks are cut into chunks of at most 1004 frames (internal
    block size - granularity - 4); after each chunk the rendered frames not yet handed out move to
    the front of the buffer, at an offset of 1 to 4 frames that keeps the next render aligned.

    With input capture (the effects-only plug-in) the same FIFO carries the host's input: each
    chunk of channels 0 and 1 is copied in at the write position first, and every 16-frame block
    is processed on its own, so the result does not depend on the host's block lengths.

    prepareFifo allocates (not on the audio thread); processHostBlock runs on the audio thread. */
class SIMDProcessor
{
public:
    static constexpr int numChannels = 8;
    static constexpr int internalBlockSize = 1024;
    static constexpr int granularity = 16;
    static constexpr int latencyFrames = granularity;
    static constexpr int maxChunk = internalBlockSize - granularity - 4;   // 1004

    SIMDProcessor();
    virtual ~SIMDProcessor();

    SIMDProcessor (const SIMDProcessor&) = delete;
    SIMDProcessor& operator= (const SIMDProcessor&) = delete;

    /** Allocates the 8 x 1024 buffer (cleared) and puts 16 silent frames in front. */
    void prepareFifo();

    /** Hands `frames` frames to the output channels (null channels are skipped), rendering as
        much as the granularity allows. Only channels 0 and 1 of the renderer reach the host.
        With `captureInput`, channels 0 and 1 of `io` are read first as the input of the same
        frames (a null or missing channel reads as silence) and then overwritten with the output,
        16 frames late. */
    void processHostBlock (float* const* io, int numIo, int frames, bool captureInput = false) noexcept;

    int getRenderPosition() const noexcept { return renderPos; }
    int getReadPosition() const noexcept { return readPos; }
    int getWritePosition() const noexcept { return writePos; }
    int getBufferOffset() const noexcept { return offset; }

protected:
    /** Renders `count` frames (a multiple of 16, at most 1008) into view channels 0 and 1 (8
        channels; channels 2 to 7 are silent and must stay so). With `captureInput`, channels 0
        and 1 already hold the host's input for these frames (16 of them per call) and are
        processed in place. */
    virtual void processBlock (bool captureInput, float* const* view, int count) noexcept = 0;

private:
    std::unique_ptr<float[], AlignedDeleter> memory;
    int channels = 1, framesPerChannel = internalBlockSize;
    int renderPos = granularity, readPos = 0, writePos = granularity, offset = 0;
};
} // namespace qrm
