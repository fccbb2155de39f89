#include "Screamer.h"

#include "dsp/WideLoops.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <type_traits>

namespace EffectRack
{
namespace
{
#define GORVANTH_SCREAMER_INLINE __attribute__ ((always_inline))
/** The paired loop's target: AVX-512VL's 32 vector registers hold every section's memories. The
    file is built without contraction, so the fused multiply-adds AVX-512F brings are never used. */
#define GORVANTH_SCREAMER_WIDE __attribute__ ((target ("avx512f,avx512vl")))
/** The skewed loop's target: AVX2 processors (256-bit vectors, 16 registers). The target leaves
    out FMA, so every lane does the SSE2 arithmetic. */
#define GORVANTH_SCREAMER_AVX2 __attribute__ ((target ("avx2")))

// Both channels of a stage in one SSE2 pair (left in the low lane). Every lane does the scalar
// arithmetic of the stage in the same order, so the pair gives the bits of one channel after the
// other.

GORVANTH_SCREAMER_INLINE inline __m128d loadPair (const float* left, const float* right, int i) noexcept
{
    return _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i)));
}

GORVANTH_SCREAMER_INLINE inline void storePair (__m128d v, float* left, float* right, int i) noexcept
{
    const __m128 f = _mm_cvtpd_ps (v);
    _mm_store_ss (left + i, f);
    _mm_store_ss (right + i, _mm_shuffle_ps (f, f, 1));
}

/** The value a stage's output takes when it is stored as a float and read back. */
GORVANTH_SCREAMER_INLINE inline __m128d throughFloat (__m128d v) noexcept { return _mm_cvtps_pd (_mm_cvtpd_ps (v)); }

/** One IirCascade stage on both channels: w = x - a1 m0 - a2 m1 - offset, y = b0 w + b1 m0 + b2 m1,
    the offset changing sign after every sample. */
struct StagePair
{
    __m128d a1, a2, b0, b1, b2, m0, m1, offset;

    StagePair (const IirCascade::Stage& s, const std::array<IirCascadeState, 2>& st) noexcept
        : a1 (_mm_set1_pd (s.a1)), a2 (_mm_set1_pd (s.a2)), b0 (_mm_set1_pd (s.b0)), b1 (_mm_set1_pd (s.b1)),
          b2 (_mm_set1_pd (s.b2)),
          m0 (_mm_setr_pd (st[0].memories[0][0], st[1].memories[0][0])),
          m1 (_mm_setr_pd (st[0].memories[0][1], st[1].memories[0][1])),
          offset (_mm_setr_pd (st[0].offset, st[1].offset))
    {
    }

    GORVANTH_SCREAMER_INLINE __m128d operator() (__m128d x) noexcept
    {
        const __m128d w = _mm_sub_pd (_mm_sub_pd (_mm_sub_pd (x, _mm_mul_pd (a1, m0)), _mm_mul_pd (a2, m1)), offset);
        const __m128d y = _mm_add_pd (_mm_add_pd (_mm_mul_pd (b0, w), _mm_mul_pd (b1, m0)), _mm_mul_pd (b2, m1));
        m1 = m0;
        m0 = w;
        offset = _mm_xor_pd (offset, _mm_set1_pd (-0.0));
        return y;
    }

    /** Writes the memories back, cleared (offset kept) where one is not finite, as the cascade does. */
    void store (std::array<IirCascadeState, 2>& st) const noexcept
    {
        alignas (16) double v[3][2];
        _mm_store_pd (v[0], m0);
        _mm_store_pd (v[1], m1);
        _mm_store_pd (v[2], offset);
        for (size_t c = 0; c < 2; ++c)
        {
            st[c].memories[0] = { v[0][c], v[1][c] };
            st[c].offset = v[2][c];
            if (! (std::isfinite (v[0][c]) && std::isfinite (v[1][c])))
                st[c].clear();
        }
    }
};

/** The five sections of a CrossFixedIIR on both channels, as its SSE2 loop runs them. */
struct HalfBandPair
{
    __m128d b1[5], a1[5], a2[5], gain[5], x1[5], x2[5], y1[5], y2[5];

    explicit HalfBandPair (CrossFixedIIR& filter) noexcept
    {
        auto& memories = filter.getMemories();
        for (int k = 0; k < 5; ++k)
        {
            const auto& s = filter.getSection (k);
            b1[k] = _mm_set1_pd (s.b1);
            a1[k] = _mm_set1_pd (s.a1);
            a2[k] = _mm_set1_pd (s.a2);
            gain[k] = _mm_set1_pd (s.gain);
            x1[k] = _mm_load_pd (memories[k].x1);
            x2[k] = _mm_load_pd (memories[k].x2);
            y1[k] = _mm_load_pd (memories[k].y1);
            y2[k] = _mm_load_pd (memories[k].y2);
        }
    }

