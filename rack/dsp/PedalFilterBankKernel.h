#pragma once

// The settled-bank kernels of PedalFilterBank: one channel in SSE (baseline x86-64), and two
// channels at once in AVX, compiled for AVX through a function attribute and run only after a
// processor check. Internal linkage: a file built for another instruction set may include it and
// keep its own copy.

#include "PedalFilterBank.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

namespace
{
/** Writes a stage's memory back, cleared when it turned non-finite (as in runStage: a non-finite
    input sample must not silence the stage for good). */
inline void storeState (PedalFilterBank::Stage& stage, float u1, float u2, float y1, float y2) noexcept
{
    stage.state = { u1, u2, y1, y2 };
    if (! std::isfinite (u1 + u2 + y1 + y2))
        stage.state = {};
}

/** Settled stages (no glide) in series over count samples (whole groups of four), one stage after
    another with its coefficient block and memory held in registers across the buffer. The
    arithmetic is runStage's, term by term in the same order: the same results to the bit. The
    processor overlaps the next stage's first groups with this stage's last ones by itself. */
inline void runSettledStages (PedalFilterBank::Stage* const* stages, int n, float* x, int count) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        const float* c = stages[j]->target[0].data();
        const __m128 c0 = _mm_loadu_ps (c), c1 = _mm_loadu_ps (c + 4), c2 = _mm_loadu_ps (c + 8), c3 = _mm_loadu_ps (c + 12);
        const __m128 c4 = _mm_loadu_ps (c + 16), c5 = _mm_loadu_ps (c + 20), c6 = _mm_loadu_ps (c + 24), c7 = _mm_loadu_ps (c + 28);
        const __m128 g = _mm_set1_ps (c[32]);
        const auto& m = stages[j]->state;
        __m128 u1 = _mm_set1_ps (m[0]), u2 = _mm_set1_ps (m[1]), y1 = _mm_set1_ps (m[2]), y2 = _mm_set1_ps (m[3]);
        for (int i = 0; i < count; i += 4)
        {
            const __m128 u = _mm_mul_ps (g, _mm_loadu_ps (x + i));
            const __m128 u0 = _mm_shuffle_ps (u, u, 0x00), uA = _mm_shuffle_ps (u, u, 0x55);
            const __m128 uB = _mm_shuffle_ps (u, u, 0xaa), uC = _mm_shuffle_ps (u, u, 0xff);
            __m128 acc = _mm_mul_ps (c0, uC);
            acc = _mm_add_ps (acc, _mm_mul_ps (c1, uB));
            acc = _mm_add_ps (acc, _mm_mul_ps (c2, uA));
            acc = _mm_add_ps (acc, _mm_mul_ps (c3, u0));
            acc = _mm_add_ps (acc, _mm_mul_ps (c4, u1));
            acc = _mm_add_ps (acc, _mm_mul_ps (c5, u2));
            acc = _mm_add_ps (acc, _mm_mul_ps (c6, y1));
            acc = _mm_add_ps (acc, _mm_mul_ps (c7, y2));
            _mm_storeu_ps (x + i, acc);
            u1 = uC;
            u2 = uB;
            y1 = _mm_shuffle_ps (acc, acc, 0xff);
            y2 = _mm_shuffle_ps (acc, acc, 0xaa);
        }
        storeState (*stages[j], _mm_cvtss_f32 (u1), _mm_cvtss_f32 (u2), _mm_cvtss_f32 (y1), _mm_cvtss_f32 (y2));
    }
}

/** A gliding stage over count samples (whole groups of four), in SSE: runStage's arithmetic term
    by term, the blend of target and start at each group's glide position and then the settled
    kernel's sum, and at the end the current coefficients at the last position: the same results
    to the bit. */
