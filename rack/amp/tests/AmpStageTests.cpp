#include "AmpStages.h"
#include "AmpTestSupport.h"
#include "ToneStack.h"
#include "TriodeTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <complex>
#include <cstdio>

using namespace EffectRack;
using namespace amptest;

namespace
{
AmpTubeStage& tubeOf (AmpDspWrapperBase::Ptr& p) { return static_cast<AmpTubeStage&> (*p); }
AmpDistStage& distOf (AmpDspWrapperBase::Ptr& p) { return static_cast<AmpDistStage&> (*p); }

void run (AmpDspWrapperBase& stage, std::vector<double>& frames)
{
    double* p = frames.data();
    stage.process (&p, &p, (int) frames.size() / 2);
}
} // namespace

TEST (AmpStageGainLaws, TubeDriveAndLevelAtTheEndsOfTheSetting)
{
    struct Case { const char* model; double levelAt0Db, levelAt1Db; };
    const Case cases[] = {
        { "AmericanAMP", 0.0, -44.999943 },
        { "MetalClean", 8.05, 8.05 - 44.999943 },
        { "OverdriveWhite", -11.31, -56.31 },
        { "SoftDistortion", 5.77, -58.605 },
        { "Flamethrower", 6.0, 6.0 - 41.874947 },
    };
    for (const auto& c : cases)
    {
        auto p = makeAmpTubeStage (ampModelIndex (c.model));
        auto& t = tubeOf (p);
        t.prepare (192000.0);
        EXPECT_TRUE (t.setGain (0.0f)) << c.model;
        EXPECT_FLOAT_EQ (t.getDriveTarget(), 1.0f);
        EXPECT_NEAR (db (t.getLevelTarget()), c.levelAt0Db, 1.0e-4) << c.model;
        EXPECT_FALSE (t.setGain (0.0f)) << "an unchanged setting is not recomputed";
        EXPECT_TRUE (t.setGain (1.0f));
        EXPECT_NEAR (t.getDriveTarget(), 39.8107f, 1.0e-3f);
        EXPECT_NEAR (db (t.getLevelTarget()), c.levelAt1Db, 1.0e-4) << c.model;
        t.prepare (192000.0);
        EXPECT_TRUE (t.setGain (1.0f)) << "the first setGain after prepare always takes effect";
        EXPECT_FLOAT_EQ (t.levelCurvePosition (-1.0f), 0.0f);
        t.setGain (-3.2f);
        EXPECT_EQ (t.getDriveTarget(), 0.0f) << "a drive of -100 dB or less is exactly 0";
    }
}

TEST (AmpStageGainLaws, DistortionBandGains)
{
    auto p = makeAmpDistStage (ampModelIndex ("AmericanAMP"));
    auto& d = distOf (p);
    d.prepare (48000.0);
    d.setGain (0.0f);
    for (int b = 0; b < 4; ++b)
        EXPECT_FLOAT_EQ (d.getBandTarget (b), 1.0f);
    d.setGain (1.0f);
    const float expected[] = { 184.5f, 3311.0f, 38.37f, 16.22f };
    for (int b = 0; b < 4; ++b)
        EXPECT_NEAR (d.getBandTarget (b) / expected[b], 1.0f, 2.0e-3f) << "band " << b;

    for (const char* name : { "OverdriveBlue", "OverdriveWhite" })
    {
        auto q = makeAmpDistStage (ampModelIndex (name));
        q->prepare (48000.0);
        q->setGain (1.0f);
        EXPECT_EQ (distOf (q).getBandTarget (2), 1.0f) << name << ": a zero slope keeps the band at 1";
    }
}

TEST (AmpStageRate, IntegerRateIsTruncatedAndClamped)
{
    const std::pair<double, int> cases[] = { { 0.0, 1 }, { -5.0, 1 }, { std::nan (""), 1 }, { 48000.9, 48000 },
                                             { 2.0e6, 1920000 }, { 1.0e300, 1920000 } };
    for (auto [in, out] : cases)
        EXPECT_EQ (AmpDspWrapperBase::integerRate (in), out) << in;
}

