#pragma once

#include <complex>

namespace vesk::impl
{
/** b[k] = a[k] x b[k] for k from 0 to n - 1, two complex values per step (an odd n also
    processes the value at index n, so buffers hold an even count). */
void simd_mul_complex_array (const std::complex<float>* a, std::complex<float>* b, int n) noexcept;

/** r[k] = a[k] x b[k]; r may be b. */
void simd_mul_complex_array (const std::complex<float>* a, const std::complex<float>* b, std::complex<float>* r, int n) noexcept;

/** r[k] = a[k] x b[k] + c[k]; r may be b or c. */
void simd_mul_add_complex_array (const std::complex<float>* a, const std::complex<float>* b, const std::complex<float>* c,
                                 std::complex<float>* r, int n) noexcept;

/** r[k] += a[k] x b[k] (same pairing as above). */
void simd_mac_complex_array (const std::complex<float>* a, const std::complex<float>* b, std::complex<float>* r, int n) noexcept;

/** The same products with AVX2 and FMA where the processor has them (checked once when the
    library loads), else the SSE2 loops above: the results differ from those by float rounding.
    The spread convolver uses these; the doubling convolver keeps the SSE2 loops. */
void fast_mul_complex_array (const std::complex<float>* a, const std::complex<float>* b, std::complex<float>* r, int n) noexcept;
void fast_mul_add_complex_array (const std::complex<float>* a, const std::complex<float>* b, const std::complex<float>* c,
                                 std::complex<float>* r, int n) noexcept;
void fast_mac_complex_array (const std::complex<float>* a, const std::complex<float>* b, std::complex<float>* r, int n) noexcept;

/** Whether the fast_ loops run the AVX2/FMA forms (on: where the processor has them); switching
    off is for tests and benches that compare the two. */
bool fast_complex_math_wide() noexcept;
void set_fast_complex_math_wide (bool allowed) noexcept;
} // namespace vesk::impl
