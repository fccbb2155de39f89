/*
 * Runs the two nonlinear stages of an amplifier model on interleaved stereo doubles: a distortion
 * stage that splits the signal into four bands, shapes each and sums them, and a tube stage of
 * three cascaded triodes with feedback. For either stage prepare sets the coefficients and resets
 * the memories, then setGain or jumpGain sets gain targets, and process glides towards them frame
 * by frame, carrying its state from block to block. process hands the work to the AmpWide loops
 * where these are in use and otherwise runs an SSE2 loop with one channel per lane. The factories
 * at the end build a model's stages by name.
 */
#include "AmpStages.h"

#include "dsp/WideLoops.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace EffectRack
{
namespace
{
// The gains glide by a one-pole step per frame: after n frames 0.999^n of the distance is left,
// about 37 % after 1000 frames. The time in seconds therefore depends on the rate; 1000 frames are
// 2.6 ms at 384 kHz.
constexpr double smoothing = 0.999;
constexpr double smoothingStep = 1.0 - 0.999;   // 0.0010000000000000009
constexpr double couplingW = 97.38937226128358; // pi x 31 Hz
constexpr double interStageW = 20517.741620594938; // pi x 6531 Hz
// Gain at DC of each triode's feedback low-pass. prepare's gain and pole give 2 g / (1 - pole),
// which reduces to this weight, so 40 V at the first triode's output brings 1.08 V back to its
// grid.
constexpr double feedbackWeight[3] { 0.027, 0.015, 0.0082 };
// Fixed third-order Butterworth pre-filter at about rate / 2.1 in front of every triode.
constexpr double preNumerator = 0.9302847925323914, prePole = 0.8605695850647829;
constexpr double preA1 = 1.8405051250752198, preA2 = 0.8612942439318627, preGain = 0.9254498422517706;

// Levels of -100 dB and below, and NaN, become exactly 0 instead of a tiny gain; 20 dB gives 10.
inline float dbGain (float db) noexcept { return db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f; }
} // namespace

//==============================================================================
int AmpDspWrapperBase::integerRate (double sampleRate) noexcept
{
    // Written as a negated comparison so that NaN also ends up here and gives 1.
    if (! (sampleRate >= 1.0))
        return 1;
    // Tested before the cast below, because converting a double beyond the range of int is
    // undefined; infinity ends here too.
    if (sampleRate >= 1920000.0)
        return 1920000;
    // The fraction is dropped: 44100.7 becomes 44100. Integers below 1920000 fit a float's 24-bit
    // mantissa, so the trip through float changes nothing.
    return std::clamp ((int) (float) (int) sampleRate, 1, 1920000);
}

double AmpDspWrapperBase::prewarp (double w, int rate) noexcept
{
    // w is pi times a cutoff in Hz, so this caps the cutoff at 0.45 of the rate: at 48 kHz a 30
    // kHz cutoff is treated as 21.6 kHz. The tangent's argument stays below pi / 2, where the
    // result would otherwise reach zero and then turn negative.
    const double limit = juce::MathConstants<double>::pi * 0.45 * rate;
    return 1.0 / std::tan (std::min (w, limit) / rate);
}

//==============================================================================
AmpTubeStage::AmpTubeStage (const TubeConstants& constants) : k (constants)
{
    for (int i = 0; i < 3; ++i)
    {
        // The stage keeps pointers, so both tables must stay at their addresses for as long as the
        // stage lives. The slope table is asked for with the triode's offset as well, the plain
        // one without it.
        tables[i] = &sharedTriodeTable (k.tables[(size_t) i]);
        slopeTables[i] = &sharedTriodeSlopeTable (k.tables[(size_t) i], k.offset[(size_t) i]);
    }
}

float AmpTubeStage::levelCurvePosition (float x) const noexcept
{
    // Straight lines through (0, 0) and the four curve points at 0.25, 0.5, 0.75 and 1. A setting
    // of 0.375 gives the midpoint of y[0] and y[1]. Settings outside 0..1 run on along the end
    // segments until the clamp stops them.
    const auto& y = k.levelCurve;
    float cv;
    if (x <= 0.25f)
        cv = 4.0f * x * y[0];
    else if (x <= 0.5f)
        cv = y[0] + 4.0f * (x - 0.25f) * (y[1] - y[0]);
    else if (x <= 0.75f)
        cv = y[1] + 4.0f * (x - 0.5f) * (y[2] - y[1]);
    else
        cv = y[2] + 4.0f * (x - 0.75f) * (y[3] - y[2]);
    return std::clamp (cv, 0.0f, 1.0f);
}

bool AmpTubeStage::setGain (float x)
{
    // prepare leaves lastGain as NaN, which equals nothing, so the first call after it works the
    // targets out whatever the setting is.
    if (x == lastGain)
        return false;
    lastGain = x;
    // The setting spans 0 to 32 dB: 0.5 gives 16 dB, a factor of about 6.3. process applies this
    // gain twice, after the first and after the second triode, so a full setting adds up to 64 dB
    // of linear gain.
    driveTarget = dbGain (32.0f * x);
    // The curve position is a fraction of the range in dB, not of the gain: position 0 gives
    // levelOffsetDb and position 1 gives levelOffsetDb + levelRangeDb.
    levelTarget = dbGain (levelCurvePosition (x) * k.levelRangeDb + k.levelOffsetDb);
    return true;
}

void AmpTubeStage::jumpGain (float x)
{
    // The result is ignored on purpose: with an unchanged setting the targets stand, but a glide
    // may still be under way, and the two copies below end it.
    setGain (x);
    level = levelTarget;
    drive = driveTarget;
}

void AmpTubeStage::prepare (double sampleRate)
{
    // Must be called before the gain is set, since it forgets the setting and zeroes the targets.
    // Until setGain or jumpGain follows, level and drive stay at 0 and the stage is silent;
    // setGain then fades in from 0, while jumpGain starts at full value.
    lastGain = std::numeric_limits<float>::quiet_NaN();
    levelTarget = driveTarget = 0.0f;
    level = drive = 0.0;
    std::memset (sections, 0, sizeof (sections));
    rate = integerRate (sampleRate);
    // Chooses between the two triode evaluations in process: the mean of the curve over each
    // frame's grid movement from this rate upwards, the plain point lookup below it.
    curveMean = rate >= curveMeanFromRate;

    for (int i = 0; i < 3; ++i)
    {
        const double ct = prewarp (k.feedbackW[(size_t) i], rate);
        // Bilinear low-pass y = g (x + x1) + pole y1 with ct from prewarp; the weight is folded
        // into g so that the loop saves a multiplication.
        c.feedbackGain[i] = feedbackWeight[i] / (ct + 1.0);
        c.feedbackPole[i] = (ct - 1.0) / (ct + 1.0);
    }
    const double ch31 = prewarp (couplingW, rate);
    // The high-pass removes the triode's operating voltage, and its gain also carries the 0.025
    // that brings plate volts down to signal level: a sudden 40 V step comes out just under 1.
    c.highPassGain = 0.025 * ch31 / (ch31 + 1.0);
    c.highPassPole = (ch31 - 1.0) / (ch31 + 1.0);
    const double cl = prewarp (interStageW, rate);
    // Both inter-stage low-passes share one pole; the model's two gains are folded into the input
    // factors, so each filter has its stage gain at DC.
    c.interGain[0] = k.interStageGain1 / (cl + 1.0);
    c.interGain[1] = k.interStageGain2 / (cl + 1.0);
    c.interPole = (cl - 1.0) / (cl + 1.0);

    // Comes last because startAtRest reads the feedback coefficients set above and writes into the
    // sections that the memset cleared.
    for (int t = 0; t < 3; ++t)
        startAtRest (t);
}

void AmpTubeStage::startAtRest (int t)
{
    // At rest (input 0) a section's output v and feedback f stand where v = T (bias + f) + offset
    // and f = W v, W the feedback low-pass's gain at DC (2 g / (1 - pole), about the section's
    // feedback weight). Bisection on v between the curve's extremes finds that point, where
    // v - T (bias + W v) - offset changes sign.
    const auto& table = *tables[t];
    const double g = c.feedbackGain[t], pole = c.feedbackPole[t];
    const double bias = k.bias[(size_t) t], offset = k.offset[(size_t) t];
    // The rest point solves v = T (bias + w v) + offset, so the feedback's gain at DC is all that
    // is needed here; its time behaviour drops out.
    const double w = 2.0 * g / (1.0 - pole);
    const auto [lowest, highest] = std::minmax_element (table.values.begin(), table.values.end());
    double below = *lowest + offset, above = *highest + offset;   // T + offset - v: >= 0 at below, <= 0 at above
    for (int i = 0; i < 200 && below < above; ++i)
    {
        // Once below and above are neighbouring doubles, their midpoint rounds to one of them and
        // the loop ends; the 200 steps are only an upper bound.
        const double v = 0.5 * (below + above);
        if (v <= below || v >= above)
            break;
        (table.lookup (bias + w * v) + offset - v >= 0.0 ? below : above) = v;
    }

    // Then the section's own steps at rest from there (the SSE2 loop's arithmetic: the pre-filter
    // gives 0, TriodeTable::lookup rounds as lookupPair) until they repeat exactly. From that
    // state the output v - t1 into the coupling high-pass is 0, so silence in gives zeros out
    // from the first frame; started from zeros instead, each triode stepped to its operating
    // point (tens of volts) and the high-pass's decay was heard after the AMP's mute.
    double t1 = 0.5 * (below + above), t2 = t1, f1 = w * t1;
    // The exact comparison matters: a state that differs in its last bit would keep moving during
    // silence. If the steps have not repeated after 4096 rounds, the last state reached is used.
    for (int i = 0; i < 4096; ++i)
    {
        const double f = g * (t1 + t2) + pole * f1;
        const double v = table.lookup ((0.0 + f) + bias) + offset;
        if (f == f1 && v == t1 && t2 == t1)
            break;
        // t2 has to take the old t1 before v replaces it, the same order as in the processing
        // loop.
        t2 = t1;
        t1 = v;
        f1 = f;
    }
    // Both channels start from the same point, since at rest nothing tells them apart.
    auto& s = sections[t];
    s.t1[0] = s.t1[1] = t1;
    s.t2[0] = s.t2[1] = t2;
    s.f1[0] = s.f1[1] = f1;
    s.g1[0] = s.g1[1] = (((0.0 + f1) + bias) + 5.0) * 200.0;   // where the mean over the first frame starts
}

namespace
{
/** The triode lookup of TriodeTable::lookup for both lanes at once, term for term: the same
    clamping (NaN and values below 0 give entry 0, -0 stays -0), truncation and interpolation. */
inline __m128d lookupPair (const TriodeTable& table, __m128d grid) noexcept
{
    // Positions count table entries of 0.005 V from -5 V: a grid at -1.5 V is position 700. The
    // top is 1999 because the interpolation also reads the next entry, so the table must hold an
    // entry 2000.
    const __m128d zero = _mm_setzero_pd(), top = _mm_set1_pd (1999.0);
    __m128d p = _mm_mul_pd (_mm_add_pd (grid, _mm_set1_pd (5.0)), _mm_set1_pd (200.0));
    p = _mm_and_pd (_mm_cmpge_pd (p, zero), p);                                  // p >= 0 ? p : 0
    const __m128d below = _mm_cmple_pd (p, top);
    p = _mm_or_pd (_mm_and_pd (below, p), _mm_andnot_pd (below, top));           // p <= 1999 ? p : 1999
    // After the clamp p is not negative, so truncation is floor. Position 700.25 gives index 700
    // and q = 0.25, hence 0.75 of entry 700 plus 0.25 of entry 701.
    const __m128i index = _mm_cvttpd_epi32 (p);
    const __m128d q = _mm_sub_pd (p, _mm_cvtepi32_pd (index));
    const double* v = table.values.data();
    // Each load fetches an entry and its successor for one lane; the unpacking below regroups them
    // into both lanes' entries (lo) and both lanes' successors (hi).
    const __m128d a0 = _mm_loadu_pd (v + _mm_cvtsi128_si32 (index));
    const __m128d a1 = _mm_loadu_pd (v + _mm_cvtsi128_si32 (_mm_shuffle_epi32 (index, 1)));
    const __m128d lo = _mm_unpacklo_pd (a0, a1), hi = _mm_unpackhi_pd (a0, a1);
    return _mm_add_pd (_mm_mul_pd (lo, _mm_sub_pd (_mm_set1_pd (1.0), q)), _mm_mul_pd (hi, q));
}

/** The mean of the triode curve over the straight line from grid position pa to pb (positions in
    table entries from -5 V, (grid + 5) x 200), for both lanes: first-order antiderivative
    anti-aliasing. The curve is the interpolated table, held at its end entries beyond 0 and 1999
    (as lookupPair). Worked without a difference of two large integrals over a short span: inside
    one cell the mean of the straight piece is the mean of its two ends; across cells, the two
    partial cells as trapezoids plus the whole cells between from TriodeTable::integral; the parts
    beyond the table's ends at its end values. pa == pb gives the lookup at pa. */
inline __m128d meanPair (const TriodeTable& table, __m128d pa, __m128d pb) noexcept
{
    const __m128d zero = _mm_setzero_pd(), top = _mm_set1_pd (1999.0), one = _mm_set1_pd (1.0), half = _mm_set1_pd (0.5);
    // The mean over a line does not depend on its direction, so the ends are sorted and the
    // lengths below cannot come out negative.
    const __m128d lo = _mm_min_pd (pa, pb), hi = _mm_max_pd (pa, pb);
    auto clampP = [&] (__m128d p)
    {
        p = _mm_and_pd (_mm_cmpge_pd (p, zero), p);                                  // NaN and below 0: 0
        const __m128d below = _mm_cmple_pd (p, top);
        return _mm_or_pd (_mm_and_pd (below, p), _mm_andnot_pd (below, top));
    };
    const __m128d p = clampP (lo), q = clampP (hi);
    // Parts of the line beyond the table. From -10 to 30 the clamped ends are 0 and 30, lengthDown
    // is 10 and the total 40. The operand order matters: SSE2 min and max return the second
    // operand when one is NaN, so a NaN position gives lengths of 0 and ends as the lookup at
    // entry 0.
    const __m128d lengthDown = _mm_max_pd (_mm_sub_pd (_mm_min_pd (hi, zero), lo), zero);
    const __m128d lengthUp = _mm_max_pd (_mm_sub_pd (hi, _mm_max_pd (lo, top)), zero);
    const __m128i ip = _mm_cvttpd_epi32 (p), iq = _mm_cvttpd_epi32 (q);
    const __m128d fp = _mm_sub_pd (p, _mm_cvtepi32_pd (ip)), fq = _mm_sub_pd (q, _mm_cvtepi32_pd (iq));
    const double* v = table.values.data();
    const double* g = table.integral.data();
    const int ip0 = _mm_cvtsi128_si32 (ip), ip1 = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (ip, 1));
    const int iq0 = _mm_cvtsi128_si32 (iq), iq1 = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (iq, 1));
    const __m128d pa0 = _mm_loadu_pd (v + ip0), pa1 = _mm_loadu_pd (v + ip1);
    const __m128d qa0 = _mm_loadu_pd (v + iq0), qa1 = _mm_loadu_pd (v + iq1);
    const __m128d vp = _mm_unpacklo_pd (pa0, pa1), vpNext = _mm_unpackhi_pd (pa0, pa1);
    const __m128d vq = _mm_unpacklo_pd (qa0, qa1), vqNext = _mm_unpackhi_pd (qa0, qa1);
    const __m128d tp = _mm_add_pd (_mm_mul_pd (vp, _mm_sub_pd (one, fp)), _mm_mul_pd (vpNext, fp));
    const __m128d tq = _mm_add_pd (_mm_mul_pd (vq, _mm_sub_pd (one, fq)), _mm_mul_pd (vqNext, fq));
    // gp is the integral at the end of the lower cell and gq at the start of the upper one, so
    // their difference covers the whole cells between. ip can be 1999, so the integral table needs
    // an entry 2000 as well.
    const __m128d gp = _mm_set_pd (g[ip1 + 1], g[ip0 + 1]), gq = _mm_set_pd (g[iq1], g[iq0]);
    const __m128d inOne = _mm_mul_pd (_mm_mul_pd (_mm_sub_pd (q, p), _mm_add_pd (tp, tq)), half);
    // From 3.25 to 5.5 this adds 0.75 of cell 3 as a trapezoid, the whole of cell 4 from the
    // integral, and half of cell 5 as a trapezoid. In neighbouring cells the middle term is 0.
    const __m128d across = _mm_add_pd (_mm_add_pd (_mm_mul_pd (_mm_mul_pd (_mm_sub_pd (one, fp), _mm_add_pd (tp, vpNext)), half),
                                                   _mm_sub_pd (gq, gp)),
                                       _mm_mul_pd (_mm_mul_pd (fq, _mm_add_pd (vq, tq)), half));
    // The comparison leaves one 32-bit mask per lane in the two low words; the shuffle doubles
    // each to cover its 64-bit lane. Both forms are computed and the mask picks one, because
    // across subtracts a whole cell too many when both ends share a cell.
    const __m128d sameCell = _mm_castsi128_pd (_mm_shuffle_epi32 (_mm_cmpeq_epi32 (ip, iq), _MM_SHUFFLE (1, 1, 0, 0)));
    const __m128d inside = _mm_or_pd (_mm_and_pd (sameCell, inOne), _mm_andnot_pd (sameCell, across));
    const __m128d sum = _mm_add_pd (_mm_add_pd (inside, _mm_mul_pd (_mm_set1_pd (v[0]), lengthDown)),
                                    _mm_mul_pd (_mm_set1_pd (v[TriodeTable::size - 2]), lengthUp));
    const __m128d total = _mm_add_pd (_mm_add_pd (_mm_sub_pd (q, p), lengthUp), lengthDown);
    const __m128d spans = _mm_cmpgt_pd (total, zero);
    // A lane without movement divides by 1 instead of 0, and the line below replaces its result
    // with the interpolated value tp.
    const __m128d mean = _mm_div_pd (sum, _mm_or_pd (_mm_and_pd (spans, total), _mm_andnot_pd (spans, one)));
    return _mm_or_pd (_mm_and_pd (spans, mean), _mm_andnot_pd (spans, tp));
}