TEST (AmpStageResponse, DistortionAtSettingZeroIsFlatApartFromItsLowPasses)
{
    // With every band gain at 1 and a small signal, the crossover bands sum to an all-pass; what
    // is left is the first-order low-pass at 6531 Hz (Wooden1's low band low-pass is at 20 kHz).
    const double rate = 96000.0;
    auto p = makeAmpDistStage (ampModelIndex ("Wooden1"));
    p->prepare (rate);
    p->setGain (0.0f);
    for (double f : { 100.0, 700.0, 1700.0, 3000.0, 8000.0 })
    {
        auto x = stereoSine (40000, f, rate, 1.0e-3);
        run (*p, x);
        const double got = amplitudeAt (x, f, rate, 20000, 16384, 2) / 1.0e-3;
        const double ct = 1.0 / std::tan (20517.741620594938 / rate);
        const std::complex<double> z = std::polar (1.0, -2 * pi * f / rate);
        // The shapers' mean over each frame's span is, for a small signal, the mean of two frames.
        const double expected = std::abs ((1.0 + z) / ((1.0 + ct) + (1.0 - ct) * z)) * std::cos (pi * f / rate);
        // The low band's own low-pass shifts its phase a little against the others near w1.
        EXPECT_NEAR (got / expected, 1.0, 0.03) << f << " Hz";
    }
}

TEST (AmpStageResponse, DistortionAtTheOversampledRateKeepsItsResponseBelowTenKilohertz)
{
    // The AMP runs the distortion stage at four times the host rate, its filters designed for that
    // rate: below 10 kHz its small-signal response stays within 1 dB of what the stage gave at the
    // host rate with shapers sampled frame by frame (the response at 48 kHz without the shapers'
    // mean of two frames, cos (pi f / rate), which the stage now has at any rate).
    for (int m = 0; m < numAmpModels; ++m)
    {
        const auto gainAt = [m] (double rate, double f) {
            auto p = makeAmpDistStage (m);
            p->prepare (rate);
            p->setGain (0.0f);
            const int frames = (int) (0.25 * rate) + 16384;
            auto x = stereoSine (frames, f, rate, 1.0e-3);
            run (*p, x);
            return db (amplitudeAt (x, f, rate, (size_t) (frames - 16384), 16384, 2) / 1.0e-3);
        };
        for (double f : { 60.0, 200.0, 700.0, 1500.0, 3000.0, 5000.0, 7000.0, 10000.0 })
            EXPECT_NEAR (gainAt (192000.0, f), gainAt (48000.0, f) - db (std::cos (pi * f / 48000.0)), 1.0)
                << ampModels()[(size_t) m].name << " " << f << " Hz";
    }
}

TEST (AmpStageResponse, TriodeMeanOverEachFrameKeepsTheTubeResponseBelowTenKilohertz)
{
    // From four times 44.1 kHz on, each triode outputs the mean of its curve over the frame's span;
    // for a small signal that is about the mean of two frames per triode. Below 10 kHz the
    // stage's response stays within 1 dB of the curve read frame by frame, on every model, at
    // both four-times rates; at the host rate the triodes read their curve as it is.
    double largest = 0;
    for (int m = 0; m < numAmpModels; ++m)
        for (double rate : { 176400.0, 192000.0 })
        {
            const auto gainAt = [m, rate] (double f, bool mean) {
                auto p = makeAmpTubeStage (m);
                p->prepare (rate);
                EXPECT_TRUE (tubeOf (p).usesCurveMean()) << rate;
                tubeOf (p).setCurveMean (mean);
                p->setGain (0.0f);
                const int frames = (int) (0.1 * rate) + 16384;
                auto x = stereoSine (frames, f, rate, 1.0e-3);
                run (*p, x);
                return db (amplitudeAt (x, f, rate, (size_t) (frames - 16384), 16384, 2));
            };
            for (double f : { 100.0, 1000.0, 3000.0, 6000.0, 10000.0 })
            {
                const double difference = gainAt (f, true) - gainAt (f, false);
                largest = std::max (largest, std::abs (difference));
                EXPECT_NEAR (difference, 0.0, 1.0) << ampModels()[(size_t) m].name << " " << rate << " " << f << " Hz";
            }
        }
    std::printf ("tube stage, mean over each frame against the curve read frame by frame, below 10 kHz: at most %.2f dB\n", largest);

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto p = makeAmpTubeStage (0);
        p->prepare (rate);
        EXPECT_FALSE (tubeOf (p).usesCurveMean()) << rate;
    }
}

