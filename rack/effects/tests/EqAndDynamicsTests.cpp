// Booster, EQ12, PEQ, Compressor and Utility rendered alone in 16-frame blocks against their
// analytic responses, computed here in double precision from the filter prototypes.

#include "EffectTables.h"

using namespace EffectRack;
using namespace EffectRack::testing;

namespace
{
// Measures the effects' output in tests and compares it with references worked out from formulas.
// For the two equalisers, the Booster and the Compressor's static curve, a fresh Rig gets its
// parameters, measuredGain feeds it a sine and skips the first second, and the result in dB must
// match a response function or curve in double precision. Noise, constant or segmented-tone inputs
// cover what a steady gain can't show: fades, delays, release and attack times, zero-length blocks
// and reset. The response functions repeat the effects' parameter mappings, so a change to a
// mapping has to be made here too.
constexpr double fs48 = 48000.0;

// These prototypes have their corner at s = j, which is where bilinearS puts the corner frequency
// it is given. lp1 + hp1 is exactly 1, so a shelf built from the pair is flat when its gain is 0
// dB.
cplx lp1 (cplx s) { return 1.0 / (s + 1.0); }
cplx hp1 (cplx s) { return s / (s + 1.0); }
cplx lp2 (cplx s) { return 1.0 / (s * s + s + 1.0); }
cplx hp2 (cplx s) { return s * s / (s * s + s + 1.0); }

/** The Booster's response: bottom shelf at 84 Hz, low and high first-order shelves, level. */
double boostResponse (double hz, float vBottom, float vLowF, float vLowG, float vHighF, float vHighG, float vLevel)
{
    const auto db = [] (double d) { return std::pow (10.0, d / 20.0); };
    const cplx s0 = bilinearS (hz, 84.0, fs48);
    const cplx sl = bilinearS (hz, Boost::lowCornerHz (vLowF), fs48);
    const cplx sh = bilinearS (hz, Boost::highCornerHz (vHighF), fs48);
    // At 0 dB the sum is (s^3 + 1) / ((s + 1)(s^2 + s + 1)) = (s^2 - s + 1) / (s^2 + s + 1), an
    // all-pass: the phase turns but the magnitude stays 1. The bottom control can only boost, from
    // 0 to +9 dB.
    const cplx bottom = hp1 (s0) * hp2 (s0) + db (9.0 * vBottom) * lp1 (s0) * lp2 (s0);
    // A gain control of 0.5 gives 32 * 0.5 - 16 = 0 dB, and the ends give -16 and +16 dB.
    const cplx low = db (32.0 * vLowG - 16.0) * lp1 (sl) + hp1 (sl);
    const cplx high = lp1 (sh) + db (32.0 * vHighG - 16.0) * hp1 (sh);
    return std::abs (bottom * low * high) * db (32.0 * vLevel - 16.0);
}
} // namespace

TEST (Boost, MatchesItsShelfResponseAndIsFlatAtDefaults)
{
    struct Case { float bottom, lowF, lowG, highF, highG, level; };
    const Case cases[] {
        { 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f },    // defaults: all-pass bottom shelf, identity shelves
        { 1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f },    // +9 dB bottom
        { 0.0f, 0.5f, 1.0f, 0.5f, 0.5f, 0.5f },    // +16 dB low shelf at 262.5 Hz
        { 0.0f, 1.0f, 0.0f, 0.2f, 1.0f, 0.8f },    // -16 dB low at 3 kHz, +16 dB high at ~515 Hz, +9.6 dB level
        { 0.7f, 0.0f, 0.3f, 1.0f, 0.0f, 0.1f },    // high shelf cut at 10 kHz
    };
    for (const auto& c : cases)
        for (double hz : { 31.0, 84.0, 250.0, 1000.0, 4000.0, 12000.0 })
        {
            // A new rig for every frequency keeps the filter memory and gain glides of one
            // measurement out of the next.
            Rig rig (boostFx, { { 1, c.bottom }, { 2, c.lowF }, { 3, c.lowG }, { 4, c.highF }, { 5, c.highG }, { 6, c.level } });
            const double expected = boostResponse (hz, c.bottom, c.lowF, c.lowG, c.highF, c.highG, c.level);
            EXPECT_NEAR (toDb (measuredGain (rig, hz)), toDb (expected), 0.02) << hz << " Hz, bottom " << c.bottom << " lowG " << c.lowG;
            if (c.bottom == 0.0f && c.lowG == 0.5f && c.highG == 0.5f && c.level == 0.5f)
            {
                // Checks the reference itself: in the first row the shelves cancel and the bottom
                // stage is all-pass, so the computed magnitude has to be 1 at every frequency.
                EXPECT_NEAR (expected, 1.0, 1.0e-9);
            }
        }
}