    GORVANTH_SCREAMER_INLINE __m128d operator() (__m128d v) noexcept
    {
        for (int k = 0; k < 5; ++k)
        {
            const __m128d y = _mm_sub_pd (_mm_sub_pd (_mm_add_pd (_mm_add_pd (v, _mm_mul_pd (b1[k], x1[k])), x2[k]),
                                                      _mm_mul_pd (a1[k], y1[k])),
                                          _mm_mul_pd (a2[k], y2[k]));
            x2[k] = x1[k];
            x1[k] = v;
            y2[k] = y1[k];
            y1[k] = y;
            v = _mm_mul_pd (y, gain[k]);
        }
        return v;
    }

    void store (CrossFixedIIR& filter) const noexcept
    {
        auto& memories = filter.getMemories();
        for (int k = 0; k < 5; ++k)
        {
            _mm_store_pd (memories[k].x1, x1[k]);
            _mm_store_pd (memories[k].x2, x2[k]);
            _mm_store_pd (memories[k].y1, y1[k]);
            _mm_store_pd (memories[k].y2, y2[k]);
        }
    }
};

/** The clipper: (clamp ((1.5 s - s^3) d, -3.6, 3.6) + x) gain with s = clamp (x, -1, 1). The clamps
    are max/min, which give std::clamp's result for every finite x (a NaN stays NaN through the
    added x). */
struct Clipper
{
    __m128d drive, gain, limit = _mm_set1_pd ((double) 3.6f), one = _mm_set1_pd (1.0), threeHalves = _mm_set1_pd (1.5);

    Clipper (double d, double g) noexcept : drive (_mm_set1_pd (d)), gain (_mm_set1_pd (g)) {}

    GORVANTH_SCREAMER_INLINE __m128d operator() (__m128d x) const noexcept
    {
        const __m128d minusOne = _mm_xor_pd (one, _mm_set1_pd (-0.0));
        const __m128d minusLimit = _mm_xor_pd (limit, _mm_set1_pd (-0.0));
        const __m128d s = _mm_min_pd (_mm_max_pd (x, minusOne), one);
        const __m128d clipped = _mm_mul_pd (_mm_sub_pd (_mm_mul_pd (threeHalves, s), _mm_mul_pd (_mm_mul_pd (s, s), s)), drive);
        return _mm_mul_pd (_mm_add_pd (_mm_min_pd (_mm_max_pd (clipped, minusLimit), limit), x), gain);
    }
};

/** The up-sampling cascade (low half) and the down-sampling cascade (high half) in 256-bit
    registers, each lane with the arithmetic of HalfBandPair. */
struct CascadeQuad
{
    __m256d b1[5], a1[5], a2[5], gain[5], x1[5], x2[5], y1[5], y2[5];

    GORVANTH_SCREAMER_AVX2 GORVANTH_SCREAMER_INLINE static __m256d join (__m128d low, __m128d high) noexcept
    {
        return _mm256_insertf128_pd (_mm256_castpd128_pd256 (low), high, 1);
    }

    GORVANTH_SCREAMER_AVX2 GORVANTH_SCREAMER_INLINE static void apart (__m256d v, __m128d& low, __m128d& high) noexcept
    {
        low = _mm256_castpd256_pd128 (v);
        high = _mm256_extractf128_pd (v, 1);
    }

    GORVANTH_SCREAMER_WIDE GORVANTH_SCREAMER_INLINE CascadeQuad (const HalfBandPair& up, const HalfBandPair& down) noexcept
    {
        for (int k = 0; k < 5; ++k)
        {
            b1[k] = join (up.b1[k], down.b1[k]);
            a1[k] = join (up.a1[k], down.a1[k]);
            a2[k] = join (up.a2[k], down.a2[k]);
            gain[k] = join (up.gain[k], down.gain[k]);
            x1[k] = join (up.x1[k], down.x1[k]);
            x2[k] = join (up.x2[k], down.x2[k]);
            y1[k] = join (up.y1[k], down.y1[k]);
            y2[k] = join (up.y2[k], down.y2[k]);
        }
    }

