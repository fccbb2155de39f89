#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace qrm
{
/** What the disk-reading thread asks of a sample: the file to read and where its data lies. */
class IODevice
{
public:
    virtual ~IODevice() = default;

    /** The sample file. */
    virtual juce::File getFile() const = 0;
    /** The sample's length in bytes (frames x 3). */
    virtual int64_t getLengthBytes() const = 0;
    /** Byte position of the sample's frame 0 in the file. */
    virtual int64_t getFileOffset() const = 0;
    /** Byte offset of the loop start within the sample (negative: no loop). */
    virtual int64_t getLoopStartBytes() const = 0;
};

/** Random access to the in-memory head of a sample (its preload). */
struct InplaceXFader
{
    /** Reads frames of a buffer that lives in memory; never touches the disk. */
    class Buffer
    {
    public:
        virtual ~Buffer() = default;

        /** Converts up to count frames from frame position into out as floats in [-1, 1);
            advances out, position and count by the frames delivered and returns them. */
        virtual int readFloat (float*& out, int64_t& position, unsigned& count) const noexcept = 0;
        /** The same as raw 3-byte frames; out advances by 3 bytes per frame. */
        virtual int readRaw (uint8_t*& out, int64_t& position, int& count) const noexcept = 0;
        /** The same as 24-bit values sign-extended to 32 bits. */
        virtual int readInt (int32_t*& out, int64_t& position, int& count) const noexcept = 0;
    };
};

/** 24-bit sample frames as stored (3 bytes, low byte first) and their two views. */
namespace Sample24
{
/** The float view: the 24 bits at the top of a signed 32-bit integer, times 2^-31. */
inline float toFloat (const uint8_t* b) noexcept
{
    const auto v = (int32_t) (((uint32_t) b[0] << 8) | ((uint32_t) b[1] << 16) | ((uint32_t) b[2] << 24));
    return (float) v * (1.0f / 2147483648.0f);
}

/** The integer view: the 24-bit value sign-extended, not shifted. */
inline int32_t toInt (const uint8_t* b) noexcept
{
    const auto v = (int32_t) (((uint32_t) b[0] << 8) | ((uint32_t) b[1] << 16) | ((uint32_t) b[2] << 24));
    return v >> 8;
}

/** Converts n frames to floats, the same values as toFloat frame by frame. */
inline void toFloats (const uint8_t* src, float* dst, int64_t n) noexcept
{
    int64_t i = 0;
#if defined(__SSE2__)
    // Four frames per step from one 16-byte load (so it stops while 16 bytes remain in the
    // frames): each frame's 3 bytes are moved to the low bytes of its lane, shifted to the
    // top of the lane, converted exactly as toFloat does (int to float, times 2^-31).
    const __m128 scale = _mm_set1_ps (1.0f / 2147483648.0f);
    for (; i + 6 <= n; i += 4)
    {
        const __m128i x = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (src + i * 3));
        const __m128i frames01 = _mm_unpacklo_epi32 (x, _mm_srli_si128 (x, 3));
        const __m128i frames23 = _mm_unpacklo_epi32 (_mm_srli_si128 (x, 6), _mm_srli_si128 (x, 9));
        const __m128i lanes = _mm_slli_epi32 (_mm_unpacklo_epi64 (frames01, frames23), 8);
        _mm_storeu_ps (dst + i, _mm_mul_ps (_mm_cvtepi32_ps (lanes), scale));
    }
#endif
    for (; i < n; ++i)
        dst[i] = toFloat (src + i * 3);
}

/** Stores a 24-bit value (its low 24 bits) as 3 bytes, low byte first. */
inline void store (int32_t value, uint8_t* b) noexcept
{
    b[0] = (uint8_t) (value & 0xff);
    b[1] = (uint8_t) ((value >> 8) & 0xff);
    b[2] = (uint8_t) ((value >> 16) & 0xff);
}
} // namespace Sample24
} // namespace qrm