TEST (Boost, FadesInFromSilenceAfterPrepareAndReset)
{
    Rig rig (boostFx, {});
    // The first pass starts from prepare, the second from the reset at the end of the first, and
    // both must fade in alike. A constant input makes the output a direct picture of the gain,
    // which has half a second to settle.
    for (int pass = 0; pass < 2; ++pass)
    {
        std::vector<float> left (24000, 0.5f), right (24000, -0.5f);
        rig.run (left, right);
        EXPECT_LT (std::abs (left[0]), 0.001f);
        EXPECT_NEAR (left[23999], 0.5f, 1.0e-3f);
        EXPECT_NEAR (right[23999], -0.5f, 1.0e-3f);
        rig.effect->reset();
    }
}

TEST (Boost, ZeroSampleBlockOnlyStoresTheTargets)
{
    Rig a (boostFx, { { 6, 1.0f } }), b (boostFx, { { 6, 1.0f } });
    std::vector<float> l (16, 0.0f), r (16, 0.0f);
    float* channels[2] { l.data(), r.data() };
    // Rig a gets one extra call with no samples while its level is still due to rise. Had that
    // call moved the glide on, a would run ahead of b and the exact comparison below would fail.
    a.effect->process (channels, 0, a.host.getScratch(), {});
    const auto in = gvn::test::uniformNoise (4096, 21, 0.5f);
    auto la = in, ra = in, lb = in, rb = in;
    a.run (la, ra);
    b.run (lb, rb);
    EXPECT_EQ (la, lb);
}

TEST (EQ12, FlatSettingsPassTheInputUnchanged)
{
    Rig rig (eq12Fx, {});
    const auto in = gvn::test::uniformNoise (4096, 3, 0.8f);
    auto left = in, right = in;
    rig.run (left, right);
    // Exact equality, from the first sample on: flat bands must add nothing at all, the level must
    // multiply by exactly 1, and there may be no fade-in.
    EXPECT_EQ (left, in);
    EXPECT_EQ (right, in);
}

namespace
{
/** The EQ12 response: three stages of four parallel bands, each stage 1 + sum g (H_b - 1). */
double eq12Response (double hz, const std::vector<float>& v, float level)
{
    cplx total = 1.0;
    for (int stage = 0; stage < 3; ++stage)
    {
        cplx stageResponse = 1.0;
        for (int b = 4 * stage; b < 4 * stage + 4; ++b)
        {
            // The exponent is divided by 40, so a band reaches half of its 9 dB: v = 1 gives
            // 10^(9/40) = 1.679 and g = 0.679, which is +4.5 dB. At v = 0.5, g is 0 and the band
            // drops out of the sum.
            const double g = std::pow (10.0, (18.0 * v[(size_t) b] - 9.0) / 40.0) - 1.0;
            const double qh = EQ12::bandQ[b] / 2.0;
            const cplx s = bilinearS (hz, EQ12::bandCentre (b, fs48), fs48);
            // The band-pass equals 1 at s = j, so a lone band gives 1 + g at its centre. Bands
            // within a stage add up, while the stages multiply.
            stageResponse += g * ((s / qh) / (s * s + s / qh + 1.0));
        }
        total *= stageResponse;
    }
    return std::abs (total) * std::pow (10.0, (18.0 * level - 9.0) / 20.0);
}
} // namespace