/** The memories of one triode section for both lanes, held in registers over a block. */
struct SectionLanes
{
    // preX1, preP1, preQ1 and preQ2 belong to the pre-filter; t1 and t2 are the triode's last two
    // outputs, f1 its last feedback value and h1 the coupling high-pass's last output. m1 and l1
    // are the inter-stage low-pass's last input and output, g1 the last grid position.
    __m128d preX1, preP1, preQ1, preQ2, t1, t2, f1, h1, m1, l1, g1;
};
} // namespace

void AmpTubeStage::process (double** inputs, double** outputs, int numFrames)
{
    if (numFrames < 1)
        return;
    // One buffer holds both channels: frame n lies at 2 n (left) and 2 n + 1 (right), so numFrames
    // frames are 2 numFrames doubles.
    const double* in = inputs[0];
    double* out = outputs[0];
    const double levelStep = smoothingStep * (double) levelTarget;
    const double driveStep = smoothingStep * (double) driveTarget;

    if (WideLoops::inUse())
    {
        AmpWide::TubeConstantsView v {};
        for (int t = 0; t < 3; ++t)
        {
            // The model's input gain is folded into the first section's numerator; the other two
            // use the plain constant. The SSE2 path below makes the same choice, and the two must
            // stay in step.
            v.numerator[t] = t == 0 ? k.inputCoefficient : preNumerator;
            v.feedbackGain[t] = c.feedbackGain[t];
            v.feedbackPole[t] = c.feedbackPole[t];
            v.bias[t] = k.bias[(size_t) t];
            v.tables[t] = slopeTables[t]->entries.data();
            v.values[t] = tables[t]->values.data();
            v.integrals[t] = tables[t]->integral.data();
            v.meanEntries[t] = tables[t]->meanEntries.data();
            v.offset[t] = k.offset[(size_t) t];
            // Three triodes have two couplings between them, so index 2 has no inter-stage gain.
            if (t < 2)
                v.interGain[t] = c.interGain[t];
        }
        v.prePole = prePole; v.preA1 = preA1; v.preA2 = preA2; v.preGain = preGain;
        v.highPassGain = c.highPassGain; v.highPassPole = c.highPassPole; v.interPole = c.interPole;
        v.smoothing = smoothing; v.levelStep = levelStep; v.driveStep = driveStep;
        v.curveMean = curveMean;
        if (WideLoops::avx512InUse())
            AmpWide::Avx512::runTube (v, sections, level, drive, in, out, numFrames);
        else
            AmpWide::runTube (v, sections, level, drive, in, out, numFrames);
        return;
    }

    // Both channels run as one SSE2 pair (left in the low lane), with the arithmetic of the
    // scalar form in the same order, so each lane rounds exactly as before.
    SectionLanes lanes[3];
    for (int t = 0; t < 3; ++t)
    {
        const auto& s = sections[t];
        // Aligned loads: the arrays in sections must stay on 16-byte boundaries, for the stores at
        // the end of the block too. The order here has to match the field order of SectionLanes.
        lanes[t] = { _mm_load_pd (s.preX1), _mm_load_pd (s.preP1), _mm_load_pd (s.preQ1), _mm_load_pd (s.preQ2),
                     _mm_load_pd (s.t1), _mm_load_pd (s.t2), _mm_load_pd (s.f1), _mm_load_pd (s.h1),
                     _mm_load_pd (s.m1), _mm_load_pd (s.l1), _mm_load_pd (s.g1) };
    }
    const __m128d prePoleV = _mm_set1_pd (prePole), preA1V = _mm_set1_pd (preA1), preA2V = _mm_set1_pd (preA2);
    const __m128d preGainV = _mm_set1_pd (preGain), two = _mm_set1_pd (2.0);
    const __m128d hpGain = _mm_set1_pd (c.highPassGain), hpPole = _mm_set1_pd (c.highPassPole);
    const __m128d interPole = _mm_set1_pd (c.interPole);
    __m128d numerator[3], fbGain[3], fbPole[3], bias[3], offset[3], interGain[2];
    for (int t = 0; t < 3; ++t)
    {
        numerator[t] = _mm_set1_pd (t == 0 ? k.inputCoefficient : preNumerator);
        fbGain[t] = _mm_set1_pd (c.feedbackGain[t]);
        fbPole[t] = _mm_set1_pd (c.feedbackPole[t]);
        bias[t] = _mm_set1_pd (k.bias[(size_t) t]);
        offset[t] = _mm_set1_pd (k.offset[(size_t) t]);
        if (t < 2)
            interGain[t] = _mm_set1_pd (c.interGain[t]);
    }
    const TriodeTable* const table[3] { tables[0], tables[1], tables[2] };
    double lv = level, dr = drive;

    // One triode section (and, for the first two, the inter-stage low-pass at that frame's drive).
    auto section = [&] (int t, __m128d x, double frameDrive)
    {
        auto& s = lanes[t];
        // Fixed pre-filter.
        const __m128d p = _mm_sub_pd (_mm_mul_pd (numerator[t], _mm_add_pd (x, s.preX1)), _mm_mul_pd (prePoleV, s.preP1));
        const __m128d q = _mm_sub_pd (p, _mm_add_pd (_mm_mul_pd (preA1V, s.preQ1), _mm_mul_pd (preA2V, s.preQ2)));
        const __m128d a = _mm_mul_pd (preGainV, _mm_add_pd (_mm_add_pd (q, _mm_mul_pd (two, s.preQ1)), s.preQ2));
        // The memories move on after a has been formed from the old ones, and preQ2 must take
        // preQ1 before q overwrites it.
        s.preX1 = x;
        s.preP1 = p;
        s.preQ2 = s.preQ1;
        s.preQ1 = q;

        // Triode with cathode feedback from its own last two outputs.
        const __m128d f = _mm_add_pd (_mm_mul_pd (fbGain[t], _mm_add_pd (s.t1, s.t2)), _mm_mul_pd (fbPole[t], s.f1));
        const __m128d position = _mm_mul_pd (_mm_add_pd (_mm_add_pd (_mm_add_pd (a, f), bias[t]), _mm_set1_pd (5.0)), _mm_set1_pd (200.0));
        const __m128d v = _mm_add_pd (curveMean ? meanPair (*table[t], s.g1, position)
                                                : lookupPair (*table[t], _mm_add_pd (_mm_add_pd (a, f), bias[t])), offset[t]);
        // The next frame's mean starts where this frame's ends, so the line over the curve has no
        // gaps between frames or blocks.
        s.g1 = position;
        // Here s.t1 is still the previous output, so v - t1 is the high-pass's input difference.
        // Moving the updates of t2 and t1 above this line would make the difference 0.
        const __m128d h = _mm_add_pd (_mm_mul_pd (hpGain, _mm_sub_pd (v, s.t1)), _mm_mul_pd (hpPole, s.h1));
        s.f1 = f;
        s.t2 = s.t1;
        s.t1 = v;
        s.h1 = h;
        // The last triode feeds the output directly: no drive and no inter-stage low-pass, which
        // is why its caller passes a drive of 0.
        if (t == 2)
            return h;
        // The drive acts ahead of the low-pass, so the filter also smooths the changes of a
        // gliding drive.
        const __m128d m = _mm_mul_pd (h, _mm_set1_pd (frameDrive));
        const __m128d l = _mm_add_pd (_mm_mul_pd (interGain[t], _mm_add_pd (m, s.m1)), _mm_mul_pd (interPole, s.l1));
        s.m1 = m;
        s.l1 = l;
        return l;
    };

    // Skewed over the frames: step n runs section 3 on frame n - 2, section 2 on frame n - 1 and
    // section 1 on frame n. Each section still sees its frames in order with the same inputs (so
    // every value is the same to the bit), but the three feedback loops of one step no longer
    // wait for each other: the processor overlaps them.
    __m128d toSecond = _mm_setzero_pd(), toThird = _mm_setzero_pd();   // section outputs in flight
    // The drive and level of a frame travel with it through the pipeline, so each frame gets its
    // own values as in an unskewed loop.
    double driveOfSecond = 0.0, levelOfSecond = 0.0, levelOfThird = 0.0;
    // Two extra steps empty the pipeline, so nothing is left in flight between blocks. With one
    // frame, step 0 runs the first section, step 1 the second, and step 2 the third, which writes
    // frame 0. Within a step the sections run last to first, because each must consume its waiting
    // input before the one ahead of it overwrites that value.
    for (int n = 0; n < numFrames + 2; ++n)
    {
        if (n >= 2)
            _mm_storeu_pd (out + 2 * (n - 2), _mm_mul_pd (section (2, toThird, 0.0), _mm_set1_pd (levelOfThird)));
        if (n >= 1 && n <= numFrames)
        {
            toThird = section (1, toSecond, driveOfSecond);
            levelOfThird = levelOfSecond;
        }
        if (n < numFrames)
        {
            lv = smoothing * lv + levelStep;
            dr = smoothing * dr + driveStep;
            toSecond = section (0, _mm_loadu_pd (in + 2 * n), dr);
            driveOfSecond = dr;
            levelOfSecond = lv;
        }
    }

    // The glides and all memories go back to the members, so splitting a signal into blocks
    // differently does not change the result of this loop.
    level = lv;
    drive = dr;
    for (int t = 0; t < 3; ++t)
    {
        auto& s = sections[t];
        const auto& l = lanes[t];
        _mm_store_pd (s.preX1, l.preX1); _mm_store_pd (s.preP1, l.preP1); _mm_store_pd (s.preQ1, l.preQ1);
        _mm_store_pd (s.preQ2, l.preQ2); _mm_store_pd (s.t1, l.t1); _mm_store_pd (s.t2, l.t2);
        _mm_store_pd (s.f1, l.f1); _mm_store_pd (s.h1, l.h1); _mm_store_pd (s.m1, l.m1); _mm_store_pd (s.l1, l.l1); _mm_store_pd (s.g1, l.g1);
    }
}