    /** Hands the memories back to the two cascades. */
    GORVANTH_SCREAMER_WIDE GORVANTH_SCREAMER_INLINE void split (HalfBandPair& up, HalfBandPair& down) const noexcept
    {
        for (int k = 0; k < 5; ++k)
        {
            apart (x1[k], up.x1[k], down.x1[k]);
            apart (x2[k], up.x2[k], down.x2[k]);
            apart (y1[k], up.y1[k], down.y1[k]);
            apart (y2[k], up.y2[k], down.y2[k]);
        }
    }

    GORVANTH_SCREAMER_WIDE GORVANTH_SCREAMER_INLINE __m256d operator() (__m256d v) noexcept
    {
        for (int k = 0; k < 5; ++k)
        {
            const __m256d y = _mm256_sub_pd (_mm256_sub_pd (_mm256_add_pd (_mm256_add_pd (v, _mm256_mul_pd (b1[k], x1[k])), x2[k]),
                                                            _mm256_mul_pd (a1[k], y1[k])),
                                             _mm256_mul_pd (a2[k], y2[k]));
            x2[k] = x1[k];
            x1[k] = v;
            y2[k] = y1[k];
            y1[k] = y;
            v = _mm256_mul_pd (y, gain[k]);
        }
        return v;
    }
};

/** Steps (at twice the rate) by which the down-sampling cascade runs behind the up-sampling one in
    the paired loop. Even, so that both keep their parity; a longer lag leaves the down cascade's
    input more time but pairs fewer of a call's steps. */
constexpr int pairedLag = 4;

/** The oversampled stages with both cascades side by side. The up cascade runs pairedLag steps
    ahead on its own pair, then both run as a quad (the down cascade takes the clipped output of
    pairedLag steps before), then the down cascade finishes on its own. Each cascade sees the
    inputs of the two passes in their order, so the bits are theirs. Needs 2n >= pairedLag. */
GORVANTH_SCREAMER_WIDE void runPaired (StagePair& preState, HalfBandPair& upState, const Clipper& clipper, HalfBandPair& downState,
                                       StagePair& postState, float* left, float* right, int n, double* work) noexcept
{
    // Local copies: the sample stores cannot reach them, so they stay in registers (32 of them
    // with AVX-512VL hold the memories of every section).
    StagePair pre = preState, post = postState;
    HalfBandPair up = upState, down = downState;
    const Clipper clip = clipper;
    const int steps = 2 * n;
    const __m128d zero = _mm_setzero_pd();

    for (int j = 0; j < pairedLag; j += 2)
    {
        _mm_store_pd (work + 2 * j, clip (up (throughFloat (pre (loadPair (left, right, j / 2))))));
        _mm_store_pd (work + 2 * j + 2, clip (up (zero)));
    }

    CascadeQuad both (up, down);
    for (int j = pairedLag; j < steps; j += 2)
    {
        __m128d upOut, downOut, unused;
        const __m128d x = throughFloat (pre (loadPair (left, right, j / 2)));
        CascadeQuad::apart (both (CascadeQuad::join (x, _mm_load_pd (work + 2 * (j - pairedLag)))), upOut, downOut);
        _mm_store_pd (work + 2 * j, clip (upOut));
        CascadeQuad::apart (both (CascadeQuad::join (zero, _mm_load_pd (work + 2 * (j + 1 - pairedLag)))), upOut, unused);
        _mm_store_pd (work + 2 * j + 2, clip (upOut));
        storePair (post (throughFloat (downOut)), left, right, (j - pairedLag) / 2);
    }
    both.split (up, down);

    for (int j = steps - pairedLag; j < steps; j += 2)
    {
        const __m128d y = down (_mm_load_pd (work + 2 * j));
        down (_mm_load_pd (work + 2 * j + 2));
        storePair (post (throughFloat (y)), left, right, j / 2);
    }

    preState = pre;
    postState = post;
    upState = up;
    downState = down;
}

/** Two sections of a cascade side by side, [section k, left, right | section k + 1, left, right],
    each lane with the arithmetic of HalfBandPair. The constants stay in the struct's memory and are
    read as operands (the loop reaches them through a pointer it cannot follow). */
struct alignas (32) SectionQuad
{
    __m256d b1, a1, a2, gain;
};

struct QuadMemory
{
    __m256d x1, x2, y1, y2;
};

struct alignas (16) SectionPairConstants
{
    __m128d b1, a1, a2, gain;
};

struct PairMemory
{
    __m128d x1, x2, y1, y2;
};

/** One step of two sections side by side; with Masked, lanes outside `valid` keep their memories.
    Returns y x gain. */