TEST (EQ12, BandGainsAtTheirCentresAndTheWholeCurve)
{
    // One band at a time, boosted and cut: 10^(+-9/40) at its centre when the others are flat.
    for (int b = 0; b < EQ12::numBands; ++b)
        for (float v : { 0.0f, 1.0f })
        {
            Rig rig (eq12Fx, { { b + 1, v } });
            // Yields -4.5 dB for v = 0 and +4.5 dB for v = 1.
            const double expectedDb = (18.0 * v - 9.0) / 2.0;
            EXPECT_NEAR (toDb (measuredGain (rig, EQ12::bandHz[b])), expectedDb, 0.02) << "band " << b + 1;
        }

    // Several bands and the level together, across the spectrum.
    std::vector<float> v { 1.0f, 0.2f, 0.5f, 0.9f, 0.0f, 0.6f, 0.5f, 0.35f, 1.0f, 0.1f, 0.75f, 0.0f };
    // Parameter 13 is the level; band b, counted from 0, is parameter b + 1.
    Settings settings { { 13, 0.3f } };
    for (int b = 0; b < 12; ++b)
        settings.push_back ({ b + 1, v[(size_t) b] });
    for (double hz : { 50.0, 81.0, 150.0, 330.0, 600.0, 1000.0, 2500.0, 6000.0, 15000.0 })
    {
        Rig rig (eq12Fx, settings);
        EXPECT_NEAR (toDb (measuredGain (rig, hz)), toDb (eq12Response (hz, v, 0.3f)), 0.02) << hz << " Hz";
    }
}

TEST (EQ12, BandsBeyondNyquistArePulledBelowItAtLowRates)
{
    // The limit is 0.495 times the rate: 5445 Hz at 11 kHz, below the band's 6000 Hz, but about
    // 10915 Hz at 22.05 kHz, where the band stays put. At a rate of 30 Hz the limit would be 14.85
    // Hz, yet 20 Hz comes back, so the lower limit wins.
    EXPECT_DOUBLE_EQ (EQ12::bandCentre (11, 11000.0), 0.495 * 11000.0);
    EXPECT_DOUBLE_EQ (EQ12::bandCentre (11, 22050.0), 6000.0);
    EXPECT_DOUBLE_EQ (EQ12::bandCentre (0, 30.0), 20.0);
}

namespace
{
/** The PEQ response from its parameter mappings: 1 + sum (A^2 - 1) BP_b, times the level. */
double peqResponse (double hz, const float (&v)[14])
{
    cplx total = 1.0;
    const cplx zi = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz / fs48);
    for (int b = 0; b < 4; ++b)
    {
        // Band b takes parameters 1 + 3b, 2 + 3b and 3 + 3b, and parameter 13 is the level. v[0]
        // is a filler that keeps the indices equal to the parameter numbers.
        const double f = PEQ::frequencyHz (v[1 + 3 * b]), g = PEQ::gainDb (v[2 + 3 * b]), q = PEQ::quality (v[3 + 3 * b]);
        // The clamp keeps w inside 0 to pi, where the sine is positive; at 48 kHz it admits 2.4 to
        // 23760 Hz.
        const double w = juce::MathConstants<double>::pi * std::clamp (2.0 * f / fs48, 0.0001, 0.99);
        const double a = std::pow (10.0, g / 40.0);
        // A cut divides by a < 1 as well, which widens the band: at -12 dB, a is 0.501 and alpha
        // about doubles. Boosts use q as it is.
        const double alpha = std::sin (w) / (q * std::min (a, 1.0));
        const cplx bp = (alpha - alpha * zi * zi) / ((1.0 + alpha) - 2.0 * std::cos (w) * zi + (1.0 - alpha) * zi * zi);
        // The band-pass is 1 at the band frequency, so a lone band gives a^2 = 10^(g / 20) there,
        // the full g dB. Overlapping bands add up instead of multiplying.
        total += (a * a - 1.0) * bp;
    }
    return std::abs (total) * std::pow (10.0, PEQ::gainDb (v[13]) / 20.0);
}
} // namespace