//==============================================================================
AmpDistStage::AmpDistStage (const DistConstants& constants) : k (constants)
{
    // There is no usable gain until setGain or jumpGain has run. process multiplies the targets
    // into the smoothed gains, where a NaN would stay, so one of the two must follow every prepare
    // before process.
    targets.fill (std::numeric_limits<float>::quiet_NaN());
}

bool AmpDistStage::setGain (float x)
{
    if (x == lastGain)
        return false;
    lastGain = x;
    // At setting 0 every band has gain 1. A slope of 0.5 at setting 0.5 gives 10^0.8, about 6.3.
    for (size_t b = 0; b < 4; ++b)
        targets[b] = std::pow (10.0f, k.slope[b] * x * 3.2f);
    return true;
}

void AmpDistStage::jumpGain (float x)
{
    // The copy below runs even if the setting is unchanged, which finishes a glide that is still
    // under way.
    setGain (x);
    for (size_t b = 0; b < 4; ++b)
        smoothed[b] = targets[b];
}

void AmpDistStage::prepare (double sampleRate)
{
    rate = integerRate (sampleRate);
    for (int j = 0; j < 3; ++j)
    {
        auto& s = split[j];
        // ct is the cotangent of the prewarped half angle, K its inverse. With ct = 2: c1 = 1/3, d
        // = 1/3, A1 = -6, A2 = 3 and A0 = 7, so A0 + A1 + A2 = 4, which cancels the low-pass
        // numerator's 1 + 2 + 1 at DC.
        s.ct = prewarp (k.splitW[(size_t) j], rate);
        const double K = 1.0 / s.ct;
        s.c1 = 1.0 / (s.ct + 1.0);
        s.d = -(1.0 - s.ct) / (s.ct + 1.0);
        s.A1 = 2.0 * (1.0 - s.ct * s.ct);
        // The second-order parts have a Q of 1; in series with a first-order part at the same
        // cutoff that makes a third-order Butterworth filter. The p forms serve the low- and
        // high-passes, A2 and A0 the all-passes; they differ in the last digits of one constant.
        s.A2p = (s.ct - 1.0000000000000004) / K + 1.0;
        s.A0p = (s.ct + 1.0000000000000004) / K + 1.0;
        s.A2 = (s.ct - 1.0) / K + 1.0;
        s.A0 = (s.ct + 1.0) / K + 1.0;
        s.ct2 = s.ct * s.ct;
    }
    const double cLow = prewarp (k.lowBandW, rate), cOut = prewarp (interStageW, rate);
    lowC1 = 1.0 / (cLow + 1.0);
    lowD = (cLow - 1.0) / (cLow + 1.0);
    outC1 = 1.0 / (cOut + 1.0);
    outD = (cOut - 1.0) / (cOut + 1.0);

    // The smoothed gains start at 0, so after setGain alone the stage fades in; jumpGain skips
    // that.
    std::memset (smoothed, 0, sizeof (smoothed));
    memory = {};
    lastGain = std::numeric_limits<float>::quiet_NaN();
    targets.fill (std::numeric_limits<float>::quiet_NaN());
}