TEST (AmpStageResponse, DistortionClipsEachBandAtTwoThirdsOverEachFramesSpan)
{
    const std::pair<double, double> curve[] = { { 0.0, 0.0 }, { 0.5, 0.5 * (1.0 - 0.25 / 3.0) }, { -0.5, -0.5 * (1.0 - 0.25 / 3.0) },
                                                { 1.0, 2.0 / 3.0 }, { 7.0, 2.0 / 3.0 }, { -1.0e9, -2.0 / 3.0 } };
    for (auto [in, out] : curve)
        EXPECT_NEAR (AmpDistStage::shape (in), out, 1.0e-15) << in;

    // The frame's output is the curve's mean over the span from the last input to this one.
    const std::array<double, 3> spans[] = { { 0.3, 0.3, AmpDistStage::shape (0.3) }, { 2.0, 3.0, 2.0 / 3.0 }, { -5.0, -1.5, -2.0 / 3.0 },
                                            { 0.0, 1.0, 5.0 / 12.0 }, { 1.0, 0.0, 5.0 / 12.0 }, { -1.0, 1.0, 0.0 },
                                            { 0.0, 3.0, (5.0 / 12.0 + 2.0 / 3.0 * 2.0) / 3.0 }, { -3.0, 1.0, (-2.0 / 3.0 * 2.0) / 4.0 } };
    for (const auto& [a, b, mean] : spans)
        EXPECT_NEAR (AmpDistStage::shapeMean (a, b), mean, 1.0e-15) << a << " .. " << b;
    // Inputs a hair apart give the curve itself, without a threshold or lost precision.
    for (double v : { -1.7, -1.0, -0.4, 0.2, 0.999999, 1.0, 2.5 })
        EXPECT_NEAR (AmpDistStage::shapeMean (v, std::nextafter (v, 10.0)), AmpDistStage::shape (v), 1.0e-12) << v;

    auto p = makeAmpDistStage (ampModelIndex ("Armageddon"));
    p->prepare (48000.0);
    p->setGain (1.0f);
    auto x = stereoSine (48000, 110.0, 48000.0, 5.0);
    run (*p, x);
    double peak = 0;
    for (size_t i = 48000; i < x.size(); ++i)
        peak = std::max (peak, std::abs (x[i]));
    EXPECT_LT (peak, 4.0 * 2.0 / 3.0) << "four bands of at most 2/3 each";
    EXPECT_GT (peak, 0.3);
}

TEST (AmpStageResponse, TubeSmallSignalTopEndFollowsTheInterStageLowPasses)
{
    // Above the cathode feedback and coupling corners the small-signal response of the tube stage
    // falls like its two first-order inter-stage low-passes at 6531 Hz (the fixed pre-filters sit
    // near rate / 2.1, far above).
    const double rate = 192000.0;
    auto lowPass = [rate] (double f) {
        const double ct = 1.0 / std::tan (20517.741620594938 / rate);
        const std::complex<double> z = std::polar (1.0, -2 * pi * f / rate);
        return std::abs ((1.0 + z) / ((1.0 + ct) + (1.0 - ct) * z));
    };
    auto gainAt = [rate] (double f) {
        auto t = makeAmpTubeStage (ampModelIndex ("AmericanAMP"));
        t->prepare (rate);
        t->setGain (0.0f);
        auto x = stereoSine (60000, f, rate, 1.0e-3);
        run (*t, x);
        return amplitudeAt (x, f, rate, 40000, 16384, 2);
    };
    const double reference = gainAt (1000.0) / std::pow (lowPass (1000.0), 2.0);
    for (double f : { 3000.0, 6531.0, 12000.0 })
        EXPECT_NEAR (db (gainAt (f)), db (reference * std::pow (lowPass (f), 2.0)), 0.5) << f << " Hz";
}

TEST (AmpStageResponse, TubeModelsThatDifferOnlyInLevelDifferByThatFactor)
{
    auto a = makeAmpTubeStage (ampModelIndex ("AmericanAMP"));
    auto b = makeAmpTubeStage (ampModelIndex ("MetalSolo"));
    a->prepare (192000.0);
    b->prepare (192000.0);
    a->setGain (0.0f);
    b->setGain (0.0f);
    auto x = stereoSine (20000, 220.0, 192000.0, 0.5), y = x;
    run (*a, x);
    run (*b, y);
    const double ratio = std::pow (10.0, -0.37 / 20.0);
    for (size_t i = 4000; i < x.size(); i += 97)
        EXPECT_NEAR (y[i], x[i] * ratio, 1.0e-6 + 1.0e-5 * std::abs (x[i]));
}