template <bool Masked>
GORVANTH_SCREAMER_AVX2 GORVANTH_SCREAMER_INLINE inline __m256d quadStep (const SectionQuad& c, QuadMemory& m, __m256d v,
                                                                          __m256d valid) noexcept
{
    const __m256d y = _mm256_sub_pd (_mm256_sub_pd (_mm256_add_pd (_mm256_add_pd (v, _mm256_mul_pd (c.b1, m.x1)), m.x2),
                                                    _mm256_mul_pd (c.a1, m.y1)),
                                     _mm256_mul_pd (c.a2, m.y2));
    if constexpr (Masked)
    {
        m.x2 = _mm256_blendv_pd (m.x2, m.x1, valid);
        m.x1 = _mm256_blendv_pd (m.x1, v, valid);
        m.y2 = _mm256_blendv_pd (m.y2, m.y1, valid);
        m.y1 = _mm256_blendv_pd (m.y1, y, valid);
    }
    else
    {
        m.x2 = m.x1; m.x1 = v; m.y2 = m.y1; m.y1 = y;
    }
    return _mm256_mul_pd (y, c.gain);
}

GORVANTH_SCREAMER_AVX2 GORVANTH_SCREAMER_INLINE inline __m128d pairStep (const SectionPairConstants& c, PairMemory& m, __m128d v) noexcept
{
    const __m128d y = _mm_sub_pd (_mm_sub_pd (_mm_add_pd (_mm_add_pd (v, _mm_mul_pd (c.b1, m.x1)), m.x2), _mm_mul_pd (c.a1, m.y1)),
                                  _mm_mul_pd (c.a2, m.y2));
    m.x2 = m.x1; m.x1 = v; m.y2 = m.y1; m.y1 = y;
    return _mm_mul_pd (y, c.gain);
}

GORVANTH_SCREAMER_AVX2 GORVANTH_SCREAMER_INLINE inline __m256d laneMask (bool low, bool high) noexcept
{
    return _mm256_castsi256_pd (_mm256_setr_epi64x (low ? -1 : 0, low ? -1 : 0, high ? -1 : 0, high ? -1 : 0));
}

struct Masked { static constexpr bool value = true; };
struct Plain { static constexpr bool value = false; };
template <int P> struct Parity { static constexpr int value = P; };
struct Filling {};
struct Draining {};

/** Steps (at twice the rate) by which each of sections 2, 3 and 4 runs behind the one before it in
    the skewed loop; section 5 runs one step behind section 4. */
constexpr int skew = 2;

/** One cascade over `steps` steps (at twice the rate), skewed: step i runs section 1 on step i,
    section 2 on i - skew, 3 on i - 2 skew, 4 on i - 3 skew (sections 1-2 and 3-4 as two four-lane
    vectors) and 5 on i - 3 skew - 1 (a pair). Each section sees its inputs in order, so the bits
    are those of HalfBandPair's steps one after the other. `source (i, masked)` gives the input of
    step i (i < steps), `sink (i, y)` takes the output of step i. */