TEST (PEQ, GivesPlusMinusGAtTheBandFrequencyAndFollowsItsCurve)
{
    for (int band = 0; band < 4; ++band)
        for (float gain : { 0.0f, 1.0f })
        {
            const float freqV = 0.3f + 0.1f * (float) band;
            Rig rig (peqFx, { { 1 + 3 * band, freqV }, { 2 + 3 * band, gain }, { 3 + 3 * band, 0.5f } });
            EXPECT_NEAR (toDb (measuredGain (rig, PEQ::frequencyHz (freqV))), gain > 0.5f ? 12.0 : -12.0, 0.02) << "band " << band + 1;
        }

    const float v[14] { 1.0f, 0.25f, 0.9f, 0.6f, 0.45f, 0.1f, 0.2f, 0.62f, 0.7f, 0.9f, 0.8f, 0.3f, 0.4f, 0.65f };
    Settings settings;
    for (int k = 1; k < 14; ++k)
        settings.push_back ({ k, v[k] });
    for (double hz : { 40.0, 120.0, 300.0, 800.0, 2000.0, 5000.0, 11000.0, 19000.0 })
    {
        Rig rig (peqFx, settings);
        EXPECT_NEAR (toDb (measuredGain (rig, hz)), toDb (peqResponse (hz, v)), 0.02) << hz << " Hz";
    }
}

TEST (PEQ, BandsWorkAsAPlainMemberWithTheSameResult)
{
    const float v[14] { 1.0f, 0.25f, 0.9f, 0.6f, 0.45f, 0.1f, 0.2f, 0.62f, 0.7f, 0.9f, 0.8f, 0.3f, 0.4f, 0.65f };
    Settings settings;
    PEQ::Bands::Settings plain;
    // The settings take physical units, so the parameter mappings are applied here by hand.
    plain.levelDb = PEQ::gainDb (v[13]);
    for (int b = 0; b < 4; ++b)
    {
        plain.frequencyHz[b] = PEQ::frequencyHz (v[1 + 3 * b]);
        plain.gainDb[b] = PEQ::gainDb (v[2 + 3 * b]);
        plain.q[b] = PEQ::quality (v[3 + 3 * b]);
    }
    for (int k = 1; k < 14; ++k)
        settings.push_back ({ k, v[k] });
    Rig rig (peqFx, settings);

    const auto in = gvn::test::uniformNoise (2048, 9, 0.5f);
    auto left = in, right = in;
    rig.run (left, right);

    PEQ::Bands bands;
    auto mono = in;
    // Uses the same 16-sample blocks as the rig, so that anything updated per block changes at the
    // same samples. The null second channel asks for mono, which must equal the rig's left side
    // bit for bit.
    for (int start = 0; start < 2048; start += 16)
        bands.process (mono.data() + start, nullptr, 16, fs48, plain);
    EXPECT_EQ (mono, left);

    // Control 0 is the level, although it is the last parameter; frequency, gain and Q of each
    // band follow. For example k = 5 has 5 % 3 = 2 and (5 - 1) / 3 = 1, the gain of the second
    // band.
    for (int k = 0; k < 13; ++k)
        EXPECT_FLOAT_EQ (static_cast<PEQ*> (rig.effect)->lastControls()[k], k == 0 ? plain.levelDb : (k % 3 == 1 ? plain.frequencyHz[(k - 1) / 3] : (k % 3 == 2 ? plain.gainDb[(k - 1) / 3] : plain.q[(k - 1) / 3])));
}

TEST (PEQ, FastExponentialAndZeroGain)
{
    EXPECT_NEAR (PEQ::fastExp2 (0.0f), 1.0f, 1.0e-6f);
    for (float x : { -3.7f, -0.5f, 0.25f, 1.0f, 5.5f })
        EXPECT_NEAR (PEQ::fastExp2 (x) / std::exp2 (x), 1.0f, 2.0e-4f) << x;
    // A true 2^x would overflow a float here, so the function has to limit its argument.
    EXPECT_TRUE (std::isfinite (PEQ::fastExp2 (1.0e9f)));
    EXPECT_FLOAT_EQ (PEQ::gainDb (0.5f), 0.0f);
}

namespace
{
/** A 1 kHz tone of the given amplitudes, one per segment of `segment` samples. */
std::vector<float> toneSegments (std::initializer_list<double> amplitudes, int segment)
{
    std::vector<float> out;
    for (double a : amplitudes)
        for (int i = 0; i < segment; ++i)
        {
            // The phase runs on from the total length, so a new segment changes the amplitude
            // without a jump in phase. One period is 48 samples.
            const size_t n = out.size();
            out.push_back ((float) (a * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) n / fs48)));
        }
    return out;
}