inline void runGlidingStage (PedalFilterBank::Stage& st, float* x, int count) noexcept
{
    constexpr int glideLength = PedalFilterBank::glideLength;
    __m128 target[9], start[9], c[9];
    for (size_t v = 0; v < 9; ++v)
    {
        target[v] = _mm_loadu_ps (st.target[v].data());
        start[v] = _mm_loadu_ps (st.start[v].data());
    }
    float t = 1.0f;
    const auto& m = st.state;
    __m128 u1 = _mm_set1_ps (m[0]), u2 = _mm_set1_ps (m[1]), y1 = _mm_set1_ps (m[2]), y2 = _mm_set1_ps (m[3]);
    for (int i = 0; i < count; i += 4)
    {
        st.glidePosition = st.glidePosition >= glideLength - 3 ? glideLength : st.glidePosition + 4;
        t = (float) st.glidePosition / (float) glideLength;
        const __m128 now = _mm_set1_ps (t), rest = _mm_set1_ps (1.0f - t);
        for (size_t v = 0; v < 9; ++v)
            c[v] = _mm_add_ps (_mm_mul_ps (target[v], now), _mm_mul_ps (start[v], rest));
        const __m128 u = _mm_mul_ps (_mm_shuffle_ps (c[8], c[8], 0x00), _mm_loadu_ps (x + i));
        const __m128 u0 = _mm_shuffle_ps (u, u, 0x00), uA = _mm_shuffle_ps (u, u, 0x55);
        const __m128 uB = _mm_shuffle_ps (u, u, 0xaa), uC = _mm_shuffle_ps (u, u, 0xff);
        __m128 acc = _mm_mul_ps (c[0], uC);
        acc = _mm_add_ps (acc, _mm_mul_ps (c[1], uB));
        acc = _mm_add_ps (acc, _mm_mul_ps (c[2], uA));
        acc = _mm_add_ps (acc, _mm_mul_ps (c[3], u0));
        acc = _mm_add_ps (acc, _mm_mul_ps (c[4], u1));
        acc = _mm_add_ps (acc, _mm_mul_ps (c[5], u2));
        acc = _mm_add_ps (acc, _mm_mul_ps (c[6], y1));
        acc = _mm_add_ps (acc, _mm_mul_ps (c[7], y2));
        _mm_storeu_ps (x + i, acc);
        u1 = uC;
        u2 = uB;
        y1 = _mm_shuffle_ps (acc, acc, 0xff);
        y2 = _mm_shuffle_ps (acc, acc, 0xaa);
    }
    storeState (st, _mm_cvtss_f32 (u1), _mm_cvtss_f32 (u2), _mm_cvtss_f32 (y1), _mm_cvtss_f32 (y2));
    const __m128 now = _mm_set1_ps (t), rest = _mm_set1_ps (1.0f - t);
    for (size_t v = 1; v < 9; ++v)
        _mm_storeu_ps (st.current[v].data(), _mm_add_ps (_mm_mul_ps (target[v], now), _mm_mul_ps (start[v], rest)));
}

/** What runStage leaves in a settled stage's current coefficients: target x 1 + start x 0. */
inline void settleCurrent (PedalFilterBank::Stage& st) noexcept
{
    const __m128 one = _mm_set1_ps (1.0f), zero = _mm_set1_ps (1.0f - 1.0f);
    for (size_t v = 1; v < 9; ++v)
        _mm_storeu_ps (st.current[v].data(),
                       _mm_add_ps (_mm_mul_ps (_mm_loadu_ps (st.target[v].data()), one), _mm_mul_ps (_mm_loadu_ps (st.start[v].data()), zero)));
}

// The AVX pair: the left channel in the low half of every 256-bit register, the right channel in
// the high half. AVX's in-lane shuffles broadcast within each half, so each half does exactly the
// SSE arithmetic of its own channel (multiplies and adds, no fused multiply-add): the same results
// to the bit, at half the instructions.
#define GORVANTH_PEDAL_AVX __attribute__ ((target ("avx")))

/** Coefficient vector v of a pair's stages: from the lane cache's eight floats when there is one,
    else the left stage's four in the low half and the right's in the high half. */
GORVANTH_PEDAL_AVX inline __m256 pairVector (const float* cached, const float* left, const float* right, int v) noexcept
{
    return cached != nullptr ? _mm256_load_ps (cached + 8 * v) : _mm256_loadu2_m128 (right + 4 * v, left + 4 * v);
}