template <typename Source, typename Sink>
GORVANTH_SCREAMER_AVX2 GORVANTH_SCREAMER_INLINE inline void runSkewed (HalfBandPair& cascade, int steps, Source&& source, Sink&& sink) noexcept
{
    constexpr int depth = 3 * skew + 1;
    const auto join = CascadeQuad::join;
    const SectionQuad constantsA { join (cascade.b1[0], cascade.b1[1]), join (cascade.a1[0], cascade.a1[1]),
                                   join (cascade.a2[0], cascade.a2[1]), join (cascade.gain[0], cascade.gain[1]) };
    const SectionQuad constantsB { join (cascade.b1[2], cascade.b1[3]), join (cascade.a1[2], cascade.a1[3]),
                                   join (cascade.a2[2], cascade.a2[3]), join (cascade.gain[2], cascade.gain[3]) };
    const SectionPairConstants constantsC { cascade.b1[4], cascade.a1[4], cascade.a2[4], cascade.gain[4] };
    QuadMemory A { join (cascade.x1[0], cascade.x1[1]), join (cascade.x2[0], cascade.x2[1]), join (cascade.y1[0], cascade.y1[1]),
                   join (cascade.y2[0], cascade.y2[1]) };
    QuadMemory B { join (cascade.x1[2], cascade.x1[3]), join (cascade.x2[2], cascade.x2[3]), join (cascade.y1[2], cascade.y1[3]),
                   join (cascade.y2[2], cascade.y2[3]) };
    PairMemory C { cascade.x1[4], cascade.x2[4], cascade.y1[4], cascade.y2[4] };

    __m256d outA[skew], outB[skew];   // the outputs of the last skew steps, newest first
    for (int d = 0; d < skew; ++d)
        outA[d] = outB[d] = _mm256_setzero_pd();

    // `even` tells the source and the sink whether step i is even (1), odd (0) or not known (-1).
    // Modes: Masked checks every lane; Plain runs the whole step; Filling (the first depth steps
    // of a long call) and Draining (the last depth) run every lane as Plain but without the sink
    // or with a zero input, the lanes that have no step there being put back afterwards.
    auto stepAt = [&] (int i, auto mode, auto even) GORVANTH_SCREAMER_AVX2 __attribute__ ((always_inline)) {
        using Mode = decltype (mode);
        constexpr bool isMasked = std::is_same_v<Mode, Masked>;
        constexpr bool withSource = ! std::is_same_v<Mode, Draining>, withSink = ! std::is_same_v<Mode, Filling>;
        constexpr int parity = decltype (even)::value;
        const bool isEven = parity >= 0 ? parity == 1 : (i & 1) == 0;
        const SectionQuad* ca = &constantsA;
        const SectionQuad* cb = &constantsB;
        asm ("" : "+r" (ca), "+r" (cb));
        const auto inside = [i, steps] (int lag) { return i >= lag && i - lag < steps; };
        const __m128d x = withSource && (! isMasked || i < steps) ? source (i, isEven) : _mm_setzero_pd();
        const __m256d inA = join (x, _mm256_castpd256_pd128 (outA[skew - 1]));
        const __m256d inB = _mm256_permute2f128_pd (outA[skew - 1], outB[skew - 1], 0x21);   // [section 2's | section 3's]
        if (withSink && (! isMasked || inside (depth)))
            sink (i - depth, isEven != ((depth & 1) == 1), pairStep (constantsC, C, _mm256_extractf128_pd (outB[0], 1)));
        for (int d = skew - 1; d > 0; --d)
        {
            outA[d] = outA[d - 1];
            outB[d] = outB[d - 1];
        }
        if constexpr (isMasked)
        {
            outA[0] = quadStep<true> (*ca, A, inA, laneMask (inside (0), inside (skew)));
            outB[0] = quadStep<true> (*cb, B, inB, laneMask (inside (2 * skew), inside (3 * skew)));
        }
        else
        {
            outA[0] = quadStep<false> (*ca, A, inA, _mm256_setzero_pd());
            outB[0] = quadStep<false> (*cb, B, inB, _mm256_setzero_pd());
        }
    };
    if (steps <= depth + 1)
    {
        for (int i = 0; i < steps + depth; ++i)
            stepAt (i, Masked {}, Parity<-1> {});
    }
    else
    {
        // Filling: each lane group that has no step yet runs on what comes (zeros, the first
        // outputs) and gets its memories back when its first step comes, skew steps after the
        // group before it; a section's garbage reaches the next section only on that section's
        // own steps before its first. Cheaper than masking every step's memories.
        const QuadMemory startA = A, startB = B;
        const __m256d high = laneMask (false, true), low = laneMask (true, false);
        auto putBack = [] (QuadMemory& m, const QuadMemory& from, __m256d lanes) GORVANTH_SCREAMER_AVX2 {
            m.x1 = _mm256_blendv_pd (m.x1, from.x1, lanes);
            m.x2 = _mm256_blendv_pd (m.x2, from.x2, lanes);
            m.y1 = _mm256_blendv_pd (m.y1, from.y1, lanes);
            m.y2 = _mm256_blendv_pd (m.y2, from.y2, lanes);
        };
        int i = 0;
        for (; i < skew; ++i)
            stepAt (i, Filling {}, Parity<-1> {});
        putBack (A, startA, high);   // section 2's first step
        for (; i < 2 * skew; ++i)
            stepAt (i, Filling {}, Parity<-1> {});
        putBack (B, startB, low);    // section 3's
        for (; i < 3 * skew; ++i)
            stepAt (i, Filling {}, Parity<-1> {});
        putBack (B, startB, high);   // section 4's (section 5 runs from step depth on, with the sink)
        for (; i < depth; ++i)
            stepAt (i, Filling {}, Parity<-1> {});
        // The plain steps in twos from step depth on, so that each one's parity is known.
        for (; i + 1 < steps; i += 2)
        {
            stepAt (i, Plain {}, Parity<(depth & 1) == 0 ? 1 : 0> {});
            stepAt (i + 1, Plain {}, Parity<(depth & 1) == 0 ? 0 : 1> {});
        }
        for (; i < steps; ++i)
            stepAt (i, Plain {}, Parity<-1> {});
        // Draining: each lane group's memories are kept as they stand after its last step and
        // put back at the end.
        const QuadMemory endA1 = A;   // section 1's last step done
        for (; i < steps + skew; ++i)
            stepAt (i, Draining {}, Parity<-1> {});
        const QuadMemory endA2 = A;   // section 2's
        for (; i < steps + 2 * skew; ++i)
            stepAt (i, Draining {}, Parity<-1> {});
        const QuadMemory endB3 = B;   // section 3's
        for (; i < steps + 3 * skew; ++i)
            stepAt (i, Draining {}, Parity<-1> {});
        const QuadMemory endB4 = B;   // section 4's
        for (; i < steps + depth; ++i)
            stepAt (i, Draining {}, Parity<-1> {});
        A = endA2;
        putBack (A, endA1, low);
        B = endB4;
        putBack (B, endB3, low);
    }

    const auto apart = CascadeQuad::apart;
    apart (A.x1, cascade.x1[0], cascade.x1[1]); apart (A.x2, cascade.x2[0], cascade.x2[1]);
    apart (A.y1, cascade.y1[0], cascade.y1[1]); apart (A.y2, cascade.y2[0], cascade.y2[1]);
    apart (B.x1, cascade.x1[2], cascade.x1[3]); apart (B.x2, cascade.x2[2], cascade.x2[3]);
    apart (B.y1, cascade.y1[2], cascade.y1[3]); apart (B.y2, cascade.y2[2], cascade.y2[3]);
    cascade.x1[4] = C.x1; cascade.x2[4] = C.x2; cascade.y1[4] = C.y1; cascade.y2[4] = C.y2;
}