namespace
{

/** AmpDistStage::shapeMean for both lanes, in the same order. */
inline __m128d shapeMeanPair (__m128d a, __m128d b) noexcept
{
    // The shaper is x - x^3 / 3 between -1 and 1 and holds at -2/3 or 2/3 beyond. This gives its
    // mean over the straight line from a to b, which softens the aliasing of the hard-driven
    // bands.
    const __m128d one = _mm_set1_pd (1.0), minusOne = _mm_set1_pd (-1.0), zero = _mm_setzero_pd();
    const __m128d lo = _mm_min_pd (a, b), hi = _mm_max_pd (a, b);
    const __m128d p = _mm_min_pd (one, _mm_max_pd (minusOne, lo)), q = _mm_min_pd (one, _mm_max_pd (minusOne, hi));
    const __m128d lengthIn = _mm_sub_pd (q, p);
    const __m128d lengthUp = _mm_max_pd (zero, _mm_sub_pd (hi, _mm_max_pd (lo, one)));
    const __m128d lengthDown = _mm_max_pd (zero, _mm_sub_pd (_mm_min_pd (hi, minusOne), lo));
    // Closed form of the cubic's mean between p and q, with no division by q - p. From 0 to 1 it
    // is 1 x (0.5 - 1/12) = 5/12; with p == q it is the shaper's own value p - p^3 / 3.
    const __m128d m = _mm_mul_pd (_mm_add_pd (q, p), _mm_sub_pd (_mm_set1_pd (0.5), _mm_mul_pd (_mm_add_pd (_mm_mul_pd (q, q), _mm_mul_pd (p, p)),
                                                                                                  _mm_set1_pd (1.0 / 12.0))));
    const __m128d total = _mm_add_pd (_mm_add_pd (lengthIn, lengthUp), lengthDown);
    // Weights the pieces by length. From 0 to 2, half lies inside with mean 5/12 and half above at
    // 2/3, which gives 13/24.
    const __m128d mean = _mm_div_pd (_mm_add_pd (_mm_mul_pd (lengthIn, m), _mm_mul_pd (_mm_set1_pd (2.0 / 3.0), _mm_sub_pd (lengthUp, lengthDown))),
                                     total);
    const __m128d spans = _mm_cmpgt_pd (total, zero);
    // With a == b the quotient is 0 / 0; the mask discards that NaN and takes m, which is then the
    // shaper's value at that point.
    return _mm_or_pd (_mm_and_pd (spans, mean), _mm_andnot_pd (spans, m));
}

/** A split's coefficients broadcast to both lanes. */
struct SplitPair
{
    __m128d ct, c1, d, A1, A2p, A0p, A2, A0, ct2;
};

// Last input and output of a first-order filter, both channels each.
struct FirstPair { __m128d x1, y1; };
// The last two inner values of a direct form II section, which serves numerator and denominator
// with one pair of memories.
struct SecondPair { __m128d w1, w2; };
} // namespace

