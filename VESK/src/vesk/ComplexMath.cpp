/*
 * Multiplies arrays of interleaved complex floats, optionally adding a third array. The simd_
 * loops take two values per step with SSE2; the fast_ entry points choose on each call between
 * those loops and the AVX2/FMA forms. That choice joins a processor check made at load with a
 * switch that can be flipped at run time. The accumulating forms are the multiply-add with the
 * result array doubling as the addend.
 */
#include "ComplexMath.h"
#include "ComplexMathWide.h"

#include <atomic>
#include <emmintrin.h>

namespace vesk::impl
{
namespace
{
    // Two complex products at once: (ar br - ai bi, ar bi + ai br) per pair of floats.
    inline __m128 mul2 (__m128 a, __m128 b) noexcept
    {
        // _mm_set_ps lists the highest lane first, so the -0.0f values land on the real lanes and
        // the XOR negates ai bi there only. For (1 + 2i)(3 + 4i) the products are (3, 4) and (8,
        // 6); the second becomes (-8, 6) and the sum is (-5, 10).
        const __m128 signs = _mm_set_ps (0.0f, -0.0f, 0.0f, -0.0f);
        const __m128 aRe = _mm_shuffle_ps (a, a, _MM_SHUFFLE (2, 2, 0, 0));
        const __m128 aIm = _mm_shuffle_ps (a, a, _MM_SHUFFLE (3, 3, 1, 1));
        const __m128 bSwapped = _mm_shuffle_ps (b, b, _MM_SHUFFLE (2, 3, 0, 1));
        return _mm_add_ps (_mm_mul_ps (aRe, b), _mm_xor_ps (_mm_mul_ps (aIm, bSwapped), signs));
    }

    inline const float* f (const std::complex<float>* p) noexcept { return reinterpret_cast<const float*> (p); }
    inline float* f (std::complex<float>* p) noexcept { return reinterpret_cast<float*> (p); }

    bool detect() noexcept
    {
#if defined(__GNUC__) && defined(__x86_64__)
        __builtin_cpu_init(); // this runs among the static initialisers
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
        return false;
#endif
    }

    // Checked once when the library loads, so the audio thread never meets a first-use guard.
    const bool processorHasThem = detect();
    std::atomic<bool> wideAllowed { true };

    // Both conditions must hold, so allowing the wide forms cannot run AVX2 instructions on a
    // processor without them. Relaxed order is enough because the flag guards no other data.
    inline bool useWide() noexcept { return processorHasThem && wideAllowed.load (std::memory_order_relaxed); }
} // namespace

void simd_mul_complex_array (const std::complex<float>* a, std::complex<float>* b, int n) noexcept
{
    simd_mul_complex_array (a, b, b, n);
}

void simd_mul_complex_array (const std::complex<float>* a, const std::complex<float>* b, std::complex<float>* r, int n) noexcept
{
    // Both inputs are loaded before the store, which is what lets r be b; an r starting one value
    // after an input would overwrite data the next step still reads.
    for (int k = 0; k < n; k += 2)
        _mm_storeu_ps (f (r + k), mul2 (_mm_loadu_ps (f (a + k)), _mm_loadu_ps (f (b + k))));
}

void simd_mul_add_complex_array (const std::complex<float>* a, const std::complex<float>* b, const std::complex<float>* c,
                                 std::complex<float>* r, int n) noexcept
{
    for (int k = 0; k < n; k += 2)
        _mm_storeu_ps (f (r + k), _mm_add_ps (mul2 (_mm_loadu_ps (f (a + k)), _mm_loadu_ps (f (b + k))), _mm_loadu_ps (f (c + k))));
}

void simd_mac_complex_array (const std::complex<float>* a, const std::complex<float>* b, std::complex<float>* r, int n) noexcept
{
    simd_mul_add_complex_array (a, b, r, r, n);
}
void fast_mul_complex_array (const std::complex<float>* a, const std::complex<float>* b, std::complex<float>* r, int n) noexcept
{
    if (useWide())
        wide::mul (f (a), f (b), f (r), n);
    else
        simd_mul_complex_array (a, b, r, n);
}

void fast_mul_add_complex_array (const std::complex<float>* a, const std::complex<float>* b, const std::complex<float>* c,
                                 std::complex<float>* r, int n) noexcept
{
    if (useWide())
        wide::mul_add (f (a), f (b), f (c), f (r), n);
    else
        simd_mul_add_complex_array (a, b, c, r, n);
}

void fast_mac_complex_array (const std::complex<float>* a, const std::complex<float>* b, std::complex<float>* r, int n) noexcept
{
    fast_mul_add_complex_array (a, b, r, r, n);
}

bool fast_complex_math_wide() noexcept { return useWide(); }

void set_fast_complex_math_wide (bool allowed) noexcept { wideAllowed.store (allowed, std::memory_order_relaxed); }
} // namespace vesk::impl