/** The oversampled stages on AVX2 in two skewed passes: pre-filter, up cascade and clipper over
    the piece, then down cascade and post-filter, each cascade's five recursions overlapping. */
GORVANTH_SCREAMER_AVX2 void runSkewedPasses (StagePair& preState, HalfBandPair& up, const Clipper& clip, HalfBandPair& down,
                                             StagePair& postState, float* left, float* right, int n, double* work) noexcept
{
    StagePair pre = preState, post = postState;
    runSkewed (
        up, 2 * n,
        [&] (int i, bool even) GORVANTH_SCREAMER_AVX2 __attribute__ ((always_inline)) {
            return even ? throughFloat (pre (loadPair (left, right, i / 2))) : _mm_setzero_pd();
        },
        [&] (int i, bool, __m128d y) GORVANTH_SCREAMER_AVX2 __attribute__ ((always_inline)) { _mm_store_pd (work + 2 * i, clip (y)); });
    runSkewed (
        down, 2 * n, [&] (int i, bool) GORVANTH_SCREAMER_AVX2 __attribute__ ((always_inline)) { return _mm_load_pd (work + 2 * i); },
        [&] (int i, bool even, __m128d y) GORVANTH_SCREAMER_AVX2 __attribute__ ((always_inline)) {
            if (even)
                storePair (post (throughFloat (y)), left, right, i / 2);
        });
    preState = pre;
    postState = post;
}

/** The oversampled stages in two passes on one pair at a time: pre-filter, up cascade and clipper
    over the piece, then down cascade and post-filter. */
void runTwoPasses (StagePair& pre, HalfBandPair& up, const Clipper& clip, HalfBandPair& down, StagePair& post,
                   float* left, float* right, int n, double* work) noexcept
{
    const __m128d zero = _mm_setzero_pd();
    for (int i = 0; i < n; ++i)
    {
        const __m128d x = throughFloat (pre (loadPair (left, right, i)));
        _mm_store_pd (work + 4 * i, clip (up (x)));
        _mm_store_pd (work + 4 * i + 2, clip (up (zero)));
    }
    for (int i = 0; i < n; ++i)
    {
        const __m128d y = down (_mm_load_pd (work + 4 * i));
        down (_mm_load_pd (work + 4 * i + 2));
        storePair (post (throughFloat (y)), left, right, i);
    }
}

std::atomic<bool> wideLoopAllowed { true };

/** The drive factor of the clipper for a raw Drive value (worked out in single precision). */
double clipperDrive (float driveValue) noexcept
{
    return driveValue * 300.0f * 1.06383f + 11.851f;
}
} // namespace

Screamer::Screamer()
{
    requestedFactor = 2;
    factor = 1;
}