/** Side chain flat around 1 kHz: low-cut 30 Hz, high-cut 20 kHz, peak 0 dB; no look-ahead, 0 dB make-up. */
Settings compressorBase (float thresholdDb, float ratio, float attackMs, float releaseMs)
{
    // Inverts the parameter mappings to turn physical values into control positions. A threshold
    // of -20 dB gives 20 / 52 = 0.385, a ratio of 4 gives cbrt(3 / 19) = 0.54 and a release of 200
    // ms gives sqrt(150 / 950) = 0.397. The release must be at least 50 ms, or the square root is
    // NaN.
    return { { 1, 0.0f }, { 2, 1.0f }, { 5, 0.5f }, { 6, 0.0f }, { 7, (thresholdDb + 40.0f) / 52.0f },
             { 8, std::cbrt ((ratio - 1.0f) / 19.0f) }, { 9, attackMs / 50.0f },
             { 10, std::sqrt ((releaseMs - 50.0f) / 950.0f) }, { 11, 0.0f } };
}

/** |side chain| at 1 kHz for compressorBase. */
double sideChainAt1k()
{
    // The two filters take less than 0.01 dB off a 1 kHz tone; the static curve test adds this to
    // the input level to get the detector's level.
    const cplx sl = bilinearS (1000.0, 30.0, fs48), sh = bilinearS (1000.0, 20000.0, fs48);
    return std::abs (hp1 (sl) * lp1 (sh));
}
} // namespace

TEST (Compressor, StaticCurveWithTheSoftKnee)
{
    // Threshold -20 dB, ratio 4: no reduction 2 dB below, the knee over the next 2 dB, then
    // (level - threshold + 2)(1 - 1/ratio).
    struct Case { double inputDb, expectedReductionDb; };
    const Case cases[] {
        { -40.0, 0.0 }, { -23.0, 0.0 },
        { -21.0, -0.59 },   // 1 dB into the knee
        { -20.0, -1.5 }, { -10.0, -9.0 }, { -2.0, -15.0 },
    };
    for (const auto& c : cases)
    {
        // The long release holds the envelope near the tone's peak between crests, so the gain is
        // steady enough to be read as one number.
        Rig rig (compressorFx, compressorBase (-20.0f, 4.0f, 0.0f, 1000.0f));
        const double envDb = c.inputDb + toDb (sideChainAt1k());
        double expected = -(envDb - -20.0 + 2.0) * 0.75;
        if (envDb + 2.0 - -20.0 <= 0.0)
            expected = 0.0;
        else if (envDb + 2.0 - -20.0 < 2.0)
        {
            // The factor 3 is ratio - 1, which makes the knee meet the straight line: at over = 2
            // both give about 1.5 dB. An input of -21 dB has over close to 1 and u1 close to 1.5,
            // hence 1.5 / 2.5, about 0.6 dB.
            const double over = envDb + 2.0 + 20.0, u1 = over / 2.001 * 3.0;
            expected = -u1 * over / (u1 + 1.0);
        }
        // Compares the formula with the hand-worked table first; the next check then holds the
        // rendered gain against the formula.
        EXPECT_NEAR (expected, c.expectedReductionDb, 0.1);
        EXPECT_NEAR (toDb (measuredGain (rig, 1000.0, std::pow (10.0, c.inputDb / 20.0))), expected, 0.1) << c.inputDb << " dB in";
    }
}

