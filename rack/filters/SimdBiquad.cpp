#include "SimdBiquad.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

SimdBiquad::SimdBiquad() noexcept
{
    setCoefficients (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
}

void SimdBiquad::setCoefficients (float b0, float b1, float b2, float a0, float a1, float a2) noexcept
{
    double inv = 1.0 / (double) a0;
    double nb0 = b0 * inv, nb1 = b1 * inv, nb2 = b2 * inv;
    double c1 = -a1 * inv, c2 = -a2 * inv;
    if (! (std::isfinite (nb0) && std::isfinite (nb1) && std::isfinite (nb2) && std::isfinite (c1) && std::isfinite (c2)))
    {
        // A zero a0 or a coefficient that is not finite: pass the signal through unchanged.
        nb0 = 1.0;
        nb1 = nb2 = c1 = c2 = 0.0;
    }
    coeffs = { (float) nb0, (float) nb1, (float) nb2, (float) c1, (float) c2 };

    // Column q is the response of the four outputs to a unit value of quantity q alone.
    // Quantities in matrix order: x3, x2, x1, x0, x[-1], x[-2], y[-1], y[-2].
    for (int q = 0; q < 8; ++q)
    {
        double x[6] {};     // x[-2], x[-1], x0, x1, x2, x3
        double y[6] {};     // y[-2], y[-1], y0, y1, y2, y3
        switch (q)
        {
            case 0: x[5] = 1.0; break;
            case 1: x[4] = 1.0; break;
            case 2: x[3] = 1.0; break;
            case 3: x[2] = 1.0; break;
            case 4: x[1] = 1.0; break;
            case 5: x[0] = 1.0; break;
            case 6: y[1] = 1.0; break;
            default: y[0] = 1.0; break;
        }
        for (int n = 2; n < 6; ++n)
            y[n] = nb0 * x[n] + nb1 * x[n - 1] + nb2 * x[n - 2] + c1 * y[n - 1] + c2 * y[n - 2];
        for (int k = 0; k < 4; ++k)
            matrix[(size_t) q][(size_t) k] = (float) y[k + 2];
    }
    reset();
}

void SimdBiquad::reset() noexcept
{
    x1 = x2 = y1 = y2 = 0.0f;
}

void SimdBiquad::process (float* samples, int count) noexcept
{
    process (samples, samples, count);
}

void SimdBiquad::process (const float* in, float* out, int count) noexcept
{
    const __m128 m0 = _mm_loadu_ps (matrix[0].data()), m1 = _mm_loadu_ps (matrix[1].data());
    const __m128 m2 = _mm_loadu_ps (matrix[2].data()), m3 = _mm_loadu_ps (matrix[3].data());
    const __m128 m4 = _mm_loadu_ps (matrix[4].data()), m5 = _mm_loadu_ps (matrix[5].data());
    const __m128 m6 = _mm_loadu_ps (matrix[6].data()), m7 = _mm_loadu_ps (matrix[7].data());

    // The history stays in broadcast vectors: only the output terms form a serial chain.
    __m128 hx1 = _mm_set1_ps (x1), hx2 = _mm_set1_ps (x2);
    __m128 hy1 = _mm_set1_ps (y1), hy2 = _mm_set1_ps (y2);
    const int groups = count / 4;

    for (int g = 0; g < groups; ++g)
    {
        const __m128 x = _mm_loadu_ps (in + 4 * g);          // x0, x1, x2, x3
        const __m128 s0 = _mm_shuffle_ps (x, x, 0x00), s1 = _mm_shuffle_ps (x, x, 0x55);
        const __m128 s2 = _mm_shuffle_ps (x, x, 0xAA), s3 = _mm_shuffle_ps (x, x, 0xFF);

        const __m128 inputs = _mm_add_ps (_mm_add_ps (_mm_mul_ps (m0, s3), _mm_mul_ps (m1, s2)),
                                          _mm_add_ps (_mm_mul_ps (m2, s1), _mm_mul_ps (m3, s0)));
        const __m128 history = _mm_add_ps (_mm_add_ps (_mm_mul_ps (m4, hx1), _mm_mul_ps (m5, hx2)),
                                           _mm_add_ps (_mm_mul_ps (m6, hy1), _mm_mul_ps (m7, hy2)));
        const __m128 y = _mm_add_ps (inputs, history);
        _mm_storeu_ps (out + 4 * g, y);

        hx1 = s3;
        hx2 = s2;
        hy1 = _mm_shuffle_ps (y, y, 0xFF);
        hy2 = _mm_shuffle_ps (y, y, 0xAA);
    }

    x1 = _mm_cvtss_f32 (hx1);
    x2 = _mm_cvtss_f32 (hx2);
    y1 = _mm_cvtss_f32 (hy1);
    y2 = _mm_cvtss_f32 (hy2);

    if (const int rest = count - 4 * groups; rest > 0)
        processTail (in + 4 * groups, out + 4 * groups, rest);

    settleState();
}

void SimdBiquad::settleState() noexcept
{
    // One NaN or infinite input would otherwise stay in the recursion for good; a state far below
    // audibility is zeroed so the filter comes to rest at exact zero instead of decaying into
    // subnormal values that it might keep producing for ever.
    const bool finite = std::isfinite (x1) && std::isfinite (x2) && std::isfinite (y1) && std::isfinite (y2);
    const float largest = std::max (std::max (std::abs (x1), std::abs (x2)), std::max (std::abs (y1), std::abs (y2)));
    if (! finite || largest < restThreshold)
        reset();
}

void SimdBiquad::processTail (const float* in, float* out, int count) noexcept
{
    const auto [b0, b1, b2, c1, c2] = coeffs;
    for (int n = 0; n < count; ++n)
    {
        const float x = in[n];
        const float y = b0 * x + b1 * x1 + b2 * x2 + c1 * y1 + c2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        out[n] = y;
    }
}