TEST (AmpStageResponse, TubeStaysSilentFromTheFirstFrameAndBlocksJoin)
{
    for (int m = 0; m < numAmpModels; ++m)
    {
        // The triodes start at their operating point at rest: silence in, silence out from the
        // first frame (exactly zero on the SSE2 loop, rounding on the wide ones), with the curve
        // read frame by frame (48, 96 kHz) and its mean over each frame's span (192, 384 kHz).
        auto t = makeAmpTubeStage (m);
        for (double rate : { 48000.0, 96000.0, 192000.0, 384000.0 })
        {
            t->prepare (rate);
            t->setGain (1.0f);
            std::vector<double> silence ((size_t) rate / 2, 0.0);   // 0.25 s
            run (*t, silence);
            double peak = 0.0;
            for (double v : silence)
                peak = std::max (peak, std::abs (v));
            EXPECT_LE (peak, 1.0e-12) << ampModels()[(size_t) m].name << " " << rate;
        }

        // One call or two halves: the same output; zero frames touch nothing.
        auto u = makeAmpTubeStage (m);
        t->prepare (96000.0);
        u->prepare (96000.0);
        t->setGain (0.6f);
        u->setGain (0.6f);
        auto x = stereoSine (1000, 440.0, 96000.0, 0.3), y = x;
        run (*t, x);
        double* p = y.data();
        double* q = y.data() + 2 * 400;
        u->process (&p, &p, 400);
        u->process (&q, &q, 0);
        u->process (&q, &q, 600);
        EXPECT_EQ (x, y) << ampModels()[(size_t) m].name;
    }
}

TEST (AmpStageResponse, EveryModelIsStableAtLowRates)
{
    // Designed frequencies stay below 0.45 x the rate, so even 22.05 kHz runs stable.
    for (int m = 0; m < numAmpModels; ++m)
        for (double rate : { 22050.0, 32000.0 })
        {
            auto d = makeAmpDistStage (m);
            auto t = makeAmpTubeStage (m);
            d->prepare (rate);
            t->prepare (rate);
            d->setGain (1.0f);
            t->setGain (1.0f);
            auto x = stereoSine ((int) rate, 330.0, rate, 0.5);
            run (*d, x);
            run (*t, x);
            for (double v : x)
                ASSERT_TRUE (std::isfinite (v) && std::abs (v) < 100.0) << ampModels()[(size_t) m].name << " at " << rate;
        }
}

// A NaN grid voltage passed the end clamps and indexed far outside the table.
TEST (TriodeTables, LookupStaysInsideTheTableForAnyVoltage)
{
    EffectRack::TriodeTable table;
    for (int i = 0; i < EffectRack::TriodeTable::size; ++i)
        table.values[(size_t) i] = i;
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& [grid, expected] : { std::pair { std::numeric_limits<double>::quiet_NaN(), 0.0 }, { -inf, 0.0 },
                                          { inf, 1999.0 }, { 1.0e300, 1999.0 }, { -5.0, 0.0 }, { 0.0, 1000.0 } })
        EXPECT_EQ (table.lookup (grid), expected) << grid;
}