TEST (Compressor, ReleaseFollowsItsTimeAndAttackIsNotInstant)
{
    const double thr = -40.0, ratio = 20.0;
    auto envelopeDb = [&] (float out, float in) {   // inverts the full-ratio region of the curve
        // Works above the knee only. With threshold -40 and ratio 20, a gain of -19 dB gives 19 *
        // 20 / 19 - 2 - 40 = -22 dB.
        const double reduction = toDb (std::abs (out / in));
        return -reduction * ratio / (ratio - 1.0) - 2.0 + thr;
    };

    {   // Release 200 ms: after a loud tone the envelope falls 8.686 dB per 200 ms.
        Rig rig (compressorFx, compressorBase ((float) thr, (float) ratio, 0.0f, 200.0f));
        auto in = toneSegments ({ 1.0, 0.001 }, 48000), left = in, right = in;
        rig.run (left, right);
        // Steps on to a sample well away from a zero crossing, where out / in would be
        // meaningless.
        auto envAround = [&] (int at) {
            for (int i = at; ; ++i)
                if (std::abs (in[(size_t) i]) > 0.0005f)
                    return envelopeDb (left[(size_t) i], in[(size_t) i]);
        };
        // Both positions are whole periods of 48 samples into the tone, so they are read at the
        // same phase. They lie 9600 samples or 200 ms apart, one release time, and skip the first
        // 50 ms after the drop.
        const double slope = envAround (48000 + 12000) - envAround (48000 + 2400);
        EXPECT_NEAR (slope, -20.0 * std::log10 (std::exp (1.0)) * (9600.0 / 48000.0) / 0.2, 0.1);
    }

    // Attack: time until the envelope reaches 63 % of its final value.
    auto attackTime = [&] (float attackMs) {
        Rig rig (compressorFx, compressorBase ((float) thr, (float) ratio, attackMs, 1000.0f));
        auto in = toneSegments ({ 0.0, 1.0 }, 24000), left = in, right = in;
        rig.run (left, right);
        // Sample 47988 is 999.75 periods in, a trough of the sine, so the division is at its most
        // accurate.
        const double finalDb = envelopeDb (left[47988], in[47988]);
        // 63 % is meant in amplitude: 20 log10(0.632) puts the mark about 4 dB below the final
        // level.
        for (int i = 24000; i < 48000; ++i)
            if (std::abs (in[(size_t) i]) > 0.1f && envelopeDb (left[(size_t) i], in[(size_t) i]) >= finalDb + toDb (1.0 - std::exp (-1.0)))
                return (i - 24000) / 48.0;
        // Stands for a mark that was not reached, and breaks the upper limits on the 0 and 20 ms
        // settings.
        return 1000.0;
    };
    const double t0 = attackTime (0.0f), t20 = attackTime (20.0f), t50 = attackTime (50.0f);
    EXPECT_LT (t0, 1.0);
    EXPECT_GT (t20, 10.0);
    EXPECT_LT (t20, 80.0);
    EXPECT_GT (t50, 1.5 * t20);
}

TEST (Compressor, QuietSignalPassesWithMakeUpOnlyDelayedByTheLookahead)
{
    // Threshold +12 dB, ratio 1, look-ahead 10.2 ms (489 samples at 48 kHz), make-up +8 dB.
    Rig rig (compressorFx, { { 6, 0.34f }, { 7, 1.0f }, { 8, 0.0f }, { 11, 0.5f } });
    const auto in = gvn::test::uniformNoise (60000, 4, 0.5f);
    auto left = in, right = in;
    rig.run (left, right);
    const float makeUp = std::pow (10.0f, 8.0f / 20.0f);
    // Starts late so that start-up is over. The noise peaks near -6 dB, far below the threshold,
    // which leaves a plain factor of 2.512 and the delay.
    for (size_t i = 40000; i < 60000; i += 37)
        ASSERT_NEAR (left[i], makeUp * in[i - 489], 1.0e-5f) << i;
}

TEST (Compressor, ZeroSampleBlockAndResetKeepTheState)
{
    Rig a (compressorFx, {}), b (compressorFx, {});
    // Loud noise first fills the memories, so that a state lost in the empty block or the reset
    // would show in the second render.
    auto in = gvn::test::uniformNoise (4096, 5, 0.9f), l1 = in, r1 = in, l2 = in, r2 = in;
    a.run (l1, r1);
    b.run (l2, r2);
    float* none[2] { l1.data(), r1.data() };
    a.effect->process (none, 0, a.host.getScratch(), {});
    a.effect->reset();   // keeps every memory, as the chain relinking it expects
    auto more = gvn::test::uniformNoise (1024, 6), m1 = more, n1 = more, m2 = more, n2 = more;
    a.run (m1, n1);
    b.run (m2, n2);
    EXPECT_EQ (m1, m2);
}

