// Interpolation loops of ResamplerKernel.h (included at its end).
#pragma once

#include <emmintrin.h>

#if defined(__GNUC__) && defined(__x86_64__)
 #include <immintrin.h>
 #define QRM_RESAMPLER_HAS_WIDE_PATH 1
#else
 #define QRM_RESAMPLER_HAS_WIDE_PATH 0
#endif

#include <cmath>

namespace qrm::Resampler
{
inline void ReadPosition::advance (double frames) noexcept
{
    frames = frames > 0.0 ? (frames < maxStepFrames ? frames : maxStepFrames) : 0.0;
    const double sum = (double) fraction + frames;
    const double whole = std::floor (sum);
    integer += (std::int64_t) whole;
    fraction = (float) (sum - whole);
    if (fraction >= 1.0f)
    {
        fraction -= 1.0f;
        ++integer;
    }
}

namespace detail
{
    /** A step taken as given: finite, positive and at most maxStepFrames. The comparisons catch
        NaN: NaN, negative and zero steps (and minus infinity) do not move the position, larger
        ones (plus infinity) move it by maxStepFrames. */
    inline double sanitiseStep (double frames) noexcept
    {
        if (! (frames > 0.0))
            return 0.0;
        return frames < maxStepFrames ? frames : maxStepFrames;
    }

    /** One step of the reading position kept in registers: the fraction in double precision,
        carried into the integer part when it reaches 1 (a short dependency chain). */
    inline void step (std::int64_t& integer, double& fraction, double frames) noexcept
    {
        fraction += sanitiseStep (frames);
        if (fraction >= 1.0)
        {
            const double whole = std::floor (fraction);
            integer += (std::int64_t) whole;
            fraction -= whole;
        }
    }

    /** Stores the loop's position back (the fraction as float, kept below 1). */
    inline void store (ReadPosition& position, std::int64_t integer, double fraction) noexcept
    {
        position.integer = integer;
        position.fraction = (float) fraction;
        if (position.fraction >= 1.0f)
        {
            position.fraction -= 1.0f;
            ++position.integer;
        }
    }

    /** The dot product of one output frame over `Stride` taps (Stride a multiple of 4). */
    template <int Stride>
    inline float dotFixed (const float* r0, const float* r1, float l, const float* src) noexcept
    {
        const __m128 vl = _mm_set1_ps (l);
        __m128 acc = _mm_setzero_ps();
        for (int j = 0; j < Stride; j += 4)
        {
            const __m128 c = _mm_add_ps (_mm_load_ps (r0 + j), _mm_mul_ps (vl, _mm_load_ps (r1 + j)));
            acc = _mm_add_ps (acc, _mm_mul_ps (c, _mm_loadu_ps (src + j)));
        }
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, acc);
        return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    }

    inline float dotAny (int stride, const float* r0, const float* r1, float l, const float* src) noexcept
    {
        const __m128 vl = _mm_set1_ps (l);
        __m128 acc = _mm_setzero_ps();
        for (int j = 0; j < stride; j += 4)
        {
            const __m128 c = _mm_add_ps (_mm_load_ps (r0 + j), _mm_mul_ps (vl, _mm_load_ps (r1 + j)));
            acc = _mm_add_ps (acc, _mm_mul_ps (c, _mm_loadu_ps (src + j)));
        }
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, acc);
        return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    }

    template <int Stride, typename Window>
    inline void run (const Kernel& kernel, Window& window, ReadPosition& position,
                     const float* pitch, double stepBase, float* out, int count) noexcept
    {
        const int phases = kernel.phases;
        const float fp = (float) phases;
        std::int64_t integer = position.integer;
        double fraction = position.fraction;
        for (int i = 0; i < count; ++i)
        {
            const float* src = window.getReadPointer (integer + 32) - 31;
            const float scaled = (float) fraction * fp;
            int h = (int) scaled;
            if (h >= phases)
                h = phases - 1;
            const float l = scaled - (float) h;
            const float* r0 = kernel.row (2 * h);
            const float* r1 = r0 + kernel.stride;
            if constexpr (Stride > 0)
                out[i] = dotFixed<Stride> (r0, r1, l, src);
            else
                out[i] = dotAny (kernel.stride, r0, r1, l, src);
            step (integer, fraction, (double) pitch[i] * stepBase);
        }
        store (position, integer, fraction);
    }