TEST (TriodeTables, GivenPointsAreKeptExactly)
{
    const auto& curves = triodeBaseCurves();
    for (int c = 1; c <= 5; ++c)
        for (double mix : { 0.0, 1.0, 53.0, 100.0, 116.0 })
        {
            TriodeTable t;
            buildTriodeTable ({ c, mix, -1 }, t);
            const auto& k = curves[(size_t) c - 1];
            for (size_t i = 0; i < k.size(); ++i)
            {
                const double line = k.front() + (k.back() - k.front()) * (double) i / 40.0;
                EXPECT_NEAR (t.values[i * 50], line + mix / 100.0 * (k[i] - line), 1.0e-9) << "curve " << c << " m " << mix << " point " << i;
            }
            EXPECT_DOUBLE_EQ (t.values.front(), k.front());
            EXPECT_DOUBLE_EQ (t.values.back(), k.back());
        }
    EXPECT_DOUBLE_EQ (curves[0].front(), 249.98706929);
    EXPECT_DOUBLE_EQ (curves[4].back(), 68.7835419038);

    const auto& sampled = sampledTriodeCurves();
    for (size_t s = 0; s < sampled.size(); ++s)
    {
        TriodeTable t;
        buildTriodeTable ({ 0, 100.0, (int) s }, t);
        for (size_t i = 0; i < 21; ++i)
            EXPECT_DOUBLE_EQ (t.values[i * 100], sampled[s][i]) << "sampled " << s << " point " << i;
    }
    EXPECT_DOUBLE_EQ (sampled[0].front(), 249.98706929) << "ends snap to the exact curve values";
    EXPECT_DOUBLE_EQ (sampled[0].back(), 82.287882);
}

TEST (TriodeTables, InterpolationIsMonotoneBetweenPointsAndStraightAtZeroMix)
{
    for (int c = 1; c <= 5; ++c)
    {
        TriodeTable t;
        buildTriodeTable ({ c, 100.0, -1 }, t);
        for (int i = 0; i < 40; ++i)
        {
            const double a = t.values[(size_t) i * 50], b = t.values[(size_t) i * 50 + 50];
            for (int j = 1; j < 50; ++j)
            {
                const double v = t.values[(size_t) (i * 50 + j)];
                EXPECT_GE (v, std::min (a, b) - 1.0e-9);
                EXPECT_LE (v, std::max (a, b) + 1.0e-9);
            }
        }
        TriodeTable line;
        buildTriodeTable ({ c, 0.0, -1 }, line);
        for (int i = 1; i < 2000; ++i)
            EXPECT_NEAR (line.values[(size_t) i] - line.values[(size_t) i - 1], line.values[1] - line.values[0], 1.0e-9);
    }
}

TEST (TriodeTables, LookupClampsAtTheGridEnds)
{
    TriodeTable t;
    buildTriodeTable ({ 2, 100.0, -1 }, t);
    EXPECT_EQ (t.lookup (4.995), t.values[1999]);
    EXPECT_EQ (t.lookup (80.0), t.values[1999]);
    EXPECT_EQ (t.lookup (-5.0), t.values[0]);
    EXPECT_EQ (t.lookup (-1.0e9), t.values[0]);
    EXPECT_NEAR (t.lookup (-4.9975), 0.5 * (t.values[0] + t.values[1]), 1.0e-9);
}

TEST (ToneStack, BlocksDcTapersTheBassAndFollowsTheRate)
{
    ToneStackCoefficients c;
    computeToneStack ({ 3, 0.5, 0.5, 0.5 }, c, 48000.0);
    EXPECT_NEAR ((c[0] + c[1] + c[2] + c[3]) / (1 + c[4] + c[5] + c[6]), 0.0, 1.0e-9);

    auto gainAt = [] (const ToneStackCoefficients& k, double f, double rate) {
        const std::complex<double> z = std::polar (1.0, -2 * pi * f / rate);
        return std::abs ((k[0] + k[1] * z + k[2] * z * z + k[3] * z * z * z) / (1.0 + k[4] * z + k[5] * z * z + k[6] * z * z * z));
    };
    for (int row = 1; row <= 4; ++row)
    {
        ToneStackCoefficients a, b;
        computeToneStack ({ row, 0.7, 0.4, 0.6 }, a, 44100.0);
        computeToneStack ({ row, 0.7, 0.4, 0.6 }, b, 96000.0);
        EXPECT_NE (a, b);
        for (double f : { 100.0, 500.0, 1500.0 })
            EXPECT_NEAR (db (gainAt (a, f, 44100.0)), db (gainAt (b, f, 96000.0)), 0.2) << "row " << row << " at " << f;
    }

    // Bass knob taper: more bass raises the low end.
    ToneStackCoefficients low, high;
    computeToneStack ({ 1, 0.5, 0.5, 0.0 }, low, 48000.0);
    computeToneStack ({ 1, 0.5, 0.5, 1.0 }, high, 48000.0);
    EXPECT_GT (gainAt (high, 80.0, 48000.0), 2.0 * gainAt (low, 80.0, 48000.0));
}
