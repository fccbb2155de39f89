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
} // namespace vesk::impl
