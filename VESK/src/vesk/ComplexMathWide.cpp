// The spectrum products for processors with AVX2 and FMA, four complex values per step (this file
// alone is compiled with -mavx2 -mfma; ComplexMath.cpp chooses at run time). It includes nothing
// with inline functions of external linkage, so no AVX2 copy of a shared inline function can reach
// the rest of the program. The results differ from the SSE2 loops by float rounding only (fused
// multiply-adds).

#include "ComplexMathWide.h"

#include <immintrin.h>

namespace vesk::impl::wide
{
namespace
{
    // Four complex products at once: (ar br - ai bi, ar bi + ai br) per pair of floats.
    inline __m256 mul4 (__m256 a, __m256 b) noexcept
    {
        const __m256 bSwapped = _mm256_permute_ps (b, _MM_SHUFFLE (2, 3, 0, 1));
        return _mm256_fmaddsub_ps (_mm256_moveldup_ps (a), b, _mm256_mul_ps (_mm256_movehdup_ps (a), bSwapped));
    }

    inline __m128 mul2 (__m128 a, __m128 b) noexcept
    {
        const __m128 bSwapped = _mm_permute_ps (b, _MM_SHUFFLE (2, 3, 0, 1));
        return _mm_fmaddsub_ps (_mm_moveldup_ps (a), b, _mm_mul_ps (_mm_movehdup_ps (a), bSwapped));
    }
} // namespace

void mul (const float* a, const float* b, float* r, int n) noexcept
{
    int k = 0;
    for (; k + 4 <= n; k += 4)
        _mm256_storeu_ps (r + 2 * k, mul4 (_mm256_loadu_ps (a + 2 * k), _mm256_loadu_ps (b + 2 * k)));
    for (; k < n; k += 2)
        _mm_storeu_ps (r + 2 * k, mul2 (_mm_loadu_ps (a + 2 * k), _mm_loadu_ps (b + 2 * k)));
}

void mul_add (const float* a, const float* b, const float* c, float* r, int n) noexcept
{
    int k = 0;
    for (; k + 4 <= n; k += 4)
        _mm256_storeu_ps (r + 2 * k, _mm256_add_ps (mul4 (_mm256_loadu_ps (a + 2 * k), _mm256_loadu_ps (b + 2 * k)), _mm256_loadu_ps (c + 2 * k)));
    for (; k < n; k += 2)
        _mm_storeu_ps (r + 2 * k, _mm_add_ps (mul2 (_mm_loadu_ps (a + 2 * k), _mm_loadu_ps (b + 2 * k)), _mm_loadu_ps (c + 2 * k)));
}
} // namespace vesk::impl::wide