/** runSettledStages on two channels at once: stage j of `a` on `left`, stage j of `b` on `right`.
    Each stage's memory is loaded and stored as one register for both channels; the check for a
    memory gone non-finite is made on the sums of all stages together, and only when one of them
    is non-finite does each stage take runSettledStages' own check. */
GORVANTH_PEDAL_AVX inline void runSettledPairAvx (PedalFilterBank::Stage* const* a, PedalFilterBank::Stage* const* b, int n,
                                                  float* left, float* right, int count, const float* lanes = nullptr) noexcept
{
    // The buffer is taken in pieces of up to 64 frames, gathered once into pair order (left four
    // frames, right four frames), run through every stage and put back.
    constexpr int pieceGroups = 16;
    alignas (32) float piece[pieceGroups * 8];
    __m256 anyBad = _mm256_setzero_ps();
    for (int start = 0; start < count; start += 4 * pieceGroups)
    {
        const int groups = std::min (pieceGroups, (count - start + 3) / 4);
        for (int i = 0; i < groups; ++i)
            _mm256_store_ps (piece + 8 * i, _mm256_loadu2_m128 (right + start + 4 * i, left + start + 4 * i));
        for (int j = 0; j < n; ++j)
        {
            // The coefficient vectors of both stages, from the lane cache (PedalFilterBank::LaneCache)
            // when the caller keeps one, else gathered here.
            const float* ca = a[j]->target[0].data();
            const float* cb = b[j]->target[0].data();
            const float* cached = lanes != nullptr ? lanes + j * 9 * 8 : nullptr;
            const __m256 c0 = pairVector (cached, ca, cb, 0), c1 = pairVector (cached, ca, cb, 1), c2 = pairVector (cached, ca, cb, 2);
            const __m256 c3 = pairVector (cached, ca, cb, 3), c4 = pairVector (cached, ca, cb, 4), c5 = pairVector (cached, ca, cb, 5);
            const __m256 c6 = pairVector (cached, ca, cb, 6), c7 = pairVector (cached, ca, cb, 7), g = pairVector (cached, ca, cb, 8);
            // u[-1], u[-2], y[-1], y[-2] of the left stage in the low half, of the right in the high half.
            const __m256 m = _mm256_loadu2_m128 (b[j]->state.data(), a[j]->state.data());
            __m256 u1 = _mm256_permute_ps (m, 0x00), u2 = _mm256_permute_ps (m, 0x55);
            __m256 y1 = _mm256_permute_ps (m, 0xaa), y2 = _mm256_permute_ps (m, 0xff);
            for (int i = 0; i < groups; ++i)
            {
                const __m256 u = _mm256_mul_ps (g, _mm256_load_ps (piece + 8 * i));
                const __m256 u0 = _mm256_shuffle_ps (u, u, 0x00), uA = _mm256_shuffle_ps (u, u, 0x55);
                const __m256 uB = _mm256_shuffle_ps (u, u, 0xaa), uC = _mm256_shuffle_ps (u, u, 0xff);
                __m256 acc = _mm256_mul_ps (c0, uC);
                acc = _mm256_add_ps (acc, _mm256_mul_ps (c1, uB));
                acc = _mm256_add_ps (acc, _mm256_mul_ps (c2, uA));
                acc = _mm256_add_ps (acc, _mm256_mul_ps (c3, u0));
                acc = _mm256_add_ps (acc, _mm256_mul_ps (c4, u1));
                acc = _mm256_add_ps (acc, _mm256_mul_ps (c5, u2));
                acc = _mm256_add_ps (acc, _mm256_mul_ps (c6, y1));
                acc = _mm256_add_ps (acc, _mm256_mul_ps (c7, y2));
                _mm256_store_ps (piece + 8 * i, acc);
                u1 = uC;
                u2 = uB;
                y1 = _mm256_shuffle_ps (acc, acc, 0xff);
                y2 = _mm256_shuffle_ps (acc, acc, 0xaa);
            }
            // storeState's sum, u1 + u2 + y1 + y2 in that order: x - x is NaN exactly when x is not finite.
            const __m256 sum = _mm256_add_ps (_mm256_add_ps (_mm256_add_ps (u1, u2), y1), y2);
            anyBad = _mm256_or_ps (anyBad, _mm256_sub_ps (sum, sum));
            const __m256 memory = _mm256_shuffle_ps (_mm256_unpacklo_ps (u1, u2), _mm256_unpacklo_ps (y1, y2), 0x44);
            _mm256_storeu2_m128 (b[j]->state.data(), a[j]->state.data(), memory);
        }
        for (int i = 0; i < groups; ++i)
            _mm256_storeu2_m128 (right + start + 4 * i, left + start + 4 * i, _mm256_load_ps (piece + 8 * i));
    }
    if (_mm256_movemask_ps (_mm256_cmp_ps (anyBad, anyBad, _CMP_UNORD_Q)) != 0)
        for (int j = 0; j < n; ++j)
            for (auto* stage : { a[j], b[j] })
                storeState (*stage, stage->state[0], stage->state[1], stage->state[2], stage->state[3]);
}
#undef GORVANTH_PEDAL_AVX