TEST (Utility, IdentityAtDefaultsAndTheWidthGainMatrix)
{
    struct Case { float leftVol, rightVol, width, level; };
    const Case cases[] {
        { 0.5f, 0.5f, 0.5f, 0.5f },     // identity
        { 0.5f, 0.5f, 1.0f, 0.5f },     // difference signals
        { 0.5f, 0.5f, 0.0f, 0.5f },     // sum on both sides
        { 1.0f, 0.25f, 0.8f, 1.0f },    // left +24 dB, right 0 dB, w = 0.6
        { 0.0f, 0.75f, 0.3f, 0.2f },
    };
    for (const auto& c : cases)
    {
        Rig rig (utilityFx, { { 2, c.leftVol }, { 4, c.rightVol }, { 5, c.width }, { 6, c.level } });
        const auto inL = gvn::test::uniformNoise (24000, 11, 0.5f), inR = gvn::test::uniformNoise (24000, 12, 0.5f);
        auto left = inL, right = inR;
        rig.run (left, right);
        // Width 0.5 gives w = 0 and leaves the sides apart; 1 gives left minus right, and 0 gives
        // w = -1, the sum.
        const double w = 2.0 * c.width - 1.0;
        // Volume and level add up in dB. In the fourth row the left side gets 24 * 2 - 24 = +24 dB
        // and the right 24 * 1.25 - 24 = +6 dB.
        const double gl = std::pow (10.0, (24.0 * (c.leftVol + c.level) - 24.0) / 20.0);
        const double gr = std::pow (10.0, (24.0 * (c.rightVol + c.level) - 24.0) / 20.0);
        for (size_t i = 20000; i < 24000; i += 7)
        {
            // The tolerance grows with the gain, because rounding errors are amplified along with
            // the signal.
            ASSERT_NEAR (left[i], gl * (inL[i] - w * inR[i]), 1.0e-5 * (1.0 + gl)) << i;
            ASSERT_NEAR (right[i], gr * (inR[i] - w * inL[i]), 1.0e-5 * (1.0 + gr)) << i;
        }
    }
}

TEST (Utility, FadesInOverSixteenMillisecondsAfterPrepare)
{
    // One 4 ms smoother step per four samples: after n samples the gain is 1 - b^(n/4).
    Rig rig (utilityFx, {});
    std::vector<float> left (4096, 1.0f), right (4096, 1.0f);
    rig.run (left, right);
    // The time constant is 192 steps, and with one step per four samples that takes 768 samples or
    // 16 ms to reach 63 %.
    const double b = std::exp (-1.0 / (4.0 * 48.0));
    // Multiples of 4 keep n / 4 exact in integer division.
    for (int n : { 4, 64, 768, 2048 })
        EXPECT_NEAR (left[(size_t) n - 1], 1.0 - std::pow (b, n / 4), 1.0e-4) << n;
}

TEST (Utility, DelaysEachSideAndResetRestartsWithoutAGlide)
{
    // 10.01 ms on the left: 480 samples at 48 kHz once the delay time has glided up.
    Rig rig (utilityFx, { { 1, 0.2002f } });
    const auto inL = gvn::test::uniformNoise (48000, 13, 0.5f), inR = gvn::test::uniformNoise (48000, 14, 0.5f);
    auto left = inL, right = inR;
    rig.run (left, right);
    for (size_t i = 40000; i < 48000; i += 11)
    {
        ASSERT_NEAR (left[i], inL[i - 480], 1.0e-5f) << i;
        ASSERT_NEAR (right[i], inR[i], 1.0e-5f) << i;
    }

    rig.set ({ { 1, 0.0f } });
    rig.effect->reset();   // lines cleared, gains jump to their targets
    auto l2 = inL, r2 = inR;
    rig.run (l2, r2);
    // Leftover samples in the delay line, a gliding delay time or a fade-in would each spoil these
    // first samples.
    EXPECT_NEAR (l2[0], inL[0], 1.0e-6f);
    EXPECT_NEAR (r2[5], inR[5], 1.0e-6f);
}
