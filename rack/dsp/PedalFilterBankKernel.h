#pragma once

// The settled-bank kernel of PedalFilterBank (SSE, baseline x86-64). Internal linkage: a file
// built for another instruction set may include it and keep its own copy.

#include "PedalFilterBank.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

namespace
{
/** A stage's memory as broadcasts: u[-1], u[-2], y[-1], y[-2]. */
struct WaveState
{
    __m128 u1, u2, y1, y2;
};

inline __m128 multiplyAdd (__m128 a, __m128 b, __m128 acc) noexcept
{
    return _mm_add_ps (acc, _mm_mul_ps (a, b));
}

/** Four samples through one stage with coefficient block c: the arithmetic of runStage, term by
    term in the same order: the same results to the bit. */
inline void stepGroup (const float* c, WaveState& s, float* x) noexcept
{
    const __m128 u = _mm_mul_ps (_mm_set1_ps (c[32]), _mm_loadu_ps (x));
    const __m128 u0 = _mm_shuffle_ps (u, u, 0x00), uA = _mm_shuffle_ps (u, u, 0x55);
    const __m128 uB = _mm_shuffle_ps (u, u, 0xaa), uC = _mm_shuffle_ps (u, u, 0xff);
    __m128 acc = _mm_mul_ps (_mm_loadu_ps (c), uC);
    acc = multiplyAdd (_mm_loadu_ps (c + 4), uB, acc);
    acc = multiplyAdd (_mm_loadu_ps (c + 8), uA, acc);
    acc = multiplyAdd (_mm_loadu_ps (c + 12), u0, acc);
    acc = multiplyAdd (_mm_loadu_ps (c + 16), s.u1, acc);
    acc = multiplyAdd (_mm_loadu_ps (c + 20), s.u2, acc);
    acc = multiplyAdd (_mm_loadu_ps (c + 24), s.y1, acc);
    acc = multiplyAdd (_mm_loadu_ps (c + 28), s.y2, acc);
    _mm_storeu_ps (x, acc);
    s.u1 = uC;
    s.u2 = uB;
    s.y1 = _mm_shuffle_ps (acc, acc, 0xff);
    s.y2 = _mm_shuffle_ps (acc, acc, 0xaa);
}

/** Settled stages (no glide) in series over count samples, as a wavefront: in step t stage j
    works on group t - j, so the stages' recursions run side by side instead of one after another
    (each stage still sees its groups in order, after the stage before it). */
inline void runSettledStages (PedalFilterBank::Stage* const* stages, int n, float* x, int count) noexcept
{
    WaveState st[PedalFilterBank::numSections];
    const float* coefficients[PedalFilterBank::numSections];
    for (int j = 0; j < n; ++j)
    {
        const auto& m = stages[j]->state;
        st[j] = { _mm_set1_ps (m[0]), _mm_set1_ps (m[1]), _mm_set1_ps (m[2]), _mm_set1_ps (m[3]) };
        coefficients[j] = stages[j]->target[0].data();
    }

    const int groups = (count + 3) / 4;
    for (int t = 0; t < groups + n - 1; ++t)
    {
        const int first = std::max (0, t - groups + 1), last = std::min (n - 1, t);
        for (int j = first; j <= last; ++j)
            stepGroup (coefficients[j], st[j], x + 4 * (t - j));
    }

    for (int j = 0; j < n; ++j)
    {
        auto& m = stages[j]->state;
        m = { _mm_cvtss_f32 (st[j].u1), _mm_cvtss_f32 (st[j].u2), _mm_cvtss_f32 (st[j].y1), _mm_cvtss_f32 (st[j].y2) };
        // As in runStage: a non-finite input sample must not silence the stage for good.
        if (! std::isfinite (m[0] + m[1] + m[2] + m[3]))
            m = {};
    }
}
} // namespace