// Two channel pairs in one 512-bit register: the four channels in the four 128-bit lanes. As in the
// AVX pair, every shuffle stays within its lane and no fused multiply-add is used, so each lane
// does exactly the SSE arithmetic of its own channel: the same results to the bit. AVX-512F has
// fused multiply-adds, and the compiler would fuse a multiply into the add that takes it
// (-ffp-contract=fast is GCC's default for C++): the attribute keeps every product rounded.
#define GORVANTH_PEDAL_AVX512 __attribute__ ((target ("avx512f"), optimize ("fp-contract=off")))

GORVANTH_PEDAL_AVX512 inline __m512 lanesOf (const float* p0, const float* p1, const float* p2, const float* p3) noexcept
{
    const __m512 v = _mm512_insertf32x4 (_mm512_castps128_ps512 (_mm_loadu_ps (p0)), _mm_loadu_ps (p1), 1);
    return _mm512_insertf32x4 (_mm512_insertf32x4 (v, _mm_loadu_ps (p2), 2), _mm_loadu_ps (p3), 3);
}

GORVANTH_PEDAL_AVX512 inline void storeLanes (__m512 v, float* p0, float* p1, float* p2, float* p3) noexcept
{
    // (A masked store and zero-masking extracts with every element kept: GCC 12's unmasked
    // extracts and casts trip its uninitialised-value warning.)
    _mm512_mask_storeu_ps (p0, 0x000f, v);
    _mm_storeu_ps (p1, _mm512_maskz_extractf32x4_ps (0xf, v, 1));
    _mm_storeu_ps (p2, _mm512_maskz_extractf32x4_ps (0xf, v, 2));
    _mm_storeu_ps (p3, _mm512_maskz_extractf32x4_ps (0xf, v, 3));
}

/** Coefficient vector v of four stages, one per lane: from the lane cache when there is one. */
GORVANTH_PEDAL_AVX512 inline __m512 coefficientLanes (const float* cached, PedalFilterBank::Stage* const (&s)[4], int v) noexcept
{
    if (cached != nullptr)
        return _mm512_load_ps (cached + 16 * v);
    const auto at = (std::size_t) v;
    return lanesOf (s[0]->target[at].data(), s[1]->target[at].data(), s[2]->target[at].data(), s[3]->target[at].data());
}

/** runSettledStages on four channels at once: stage j of stages[c] on x[c] for c = 0 .. 3, j < n.
    The buffer is taken in pieces of up to 64 frames, gathered once into lane order, run through
    every stage and put back. The non-finite check is runSettledPairAvx's. */
