#pragma once
// Channel pairs in one 256-bit register: two doubles of the left channel in the low half, two of
// the right in the high half. Only for files compiled with -mavx2 (AmpWideKernels.cpp,
// CrossFixedIIRWide.cpp); the helpers have internal linkage, so no AVX copy of them can stand in
// for code built for baseline x86-64.
#include <immintrin.h>

namespace EffectRack::AvxPairs
{
namespace
{
inline __m256d pairs (double low, double high) noexcept { return _mm256_setr_pd (low, low, high, high); }
inline __m256d loadPairs (const double (&low)[2], const double (&high)[2]) noexcept
{
    return _mm256_set_m128d (_mm_load_pd (high), _mm_load_pd (low));
}
inline void storePairs (__m256d v, double (&low)[2], double (&high)[2]) noexcept
{
    _mm_store_pd (low, _mm256_castpd256_pd128 (v));
    _mm_store_pd (high, _mm256_extractf128_pd (v, 1));
}
} // namespace
} // namespace EffectRack::AvxPairs