void Screamer::prepare (double sampleRate)
{
    const int chosen = sampleRate <= 48000.0 ? requestedFactor : std::max (1, requestedFactor / 2);
    prepareOversampling (std::min (chosen, requestedFactor), sampleRate);

    toneTarget = 0.0f;
    tone.prepare (sampleRate);

    // Designed at most at 0.45 x the rate, like every pedal filter.
    const double ratio = std::min (toneFrequency / sampleRate, PedalFilterBank::maxFrequencyRatio);
    postFilter.designLowPass (1, ratio);
    preFilter.designHighPass (1, ratio);
}

void Screamer::reset()
{
    for (auto& s : preState)
        s.clear();
    for (auto& s : postState)
        s.clear();
    // The tone stage and the oversampling filters start from silence as after prepare, so a
    // pedal linked anew replays nothing of what it played before.
    tone.clear();
    if (upFilter != nullptr)
    {
        upFilter->init (factor, true);
        downFilter->init (factor, false);
    }
}

double Screamer::outputGain (float driveValue, float levelValue) noexcept
{
    const float d = driveValue * 300.0f * 1.06383f + 11.851f;
    const float e = std::pow (d / 224.617f, 0.4f);
    const float x = std::clamp ((18.0f * levelValue - 8.0f * e - 9.0f - 6.0f - 6.0f) * 0.1660964f, -127.0f, 127.0f);
    return (double) fastExp2 (x) * 0.27;
}

void Screamer::allowWideLoop (bool allowed) noexcept
{
    wideLoopAllowed.store (allowed, std::memory_order_relaxed);
}

double Screamer::cachedOutputGain (float driveValue, float levelValue) noexcept
{
    // Knobs are read once per block; the power function is worked out again only when one moved.
    if (! (driveValue == lastDrive && levelValue == lastLevel))
    {
        lastDrive = driveValue;
        lastLevel = levelValue;
        lastGain = outputGain (driveValue, levelValue);
    }
    return lastGain;
}

void Screamer::processOversampled (double* f, int m, AlignedScratchArena&)
{
    const float driveValue = paramValue (1);
    const Clipper clip (clipperDrive (driveValue), cachedOutputGain (driveValue, paramValue (3)));
    for (int i = 0; i < m; ++i)
        _mm_storeu_pd (f + 2 * i, clip (_mm_loadu_pd (f + 2 * i)));
}

void Screamer::process (float** channels, int numSamples, AlignedScratchArena&, const PlayPosition&)
{
    clearBadSamples (channels, numSamples);
    toneTarget = paramValue (2) * 20.0f - 10.0f;
    const float driveValue = paramValue (1);
    const double drive = clipperDrive (driveValue);
    const double gain = cachedOutputGain (driveValue, paramValue (3));
    for (int start = 0; start < numSamples; start += maxPiece)
        processPiece (channels[0] + start, channels[1] + start, std::min (maxPiece, numSamples - start), drive, gain);
}

void Screamer::processPiece (float* left, float* right, int n, double drive, double gain) noexcept
{
    if (n <= 0)
        return;

    // Stages hand samples on in single precision (each filter's output is stored as a float).
    StagePair pre (preFilter.getCascade().getStage (0), preState);
    StagePair post (postFilter.getCascade().getStage (0), postState);
    const Clipper clip (drive, gain);

    if (factor == 2 && upFilter != nullptr && downFilter != nullptr)
    {
        // Zero-stuffed to twice the rate, low-passed, clipped; then low-passed and decimated.
        HalfBandPair up (*upFilter), down (*downFilter);
        const bool wide = wideLoopAllowed.load (std::memory_order_relaxed);
        if (wide && 2 * n >= pairedLag && WideLoops::avx512InUse())
            runPaired (pre, up, clip, down, post, left, right, n, work.data());
        else if (wide && WideLoops::inUse())
            runSkewedPasses (pre, up, clip, down, post, left, right, n, work.data());
        else
            runTwoPasses (pre, up, clip, down, post, left, right, n, work.data());
        up.store (*upFilter);
        down.store (*downFilter);
    }
    else
    {
        for (int i = 0; i < n; ++i)
            storePair (post (throughFloat (clip (throughFloat (pre (loadPair (left, right, i)))))), left, right, i);
    }

    pre.store (preState);
    post.store (postState);
    tone.process (left, right, n, toneTarget);

    // Every stage is recursive, so a non-finite input sample (a host's bad buffer) leaves its
    // mark on the last one: start the next piece from a clear state rather than stay silent.
    if (! std::isfinite (left[n - 1] + right[n - 1]))
    {
        const float target = toneTarget;
        reset();
        toneTarget = target;
    }
}