GORVANTH_PEDAL_AVX512 inline void runSettledQuadAvx512 (PedalFilterBank::Stage* const* const* stages, int n, float* const* x,
                                                        int count, const float* lanes = nullptr) noexcept
{
    constexpr int pieceGroups = 16;
    alignas (64) float piece[pieceGroups * 16];
    __m512 anyBad = _mm512_setzero_ps();
    for (int start = 0; start < count; start += 4 * pieceGroups)
    {
        const int groups = std::min (pieceGroups, (count - start + 3) / 4);
        for (int i = 0; i < groups; ++i)
        {
            const int at = start + 4 * i;
            _mm512_store_ps (piece + 16 * i, lanesOf (x[0] + at, x[1] + at, x[2] + at, x[3] + at));
        }
        for (int j = 0; j < n; ++j)
        {
            PedalFilterBank::Stage* const s[4] { stages[0][j], stages[1][j], stages[2][j], stages[3][j] };
            const float* cached = lanes != nullptr ? lanes + j * 9 * 16 : nullptr;
            const __m512 c0 = coefficientLanes (cached, s, 0), c1 = coefficientLanes (cached, s, 1), c2 = coefficientLanes (cached, s, 2);
            const __m512 c3 = coefficientLanes (cached, s, 3), c4 = coefficientLanes (cached, s, 4), c5 = coefficientLanes (cached, s, 5);
            const __m512 c6 = coefficientLanes (cached, s, 6), c7 = coefficientLanes (cached, s, 7), g = coefficientLanes (cached, s, 8);
            const __m512 m = lanesOf (s[0]->state.data(), s[1]->state.data(), s[2]->state.data(), s[3]->state.data());
            __m512 u1 = _mm512_shuffle_ps (m, m, 0x00), u2 = _mm512_shuffle_ps (m, m, 0x55);
            __m512 y1 = _mm512_shuffle_ps (m, m, 0xaa), y2 = _mm512_shuffle_ps (m, m, 0xff);
            for (int i = 0; i < groups; ++i)
            {
                const __m512 u = _mm512_mul_ps (g, _mm512_load_ps (piece + 16 * i));
                const __m512 u0 = _mm512_shuffle_ps (u, u, 0x00), uA = _mm512_shuffle_ps (u, u, 0x55);
                const __m512 uB = _mm512_shuffle_ps (u, u, 0xaa), uC = _mm512_shuffle_ps (u, u, 0xff);
                __m512 acc = _mm512_mul_ps (c0, uC);
                acc = _mm512_add_ps (acc, _mm512_mul_ps (c1, uB));
                acc = _mm512_add_ps (acc, _mm512_mul_ps (c2, uA));
                acc = _mm512_add_ps (acc, _mm512_mul_ps (c3, u0));
                acc = _mm512_add_ps (acc, _mm512_mul_ps (c4, u1));
                acc = _mm512_add_ps (acc, _mm512_mul_ps (c5, u2));
                acc = _mm512_add_ps (acc, _mm512_mul_ps (c6, y1));
                acc = _mm512_add_ps (acc, _mm512_mul_ps (c7, y2));
                _mm512_store_ps (piece + 16 * i, acc);
                u1 = uC;
                u2 = uB;
                y1 = _mm512_shuffle_ps (acc, acc, 0xff);
                y2 = _mm512_shuffle_ps (acc, acc, 0xaa);
            }
            const __m512 sum = _mm512_add_ps (_mm512_add_ps (_mm512_add_ps (u1, u2), y1), y2);
            anyBad = _mm512_add_ps (anyBad, _mm512_sub_ps (sum, sum));   // stays 0 until a NaN comes in
            // (u1, u1, u2, u2) and (y1, y1, y2, y2) in each lane, then (u1, u2, y1, y2).
            const __m512 memory = _mm512_shuffle_ps (_mm512_shuffle_ps (u1, u2, 0x00), _mm512_shuffle_ps (y1, y2, 0x00), 0x88);
            storeLanes (memory, s[0]->state.data(), s[1]->state.data(), s[2]->state.data(), s[3]->state.data());
        }
        for (int i = 0; i < groups; ++i)
        {
            const int at = start + 4 * i;
            storeLanes (_mm512_load_ps (piece + 16 * i), x[0] + at, x[1] + at, x[2] + at, x[3] + at);
        }
    }
    if (_mm512_cmp_ps_mask (anyBad, anyBad, _CMP_UNORD_Q) != 0)
        for (int j = 0; j < n; ++j)
            for (int c = 0; c < 4; ++c)
            {
                auto& stage = *stages[c][j];
                storeState (stage, stage.state[0], stage.state[1], stage.state[2], stage.state[3]);
            }
}
#undef GORVANTH_PEDAL_AVX512
} // namespace
