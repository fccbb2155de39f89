// The oversampling filters' AVX2/FMA loop (this file is compiled with -mavx2 -mfma), and, through
// CrossFixedIIRWide512.cpp, the same loop built with AVX-512VL for its 32 vector registers.
#include "CrossFixedIIRWide.h"

#include "AvxPairs.h"

#include <immintrin.h>
#include <utility>

#ifdef __AVX512VL__
namespace EffectRack::IirWide::Avx512
#else
namespace EffectRack::IirWide
#endif
{
namespace
{
struct Masked { static constexpr bool value = true; };
struct Plain { static constexpr bool value = false; };

using AvxPairs::pairs;
using AvxPairs::loadPairs;
using AvxPairs::storePairs;
inline __m256d laneMask (bool low, bool high) noexcept
{
    return _mm256_castsi256_pd (_mm256_setr_epi64x (low ? -1 : 0, low ? -1 : 0, high ? -1 : 0, high ? -1 : 0));
}

/** Two sections side by side: [section k, left, right | section k + 1, left, right]. The
    memories are held divided by the product of the gains before the section (CrossFixedIIR keeps
    them so for the wide loops), so that a
    section's input is the section before's output as it is, and the path from one section's
    output into the next one's recursion is one add and one multiply-add. */
struct PairState
{
    __m256d b1, a1, a2, x1, x2, y1, y2;

    /** One step; lanes outside `valid` keep their memories when masked. Returns y. */
    template <bool Masked>
    __m256d step (__m256d raw, __m256d valid) noexcept
    {
        // ((x2 + b1 x1) - a2 y2 + raw) - a1 y1: the input and the last output come last.
        const __m256d y = _mm256_fnmadd_pd (a1, y1, _mm256_add_pd (raw, _mm256_fnmadd_pd (a2, y2, _mm256_fmadd_pd (b1, x1, x2))));
        if constexpr (Masked)
        {
            x2 = _mm256_blendv_pd (x2, x1, valid);
            x1 = _mm256_blendv_pd (x1, raw, valid);
            y2 = _mm256_blendv_pd (y2, y1, valid);
            y1 = _mm256_blendv_pd (y1, y, valid);
        }
        else
        {
            x2 = x1; x1 = raw; y2 = y1; y1 = y;
        }
        return y;
    }
};

/** The last section on its own: one channel pair, held like PairState; its output scaled by the
    product of all five gains. */
struct LastState
{
    __m128d b1, a1, a2, gain, x1, x2, y1, y2;

    __m128d step (__m128d raw) noexcept
    {
        const __m128d y = _mm_fnmadd_pd (a1, y1, _mm_add_pd (raw, _mm_fnmadd_pd (a2, y2, _mm_fmadd_pd (b1, x1, x2))));
        x2 = x1; x1 = raw; y2 = y1; y1 = y;
        return _mm_mul_pd (y, gain);
    }
};

/** All five sections in one pass, skewed: step i runs section k (k = 0..3) on frame i - Skew k
    and section 5 on frame i - 3 Skew - 1, each taking the section before's output as it came
    Skew steps earlier (section 5: one step). The path from one section's output through the
    next one's recursion (about 11 cycles) spreads over Skew steps, so each vector's own feedback
    (one multiply-add per step) and the operations per step set the pace. With 32 vector
    registers the memories and the outputs still needed stay in registers. */
template <int Skew>
void runOnePass (PairState& A, PairState& B, LastState& C, double* frames, int numFrames) noexcept
{
    constexpr int depth = 3 * Skew + 1;
    __m256d outA[Skew], outB[Skew];   // the outputs of the last Skew steps, newest first
    for (int d = 0; d < Skew; ++d)
        outA[d] = outB[d] = _mm256_setzero_pd();
    auto stepAt = [&] (int i, auto masked) {
        constexpr bool isMasked = decltype (masked)::value;
        const auto inside = [i, numFrames] (int skew) { return i >= skew && i - skew < numFrames; };
        const __m128d x = ! isMasked || i < numFrames ? _mm_loadu_pd (frames + 2 * i) : _mm_setzero_pd();
        const __m256d inA = _mm256_set_m128d (_mm256_castpd256_pd128 (outA[Skew - 1]), x);
        const __m256d inB = _mm256_permute2f128_pd (outA[Skew - 1], outB[Skew - 1], 0x21);   // [section 2's | section 3's]
        if (! isMasked || inside (depth))
            _mm_storeu_pd (frames + 2 * (i - depth), C.step (_mm256_extractf128_pd (outB[0], 1)));
        for (int d = Skew - 1; d > 0; --d)
        {
            outA[d] = outA[d - 1];
            outB[d] = outB[d - 1];
        }
        if constexpr (isMasked)
        {
            outA[0] = A.step<true> (inA, laneMask (inside (0), inside (Skew)));
            outB[0] = B.step<true> (inB, laneMask (inside (2 * Skew), inside (3 * Skew)));
        }
        else
        {
            outA[0] = A.step<false> (inA, _mm256_setzero_pd());
            outB[0] = B.step<false> (inB, _mm256_setzero_pd());
        }
    };
    int i = 0;
    for (; i < depth && i < numFrames; ++i)
        stepAt (i, Masked {});
    for (; i < numFrames; ++i)
        stepAt (i, Plain {});
    for (; i < numFrames + depth; ++i)
        stepAt (i, Masked {});
}

#ifndef __AVX512VL__
/** All five sections in one pass for 16 vector registers, two frames apart (the same arithmetic
    per lane as runOnePass, so the same bits). On the pipeline's full steps every lane has run the
    last two steps, so the outputs the next sections take (two steps old, the fifth's one step
    old) are the recursions' own y2 and y1, and no outputs are kept besides; the sections' last
    two inputs (the plain delays x1 and x2) are read back from small rings of each step's inputs, and the constants are read from memory where they are used, so that the registers
    hold the recursions. The masked first and last steps keep the outputs and x1 and x2 in
    registers, as runOnePass does. */
void runOnePassRinged (PairState& A, PairState& B, LastState& C, double* frames, int numFrames) noexcept
{
    constexpr int Skew = 2;
    constexpr int depth = 3 * Skew + 1;
    struct alignas (32) Constants
    {
        __m256d b1A, a1A, a2A, b1B, a1B, a2B;
        __m128d b1C, a1C, a2C, gainC;
    };
    const Constants constants { A.b1, A.a1, A.a2, B.b1, B.a1, B.a2, C.b1, C.a1, C.a2, C.gain };
    alignas (32) double ringA[4][4], ringB[4][4], ringC[4][2];   // each step's inputs, slot i & 3
    __m256d outA[Skew], outB[Skew];   // the outputs of the last Skew steps, newest first
    for (int d = 0; d < Skew; ++d)
        outA[d] = outB[d] = _mm256_setzero_pd();
    // A masked step; which lanes run, whether a frame comes in and whether one goes out are
    // constants in the first and last steps of a block longer than the pipeline.
    auto maskedStep = [&] (int i, bool in0, bool inSkew, bool in2Skew, bool in3Skew, bool load, bool store) __attribute__ ((always_inline)) {
        const __m128d x = load ? _mm_loadu_pd (frames + 2 * i) : _mm_setzero_pd();
        const __m256d inA = _mm256_set_m128d (_mm256_castpd256_pd128 (outA[Skew - 1]), x);
        const __m256d inB = _mm256_permute2f128_pd (outA[Skew - 1], outB[Skew - 1], 0x21);
        if (store)
            _mm_storeu_pd (frames + 2 * (i - depth), C.step (_mm256_extractf128_pd (outB[0], 1)));
        for (int d = Skew - 1; d > 0; --d)
        {
            outA[d] = outA[d - 1];
            outB[d] = outB[d - 1];
        }
        outA[0] = A.step<true> (inA, laneMask (in0, inSkew));
        outB[0] = B.step<true> (inB, laneMask (in2Skew, in3Skew));
    };
    auto masked = [&] (int i) {
        const auto inside = [i, numFrames] (int skew) { return i >= skew && i - skew < numFrames; };
        maskedStep (i, inside (0), inside (Skew), inside (2 * Skew), inside (3 * Skew), i < numFrames, inside (depth));
    };
    // Step i of the full steps, slot j = i - first (mod 4): a constant in the loop unrolled by four.
    auto plain = [&] (int i, int j) __attribute__ ((always_inline)) {
        const Constants* c = &constants;
        asm ("" : "+r" (c));
        const int now = j & 3, last = (j - 1) & 3, before = (j - 2) & 3;
        const __m128d x = _mm_loadu_pd (frames + 2 * i);
        const __m256d inA = _mm256_set_m128d (_mm256_castpd256_pd128 (A.y2), x);
        const __m256d inB = _mm256_permute2f128_pd (A.y2, B.y2, 0x21);
        {
            const __m128d raw = _mm256_extractf128_pd (B.y1, 1);
            const __m128d y = _mm_fnmadd_pd (c->a1C, C.y1, _mm_add_pd (raw, _mm_fnmadd_pd (c->a2C, C.y2,
                                  _mm_fmadd_pd (c->b1C, _mm_load_pd (ringC[last]), _mm_load_pd (ringC[before])))));
            _mm_store_pd (ringC[now], raw);
            C.y2 = C.y1;
            C.y1 = y;
            _mm_storeu_pd (frames + 2 * (i - depth), _mm_mul_pd (y, c->gainC));
        }
        {
            const __m256d y = _mm256_fnmadd_pd (c->a1A, A.y1, _mm256_add_pd (inA, _mm256_fnmadd_pd (c->a2A, A.y2,
                                  _mm256_fmadd_pd (c->b1A, _mm256_load_pd (ringA[last]), _mm256_load_pd (ringA[before])))));
            _mm256_store_pd (ringA[now], inA);
            A.y2 = A.y1;
            A.y1 = y;
        }
        {
            const __m256d y = _mm256_fnmadd_pd (c->a1B, B.y1, _mm256_add_pd (inB, _mm256_fnmadd_pd (c->a2B, B.y2,
                                  _mm256_fmadd_pd (c->b1B, _mm256_load_pd (ringB[last]), _mm256_load_pd (ringB[before])))));
            _mm256_store_pd (ringB[now], inB);
            B.y2 = B.y1;
            B.y1 = y;
        }
    };
    int i = 0;
    const bool longBlock = numFrames >= depth + 4;
    if (longBlock)
    {
        // The first steps: step k runs section s's lanes from k >= s's skew on.
        [&]<int... k> (std::integer_sequence<int, k...>) {
            (maskedStep (k, true, k >= Skew, k >= 2 * Skew, k >= 3 * Skew, true, false), ...);
        }(std::make_integer_sequence<int, depth> {});
        i = depth;
    }
    for (; i < depth && i < numFrames; ++i)
        masked (i);
    if (i + 4 <= numFrames)
    {
        // The plain delays go to the rings (slots 3 and 2, before the first full step's slot 0)
        // for the full steps, in fours, and come back after them, with the outputs the masked
        // last steps take.
        _mm256_store_pd (ringA[3], A.x1); _mm256_store_pd (ringA[2], A.x2);
        _mm256_store_pd (ringB[3], B.x1); _mm256_store_pd (ringB[2], B.x2);
        _mm_store_pd (ringC[3], C.x1); _mm_store_pd (ringC[2], C.x2);
        for (; i + 4 <= numFrames; i += 4)
        {
            plain (i, 0);
            plain (i + 1, 1);
            plain (i + 2, 2);
            plain (i + 3, 3);
        }
        A.x1 = _mm256_load_pd (ringA[3]); A.x2 = _mm256_load_pd (ringA[2]);
        B.x1 = _mm256_load_pd (ringB[3]); B.x2 = _mm256_load_pd (ringB[2]);
        C.x1 = _mm_load_pd (ringC[3]); C.x2 = _mm_load_pd (ringC[2]);
        outA[0] = A.y1; outA[1] = A.y2;
        outB[0] = B.y1; outB[1] = B.y2;
    }
    if (longBlock)
    {
        for (; i < numFrames; ++i)
            maskedStep (i, true, true, true, true, true, true);
        // The last steps: step numFrames + k runs section s's lanes while k < s's skew.
        [&]<int... k> (std::integer_sequence<int, k...>) {
            (maskedStep (numFrames + k, false, k < Skew, k < 2 * Skew, k < 3 * Skew, false, true), ...);
        }(std::make_integer_sequence<int, depth> {});
        return;
    }
    for (; i < numFrames + depth; ++i)
        masked (i);
}
#endif
} // namespace

void run (const Section (&s)[5], Memory (&m)[5], double* frames, int numFrames) noexcept
{
    if (numFrames <= 0)
        return;

    // Sections 1-2 and 3-4 as four-lane vectors, section 5 as a pair. Each section still sees
    // its frames in order with the same inputs, so neither the passes nor the skew change a
    // result: both builds give the same bits. The AVX-512VL pass takes sections three frames
    // apart, the AVX2 one two.
    // The memories come held as the wide loops keep them (Memory): each section takes the one
    // before's output as it is and the last output carries all five gains at once.
    const double allGains = s[0].gain * s[1].gain * s[2].gain * s[3].gain * s[4].gain;
    PairState A { pairs (s[0].b1, s[1].b1), pairs (s[0].a1, s[1].a1), pairs (s[0].a2, s[1].a2),
                  loadPairs (m[0].x1, m[1].x1), loadPairs (m[0].x2, m[1].x2), loadPairs (m[0].y1, m[1].y1), loadPairs (m[0].y2, m[1].y2) };
    PairState B { pairs (s[2].b1, s[3].b1), pairs (s[2].a1, s[3].a1), pairs (s[2].a2, s[3].a2),
                  loadPairs (m[2].x1, m[3].x1), loadPairs (m[2].x2, m[3].x2), loadPairs (m[2].y1, m[3].y1), loadPairs (m[2].y2, m[3].y2) };
    LastState C { _mm_set1_pd (s[4].b1), _mm_set1_pd (s[4].a1), _mm_set1_pd (s[4].a2), _mm_set1_pd (allGains),
                  _mm_load_pd (m[4].x1), _mm_load_pd (m[4].x2), _mm_load_pd (m[4].y1), _mm_load_pd (m[4].y2) };
#ifdef __AVX512VL__
    runOnePass<3> (A, B, C, frames, numFrames);   // 32 registers: one pass
#else
    runOnePassRinged (A, B, C, frames, numFrames);   // 16 registers: the plain delays from memory
#endif
    storePairs (A.x1, m[0].x1, m[1].x1); storePairs (A.x2, m[0].x2, m[1].x2);
    storePairs (A.y1, m[0].y1, m[1].y1); storePairs (A.y2, m[0].y2, m[1].y2);
    storePairs (B.x1, m[2].x1, m[3].x1); storePairs (B.x2, m[2].x2, m[3].x2);
    storePairs (B.y1, m[2].y1, m[3].y1); storePairs (B.y2, m[2].y2, m[3].y2);
    _mm_store_pd (m[4].x1, C.x1); _mm_store_pd (m[4].x2, C.x2); _mm_store_pd (m[4].y1, C.y1); _mm_store_pd (m[4].y2, C.y2);
}
} // namespace