void ScreamerTone::prepare (double sampleRate) noexcept
{
    const int rate = std::isfinite (sampleRate) && sampleRate < 2.0e9 ? (int) sampleRate : 48000;
    prewarp = 3.14159f / (float) std::min (rate > 1 ? rate : 1, 192000);
    design();
    clear();
}

void ScreamerTone::design() noexcept
{
    const float t = std::tan (prewarp * (float) Screamer::toneFrequency);
    const float g = 1.0f / t;
    terms.g = g;
    terms.p = 1.0f / (g + 1.0f);
    terms.q = (g - 1.0f) / (g + 1.0f);
    terms.m = 1.0f / ((g + 1.0f) / t + 1.0f);
    terms.k = 1.0f / (t * t);
    terms.a1 = 2.0f * (1.0f - terms.k);
    terms.a2 = (g - 1.0f) / t + 1.0f;
}

void ScreamerTone::clear() noexcept
{
    state = {};
    toneDb = 0.0f;
    toneFactor = 1.0f;
}

void ScreamerTone::process (float* left, float* right, int n, float toneTarget) noexcept
{
    // Per lane: h = (g x - g x1) p + q h1, u = h - (a1 u1 + a2 u2) m, l = (x + x1) p + q l1,
    // w = l - (a1 w1 + a2 w2) m, out = (2 w1 + w + w2 + (k u - 2k u1 + k u2) factor) m.
    const __m128 g = _mm_set1_ps (terms.g), p = _mm_set1_ps (terms.p), q = _mm_set1_ps (terms.q);
    const __m128 m = _mm_set1_ps (terms.m), k = _mm_set1_ps (terms.k), twoK = _mm_set1_ps (2.0f * terms.k);
    const __m128 a1 = _mm_set1_ps (terms.a1), a2 = _mm_set1_ps (terms.a2), two = _mm_set1_ps (2.0f);

    const auto lanes = [this] (float Channel::*v) { return _mm_setr_ps (state[0].*v, state[1].*v, 0.0f, 0.0f); };
    __m128 x1 = lanes (&Channel::x1), h1 = lanes (&Channel::h), u1 = lanes (&Channel::u1), u2 = lanes (&Channel::u2);
    __m128 l1 = lanes (&Channel::l), w1 = lanes (&Channel::w1), w2 = lanes (&Channel::w2);

    for (int i = 0; i < n; ++i)
    {
        const float e = toneDb * 0.999f + toneTarget * 0.001f;
        if (e != toneDb)
        {
            toneDb = e;
            toneFactor = std::pow (10.0f, e * 0.05f);
        }

        const __m128 x = _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i));
        const __m128 h = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (_mm_mul_ps (g, x), _mm_mul_ps (g, x1)), p), _mm_mul_ps (q, h1));
        const __m128 u = _mm_sub_ps (h, _mm_mul_ps (_mm_add_ps (_mm_mul_ps (a1, u1), _mm_mul_ps (a2, u2)), m));
        const __m128 l = _mm_add_ps (_mm_mul_ps (_mm_add_ps (x, x1), p), _mm_mul_ps (q, l1));
        const __m128 w = _mm_sub_ps (l, _mm_mul_ps (_mm_add_ps (_mm_mul_ps (a1, w1), _mm_mul_ps (a2, w2)), m));
        const __m128 upper = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (k, u), _mm_mul_ps (twoK, u1)), _mm_mul_ps (k, u2));
        const __m128 out = _mm_mul_ps (_mm_add_ps (_mm_add_ps (_mm_add_ps (_mm_mul_ps (two, w1), w), w2),
                                                   _mm_mul_ps (upper, _mm_set1_ps (toneFactor))),
                                       m);
        _mm_store_ss (left + i, out);
        _mm_store_ss (right + i, _mm_shuffle_ps (out, out, 1));
        x1 = x;
        h1 = h;
        u2 = u1;
        u1 = u;
        l1 = l;
        w2 = w1;
        w1 = w;
    }

    alignas (16) float v[7][4];
    for (auto [reg, row] : { std::pair { x1, 0 }, { h1, 1 }, { u1, 2 }, { u2, 3 }, { l1, 4 }, { w1, 5 }, { w2, 6 } })
        _mm_store_ps (v[row], reg);
    for (size_t c = 0; c < 2; ++c)
        state[c] = { v[0][c], v[1][c], v[2][c], v[3][c], v[4][c], v[5][c], v[6][c] };
}
} // namespace EffectRack