void AmpDistStage::process (double** inputs, double** outputs, int numFrames)
{
    if (numFrames < 1)
        return;
    const double* in = inputs[0];
    double* out = outputs[0];
    double steps[4];
    for (int b = 0; b < 4; ++b)
        steps[b] = smoothingStep * (double) targets[(size_t) b];

    if (WideLoops::inUse())
    {
        AmpWide::DistConstantsView v {};
        for (int j = 0; j < 3; ++j)
        {
            const auto& q = split[j];
            v.ct[j] = q.ct; v.c1[j] = q.c1; v.d[j] = q.d; v.A1[j] = q.A1; v.A2p[j] = q.A2p;
            v.A0p[j] = q.A0p; v.A2[j] = q.A2; v.A0[j] = q.A0; v.ct2[j] = q.ct2;
        }
        v.lowC1 = lowC1; v.lowD = lowD; v.outC1 = outC1; v.outD = outD;
        v.highMidWeight = k.highMidWeight; v.lowMidWeight = k.lowMidWeight; v.smoothing = smoothing;
        for (int b = 0; b < 4; ++b)
            v.steps[b] = steps[b];
        if (WideLoops::avx512InUse())
            AmpWide::Avx512::runDist (v, memory, smoothed, in, out, numFrames);
        else
            AmpWide::runDist (v, memory, smoothed, in, out, numFrames);
        return;
    }

    // Both channels run as one SSE2 pair (left in the low lane) with the arithmetic of the scalar
    // filters in the same order (divisions kept as divisions), so each lane rounds as before.
    const __m128d two = _mm_set1_pd (2.0);
    // These five lambdas are the first- and second-order low-pass and high-pass and the all-pass.
    // Each reads its memories before it updates them, so no memory object may be shared between
    // two filters.
    auto lp1 = [] (const SplitPair& s, FirstPair& m, __m128d x) {
        const __m128d y = _mm_add_pd (_mm_mul_pd (s.c1, _mm_add_pd (x, m.x1)), _mm_mul_pd (s.d, m.y1));
        m.x1 = x; m.y1 = y; return y; };
    auto hp1 = [] (const SplitPair& s, FirstPair& m, __m128d x) {
        const __m128d y = _mm_add_pd (_mm_mul_pd (s.c1, _mm_sub_pd (_mm_mul_pd (s.ct, x), _mm_mul_pd (s.ct, m.x1))), _mm_mul_pd (s.d, m.y1));
        m.x1 = x; m.y1 = y; return y; };
    auto lp2 = [two] (const SplitPair& s, SecondPair& m, __m128d y) {
        const __m128d w = _mm_sub_pd (y, _mm_div_pd (_mm_add_pd (_mm_mul_pd (s.A1, m.w1), _mm_mul_pd (s.A2p, m.w2)), s.A0p));
        const __m128d o = _mm_div_pd (_mm_add_pd (_mm_add_pd (w, _mm_mul_pd (two, m.w1)), m.w2), s.A0p);
        m.w2 = m.w1; m.w1 = w; return o; };
    auto hp2 = [two] (const SplitPair& s, SecondPair& m, __m128d y) {
        const __m128d w = _mm_sub_pd (y, _mm_div_pd (_mm_add_pd (_mm_mul_pd (s.A1, m.w1), _mm_mul_pd (s.A2p, m.w2)), s.A0p));
        const __m128d o = _mm_div_pd (_mm_mul_pd (s.ct2, _mm_add_pd (_mm_sub_pd (w, _mm_mul_pd (two, m.w1)), m.w2)), s.A0p);
        m.w2 = m.w1; m.w1 = w; return o; };
    auto ap = [] (const SplitPair& s, SecondPair& m, __m128d u) {
        const __m128d w = _mm_sub_pd (u, _mm_div_pd (_mm_add_pd (_mm_mul_pd (s.A1, m.w1), _mm_mul_pd (s.A2, m.w2)), s.A0));
        // The numerator has the denominator's coefficients in reverse order, so the gain is 1 at
        // every frequency and only the phase turns.
        const __m128d o = _mm_add_pd (_mm_div_pd (_mm_add_pd (_mm_mul_pd (s.A2, w), _mm_mul_pd (s.A1, m.w1)), s.A0), m.w2);
        m.w2 = m.w1; m.w1 = w; return o; };

    SplitPair sp[3];
    for (int j = 0; j < 3; ++j)
    {
        const auto& q = split[j];
        sp[j] = { _mm_set1_pd (q.ct), _mm_set1_pd (q.c1), _mm_set1_pd (q.d), _mm_set1_pd (q.A1), _mm_set1_pd (q.A2p),
                  _mm_set1_pd (q.A0p), _mm_set1_pd (q.A2), _mm_set1_pd (q.A0), _mm_set1_pd (q.ct2) };
    }
    const auto& s1 = sp[0];
    const auto& s2 = sp[1];
    const auto& s3 = sp[2];

    // Memories: split pair p (split 3, 2, 1), filter f (0 high-pass, 1 low-pass), lanes left and right.
    auto& mem = memory;
    // The stored layout keeps a memory's two channels next to each other, so one load fills both
    // lanes. Index p runs from split 3 down to split 1, while sp counts up from the lowest split.
    auto first = [&mem] (int p, int f) { return FirstPair { _mm_loadu_pd (mem.first[p][0][f]), _mm_loadu_pd (mem.first[p][1][f]) }; };
    auto second = [&mem] (int p, int f) { return SecondPair { _mm_loadu_pd (mem.second[p][0][f]), _mm_loadu_pd (mem.second[p][1][f]) }; };
    auto allPass = [&mem] (int a) { return SecondPair { _mm_loadu_pd (mem.allPass[a][0]), _mm_loadu_pd (mem.allPass[a][1]) }; };
    FirstPair hp3w3 = first (0, 0), lp3w3 = first (0, 1), hp3w2 = first (1, 0), lp3w2 = first (1, 1), hp3w1 = first (2, 0),
              lp3w1 = first (2, 1), lowPost { _mm_loadu_pd (mem.lowPost[0]), _mm_loadu_pd (mem.lowPost[1]) },
              outPost { _mm_loadu_pd (mem.outPost[0]), _mm_loadu_pd (mem.outPost[1]) };
    SecondPair hp3w3s = second (0, 0), lp3w3s = second (0, 1), hp3w2s = second (1, 0), lp3w2s = second (1, 1),
               hp3w1s = second (2, 0), lp3w1s = second (2, 1), apHighW2 = allPass (0), apHighW1 = allPass (1),
               apHighMidW1 = allPass (2);

    const __m128d highMidWeight = _mm_set1_pd (k.highMidWeight), lowMidWeight = _mm_set1_pd (k.lowMidWeight);
    const __m128d lowC1V = _mm_set1_pd (lowC1), lowDV = _mm_set1_pd (lowD), outC1V = _mm_set1_pd (outC1), outDV = _mm_set1_pd (outD);
    double sm[4] { smoothed[0], smoothed[1], smoothed[2], smoothed[3] };
    // shaperIn is ordered from the high band down, the opposite of smoothed, where index 0 is the
    // low band.
    __m128d lastH = _mm_loadu_pd (mem.shaperIn[0]), lastHM = _mm_loadu_pd (mem.shaperIn[1]), lastLM = _mm_loadu_pd (mem.shaperIn[2]),
            lastL = _mm_loadu_pd (mem.shaperIn[3]);

    for (int n = 0; n < numFrames; ++n)
    {
        for (int b = 0; b < 4; ++b)
            sm[b] = smoothing * sm[b] + steps[b];

        const __m128d x = _mm_loadu_pd (in + 2 * n);
        // A Butterworth low-pass and high-pass of third order add up to an all-pass. The bands
        // split off early therefore pass the all-passes of the later splits, so that all four
        // carry the same phase and would add up flat without the shaping. Dropping one would leave
        // dips around the crossovers.
        const __m128d high = ap (s1, apHighW1, ap (s2, apHighW2, hp2 (s3, hp3w3s, hp1 (s3, hp3w3, x))));
        const __m128d low3 = lp2 (s3, lp3w3s, lp1 (s3, lp3w3, x));
        const __m128d highMid = ap (s1, apHighMidW1, hp2 (s2, hp3w2s, hp1 (s2, hp3w2, low3)));
        const __m128d low2 = lp2 (s2, lp3w2s, lp1 (s2, lp3w2, low3));
        const __m128d lowMid = hp2 (s1, hp3w1s, hp1 (s1, hp3w1, low2));
        const __m128d low = lp2 (s1, lp3w1s, lp1 (s1, lp3w1, low2));

        const __m128d inH = _mm_mul_pd (high, _mm_set1_pd (sm[3])), inHM = _mm_mul_pd (highMid, _mm_set1_pd (sm[2]));
        const __m128d inLM = _mm_mul_pd (lowMid, _mm_set1_pd (sm[1])), inL = _mm_mul_pd (low, _mm_set1_pd (sm[0]));
        // Each shaper averages from its previous input to the present one, which delays a quiet
        // signal by half a sample. All four bands go through it, so they stay aligned with each
        // other.
        const __m128d yH = shapeMeanPair (lastH, inH);
        const __m128d yHM = _mm_mul_pd (highMidWeight, shapeMeanPair (lastHM, inHM));
        const __m128d yLM = _mm_mul_pd (lowMidWeight, shapeMeanPair (lastLM, inLM));
        const __m128d z = shapeMeanPair (lastL, inL);
        lastH = inH, lastHM = inHM, lastLM = inLM, lastL = inL;
        // Only the low band is filtered again after its shaper, which takes off the upper
        // harmonics the shaping has added.
        const __m128d yL = _mm_add_pd (_mm_mul_pd (lowC1V, _mm_add_pd (z, lowPost.x1)), _mm_mul_pd (lowDV, lowPost.y1));
        lowPost.x1 = z;
        lowPost.y1 = yL;

        const __m128d sum = _mm_add_pd (_mm_add_pd (_mm_add_pd (yH, yL), yHM), yLM);
        // The summed bands pass one more first-order low-pass, at the 6531 Hz that the tube stage
        // uses between its triodes.
        const __m128d y = _mm_add_pd (_mm_mul_pd (outC1V, _mm_add_pd (sum, outPost.x1)), _mm_mul_pd (outDV, outPost.y1));
        outPost.x1 = sum;
        outPost.y1 = y;
        _mm_storeu_pd (out + 2 * n, y);
    }

    for (int b = 0; b < 4; ++b)
        smoothed[b] = sm[b];
    // The writes mirror the loads above index for index; a pair swapped here would feed one
    // filter's memory to another in the next block.
    auto keepFirst = [&mem] (const FirstPair& v, int p, int f) { _mm_storeu_pd (mem.first[p][0][f], v.x1); _mm_storeu_pd (mem.first[p][1][f], v.y1); };
    auto keepSecond = [&mem] (const SecondPair& v, int p, int f) { _mm_storeu_pd (mem.second[p][0][f], v.w1); _mm_storeu_pd (mem.second[p][1][f], v.w2); };
    auto keepAllPass = [&mem] (const SecondPair& v, int a) { _mm_storeu_pd (mem.allPass[a][0], v.w1); _mm_storeu_pd (mem.allPass[a][1], v.w2); };
    keepFirst (hp3w3, 0, 0); keepFirst (lp3w3, 0, 1); keepFirst (hp3w2, 1, 0); keepFirst (lp3w2, 1, 1);
    keepFirst (hp3w1, 2, 0); keepFirst (lp3w1, 2, 1);
    _mm_storeu_pd (mem.lowPost[0], lowPost.x1); _mm_storeu_pd (mem.lowPost[1], lowPost.y1);
    _mm_storeu_pd (mem.outPost[0], outPost.x1); _mm_storeu_pd (mem.outPost[1], outPost.y1);
    keepSecond (hp3w3s, 0, 0); keepSecond (lp3w3s, 0, 1); keepSecond (hp3w2s, 1, 0); keepSecond (lp3w2s, 1, 1);
    keepSecond (hp3w1s, 2, 0); keepSecond (lp3w1s, 2, 1);
    keepAllPass (apHighW2, 0); keepAllPass (apHighW1, 1); keepAllPass (apHighMidW1, 2);
    _mm_storeu_pd (mem.shaperIn[0], lastH); _mm_storeu_pd (mem.shaperIn[1], lastHM);
    _mm_storeu_pd (mem.shaperIn[2], lastLM); _mm_storeu_pd (mem.shaperIn[3], lastL);
}

