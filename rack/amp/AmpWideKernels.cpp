// The AMP's AVX2/FMA loops (this file is compiled with -mavx2 -mfma, and again with AVX-512VL
// through AmpWideKernels512.cpp; see AmpWideKernels.h for why it includes nothing but intrinsics
// and the pair helpers). Everything here is internal except the entries.
#include "AmpWideKernels.h"

#include "../dsp/AvxPairs.h"

#include <immintrin.h>

#ifdef __AVX512VL__
// GCC 12 takes the undefined pass-through operand of the 512-bit intrinsics (valignd, the lane
// inserts and extracts) for an uninitialised value.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#ifdef __AVX512VL__
namespace EffectRack::AmpWide::Avx512
#else
namespace EffectRack::AmpWide
#endif
{
namespace
{
inline __m256d pairTwice (__m128d v) noexcept { return _mm256_set_m128d (v, v); }
using AvxPairs::pairs;
using AvxPairs::loadPairs;
using AvxPairs::storePairs;

// Table lookups, on the grid position less one half, r = p - 1/2, clamped to -1/2 .. 1998.5 (NaN to
// -1/2). r + 1.5 x 2^52 rounds r to a whole number k in its low mantissa bits: k = floor (p), except
// at whole p, where k = p - 1 and the fraction is 1 (the same value up to rounding). The index and
// the fraction come from one add instead of a conversion.
constexpr double magic = 6755399441055744.0;   // 1.5 x 2^52

struct Masked { static constexpr bool value = true; };
template <int S> struct Shift { static constexpr int value = S; };
struct Plain { static constexpr bool value = false; };

/** Interpolated value (offset included) of each lane: lanes 0-1 read tableLow, lanes 2-3 tableHigh
    (TriodeSlopeTable entries). `magicV` and `half` hold `magic` and 0.5 in every lane (the tight
    loop passes them from memory). */
inline __m256d lookup4 (const double* tableLow, const double* tableHigh, __m256d r, __m256d magicV, __m256d half) noexcept
{
    const __m256d m = _mm256_add_pd (r, magicV);
    const __m256d q = _mm256_add_pd (_mm256_sub_pd (r, _mm256_sub_pd (m, magicV)), half);
    const __m128i low = _mm256_castsi256_si128 (_mm256_castpd_si256 (m)), high = _mm256_extracti128_si256 (_mm256_castpd_si256 (m), 1);
    // Each index in the low half of its 64-bit lane: 64-bit moves instead of 32-bit extractions.
    const __m128d e0 = _mm_loadu_pd (tableLow + 2 * (unsigned) _mm_cvtsi128_si64 (low));
    const __m128d e1 = _mm_loadu_pd (tableLow + 2 * (unsigned) _mm_extract_epi64 (low, 1));
    const __m128d e2 = _mm_loadu_pd (tableHigh + 2 * (unsigned) _mm_cvtsi128_si64 (high));
    const __m128d e3 = _mm_loadu_pd (tableHigh + 2 * (unsigned) _mm_extract_epi64 (high, 1));
    const __m256d value = _mm256_set_m128d (_mm_unpacklo_pd (e2, e3), _mm_unpacklo_pd (e0, e1));
    const __m256d slope = _mm256_set_m128d (_mm_unpackhi_pd (e2, e3), _mm_unpackhi_pd (e0, e1));
    return _mm256_fmadd_pd (q, slope, value);
}

/** The same for a pair from one table. */
inline __m128d lookup2 (const double* table, __m128d r, __m128d magicV, __m128d half) noexcept
{
    const __m128d m = _mm_add_pd (r, magicV);
    const __m128d q = _mm_add_pd (_mm_sub_pd (r, _mm_sub_pd (m, magicV)), half);
    const __m128i bits = _mm_castpd_si128 (m);
    const __m128d e0 = _mm_loadu_pd (table + 2 * (unsigned) _mm_cvtsi128_si64 (bits));
    const __m128d e1 = _mm_loadu_pd (table + 2 * (unsigned) _mm_extract_epi64 (bits, 1));
    return _mm_fmadd_pd (q, _mm_unpackhi_pd (e0, e1), _mm_unpacklo_pd (e0, e1));
}

// The arithmetic of the triodes' mean for pairs and for four lanes alike: +, -, * and / are GCC's
// vector operators (what the intrinsics expand to); the rest by width.
template <int W> struct Lanes;
template <> struct Lanes<2> { using V = __m128d; };
template <> struct Lanes<4> { using V = __m256d; };
#define GORVANTH_AMP_BOTH_WIDTHS(name, call2, call4) \
    inline __m128d name (__m128d a, __m128d b) noexcept { return call2; } \
    inline __m256d name (__m256d a, __m256d b) noexcept { return call4; }
GORVANTH_AMP_BOTH_WIDTHS (min, _mm_min_pd (a, b), _mm256_min_pd (a, b))
GORVANTH_AMP_BOTH_WIDTHS (max, _mm_max_pd (a, b), _mm256_max_pd (a, b))
GORVANTH_AMP_BOTH_WIDTHS (greater, _mm_cmpgt_pd (a, b), _mm256_cmp_pd (a, b, _CMP_GT_OS))
#undef GORVANTH_AMP_BOTH_WIDTHS
inline __m128d whole (__m128d a) noexcept { return _mm_round_pd (a, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
inline __m256d whole (__m256d a) noexcept { return _mm256_round_pd (a, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
inline __m128d fmadd (__m128d a, __m128d b, __m128d c) noexcept { return _mm_fmadd_pd (a, b, c); }
inline __m256d fmadd (__m256d a, __m256d b, __m256d c) noexcept { return _mm256_fmadd_pd (a, b, c); }
inline __m128d blend (__m128d ifClear, __m128d ifSet, __m128d mask) noexcept { return _mm_blendv_pd (ifClear, ifSet, mask); }
inline __m256d blend (__m256d ifClear, __m256d ifSet, __m256d mask) noexcept { return _mm256_blendv_pd (ifClear, ifSet, mask); }

/** What the triodes' mean reads for the clamped positions p <= q of each lane: the fractions, the
    curve's values at the cell starts and ends, the integral at the end of p's cell and at the
    start of q's cell, and whether both lie in one cell (all bits of a lane set). */
template <int W>
struct MeanReads
{
    typename Lanes<W>::V fp, fq, vp, vpNext, vq, vqNext, gp, gq, sameCell;
};

/** The mean of a triode curve over the straight line from grid position pa to pb (in table
    entries, not less one half), plus the section's offset, on W lanes: AmpStages.cpp's meanPair,
    the same quantities arranged for the triode's loop. Everything that needs only the two
    positions (the span's reciprocal, the parts beyond the table's ends with the offset, the
    weight of the in-cell mean) and the old position's side is worked out beside the table reads;
    after the reads of the new position only its interpolated value, one add and one multiply-add
    per case and the choices remain. Float rounding differs from meanPair's order (bound by the
    golden tests). `read (p, q)` gives the MeanReads of the lanes. */
template <int W, typename Read>
__attribute__ ((always_inline)) inline typename Lanes<W>::V meanOver (typename Lanes<W>::V pa, typename Lanes<W>::V pb,
                                                                      typename Lanes<W>::V ends, typename Lanes<W>::V tops,
                                                                      typename Lanes<W>::V offsets, Read&& read) noexcept
{
    using V = typename Lanes<W>::V;
    const V zero = V {}, top = zero + 1999.0, one = zero + 1.0, half = zero + 0.5;
    const V lo = min (pa, pb), hi = max (pa, pb);
    // NaN and below 0: 0 (maxpd gives its second operand when either is NaN), above 1999: 1999.
    const V p = min (max (lo, zero), top), q = min (max (hi, zero), top);
    const V lengthDown = max (min (hi, zero) - lo, zero);
    const V lengthUp = max (hi - max (lo, top), zero);
    const V inTable = q - p;
    const V span = inTable + lengthUp + lengthDown;
    const V spans = greater (span, zero);
    const V inverse = one / blend (one, span, spans);
    const MeanReads<W> r = read (p, q);
    const V tp = fmadd (r.vpNext, r.fp, r.vp * (one - r.fp));
    const V tq = fmadd (r.vqNext, r.fq, r.vq * (one - r.fq));
    // From the positions alone: the ends' share and the offset, the in-cell weight.
    const V endsPart = fmadd (fmadd (ends, lengthDown, tops * lengthUp), inverse, offsets);
    const V weightIn = inTable * half * inverse;
    // Across cells: the first partial cell and the whole cells between, then the last partial cell.
    const V first = fmadd ((one - r.fp) * half, tp + r.vpNext, r.gq - r.gp);
    const V across = fmadd (r.fq * half, r.vq + tq, first);
    const V meanIn = fmadd (tp + tq, weightIn, endsPart);
    const V meanAcross = fmadd (across, inverse, endsPart);
    return blend (tp + offsets, blend (meanAcross, meanIn, r.sameCell), spans);
}

/** Each of four lanes' table cell at the positions p and q (clamped to 0 .. 1999, so unsigned:
    no sign extension before the reads). */
struct Cells4
{
    __m128i ip, iq;
    unsigned p[4], q[4];
    __attribute__ ((always_inline)) Cells4 (__m256d pp, __m256d qq) noexcept
        : ip (_mm256_cvttpd_epi32 (pp)), iq (_mm256_cvttpd_epi32 (qq))
    {
        split (ip, p);
        split (iq, q);
    }
    /** Two 64-bit moves and shifts instead of an extraction per lane. */
    __attribute__ ((always_inline)) static void split (__m128i i, unsigned (&out)[4]) noexcept
    {
        const auto low = (unsigned long long) _mm_cvtsi128_si64 (i), high = (unsigned long long) _mm_extract_epi64 (i, 1);
        out[0] = (unsigned) low;
        out[1] = (unsigned) (low >> 32);
        out[2] = (unsigned) high;
        out[3] = (unsigned) (high >> 32);
    }
};

// The reads of the triodes' mean. Each position's cell: one 32-byte read of its two values and
// both integral entries (TriodeTable meanEntries) on the pair of section 3 in both builds and on
// the four lanes of sections 1 and 2 in the AVX-512VL build (its 32 registers hold the eight
// reads); with 16 registers the AVX2 build reads the four lanes' 16-byte value pairs and their
// integral entries one by one (faster there). All read the same numbers. A cell's fraction is
// the position less its whole part (positions are clamped to 0 .. 1999, so truncation is the
// floor the integer conversion gives the cell).
/** The triodes' mean on a pair from one table (its meanEntries). */
inline __m128d mean2 (const TubeConstantsView& k, __m128d ends, __m128d tops, __m128d offset, __m128d pa, __m128d pb) noexcept
{
    const double* e = k.meanEntries[2];
    return meanOver<2> (pa, pb, ends, tops, offset, [&] (__m128d p, __m128d q) __attribute__ ((always_inline)) {
        const __m128i ip = _mm_cvttpd_epi32 (p), iq = _mm_cvttpd_epi32 (q);
        const auto ipBoth = (unsigned long long) _mm_cvtsi128_si64 (ip), iqBoth = (unsigned long long) _mm_cvtsi128_si64 (iq);
        const unsigned ip0 = (unsigned) ipBoth, ip1 = (unsigned) (ipBoth >> 32);
        const unsigned iq0 = (unsigned) iqBoth, iq1 = (unsigned) (iqBoth >> 32);
        const __m256d pLo = _mm256_unpacklo_pd (_mm256_load_pd (e + 4 * ip0), _mm256_load_pd (e + 4 * ip1));
        const __m256d pHi = _mm256_unpackhi_pd (_mm256_load_pd (e + 4 * ip0), _mm256_load_pd (e + 4 * ip1));
        const __m256d qLo = _mm256_unpacklo_pd (_mm256_load_pd (e + 4 * iq0), _mm256_load_pd (e + 4 * iq1));
        const __m256d qHi = _mm256_unpackhi_pd (_mm256_load_pd (e + 4 * iq0), _mm256_load_pd (e + 4 * iq1));
        return MeanReads<2> { _mm_sub_pd (p, whole (p)), _mm_sub_pd (q, whole (q)),
                              _mm256_castpd256_pd128 (pLo), _mm256_castpd256_pd128 (pHi),
                              _mm256_castpd256_pd128 (qLo), _mm256_castpd256_pd128 (qHi),
                              _mm256_extractf128_pd (pLo, 1), _mm256_extractf128_pd (qHi, 1),
                              _mm_castsi128_pd (_mm_shuffle_epi32 (_mm_cmpeq_epi32 (ip, iq), _MM_SHUFFLE (1, 1, 0, 0))) };
    });
}

#ifdef __AVX512VL__
/** The triodes' mean on four lanes: lanes 0-1 read table A, lanes 2-3 table B (TriodeTable
    meanEntries: one 32-byte read per lane and position gives the cell's two values and both
    integral entries). */
inline __m256d mean4 (const TubeConstantsView& k, __m256d ends, __m256d tops, __m256d offsets, __m256d pa, __m256d pb) noexcept
{
    const double *eA = k.meanEntries[0], *eB = k.meanEntries[1];
    return meanOver<4> (pa, pb, ends, tops, offsets, [&] (__m256d p, __m256d q) __attribute__ ((always_inline)) {
        const Cells4 cells (p, q);
        const __m128i ip = cells.ip, iq = cells.iq;
        const unsigned ip0 = cells.p[0], ip1 = cells.p[1], ip2 = cells.p[2], ip3 = cells.p[3];
        const unsigned iq0 = cells.q[0], iq1 = cells.q[1], iq2 = cells.q[2], iq3 = cells.q[3];
        // Lanes 0 and 1 unpacked: [v0 v1 | g(i+1)0 g(i+1)1] and [next v0 next v1 | g(i)0 g(i)1]; so 2 and 3.
        const __m256d pLo01 = _mm256_unpacklo_pd (_mm256_load_pd (eA + 4 * ip0), _mm256_load_pd (eA + 4 * ip1));
        const __m256d pHi01 = _mm256_unpackhi_pd (_mm256_load_pd (eA + 4 * ip0), _mm256_load_pd (eA + 4 * ip1));
        const __m256d pLo23 = _mm256_unpacklo_pd (_mm256_load_pd (eB + 4 * ip2), _mm256_load_pd (eB + 4 * ip3));
        const __m256d pHi23 = _mm256_unpackhi_pd (_mm256_load_pd (eB + 4 * ip2), _mm256_load_pd (eB + 4 * ip3));
        const __m256d qLo01 = _mm256_unpacklo_pd (_mm256_load_pd (eA + 4 * iq0), _mm256_load_pd (eA + 4 * iq1));
        const __m256d qHi01 = _mm256_unpackhi_pd (_mm256_load_pd (eA + 4 * iq0), _mm256_load_pd (eA + 4 * iq1));
        const __m256d qLo23 = _mm256_unpacklo_pd (_mm256_load_pd (eB + 4 * iq2), _mm256_load_pd (eB + 4 * iq3));
        const __m256d qHi23 = _mm256_unpackhi_pd (_mm256_load_pd (eB + 4 * iq2), _mm256_load_pd (eB + 4 * iq3));
        return MeanReads<4> { _mm256_sub_pd (p, whole (p)), _mm256_sub_pd (q, whole (q)),
                              _mm256_permute2f128_pd (pLo01, pLo23, 0x20), _mm256_permute2f128_pd (pHi01, pHi23, 0x20),
                              _mm256_permute2f128_pd (qLo01, qLo23, 0x20), _mm256_permute2f128_pd (qHi01, qHi23, 0x20),
                              _mm256_permute2f128_pd (pLo01, pLo23, 0x31), _mm256_permute2f128_pd (qHi01, qHi23, 0x31),
                              _mm256_castsi256_pd (_mm256_cvtepi32_epi64 (_mm_cmpeq_epi32 (ip, iq))) };
    });
}

#else
/** The triodes' mean on four lanes: lanes 0-1 read table A, lanes 2-3 table B. */
inline __m256d mean4 (const TubeConstantsView& k, __m256d ends, __m256d tops, __m256d offsets, __m256d pa, __m256d pb) noexcept
{
    const double *vA = k.values[0], *gA = k.integrals[0], *vB = k.values[1], *gB = k.integrals[1];
    return meanOver<4> (pa, pb, ends, tops, offsets, [&] (__m256d p, __m256d q) __attribute__ ((always_inline)) {
        const Cells4 cells (p, q);
        const __m128i ip = cells.ip, iq = cells.iq;
        const unsigned ip0 = cells.p[0], ip1 = cells.p[1], ip2 = cells.p[2], ip3 = cells.p[3];
        const unsigned iq0 = cells.q[0], iq1 = cells.q[1], iq2 = cells.q[2], iq3 = cells.q[3];
        // Each lane's (value, next value) pair; lanes 0 and 2 side by side, 1 and 3, then unpacked.
        const __m256d p02 = _mm256_set_m128d (_mm_loadu_pd (vB + ip2), _mm_loadu_pd (vA + ip0));
        const __m256d p13 = _mm256_set_m128d (_mm_loadu_pd (vB + ip3), _mm_loadu_pd (vA + ip1));
        const __m256d q02 = _mm256_set_m128d (_mm_loadu_pd (vB + iq2), _mm_loadu_pd (vA + iq0));
        const __m256d q13 = _mm256_set_m128d (_mm_loadu_pd (vB + iq3), _mm_loadu_pd (vA + iq1));
        return MeanReads<4> { _mm256_sub_pd (p, whole (p)), _mm256_sub_pd (q, whole (q)),
                                    _mm256_unpacklo_pd (p02, p13), _mm256_unpackhi_pd (p02, p13),
                                    _mm256_unpacklo_pd (q02, q13), _mm256_unpackhi_pd (q02, q13),
                                    _mm256_setr_pd (gA[ip0 + 1], gA[ip1 + 1], gB[ip2 + 1], gB[ip3 + 1]),
                                    _mm256_setr_pd (gA[iq0], gA[iq1], gB[iq2], gB[iq3]),
                                    _mm256_castsi256_pd (_mm256_cvtepi32_epi64 (_mm_cmpeq_epi32 (ip, iq))) };
    });
}

#endif

/** The tube loop, on both builds. Sections 1 and 2 run as one four-lane vector (section 1 in the
    low half, on frame n; section 2 in the high half, on frame n - Skew), section 3 as a pair on
    frame n - Skew - Lag. Each section still sees its frames in order with the same inputs, so the
    skew changes no result; it spreads the path from one section's lookup through the next
    section's filters and lookup over several steps, so the sections' own loops overlap. The grid
    position is 200 g t1 + 200 (a + g t2 + pole f1) + 200 (bias + 5) with fused multiply-adds
    (less one half for the plain lookup); the triodes' mean over a frame's span runs on all four lanes of sections
    1 and 2 at once (mean4). The loop is sized for 16 vector registers, so that the memories that
    feed back every step stay in registers (with 32, a loop that kept every memory in registers
    was no faster once the mean ran on four lanes). Section 1's pre-filter runs as a pair;
    sections 2 and 3's pre-filters run together as one four-lane vector (same arithmetic,
    numerators 2 and 3). The plain delays (the pre-filters' last inputs, the drive-scaled outputs
    m) are read back from memory: section 1's last input from the input, the others from a small
    ring of each step's section outputs, written Skew or more steps before they are read. Each section carries its feedback sum (gain x the
    output before last + pole x the last feedback value) instead of those two values. The pre-filter
    gain is applied in the triode step's multiply-add with the feedback sum. */
void runTubeNarrow (const TubeConstantsView& k, TubeSectionMemory (&sections)[3], double& level, double& drive,
                    const double* in, double* out, int numFrames) noexcept
{
    // Two steps apart: with three the pipeline's masked first and last steps cost more than the
    // overlap gains in the rack's 16-frame calls (64 frames at four times the rate).
    constexpr int Skew = 2, Lag = 2, depth = Skew + Lag;
    static_assert (Skew == Lag, "sections 2 and 3 read their inputs from the same ring slot");
    auto& s0 = sections[0];
    auto& s1 = sections[1];
    auto& s2 = sections[2];

    // The constants live in memory and are read as operands where they are used (each step reaches
    // them through a pointer the compiler cannot follow), so the registers hold the memories that
    // feed back every step instead of constants used once or twice per step.
    struct alignas (32) Constants
    {
        __m256d numerator23, fbGain, fbPole, base, gridGain, interGain, prePole, preA1, preA2, preGain, hpGain, hpPole,
            interPole, two, scale, driveSmoothing, driveStep, magic, half, lowest, highest;
        __m128d numerator1, bFbGain, bFbPole, bBase, bGridGain, levelSmoothing, levelStep;
    };
    // The lookup reads the grid position less one half; the mean over a frame's span takes the
    // position itself, so there the sum starts from it (one add less on each triode's loop).
    const double lessHalf = k.curveMean ? 0.0 : 0.5;
    const Constants c {
        pairs (k.numerator[1], k.numerator[2]),
        pairs (k.feedbackGain[0], k.feedbackGain[1]), pairs (k.feedbackPole[0], k.feedbackPole[1]),
        pairs ((k.bias[0] + 5.0) * 200.0 - lessHalf, (k.bias[1] + 5.0) * 200.0 - lessHalf),
        pairs (200.0 * k.feedbackGain[0], 200.0 * k.feedbackGain[1]), pairs (k.interGain[0], k.interGain[1]),
        _mm256_set1_pd (k.prePole), _mm256_set1_pd (k.preA1), _mm256_set1_pd (k.preA2), _mm256_set1_pd (k.preGain),
        _mm256_set1_pd (k.highPassGain), _mm256_set1_pd (k.highPassPole), _mm256_set1_pd (k.interPole),
        _mm256_set1_pd (2.0), _mm256_set1_pd (200.0), _mm256_set1_pd (k.smoothing), _mm256_set1_pd (k.driveStep),
        _mm256_set1_pd (magic), _mm256_set1_pd (0.5), _mm256_set1_pd (-0.5), _mm256_set1_pd (1998.5),
        _mm_set1_pd (k.numerator[0]), _mm_set1_pd (k.feedbackGain[2]), _mm_set1_pd (k.feedbackPole[2]),
        _mm_set1_pd ((k.bias[2] + 5.0) * 200.0 - lessHalf), _mm_set1_pd (200.0 * k.feedbackGain[2]),
        _mm_set1_pd (k.smoothing), _mm_set1_pd (k.levelStep)
    };
    const double* const tableA = k.tables[0];
    const double* const tableB = k.tables[1];
    const double* const tableC = k.tables[2];
    auto low = [] (__m256d v) { return _mm256_castpd256_pd128 (v); };
    // lookup4 and lookup2 above, with their constants from memory.
    auto clamp4 = [] (const Constants& c, __m256d r) { return _mm256_min_pd (_mm256_max_pd (r, c.lowest), c.highest); };
    auto clamp2 = [low] (const Constants& c, __m128d r) { return _mm_min_pd (_mm_max_pd (r, low (c.lowest)), low (c.highest)); };
    auto lookupAB = [tableA, tableB] (const Constants& c, __m256d r) { return lookup4 (tableA, tableB, r, c.magic, c.half); };
    auto lookupC = [tableC, low] (const Constants& c, __m128d r) { return lookup2 (tableC, r, low (c.magic), low (c.half)); };

    // Pre-filter memories: section 1 as a pair, sections 2 and 3 as [section 2 | section 3].
    __m128d aPreP1 = _mm_load_pd (s0.preP1), aPreQ1 = _mm_load_pd (s0.preQ1), aPreQ2 = _mm_load_pd (s0.preQ2);
    __m256d preP1 = loadPairs (s1.preP1, s2.preP1), preQ1 = loadPairs (s1.preQ1, s2.preQ1), preQ2 = loadPairs (s1.preQ2, s2.preQ2);
    // Triode memories: sections 1 and 2 as [section 1 | section 2], section 3 as a pair.
    __m256d t1 = loadPairs (s0.t1, s1.t1), h1 = loadPairs (s0.h1, s1.h1), l1 = loadPairs (s0.l1, s1.l1);
    __m256d t2 = loadPairs (s0.t2, s1.t2), f1 = loadPairs (s0.f1, s1.f1);   // kept up to date on the masked steps only
    __m256d rest = _mm256_fmadd_pd (c.fbGain, t2, _mm256_mul_pd (c.fbPole, f1));
    __m128d bT1 = _mm_load_pd (s2.t1), bH1 = _mm_load_pd (s2.h1), bT2 = _mm_load_pd (s2.t2), bF1 = _mm_load_pd (s2.f1);
    __m128d bRest = _mm_fmadd_pd (c.bFbGain, bT2, _mm_mul_pd (c.bFbPole, bF1));
    __m256d g1 = loadPairs (s0.g1, s1.g1);   // last grid positions (not less one half)
    __m128d bG1 = _mm_load_pd (s2.g1);
    const __m128d lastInput = _mm_loadu_pd (in + 2 * (numFrames - 1));   // read before an in-place call overwrites it

    // Ring of each step's outputs of sections 1 and 2 (l: the next section's input; m: the
    // drive-scaled output), slot n & 7 for step n. A lane whose section has no frame on a step
    // keeps the slot before, so slot n - 1 always holds a section's last value; slot 7 starts with
    // the memories (the last inputs of sections 2 and 3, the last m of sections 1 and 2).
    alignas (32) double ringL[8][4] = {}, ringM[8][4] = {};
    _mm256_store_pd (ringL[7], loadPairs (s1.preX1, s2.preX1));
    _mm256_store_pd (ringM[7], loadPairs (s0.m1, s1.m1));

    // Per lane of the triodes' mean: the tables' end values and the sections' offsets.
    struct alignas (32) { __m256d ends, tops, offsets; } const meanAB {
        pairs (k.values[0][0], k.values[1][0]), pairs (k.values[0][1999], k.values[1][1999]), pairs (k.offset[0], k.offset[1]) };
    struct alignas (16) { __m128d ends, tops, offset; } const meanC {
        _mm_set1_pd (k.values[2][0]), _mm_set1_pd (k.values[2][1999]), _mm_set1_pd (k.offset[2]) };
    __m256d frameDrive = _mm256_set1_pd (drive);
    __m128d frameLevel = _mm_set1_pd (level);

    // Inlined even where the compiler would not: a masked step called out of line made the loop keep
    // every memory it shares with that step in the stack.
    auto stepAt = [&] (int n, auto masked) __attribute__ ((always_inline)) {
        constexpr bool isMasked = decltype (masked)::value;
        // A pointer the compiler cannot see through: the constants are read from memory on
        // every step instead of being held in registers across the loop.
        const Constants* constants = &c;
        asm ("" : "+r" (constants));
        const Constants& cc = *constants;
        const __m256d &numerator23 = cc.numerator23, &fbGain = cc.fbGain, &fbPole = cc.fbPole, &base = cc.base;
        const __m256d &gridGain = cc.gridGain, &interGain = cc.interGain, &prePole = cc.prePole, &preA1 = cc.preA1;
        const __m256d &preA2 = cc.preA2, &preGain = cc.preGain, &hpGain = cc.hpGain, &hpPole = cc.hpPole;
        const __m256d &interPole = cc.interPole, &two = cc.two, &scale = cc.scale;
        const __m128d &numerator1 = cc.numerator1, &bFbGain = cc.bFbGain, &bFbPole = cc.bFbPole, &bBase = cc.bBase;
        const __m128d &bGridGain = cc.bGridGain;
        const __m256d &driveSmoothing = cc.driveSmoothing, &driveStep = cc.driveStep;
        const __m128d &levelSmoothing = cc.levelSmoothing, &levelStep = cc.levelStep;
        const bool has1 = ! isMasked || n < numFrames;
        const bool has2 = ! isMasked || (n >= Skew && n < numFrames + Skew);
        const bool has3 = ! isMasked || (n >= depth && n < numFrames + depth);
        auto mask = [] (bool lowHalf, bool highHalf) {
            return _mm256_castsi256_pd (_mm256_setr_epi64x (lowHalf ? -1 : 0, lowHalf ? -1 : 0, highHalf ? -1 : 0, highHalf ? -1 : 0));
        };
        const double* const previous = ringL[(n - 1) & 7];

        // Section 1's pre-filter on frame n.
        __m128d a1 = _mm_setzero_pd();
        if (has1)
        {
            const __m128d x = _mm_loadu_pd (in + 2 * n);
            const __m128d x1 = ! isMasked || n > 0 ? _mm_loadu_pd (in + 2 * (n - 1)) : _mm_load_pd (s0.preX1);
            const __m128d p = _mm_fnmadd_pd (low (prePole), aPreP1, _mm_mul_pd (numerator1, _mm_add_pd (x, x1)));
            const __m128d q = _mm_sub_pd (p, _mm_fmadd_pd (low (preA1), aPreQ1, _mm_mul_pd (low (preA2), aPreQ2)));
            a1 = _mm_add_pd (_mm_fmadd_pd (low (two), aPreQ1, q), aPreQ2);
            aPreQ2 = aPreQ1; aPreQ1 = q; aPreP1 = p;
        }

        // Sections 2 and 3's pre-filters: their inputs are sections 1 and 2's outputs of Skew
        // steps ago, their last inputs those of the step before.
        __m256d a23 = _mm256_setzero_pd();
        if (has2 || has3)
        {
            const __m256d x = _mm256_load_pd (ringL[(n - Skew) & 7]);
            const __m256d x1 = _mm256_load_pd (ringL[(n - Skew - 1) & 7]);
            const __m256d p = _mm256_fnmadd_pd (prePole, preP1, _mm256_mul_pd (numerator23, _mm256_add_pd (x, x1)));
            const __m256d q = _mm256_sub_pd (p, _mm256_fmadd_pd (preA1, preQ1, _mm256_mul_pd (preA2, preQ2)));
            a23 = _mm256_add_pd (_mm256_fmadd_pd (two, preQ1, q), preQ2);
            if (isMasked)
            {
                const __m256d valid = mask (has2, has3);
                preQ2 = _mm256_blendv_pd (preQ2, preQ1, valid); preQ1 = _mm256_blendv_pd (preQ1, q, valid);
                preP1 = _mm256_blendv_pd (preP1, p, valid);
            }
            else
            {
                preQ2 = preQ1; preQ1 = q; preP1 = p;
            }
        }

        // Section 3 on frame n - Skew - Lag.
        if (has3)
        {
            frameLevel = _mm_fmadd_pd (levelSmoothing, frameLevel, levelStep);
            const __m128d a = _mm256_extractf128_pd (a23, 1);
            const __m128d f = _mm_fmadd_pd (bFbGain, bT1, bRest);
            const __m128d position = _mm_fmadd_pd (bGridGain, bT1, _mm_fmadd_pd (low (scale), _mm_fmadd_pd (low (preGain), a, bRest), bBase));
            const __m128d now = k.curveMean ? position : _mm_add_pd (position, low (cc.half));
            const __m128d v = k.curveMean ? mean2 (k, meanC.ends, meanC.tops, meanC.offset, bG1, now)
                                          : lookupC (cc, clamp2 (cc, position));
            bG1 = now;
            const __m128d h = _mm_fmadd_pd (low (hpGain), _mm_sub_pd (v, bT1), _mm_mul_pd (low (hpPole), bH1));
            bRest = _mm_fmadd_pd (bFbGain, bT1, _mm_mul_pd (bFbPole, f));
            if (isMasked)
            {
                bT2 = bT1; bF1 = f;
            }
            bT1 = v; bH1 = h;
            _mm_storeu_pd (out + 2 * (n - depth), _mm_mul_pd (h, frameLevel));
        }

        // Sections 1 and 2 on frames n and n - Skew.
        const __m256d a = _mm256_insertf128_pd (_mm256_castpd128_pd256 (a1), low (a23), 1);
        const __m256d valid = mask (has1, has2);
        frameDrive = isMasked ? _mm256_blendv_pd (frameDrive, _mm256_fmadd_pd (driveSmoothing, frameDrive, driveStep), valid)
                              : _mm256_fmadd_pd (driveSmoothing, frameDrive, driveStep);
        const __m256d f = _mm256_fmadd_pd (fbGain, t1, rest);
        const __m256d position = _mm256_fmadd_pd (gridGain, t1, _mm256_fmadd_pd (scale, _mm256_fmadd_pd (preGain, a, rest), base));
        const __m256d now = k.curveMean ? position : _mm256_add_pd (position, cc.half);
        const __m256d v = k.curveMean ? mean4 (k, meanAB.ends, meanAB.tops,
                                               meanAB.offsets, g1, now)
                                      : lookupAB (cc, clamp4 (cc, position));
        const __m256d h = _mm256_fmadd_pd (hpGain, _mm256_sub_pd (v, t1), _mm256_mul_pd (hpPole, h1));
        const __m256d m = _mm256_mul_pd (h, frameDrive);
        const __m256d l = _mm256_fmadd_pd (interGain, _mm256_add_pd (m, _mm256_load_pd (ringM[(n - 1) & 7])), _mm256_mul_pd (interPole, l1));
        const __m256d nextRest = _mm256_fmadd_pd (fbGain, t1, _mm256_mul_pd (fbPole, f));
        if (isMasked)
        {
            t2 = _mm256_blendv_pd (t2, t1, valid); f1 = _mm256_blendv_pd (f1, f, valid);
            rest = _mm256_blendv_pd (rest, nextRest, valid); t1 = _mm256_blendv_pd (t1, v, valid);
            h1 = _mm256_blendv_pd (h1, h, valid); l1 = _mm256_blendv_pd (l1, l, valid);
            g1 = _mm256_blendv_pd (g1, now, valid);
            _mm256_store_pd (ringM[n & 7], _mm256_blendv_pd (_mm256_load_pd (ringM[(n - 1) & 7]), m, valid));
            _mm256_store_pd (ringL[n & 7], _mm256_blendv_pd (_mm256_load_pd (previous), l, valid));
        }
        else
        {
            rest = nextRest; t1 = v; h1 = h; l1 = l; g1 = now;
            _mm256_store_pd (ringM[n & 7], m);
            _mm256_store_pd (ringL[n & 7], l);
        }
    };
    // The pipeline's first steps and its last (from the last frame of section 1 on, so that the
    // masked steps leave each section's last t2 and f1) mask the lanes whose frame lies outside
    // the block.
    int n = 0;
    for (; n < depth && n < numFrames; ++n)
        stepAt (n, Masked {});
    for (; n < numFrames - 1; ++n)
        stepAt (n, Plain {});
    for (; n < numFrames + depth; ++n)
        stepAt (n, Masked {});
    level = _mm_cvtsd_f64 (frameLevel);
    drive = _mm256_cvtsd_f64 (frameDrive);

    const int last = (numFrames + depth - 1) & 7;
    _mm_store_pd (s0.preX1, lastInput);
    _mm_store_pd (s0.preP1, aPreP1); _mm_store_pd (s0.preQ1, aPreQ1); _mm_store_pd (s0.preQ2, aPreQ2);
    storePairs (_mm256_load_pd (ringL[last]), s1.preX1, s2.preX1);
    storePairs (preP1, s1.preP1, s2.preP1); storePairs (preQ1, s1.preQ1, s2.preQ1); storePairs (preQ2, s1.preQ2, s2.preQ2);
    storePairs (t1, s0.t1, s1.t1); storePairs (t2, s0.t2, s1.t2); storePairs (f1, s0.f1, s1.f1);
    storePairs (h1, s0.h1, s1.h1); storePairs (_mm256_load_pd (ringM[last]), s0.m1, s1.m1); storePairs (l1, s0.l1, s1.l1);
    _mm_store_pd (s2.t1, bT1); _mm_store_pd (s2.t2, bT2); _mm_store_pd (s2.f1, bF1); _mm_store_pd (s2.h1, bH1);
    storePairs (g1, s0.g1, s1.g1); _mm_store_pd (s2.g1, bG1);
}
} // namespace

//==============================================================================
void runTube (const TubeConstantsView& k, TubeSectionMemory (&sections)[3], double& level, double& drive,
              const double* in, double* out, int numFrames) noexcept
{
    if (numFrames < 1)
        return;
    runTubeNarrow (k, sections, level, drive, in, out, numFrames);
}
//==============================================================================
void runDist (const DistConstantsView& k, DistMemory& mem, double (&smoothed)[4], const double* in, double* out,
              int numFrames) noexcept
{
    if (numFrames < 1)
        return;

    // The high-pass and low-pass of each split run side by side in one four-lane vector
    // ([high-pass left, right | low-pass left, right]); divisions become multiplications by the
    // reciprocal, folded into the coefficients. The high-pass lanes' differences (x - x1,
    // w - 2 w1 + w2) are sums with the sign bit flipped (`flip`), so that a split takes five
    // multiplies and four adds per frame: the multiplies' two pipes are what the loop waits on.
    // Split index: 0 = split 1 (lowest), 2 = split 3.
    struct Pair
    {
        __m256d c1s, d, A1r, A2r, outScale;
    };
    const __m256d flip = pairs (-0.0, 0.0);
    Pair pr[3];   // pair p runs split index 2 - p (split 3, 2, 1)
    for (int p = 0; p < 3; ++p)
    {
        const int s = 2 - p;
        const double r = 1.0 / k.A0p[s];
        pr[p] = { pairs (k.c1[s] * k.ct[s], k.c1[s]), _mm256_set1_pd (k.d[s]), _mm256_set1_pd (k.A1[s] * r),
                  _mm256_set1_pd (k.A2p[s] * r), pairs (k.ct2[s] * r, r) };
    }
    __m256d x1[3], y1[3], w1[3], w2[3];
    for (int p = 0; p < 3; ++p)
    {
        x1[p] = _mm256_loadu_pd (&mem.first[p][0][0][0]);
        y1[p] = _mm256_loadu_pd (&mem.first[p][1][0][0]);
        w1[p] = _mm256_loadu_pd (&mem.second[p][0][0][0]);
        w2[p] = _mm256_loadu_pd (&mem.second[p][1][0][0]);
    }
    // All-passes: [high through split 2 | high-mid through split 1] together, then high through split 1.
    __m256d apW1 = loadPairs (mem.allPass[0][0], mem.allPass[2][0]), apW2 = loadPairs (mem.allPass[0][1], mem.allPass[2][1]);
    __m128d ap1W1 = _mm_load_pd (mem.allPass[1][0]), ap1W2 = _mm_load_pd (mem.allPass[1][1]);
    const __m256d apA1 = pairs (k.A1[1] / k.A0[1], k.A1[0] / k.A0[0]), apA2 = pairs (k.A2[1] / k.A0[1], k.A2[0] / k.A0[0]);
    const __m128d ap1A1 = _mm_set1_pd (k.A1[0] / k.A0[0]), ap1A2 = _mm_set1_pd (k.A2[0] / k.A0[0]);
    __m128d lowX1 = _mm_load_pd (mem.lowPost[0]), lowY1 = _mm_load_pd (mem.lowPost[1]);
    __m128d outX1 = _mm_load_pd (mem.outPost[0]), outY1 = _mm_load_pd (mem.outPost[1]);
    const __m128d lowC1 = _mm_set1_pd (k.lowC1), lowD = _mm_set1_pd (k.lowD), outC1 = _mm_set1_pd (k.outC1), outD = _mm_set1_pd (k.outD);
    const __m256d weightsHigh = pairs (1.0, k.highMidWeight), weightsLow = pairs (k.lowMidWeight, 1.0);
    const __m256d smoothing = _mm256_set1_pd (k.smoothing), steps = _mm256_loadu_pd (k.steps);
    __m256d sm = _mm256_loadu_pd (smoothed);   // bands 0..3

    const Pair* pairConstants = pr;
    // A split's step with its last input given (`past`), where the caller can work it out again
    // instead of keeping it in a register.
    auto splitPairAfter = [&] (int p, __m256d x, __m256d past) __attribute__ ((always_inline)) {
        const Pair& c = pairConstants[p];
        const __m256d y = _mm256_fmadd_pd (c.c1s, _mm256_add_pd (x, _mm256_xor_pd (past, flip)), _mm256_mul_pd (c.d, y1[p]));
        y1[p] = y;
        const __m256d w = _mm256_fnmadd_pd (c.A1r, w1[p], _mm256_fnmadd_pd (c.A2r, w2[p], y));
        const __m256d o = _mm256_mul_pd (c.outScale, _mm256_add_pd (_mm256_add_pd (w, w2[p]), _mm256_xor_pd (_mm256_add_pd (w1[p], w1[p]), flip)));
        w2[p] = w1[p];
        w1[p] = w;
        return o;   // [high-pass | low-pass]
    };
    auto splitPair = [&] (int p, __m256d x) __attribute__ ((always_inline)) {
        const __m256d o = splitPairAfter (p, x, x1[p]);
        x1[p] = x;
        return o;
    };
    // AmpDistStage::shapeMean (the mean of the shaper's curve over each frame's span), worked
    // without ordering the span's ends. With a and b clamped to -1 .. 1 (ca, cb) and the curve's
    // flat parts measured through e(x) = max (|x|, 1), the span beyond +1 less the span below -1
    // is e(hi) - e(lo), so over d = b - a the mean is
    //     ((cb - ca) m + 2/3 (e(b) - e(a))) / d,  m = (ca + cb) (1/2 - (ca^2 + cb^2) / 12)
    // (numerator and d change sign together), and m itself where a = b. Every difference is of
    // neighbouring values, so inputs a hair apart lose no precision, and the clamped value and
    // e(x) of each input are worked out once, for the frame it arrives in and the next.
    // The same steps on four lanes (AVX2) and on eight (the AVX-512VL build): the same bits.
#ifndef __AVX512VL__
    using Shaper = __m256d;
    auto shaperClamp = [] (__m256d x) { return _mm256_min_pd (_mm256_set1_pd (1.0), _mm256_max_pd (_mm256_set1_pd (-1.0), x)); };
    auto shaperExcess = [] (__m256d x) { return _mm256_max_pd (_mm256_andnot_pd (_mm256_set1_pd (-0.0), x), _mm256_set1_pd (1.0)); };
    auto shapeMean = [] (__m256d a, __m256d ca, __m256d ea, __m256d b, __m256d cb, __m256d eb) {
        const __m256d d = _mm256_sub_pd (b, a);
        const __m256d m = _mm256_mul_pd (_mm256_add_pd (ca, cb), _mm256_fnmadd_pd (_mm256_fmadd_pd (cb, cb, _mm256_mul_pd (ca, ca)),
                                                                                     _mm256_set1_pd (1.0 / 12.0), _mm256_set1_pd (0.5)));
        const __m256d mean = _mm256_div_pd (_mm256_fmadd_pd (_mm256_sub_pd (cb, ca), m, _mm256_mul_pd (_mm256_set1_pd (2.0 / 3.0), _mm256_sub_pd (eb, ea))), d);
        return _mm256_blendv_pd (m, mean, _mm256_cmp_pd (d, _mm256_setzero_pd(), _CMP_NEQ_OQ));
    };
#else
    using Shaper = __m512d;
    auto shaperClamp = [] (__m512d x) { return _mm512_min_pd (_mm512_set1_pd (1.0), _mm512_max_pd (_mm512_set1_pd (-1.0), x)); };
    auto shaperExcess = [] (__m512d x) { return _mm512_max_pd (_mm512_abs_pd (x), _mm512_set1_pd (1.0)); };
    auto shapeMean8 = [] (__m512d a, __m512d ca, __m512d ea, __m512d b, __m512d cb, __m512d eb) {
        const __m512d d = _mm512_sub_pd (b, a);
        const __m512d m = _mm512_mul_pd (_mm512_add_pd (ca, cb), _mm512_fnmadd_pd (_mm512_fmadd_pd (cb, cb, _mm512_mul_pd (ca, ca)),
                                                                                     _mm512_set1_pd (1.0 / 12.0), _mm512_set1_pd (0.5)));
        const __m512d mean = _mm512_div_pd (_mm512_fmadd_pd (_mm512_sub_pd (cb, ca), m, _mm512_mul_pd (_mm512_set1_pd (2.0 / 3.0), _mm512_sub_pd (eb, ea))), d);
        return _mm512_mask_blend_pd (_mm512_cmp_pd_mask (d, _mm512_setzero_pd(), _CMP_NEQ_OQ), m, mean);
    };
#endif
    // The shapers' last inputs with their clamped values and e(x): [high | high-mid] and
    // [low-mid | low] (on the AVX-512VL build one vector [high | high-mid | low-mid | low]).
#ifdef __AVX512VL__
    Shaper lastBoth = _mm512_loadu_pd (&mem.shaperIn[0][0]);
    Shaper clampBoth = shaperClamp (lastBoth), excessBoth = shaperExcess (lastBoth);
    const __m512d weightsBoth = _mm512_insertf64x4 (_mm512_castpd256_pd512 (weightsHigh), weightsLow, 1);
#else
    Shaper lastUpper = _mm256_loadu_pd (&mem.shaperIn[0][0]), lastLower = _mm256_loadu_pd (&mem.shaperIn[2][0]);
#endif

#ifdef __AVX512VL__
    // Splits 3 and 2 (pairs 0 and 1) as [pair 0 | pair 1] in eight lanes: constants and memories.
    struct Pair8
    {
        __m512d c1s, d, A1r, A2r, outScale;
    };
    auto join = [] (__m256d low, __m256d high) { return _mm512_insertf64x4 (_mm512_castpd256_pd512 (low), high, 1); };
    const Pair8 pair8 { join (pr[0].c1s, pr[1].c1s), join (pr[0].d, pr[1].d), join (pr[0].A1r, pr[1].A1r), join (pr[0].A2r, pr[1].A2r),
                        join (pr[0].outScale, pr[1].outScale) };
    const __m512i flip8 = _mm512_castpd_si512 (join (flip, flip));
    auto flipped8 = [flip8] (__m512d v) { return _mm512_castsi512_pd (_mm512_xor_si512 (_mm512_castpd_si512 (v), flip8)); };
    const Pair8* pair8Constants = &pair8;
    __m512d x1Upper = join (x1[0], x1[1]), y1Upper = join (y1[0], y1[1]), w1Upper = join (w1[0], w1[1]), w2Upper = join (w2[0], w2[1]);
#endif
    // The stages run skewed over the frames: step n runs split 3 on frame n, split 2 on frame
    // n - 1, split 1 and the all-pass of the high and high-mid bands on frame n - 2, the high
    // band's second all-pass and the band gains on frame n - 3, the shapers
    // on frame n - 4 and the low band's and the output's filters on frame n - 5, each on what the
    // stage before it left one step earlier. Every stage still sees
    // its frames in order with the same inputs, so the results are unchanged to the bit; a step
    // no longer holds one frame's whole path (three splits, the all-passes, the shapers and the
    // output filters in a row), so the processor overlaps the stages' work.
    __m256d o3Last = _mm256_setzero_pd(), o3Before = _mm256_setzero_pd();   // split 3's outputs, frames n - 1 and n - 2
    __m256d o2Last = _mm256_setzero_pd();                                   // split 2's output, frame n - 2 (then n - 1)
    __m256d o1Last = _mm256_setzero_pd(), apLast = _mm256_setzero_pd();     // frame n - 3: split 1, the all-passes
    // Frame n - 4: the shapers' inputs; frame n - 5: their outputs.
#ifdef __AVX512VL__
    __m512d pendingBoth = _mm512_setzero_pd(), shapedBoth = _mm512_setzero_pd();
#else
    __m256d pendingUpper = _mm256_setzero_pd(), pendingLower = _mm256_setzero_pd();
    __m256d shapedHigh = _mm256_setzero_pd(), shapedLow = _mm256_setzero_pd();
#endif
    auto stepAt = [&] (int n, auto masked) __attribute__ ((always_inline)) {
        constexpr bool isMasked = decltype (masked)::value;
        // The splits' constants are read from memory on every step (through a pointer the compiler
        // cannot follow), which leaves the registers to the memories.
        pairConstants = pr;
        asm ("" : "+r" (pairConstants));
#ifdef __AVX512VL__
        pair8Constants = &pair8;
        asm ("" : "+r" (pair8Constants));
#endif
        const auto has = [n, numFrames] (int lag) { return ! isMasked || (n >= lag && n - lag < numFrames); };
        if (has (5))
        {
            // The low band's and the output's filters, the sum of the bands.
#ifdef __AVX512VL__
            const __m256d shapedHigh = _mm512_castpd512_pd256 (shapedBoth);      // [yH | yHM]
            const __m256d shapedLow = _mm512_extractf64x4_pd (shapedBoth, 1);    // [yLM | z]
#endif
            const __m128d z = _mm256_extractf128_pd (shapedLow, 1);
            const __m128d yL = _mm_fmadd_pd (lowC1, _mm_add_pd (z, lowX1), _mm_mul_pd (lowD, lowY1));
            lowX1 = z;
            lowY1 = yL;
            const __m128d sum = _mm_add_pd (_mm_add_pd (_mm_add_pd (_mm256_castpd256_pd128 (shapedHigh), yL),
                                                        _mm256_extractf128_pd (shapedHigh, 1)),
                                            _mm256_castpd256_pd128 (shapedLow));
            const __m128d y = _mm_fmadd_pd (outC1, _mm_add_pd (sum, outX1), _mm_mul_pd (outD, outY1));
            outX1 = sum;
            outY1 = y;
            _mm_storeu_pd (out + 2 * (n - 5), y);
        }
        if (has (4))
        {
            // The shapers.
#ifdef __AVX512VL__
            const __m512d clampIn = shaperClamp (pendingBoth), excessIn = shaperExcess (pendingBoth);
            shapedBoth = _mm512_mul_pd (weightsBoth, shapeMean8 (lastBoth, clampBoth, excessBoth, pendingBoth, clampIn, excessIn));
            lastBoth = pendingBoth;
            clampBoth = clampIn;
            excessBoth = excessIn;
#else
            const __m256d clampInUpper = shaperClamp (pendingUpper), excessInUpper = shaperExcess (pendingUpper);
            const __m256d clampInLower = shaperClamp (pendingLower), excessInLower = shaperExcess (pendingLower);
            shapedHigh = _mm256_mul_pd (weightsHigh, shapeMean (lastUpper, shaperClamp (lastUpper), shaperExcess (lastUpper), pendingUpper, clampInUpper, excessInUpper));   // [yH | yHM]
            shapedLow = _mm256_mul_pd (weightsLow, shapeMean (lastLower, shaperClamp (lastLower), shaperExcess (lastLower), pendingLower, clampInLower, excessInLower));      // [yLM | z]
            lastUpper = pendingUpper;
            lastLower = pendingLower;
#endif
        }
        if (has (3))
        {
            // The high band through split 1's all-pass.
            const __m128d u1 = _mm256_castpd256_pd128 (apLast);
            const __m128d w1s = _mm_fnmadd_pd (ap1A1, ap1W1, _mm_fnmadd_pd (ap1A2, ap1W2, u1));
            const __m128d highLast = _mm_fmadd_pd (ap1A2, w1s, _mm_fmadd_pd (ap1A1, ap1W1, ap1W2));
            ap1W2 = ap1W1;
            ap1W1 = w1s;
            // Band gains: [band 3, 3, 2, 2] for [high | high-mid], [band 1, 1, 0, 0] for [low-mid | low].
            sm = _mm256_fmadd_pd (smoothing, sm, steps);
            const __m256d gHigh = _mm256_permute4x64_pd (sm, 0xAF);   // lanes 3, 3, 2, 2
            const __m256d gLow = _mm256_permute4x64_pd (sm, 0x05);    // lanes 1, 1, 0, 0
            const __m256d upper = _mm256_set_m128d (_mm256_extractf128_pd (apLast, 1), highLast);
            const __m256d inUpper = _mm256_mul_pd (upper, gHigh), inLower = _mm256_mul_pd (o1Last, gLow);
#ifdef __AVX512VL__
            pendingBoth = _mm512_insertf64x4 (_mm512_castpd256_pd512 (inUpper), inLower, 1);
#else
            pendingUpper = inUpper;
            pendingLower = inLower;
#endif
        }
        if (has (2))
        {
            o1Last = splitPair (2, _mm256_permute2f128_pd (o2Last, o2Last, 0x11));   // [lowMid | low]
            // [high through split 2 | high-mid through split 1], then high through split 1.
            const __m256d u = _mm256_permute2f128_pd (o3Before, o2Last, 0x20);
            const __m256d w = _mm256_fnmadd_pd (apA1, apW1, _mm256_fnmadd_pd (apA2, apW2, u));
            apLast = _mm256_fmadd_pd (apA2, w, _mm256_fmadd_pd (apA1, apW1, apW2));
            apW2 = apW1;
            apW1 = w;
        }
#ifdef __AVX512VL__
        // Splits 3 and 2 as one eight-lane vector: [split 3 on frame n | split 2 on frame n - 1].
        if (has (1) || has (0))
        {
            const __m256d in3 = has (0) ? pairTwice (_mm_loadu_pd (in + 2 * n)) : _mm256_setzero_pd();
            const __m512d x = _mm512_insertf64x4 (_mm512_castpd256_pd512 (in3), _mm256_permute2f128_pd (o3Last, o3Last, 0x11), 1);
            const Pair8& c = *pair8Constants;
            const __m512d y = _mm512_fmadd_pd (c.c1s, _mm512_add_pd (x, flipped8 (x1Upper)), _mm512_mul_pd (c.d, y1Upper));
            const __m512d w = _mm512_fnmadd_pd (c.A1r, w1Upper, _mm512_fnmadd_pd (c.A2r, w2Upper, y));
            const __m512d o = _mm512_mul_pd (c.outScale, _mm512_add_pd (_mm512_add_pd (w, w2Upper), flipped8 (_mm512_add_pd (w1Upper, w1Upper))));
            const __mmask8 valid = (__mmask8) ((has (0) ? 0x0F : 0) | (has (1) ? 0xF0 : 0));
            x1Upper = _mm512_mask_mov_pd (x1Upper, valid, x);
            y1Upper = _mm512_mask_mov_pd (y1Upper, valid, y);
            w2Upper = _mm512_mask_mov_pd (w2Upper, valid, w1Upper);
            w1Upper = _mm512_mask_mov_pd (w1Upper, valid, w);
            if (has (1))
                o2Last = _mm512_extractf64x4_pd (o, 1);   // [highMid | low2]
            o3Before = o3Last;
            if (has (0))
                o3Last = _mm512_castpd512_pd256 (o);      // [high | low3]
        }
        else
            o3Before = o3Last;
#else
        // On the full steps splits 3 and 2 take their last inputs from the input and from split
        // 3's output of the step before (the registers go to the memories that feed back).
        if (has (1))
        {
            const __m256d x = _mm256_permute2f128_pd (o3Last, o3Last, 0x11);   // [highMid | low2]
            o2Last = isMasked ? splitPair (1, x) : splitPairAfter (1, x, _mm256_permute2f128_pd (o3Before, o3Before, 0x11));
        }
        o3Before = o3Last;
        if (has (0))
        {
            const __m256d x = pairTwice (_mm_loadu_pd (in + 2 * n));
            o3Last = isMasked ? splitPair (0, x) : splitPairAfter (0, x, pairTwice (_mm_loadu_pd (in + 2 * (n - 1))));   // [high | low3]
        }
#endif
    };
    int n = 0;
    for (; n < 5 && n < numFrames; ++n)
        stepAt (n, Masked {});
    for (; n < numFrames; ++n)
        stepAt (n, Plain {});
#ifndef __AVX512VL__
    if (n > 5)
    {
        // The full steps left splits 3 and 2's last inputs where they read them (the input
        // before any output overwrites it: outputs run five frames behind).
        x1[0] = pairTwice (_mm_loadu_pd (in + 2 * (n - 1)));
        x1[1] = _mm256_permute2f128_pd (o3Before, o3Before, 0x11);
    }
#endif
    for (; n < numFrames + 5; ++n)
        stepAt (n, Masked {});

    _mm256_storeu_pd (smoothed, sm);
#ifdef __AVX512VL__
    x1[0] = _mm512_castpd512_pd256 (x1Upper); x1[1] = _mm512_extractf64x4_pd (x1Upper, 1);
    y1[0] = _mm512_castpd512_pd256 (y1Upper); y1[1] = _mm512_extractf64x4_pd (y1Upper, 1);
    w1[0] = _mm512_castpd512_pd256 (w1Upper); w1[1] = _mm512_extractf64x4_pd (w1Upper, 1);
    w2[0] = _mm512_castpd512_pd256 (w2Upper); w2[1] = _mm512_extractf64x4_pd (w2Upper, 1);
#endif
    for (int p = 0; p < 3; ++p)
    {
        _mm256_storeu_pd (&mem.first[p][0][0][0], x1[p]);
        _mm256_storeu_pd (&mem.first[p][1][0][0], y1[p]);
        _mm256_storeu_pd (&mem.second[p][0][0][0], w1[p]);
        _mm256_storeu_pd (&mem.second[p][1][0][0], w2[p]);
    }
    storePairs (apW1, mem.allPass[0][0], mem.allPass[2][0]);
    storePairs (apW2, mem.allPass[0][1], mem.allPass[2][1]);
    _mm_store_pd (mem.allPass[1][0], ap1W1);
    _mm_store_pd (mem.allPass[1][1], ap1W2);
    _mm_store_pd (mem.lowPost[0], lowX1);
    _mm_store_pd (mem.lowPost[1], lowY1);
    _mm_store_pd (mem.outPost[0], outX1);
    _mm_store_pd (mem.outPost[1], outY1);
#ifdef __AVX512VL__
    _mm512_storeu_pd (&mem.shaperIn[0][0], lastBoth);
#else
    _mm256_storeu_pd (&mem.shaperIn[0][0], lastUpper);
    _mm256_storeu_pd (&mem.shaperIn[2][0], lastLower);
#endif
}
//==============================================================================
void runResponse (const float* kernel, int taps, const float* windowLeft, const float* windowRight, float* outLeft,
                  float* outRight) noexcept
{
#ifdef __AVX512VL__
    // Sixteen outputs per channel in one 512-bit register. The window is read 16 samples at a
    // time from aligned addresses and shifted into place (valignd) for each tap: loads of 16
    // samples from every offset would cross a cache line on almost every tap and take twice as
    // long. Four accumulators per channel keep the multiply-adds of neighbouring taps apart.
    __m512 l0 = _mm512_setzero_ps(), l1 = l0, l2 = l0, l3 = l0, r0 = l0, r1 = l0, r2 = l0, r3 = l0;
    __m512i aL = _mm512_load_si512 (windowLeft), aR = _mm512_load_si512 (windowRight);
    for (int m = 0; m < taps; m += 16)
    {
        const __m512i bL = _mm512_load_si512 (windowLeft + m + 16), bR = _mm512_load_si512 (windowRight + m + 16);
        const float* h = kernel + m;
        auto tap = [&] (auto shift, __m512& accL, __m512& accR) __attribute__ ((always_inline)) {
            constexpr int s = decltype (shift)::value;
            const __m512 g = _mm512_set1_ps (h[s]);
            accL = _mm512_fmadd_ps (g, _mm512_castsi512_ps (_mm512_alignr_epi32 (bL, aL, s)), accL);
            accR = _mm512_fmadd_ps (g, _mm512_castsi512_ps (_mm512_alignr_epi32 (bR, aR, s)), accR);
        };
        tap (Shift<0> {}, l0, r0); tap (Shift<1> {}, l1, r1);
        tap (Shift<2> {}, l2, r2); tap (Shift<3> {}, l3, r3);
        tap (Shift<4> {}, l0, r0); tap (Shift<5> {}, l1, r1);
        tap (Shift<6> {}, l2, r2); tap (Shift<7> {}, l3, r3);
        tap (Shift<8> {}, l0, r0); tap (Shift<9> {}, l1, r1);
        tap (Shift<10> {}, l2, r2); tap (Shift<11> {}, l3, r3);
        tap (Shift<12> {}, l0, r0); tap (Shift<13> {}, l1, r1);
        tap (Shift<14> {}, l2, r2); tap (Shift<15> {}, l3, r3);
                aL = bL;
        aR = bR;
    }
    _mm512_storeu_ps (outLeft, _mm512_add_ps (_mm512_add_ps (l0, l1), _mm512_add_ps (l2, l3)));
    _mm512_storeu_ps (outRight, _mm512_add_ps (_mm512_add_ps (r0, r1), _mm512_add_ps (r2, r3)));
#else
    // Eight outputs per 256-bit register: outputs 0-7 (a) and 8-15 (b) of each channel, two taps
    // per step, the window read from every offset.
    __m256 la0 = _mm256_setzero_ps(), lb0 = la0, la1 = la0, lb1 = la0, ra0 = la0, rb0 = la0, ra1 = la0, rb1 = la0;
    for (int m = 0; m < taps; m += 2)
    {
        const __m256 h0 = _mm256_set1_ps (kernel[m]), h1 = _mm256_set1_ps (kernel[m + 1]);
        la0 = _mm256_fmadd_ps (h0, _mm256_loadu_ps (windowLeft + m), la0);
        lb0 = _mm256_fmadd_ps (h0, _mm256_loadu_ps (windowLeft + m + 8), lb0);
        ra0 = _mm256_fmadd_ps (h0, _mm256_loadu_ps (windowRight + m), ra0);
        rb0 = _mm256_fmadd_ps (h0, _mm256_loadu_ps (windowRight + m + 8), rb0);
        la1 = _mm256_fmadd_ps (h1, _mm256_loadu_ps (windowLeft + m + 1), la1);
        lb1 = _mm256_fmadd_ps (h1, _mm256_loadu_ps (windowLeft + m + 9), lb1);
        ra1 = _mm256_fmadd_ps (h1, _mm256_loadu_ps (windowRight + m + 1), ra1);
        rb1 = _mm256_fmadd_ps (h1, _mm256_loadu_ps (windowRight + m + 9), rb1);
    }
    _mm256_storeu_ps (outLeft, _mm256_add_ps (la0, la1));
    _mm256_storeu_ps (outLeft + 8, _mm256_add_ps (lb0, lb1));
    _mm256_storeu_ps (outRight, _mm256_add_ps (ra0, ra1));
    _mm256_storeu_ps (outRight + 8, _mm256_add_ps (rb0, rb1));
#endif
}
void accumulateSpectra (const float* spectra, const float* inputs, int parts, int slot, int floats, float* acc) noexcept
{
#ifdef __AVX512VL__
    for (int i = 0; i < floats; i += 16)
    {
        __m512 sum = _mm512_setzero_ps();
        for (int p = 0; p < parts; ++p)
        {
            const int q = slot - p < 0 ? slot - p + parts : slot - p;
            const __m512 a = _mm512_load_ps (spectra + (size_t) p * (size_t) floats + i);
            const __m512 b = _mm512_load_ps (inputs + (size_t) q * (size_t) floats + i);
            // (ar br - ai bi, ar bi + ai br) per complex value.
            const __m512 cross = _mm512_mul_ps (_mm512_movehdup_ps (a), _mm512_permute_ps (b, 0xB1));
            sum = _mm512_add_ps (sum, _mm512_fmaddsub_ps (_mm512_moveldup_ps (a), b, cross));
        }
        _mm512_store_ps (acc + i, sum);
    }
#else
    for (int i = 0; i < floats; i += 8)
    {
        __m256 sum = _mm256_setzero_ps();
        for (int p = 0; p < parts; ++p)
        {
            const int q = slot - p < 0 ? slot - p + parts : slot - p;
            const __m256 a = _mm256_load_ps (spectra + (size_t) p * (size_t) floats + i);
            const __m256 b = _mm256_load_ps (inputs + (size_t) q * (size_t) floats + i);
            // (ar br - ai bi, ar bi + ai br) per complex value.
            const __m256 cross = _mm256_mul_ps (_mm256_movehdup_ps (a), _mm256_permute_ps (b, 0xB1));
            sum = _mm256_add_ps (sum, _mm256_fmaddsub_ps (_mm256_moveldup_ps (a), b, cross));
        }
        _mm256_store_ps (acc + i, sum);
    }
#endif
}
} // namespace
