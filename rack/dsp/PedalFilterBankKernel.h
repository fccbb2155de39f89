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

/** Writes a stage's memory back, cleared when it turned non-finite (as in runStage: a non-finite
    input sample must not silence the stage for good). */
inline void storeState (PedalFilterBank::Stage& stage, float u1, float u2, float y1, float y2) noexcept
{
    stage.state = { u1, u2, y1, y2 };
    if (! std::isfinite (u1 + u2 + y1 + y2))
        stage.state = {};
}

/** Two banks' settled stages, n each, on two channels: the wavefront of runSettledStages with the
    left and right chains interleaved step by step, so that each hides the other's latency. */
inline void runSettledPairSse (PedalFilterBank::Stage* const* a, PedalFilterBank::Stage* const* b, int n,
                               float* left, float* right, int count) noexcept
{
    WaveState sa[PedalFilterBank::numSections], sb[PedalFilterBank::numSections];
    const float* ca[PedalFilterBank::numSections];
    const float* cb[PedalFilterBank::numSections];
    for (int j = 0; j < n; ++j)
    {
        const auto& m = a[j]->state;
        const auto& k = b[j]->state;
        sa[j] = { _mm_set1_ps (m[0]), _mm_set1_ps (m[1]), _mm_set1_ps (m[2]), _mm_set1_ps (m[3]) };
        sb[j] = { _mm_set1_ps (k[0]), _mm_set1_ps (k[1]), _mm_set1_ps (k[2]), _mm_set1_ps (k[3]) };
        ca[j] = a[j]->target[0].data();
        cb[j] = b[j]->target[0].data();
    }

    const int groups = (count + 3) / 4;
    for (int t = 0; t < groups + n - 1; ++t)
    {
        const int first = std::max (0, t - groups + 1), last = std::min (n - 1, t);
        for (int j = first; j <= last; ++j)
        {
            stepGroup (ca[j], sa[j], left + 4 * (t - j));
            stepGroup (cb[j], sb[j], right + 4 * (t - j));
        }
    }

    for (int j = 0; j < n; ++j)
    {
        storeState (*a[j], _mm_cvtss_f32 (sa[j].u1), _mm_cvtss_f32 (sa[j].u2), _mm_cvtss_f32 (sa[j].y1), _mm_cvtss_f32 (sa[j].y2));
        storeState (*b[j], _mm_cvtss_f32 (sb[j].u1), _mm_cvtss_f32 (sb[j].u2), _mm_cvtss_f32 (sb[j].y1), _mm_cvtss_f32 (sb[j].y2));
    }
}

// The AVX pair: the left channel in the low half of every 256-bit register, the right channel in
// the high half. AVX's in-lane shuffles broadcast within each half, so each half does exactly
// the SSE arithmetic of its own channel (multiplies and adds, no fused multiply-add): the same
// results to the bit, at half the instructions.
#define GORVANTH_PEDAL_AVX __attribute__ ((target ("avx")))

/** A stage's memory for both channels (each value broadcast within its half). */
struct PairState
{
    __m256 u1, u2, y1, y2;
};

GORVANTH_PEDAL_AVX inline __m256 pairMultiplyAdd (__m256 a, __m256 b, __m256 acc) noexcept
{
    return _mm256_add_ps (acc, _mm256_mul_ps (a, b));
}

/** stepGroup on four samples of each channel; c is a paired block (row v: left's 4, right's 4). */
GORVANTH_PEDAL_AVX inline void stepPair (const float* c, PairState& s, float* left, float* right) noexcept
{
    const __m256 u = _mm256_mul_ps (_mm256_load_ps (c + 64), _mm256_loadu2_m128 (right, left));
    const __m256 u0 = _mm256_shuffle_ps (u, u, 0x00), uA = _mm256_shuffle_ps (u, u, 0x55);
    const __m256 uB = _mm256_shuffle_ps (u, u, 0xaa), uC = _mm256_shuffle_ps (u, u, 0xff);
    __m256 acc = _mm256_mul_ps (_mm256_load_ps (c), uC);
    acc = pairMultiplyAdd (_mm256_load_ps (c + 8), uB, acc);
    acc = pairMultiplyAdd (_mm256_load_ps (c + 16), uA, acc);
    acc = pairMultiplyAdd (_mm256_load_ps (c + 24), u0, acc);
    acc = pairMultiplyAdd (_mm256_load_ps (c + 32), s.u1, acc);
    acc = pairMultiplyAdd (_mm256_load_ps (c + 40), s.u2, acc);
    acc = pairMultiplyAdd (_mm256_load_ps (c + 48), s.y1, acc);
    acc = pairMultiplyAdd (_mm256_load_ps (c + 56), s.y2, acc);
    _mm256_storeu2_m128 (right, left, acc);
    s.u1 = uC;
    s.u2 = uB;
    s.y1 = _mm256_shuffle_ps (acc, acc, 0xff);
    s.y2 = _mm256_shuffle_ps (acc, acc, 0xaa);
}

GORVANTH_PEDAL_AVX inline __m256 pairOf (float left, float right) noexcept
{
    return _mm256_setr_ps (left, left, left, left, right, right, right, right);
}

GORVANTH_PEDAL_AVX inline float highOf (__m256 v) noexcept
{
    return _mm_cvtss_f32 (_mm256_extractf128_ps (v, 1));
}

/** runSettledPairSse with both channels in one register. */
GORVANTH_PEDAL_AVX inline void runSettledPairAvx (PedalFilterBank::Stage* const* a, PedalFilterBank::Stage* const* b, int n,
                                                  float* left, float* right, int count) noexcept
{
    alignas (32) float blocks[PedalFilterBank::numSections][9 * 8];
    PairState st[PedalFilterBank::numSections];
    for (int j = 0; j < n; ++j)
    {
        for (size_t v = 0; v < 9; ++v)
            _mm256_store_ps (blocks[j] + 8 * v, _mm256_loadu2_m128 (b[j]->target[v].data(), a[j]->target[v].data()));
        const auto& m = a[j]->state;
        const auto& k = b[j]->state;
        st[j] = { pairOf (m[0], k[0]), pairOf (m[1], k[1]), pairOf (m[2], k[2]), pairOf (m[3], k[3]) };
    }

    const int groups = (count + 3) / 4;
    for (int t = 0; t < groups + n - 1; ++t)
    {
        const int first = std::max (0, t - groups + 1), last = std::min (n - 1, t);
        for (int j = first; j <= last; ++j)
            stepPair (blocks[j], st[j], left + 4 * (t - j), right + 4 * (t - j));
    }

    for (int j = 0; j < n; ++j)
    {
        const auto& s = st[j];
        storeState (*a[j], _mm256_cvtss_f32 (s.u1), _mm256_cvtss_f32 (s.u2), _mm256_cvtss_f32 (s.y1), _mm256_cvtss_f32 (s.y2));
        storeState (*b[j], highOf (s.u1), highOf (s.u2), highOf (s.y1), highOf (s.y2));
    }
}
#undef GORVANTH_PEDAL_AVX
} // namespace