//==============================================================================
namespace
{
// One plain function per stage class, so that its address fits the table below. Every call creates
// a new stage, owned by the returned pointer.
template <typename T>
AmpDspWrapperBase::Ptr make() { return AmpDspWrapperBase::Ptr (new T()); }

struct StageMakers
{
    const char* name;
    AmpDspWrapperBase::Ptr (*tube)();
    AmpDspWrapperBase::Ptr (*dist)();
};

// The model name becomes both the text to search for and part of the two class names, so a row
// cannot pair a name with another model's classes.
#define GORVANTH_AMP_MAKERS(Model) { #Model, &make<AmpDsp_##Model##_tube>, &make<AmpDsp_##Model##_dist> }
const StageMakers makers[] = {
    GORVANTH_AMP_MAKERS (AmericanAMP), GORVANTH_AMP_MAKERS (Armageddon), GORVANTH_AMP_MAKERS (BassAMP),
    GORVANTH_AMP_MAKERS (BritishAMP), GORVANTH_AMP_MAKERS (Flamethrower), GORVANTH_AMP_MAKERS (LaserGun),
    GORVANTH_AMP_MAKERS (MetalClean), GORVANTH_AMP_MAKERS (MetalSolo), GORVANTH_AMP_MAKERS (OverdriveBlue),
    GORVANTH_AMP_MAKERS (OverdriveRed), GORVANTH_AMP_MAKERS (OverdriveWhite), GORVANTH_AMP_MAKERS (OverdriveYellow),
    GORVANTH_AMP_MAKERS (SoftDistortion), GORVANTH_AMP_MAKERS (Wooden1), GORVANTH_AMP_MAKERS (Wooden2),
    GORVANTH_AMP_MAKERS (Wooden3),
};
#undef GORVANTH_AMP_MAKERS

// The rows are in a different order from the model choice, so the index is turned into a name
// first and the row is found by that. Indices are clamped: -1 gives model 0 and 20 gives model 15.
const StageMakers& makersOf (int model)
{
    const char* name = ampModels()[(size_t) std::clamp (model, 0, numAmpModels - 1)].name;
    for (const auto& m : makers)
        if (std::strcmp (m.name, name) == 0)
            return m;
    // A model name without a row gets the first row's stages, so the caller receives a stage in
    // any case.
    return makers[0];
}
} // namespace

AmpDspWrapperBase::Ptr makeAmpTubeStage (int model) { return makersOf (model).tube(); }
AmpDspWrapperBase::Ptr makeAmpDistStage (int model) { return makersOf (model).dist(); }
} // namespace EffectRack