#if QRM_RESAMPLER_HAS_WIDE_PATH
    /** The loop of run<32> for processors with AVX2 and FMA (chosen at run time; the binary
        still runs on baseline x86-64): the interpolated coefficients and the products in eight
        lanes with fused multiply-adds, two accumulators, one horizontal sum. */
    template <typename Window>
    __attribute__ ((target ("avx2,fma"))) void run32Wide (const Kernel& kernel, Window& window, ReadPosition& position,
                                                          const float* pitch, double stepBase, float* out, int count) noexcept
    {
        const int phases = kernel.phases;
        const float fp = (float) phases;
        std::int64_t integer = position.integer;
        double fraction = position.fraction;
        for (int i = 0; i < count; ++i)
        {
            const float* src = window.getReadPointer (integer + 32) - 31;
            const float scaled = (float) fraction * fp;
            int h = (int) scaled;
            if (h >= phases)
                h = phases - 1;
            const __m256 vl = _mm256_set1_ps (scaled - (float) h);
            const float* r0 = kernel.row (2 * h);
            const float* r1 = r0 + kernel.stride;
            __m256 acc0 = _mm256_mul_ps (_mm256_fmadd_ps (vl, _mm256_loadu_ps (r1), _mm256_loadu_ps (r0)), _mm256_loadu_ps (src));
            __m256 acc1 = _mm256_mul_ps (_mm256_fmadd_ps (vl, _mm256_loadu_ps (r1 + 8), _mm256_loadu_ps (r0 + 8)), _mm256_loadu_ps (src + 8));
            acc0 = _mm256_fmadd_ps (_mm256_fmadd_ps (vl, _mm256_loadu_ps (r1 + 16), _mm256_loadu_ps (r0 + 16)), _mm256_loadu_ps (src + 16), acc0);
            acc1 = _mm256_fmadd_ps (_mm256_fmadd_ps (vl, _mm256_loadu_ps (r1 + 24), _mm256_loadu_ps (r0 + 24)), _mm256_loadu_ps (src + 24), acc1);
            const __m256 acc = _mm256_add_ps (acc0, acc1);
            __m128 s = _mm_add_ps (_mm256_castps256_ps128 (acc), _mm256_extractf128_ps (acc, 1));
            s = _mm_add_ps (s, _mm_movehl_ps (s, s));
            s = _mm_add_ss (s, _mm_shuffle_ps (s, s, 1));
            out[i] = _mm_cvtss_f32 (s);
            step (integer, fraction, (double) pitch[i] * stepBase);
        }
        store (position, integer, fraction);
    }
#endif
} // namespace detail

template <typename Window>
void resample (const Kernel& kernel, Window& window, ReadPosition& position,
               const float* pitch, double stepBase, float* out, int count) noexcept
{
    switch (kernel.stride)
    {
        case 8:  detail::run<8> (kernel, window, position, pitch, stepBase, out, count); break;
        case 16: detail::run<16> (kernel, window, position, pitch, stepBase, out, count); break;
        case 20: detail::run<20> (kernel, window, position, pitch, stepBase, out, count); break;
        case 32:
#if QRM_RESAMPLER_HAS_WIDE_PATH
            if (wideKernelInUse())
            {
                detail::run32Wide (kernel, window, position, pitch, stepBase, out, count);
                break;
            }
#endif
            detail::run<32> (kernel, window, position, pitch, stepBase, out, count);
            break;
        default: detail::run<0> (kernel, window, position, pitch, stepBase, out, count); break;
    }
}

template <typename Window>
void resampleScalar (const Kernel& kernel, Window& window, ReadPosition& position,
                     const float* pitch, double stepBase, float* out, int count) noexcept
{
    std::int64_t integer = position.integer;
    double fraction = position.fraction;
    for (int i = 0; i < count; ++i)
    {
        const float* end = window.getReadPointer (integer + 32);
        const float scaled = (float) fraction * (float) kernel.phases;
        int h = std::min ((int) scaled, kernel.phases - 1);
        const float l = scaled - (float) h;
        double sum = 0.0;
        for (int j = 0; j < kernel.stride; ++j)
        {
            const float c = kernel.row (2 * h)[j] + l * kernel.row (2 * h + 1)[j];
            sum += (double) c * (double) end[j - 31];
        }
        out[i] = (float) sum;
        detail::step (integer, fraction, (double) pitch[i] * stepBase);
    }
    detail::store (position, integer, fraction);
}
} // namespace qrm::Resampler
