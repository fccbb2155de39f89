#pragma once

// AVX2/FMA forms of the spectrum products (ComplexMathWide.cpp), on interleaved complex floats:
// call them only where the processor has both (ComplexMath.cpp decides). Same pairing as the SSE2
// forms: values are taken two or four at a time, so an odd n also processes the value at index n.

namespace vesk::impl::wide
{
/** r[k] = a[k] x b[k]; r may be b. */
void mul (const float* a, const float* b, float* r, int n) noexcept;

/** r[k] = a[k] x b[k] + c[k]; r may be b or c. */
void mul_add (const float* a, const float* b, const float* c, float* r, int n) noexcept;
} // namespace vesk::impl::wide
