#include "Amp.h"
#include "AmpTestSupport.h"
#include "AmpTestTable.h"
#include "RackEffectChecks.h"
#include "dsp/WideLoops.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <complex>
#include <cmath>
#include <cstdio>

using namespace EffectRack;
using namespace amptest;

namespace
{
struct HostedAmp
{
    HostedAmp (double rate, int maxFactor = 4, int maxBlock = 512)
    {
        amp = static_cast<AMP*> (host.addEffect (new AMP (maxFactor), 1));
        host.prepareHost (rate, maxBlock);
        host.setEffectParam (*amp, 0, 1.0f);
    }

    /** Renders mono input to both channels in blocks of blockSize; returns the left channel. */
    std::vector<float> render (const std::vector<float>& input, int blockSize = 16)
    {
        std::vector<float> left (input), right (input);
        RackTestHost::renderStandalone (*amp, left.data(), right.data(), (int) left.size(), host.getScratch(), {}, blockSize);
        return left;
    }

    RackTestHost host;
    AMP* amp = nullptr;
};

std::vector<float> sine (double freq, double rate, double seconds, double amplitude)
{
    std::vector<float> v ((size_t) (rate * seconds));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = (float) (amplitude * std::sin (2 * pi * freq * (double) i / rate));
    return v;
}

double rms (const std::vector<float>& x, size_t from)
{
    double s = 0;
    for (size_t i = from; i < x.size(); ++i)
        s += (double) x[i] * x[i];
    return std::sqrt (s / (double) (x.size() - from));
}
} // namespace

TEST (AmpEffect, ModelChoiceFactorAndTexts)
{
    EXPECT_EQ (AMP::modelFromValue (0.0f), 0);
    EXPECT_EQ (AMP::modelFromValue (1.0f), 15) << "1.0 is the last model, not a seventeenth";
    EXPECT_EQ (AMP::modelFromValue (0.5f), 8);
    EXPECT_EQ (AMP::modelFromValue (std::nanf ("")), 0);

    struct Case { double rate; int maxFactor, factor; };
    const Case cases[] = { { 48000, 4, 4 }, { 192000, 4, 4 }, { 352800, 4, 2 }, { 400001, 4, 1 }, { 96000, 8, 8 },
                           { 176400, 8, 4 }, { 48000, 6, 4 }, { 48000, 7, 4 }, { 48000, 3, 2 }, { 48000, 0, 1 },
                           { 48000, 12, 8 }, { 44100, 1, 1 } };
    for (const auto& c : cases)
        EXPECT_EQ (AMP::factorForRate (c.rate, c.maxFactor), c.factor) << c.rate << " max " << c.maxFactor;

    EXPECT_EQ (AMP::percentText (0.75f), "75.00%");
    EXPECT_EQ (AMP::midFrequencyText (0.5f), "550.0 Hz");
    EXPECT_EQ (AMP::midFrequencyText (1.0f), "3.0kHz");
    EXPECT_EQ (AMP::levelText (0.5f), "0.00 dB");

    HostedAmp h (48000.0);
    EXPECT_EQ (h.amp->getFactor(), 4);
    EXPECT_EQ (h.amp->getTubeRate(), 192000.0);
    EXPECT_EQ (h.amp->getDistRate(), 192000.0) << "the distortion stage runs oversampled too";
    EXPECT_EQ (h.host.parameter (h.amp->getParamIndex (8)).textFunction ({ 0.5f, 1 }), "0.00 dB");
    EXPECT_EQ (h.host.parameter (h.amp->getParamIndex (4)).textFunction ({ 0.5f, 1 }), "550.0 Hz");
    EXPECT_EQ (AMP (6).getMaxFactor(), 4) << "6 and 7 mean 4";
}

TEST (AmpEffect, DefaultEqualiserSettings)
{
    HostedAmp h (48000.0);
    h.render (std::vector<float> (512, 0.0f));
    const auto& eq = h.amp->getEqualiser();
    EXPECT_EQ (h.amp->getModelIndex(), 0);
    EXPECT_NEAR (eq.levelDb, -3.0f, 1.0e-5f) << "applied level at the centre (the display reads 0.00 dB)";
    const double freq[] = { 200, 550, 2400, 5500 }, gain[] = { 0.9750032, 0.0, 0.6749997, 1.350004 };
    for (int b = 0; b < 4; ++b)
    {
        EXPECT_NEAR (eq.bands[(size_t) b].frequency, freq[b], 1.0e-3);
        EXPECT_NEAR (eq.bands[(size_t) b].gainDb, gain[b], 1.0e-5);
    }
}

TEST (AmpEffect, MutesAfterPrepareAndAfterAModelChange)
{
    HostedAmp h (44100.0);
    const auto in = sine (220.0, 44100.0, 0.5, 0.5);
    const auto out = h.render (in, 512);
    // 4410 samples of silence are needed; the count goes by whole blocks: nine blocks.
    for (size_t i = 0; i < 4608; ++i)
        ASSERT_EQ (out[i], 0.0f) << i;
    EXPECT_GT (rms (std::vector<float> (out.begin() + 4608, out.begin() + 9216), 0), 1.0e-3);

    h.host.setEffectParam (*h.amp, 1, modelValue (3));
    const auto after = h.render (in, 512);
    EXPECT_EQ (h.amp->getKernelModel(), 3) << "the new kernel is loaded in the changing block";
    for (size_t i = 0; i < 4608; ++i)
        ASSERT_EQ (after[i], 0.0f) << i;
    EXPECT_GT (rms (std::vector<float> (after.begin() + 4608, after.end()), 0), 1.0e-3);

    // A second prepare at the same rate keeps the kernel and starts a new silence.
    h.amp->prepare (44100.0);
    EXPECT_EQ (h.amp->getKernelModel(), 3);
    const auto again = h.render (sine (220.0, 44100.0, 0.05, 0.5), 512);
    for (float v : again)
        ASSERT_EQ (v, 0.0f);
}

TEST (AmpEffect, EveryModelAtEveryRateAndFactorGivesABoundedDistortedSignal)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int maxFactor : { 1, 2, 4, 8 })
        {
            HostedAmp h (rate, maxFactor);
            ASSERT_EQ (h.amp->getFactor(), maxFactor);
            for (int m = 0; m < numAmpModels; ++m)
            {
                h.host.setEffectParam (*h.amp, 1, modelValue (m));
                h.host.setEffectParam (*h.amp, 2, 1.0f);
                const auto out = h.render (sine (196.0, rate, 0.35, 0.5), 64);
                const size_t from = (size_t) (0.15 * rate);
                double mean = 0, peak = 0;
                for (size_t i = from; i < out.size(); ++i)
                {
                    ASSERT_TRUE (std::isfinite (out[i])) << ampModels()[(size_t) m].name << " " << rate << " x" << maxFactor;
                    mean += out[i];
                    peak = std::max (peak, (double) std::abs (out[i]));
                }
                mean /= (double) (out.size() - from);
                const auto& name = ampModels()[(size_t) m].name;
                EXPECT_LT (peak, 8.0) << name << " " << rate << " x" << maxFactor;
                EXPECT_GT (peak, 1.0e-3) << name << " " << rate << " x" << maxFactor;
                EXPECT_LT (std::abs (mean), 0.05 * peak) << "no DC: " << name << " " << rate << " x" << maxFactor;

                // Distorted: the third harmonic of the input is present.
                const std::vector<float> tail (out.begin() + (long) from, out.end());
                const double h1 = amplitudeAt (tail, 196.0, rate, 0, tail.size());
                const double h3 = amplitudeAt (tail, 588.0, rate, 0, tail.size());
                EXPECT_GT (h3, 1.0e-3 * h1) << name << " " << rate << " x" << maxFactor;
            }
        }
}

TEST (AmpEffect, OversamplingByFourCutsAliases)
{
    // A 5 kHz sine at full drive: harmonics fold back onto whole kilohertz that are not multiples
    // of 5 kHz. OverdriveWhite runs no distortion stage at the host rate, so only the tube stage
    // distorts: factor 4 must leave the aliases at least 10 dB below factor 1.
    auto aliasLevel = [] (int maxFactor) {
        HostedAmp h (48000.0, maxFactor);
        h.host.setEffectParam (*h.amp, 1, modelValue (ampModelIndex ("OverdriveWhite")));
        h.host.setEffectParam (*h.amp, 2, 1.0f);
        const auto out = h.render (sine (5000.0, 48000.0, 0.6, 0.5), 64);
        double power = 0;
        for (double f : { 2000.0, 3000.0, 7000.0, 8000.0, 12000.0, 13000.0, 17000.0, 18000.0 })
            power += std::pow (amplitudeAt (out, f, 48000.0, 12000, 16384), 2.0);
        const double fundamental = amplitudeAt (out, 5000.0, 48000.0, 12000, 16384);
        return db (std::sqrt (power)) - db (fundamental);
    };
    const double x1 = aliasLevel (1), x4 = aliasLevel (4);
    std::printf ("alias level re fundamental: factor 1 %.1f dB, factor 4 %.1f dB\n", x1, x4);
    EXPECT_LT (x4, x1 - 10.0);
}

namespace
{
/** Power spectrum (Blackman-Harris window, 2^15 points) of x from `start`. */
std::vector<double> powerSpectrum (const std::vector<float>& x, size_t start)
{
    constexpr int order = 15, size = 1 << order;
    std::vector<float> buffer ((size_t) 2 * size, 0.0f);
    for (int i = 0; i < size && start + (size_t) i < x.size(); ++i)
    {
        const double t = 2 * pi * i / (size - 1);
        const double w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
        buffer[(size_t) i] = (float) (x[start + (size_t) i] * w);
    }
    juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (buffer.data(), true);
    std::vector<double> power ((size_t) size / 2);
    for (size_t k = 0; k < power.size(); ++k)
        power[k] = (double) buffer[k] * buffer[k];
    return power;
}

/** A plucked-string-like tone: harmonics 1..12 at 1/n, summing to a peak near `amplitude`. */
std::vector<float> harmonicTone (double f0, double rate, double seconds, double amplitude)
{
    std::vector<float> v ((size_t) (rate * seconds));
    for (size_t i = 0; i < v.size(); ++i)
    {
        double s = 0;
        for (int n = 1; n <= 12 && n * f0 < 0.45 * rate; ++n)
            s += std::sin (2 * pi * n * f0 * (double) i / rate + 0.7 * n) / n;
        v[i] = (float) (amplitude * 0.4 * s);
    }
    return v;
}

/** Non-harmonic energy of x against its harmonic energy (dB), and the strongest single
    non-harmonic line against the harmonic energy, between 60 Hz and 16 kHz. */
std::pair<double, double> nonHarmonicLevels (const std::vector<float>& x, size_t start, double f0, double rate)
{
    const auto power = powerSpectrum (x, start);
    const double binHz = rate / (2.0 * (double) power.size());
    double harmonic = 0, other = 0, strongest = 0;
    // A line is the sum of the five bins around a local maximum (the window's main lobe).
    std::vector<bool> nearHarmonic (power.size());
    for (size_t k = 0; k < power.size(); ++k)
    {
        const double f = (double) k * binHz;
        const double n = std::round (f / f0);
        nearHarmonic[k] = n >= 1 && std::abs (f - n * f0) <= 5.0 * binHz;
    }
    for (size_t k = (size_t) (60.0 / binHz); k < (size_t) (16000.0 / binHz); ++k)
    {
        (nearHarmonic[k] ? harmonic : other) += power[k];
        if (! nearHarmonic[k] && power[k] >= power[k - 1] && power[k] >= power[k + 1])
            strongest = std::max (strongest, power[k - 2] + power[k - 1] + power[k] + power[k + 1] + power[k + 2]);
    }
    return { 10.0 * std::log10 (std::max (other, 1e-30) / harmonic), 10.0 * std::log10 (std::max (strongest, 1e-30) / harmonic) };
}
} // namespace

TEST (AmpEffect, DriveAddsLittleBetweenTheHarmonicsOfHighNotes)
{
    // High notes through every model with a distortion stage: the stages' clipped harmonics must
    // not fold back between the note's harmonics (lines at rate - n f0, as a stage run at the
    // host rate, a shaper or a triode read frame by frame gives). Measured: non-harmonic energy
    // -63.3 dB of the harmonic, strongest line -68.3 dB at the default drive, -51.4 and -57.4 dB
    // at full drive (with the distortion stage at the host rate: -10.5 and -17.7, -9.4 and
    // -17.6 dB; with the triodes' curve read frame by frame: -46.9 and -52.3, -31.2 and -34.4 dB).
    struct Case { float drive; double sumBound, lineBound; };
    const Case cases[] = { { 0.75f, -58.0, -63.0 }, { 1.0f, -46.0, -52.0 } };
    const double rate = 48000.0;
    HostedAmp h (rate);
    for (const auto& c : cases)
    {
        double worstSum = -400, worstLine = -400;
        for (int m = 0; m < numAmpModels; ++m)
        {
            if (! ampModels()[(size_t) m].runsDistortion)
                continue;
            h.host.setEffectParam (*h.amp, 1, modelValue (m));
            h.host.setEffectParam (*h.amp, 2, c.drive);
            for (int key : { 64, 71, 76, 83, 88 })
            {
                const double f0 = 440.0 * std::pow (2.0, (key - 69) / 12.0);
                const auto out = h.render (harmonicTone (f0, rate, 1.0, 0.5), 64);
                const auto [sum, line] = nonHarmonicLevels (out, 12000, f0, rate);
                EXPECT_LT (sum, c.sumBound) << ampModels()[(size_t) m].name << " key " << key << " drive " << c.drive;
                EXPECT_LT (line, c.lineBound) << ampModels()[(size_t) m].name << " key " << key << " drive " << c.drive;
                worstSum = std::max (worstSum, sum);
                worstLine = std::max (worstLine, line);
            }
        }
        std::printf ("drive %.2f, keys 64-88: non-harmonic energy at most %.1f dB of the harmonic, strongest line %.1f dB\n",
                     (double) c.drive, worstSum, worstLine);
    }
}

TEST (AmpEffect, LoudnessOfTheModelsStaysClose)
{
    // At the default drive every tube stage runs into its triodes' limits, so a model's loudness
    // follows its own tube output level at that drive plus its fixed output level; the rest of the
    // chain (saturated swing, tone stack, response, equaliser offsets) moves it by a few dB only.
    const float defaultDrive = 0.75f;
    const auto phrase = guitarPhrase (48000.0, 2.0);
    HostedAmp h (48000.0);
    double lo = 1e9, hi = -1e9, restLo = 1e9, restHi = -1e9;
    std::printf ("%-16s %8s %10s %8s\n", "model", "output", "set level", "rest");
    for (int m = 0; m < numAmpModels; ++m)
    {
        const auto& model = ampModels()[(size_t) m];
        h.host.setEffectParam (*h.amp, 1, modelValue (m));
        const double level = db (rms (h.render (phrase, 64), 9600));
        const AmpTubeStage tube (model.tube);
        const double setLevel = tube.levelCurvePosition (defaultDrive) * model.tube.levelRangeDb + model.tube.levelOffsetDb + model.outputLevelDb;
        std::printf ("%-16s %5.1f dB %7.1f dB %5.1f dB\n", model.name, level, setLevel, level - setLevel);
        lo = std::min (lo, level);
        hi = std::max (hi, level);
        restLo = std::min (restLo, level - setLevel);
        restHi = std::max (restHi, level - setLevel);
    }
    std::printf ("loudness spread at default settings: %.1f dB (%.1f dB once the set levels are taken out)\n", hi - lo, restHi - restLo);
    // The spread comes from the models' own tube output levels at the default drive (MetalClean
    // -36.9 dB .. SoftDistortion -58.6 dB). A model far from its set level points at a broken
    // step of its chain (a stage, its tone stack or its response scale), not at its constants.
    EXPECT_LT (hi - lo, 22.0);
    EXPECT_LT (restHi - restLo, 12.0);
    EXPECT_GT (lo, -60.0);
}

TEST (AmpEffect, PropertyChecks)
{
    const checks::EffectUnderTest amp { [] { return new AMP (4); } };
    EXPECT_TRUE (checks::staysFiniteAndBounded (amp, 16.0f));
    EXPECT_TRUE (checks::processAllocatesNothing (amp));
}

TEST (AmpEffect, SilentResponseGetsZeroScaleNotNaN)
{
    HostedAmp h (48000.0);
    // Replace nothing in the table: an extra silent response added to a fresh holder shows the rule.
    IRKernelData d;
    std::vector<float> zeros (64, 0.0f);
    d.addIR ("silent", zeros.data(), 64, 48000.0);
    EXPECT_EQ (d.getEntry (0).meanSquare, 0.0f);
    const auto out = h.render (sine (220.0, 48000.0, 0.2, 0.5));
    for (float v : out)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (AmpEffect, ModelWithoutDistortionStageAndResponseMapping)
{
    HostedAmp h (48000.0);
    const int white = ampModelIndex ("OverdriveWhite");
    ASSERT_EQ (white, 9);
    h.host.setEffectParam (*h.amp, 1, modelValue (white));
    h.host.setEffectParam (*h.amp, 2, 0.3f);
    h.render (sine (220.0, 48000.0, 0.05, 0.5));

    // The tube stage got the drive; the distortion stage kept the setting of its prepare (1.0).
    auto& tube = static_cast<AmpTubeStage&> (h.amp->getTubeStage (white));
    auto& dist = static_cast<AmpDistStage&> (h.amp->getDistStage (white));
    EXPECT_NEAR (tube.getDriveTarget(), std::pow (10.0f, 32.0f * 0.3f * 0.05f), 1.0e-4f);
    EXPECT_NEAR (dist.getBandTarget (0), std::pow (10.0f, 0.4116247f * 3.2f), 1.0e-3f);

    // Model m takes response entry m, whatever its name.
    EXPECT_EQ (h.amp->getKernelModel(), white);
    EXPECT_EQ (h.amp->getIR().getEntry (0).name, "AmericanAMP");
    EXPECT_EQ (h.amp->getIR().getEntry (3).name, "BritishAMP");
    EXPECT_EQ (h.amp->getIR().getEntry (13).name, "Wooden1");

    // An empty block changes nothing.
    float l[16] {}, r[16] {};
    l[0] = r[0] = 0.25f;
    float* channels[4] { l, r, nullptr, nullptr };
    h.amp->process (channels, 0, h.host.getScratch(), {});
    EXPECT_EQ (l[0], 0.25f);
}

TEST (AmpEffect, EqualiserBandsAddBandPassesToTheDrySignal)
{
    // Each band adds (A^2 - 1) x a band-pass (alpha = sin w / (Q min (A, 1))) to the dry signal:
    // the centre gets the band's gain, the skirts follow the band-pass's width. Checked against
    // that response away from the centre, for a boost and a cut, with the level applied after.
    const double rate = 48000.0;
    struct Case { double frequency, gainDb, Q, probe; float levelDb; };
    const Case cases[] = { { 200.0, 9.0, 0.6, 200.0, 0.0f }, { 200.0, 9.0, 0.6, 600.0, -3.0f },
                           { 2400.0, -8.0, 0.5, 900.0, 0.0f }, { 5500.0, 6.0, 0.88, 9000.0, 4.0f } };
    for (const auto& c : cases)
    {
        AmpEqualiser eq;
        eq.prepare (rate);
        eq.reset();
        for (auto& b : eq.bands)
            b = { 1000.0, 0.0, 0.7 };
        eq.bands[0] = { c.frequency, c.gainDb, c.Q };
        eq.levelDb = c.levelDb;

        const int n = 9600;
        auto left = sine (c.probe, rate, n / rate, 0.1), right = left;
        float* ch[2] { left.data(), right.data() };
        for (int pos = 0; pos < n; pos += 480)
        {
            float* part[2] { ch[0] + pos, ch[1] + pos };
            eq.processBands (part, 480);
        }
        const double measured = db (amplitudeAt (left, c.probe, rate, 4800, 4800) / 0.1);

        const double w = pi * 2.0 * c.frequency / rate, A = std::pow (10.0, c.gainDb / 40.0);
        const double alpha = std::sin (w) / (c.Q * std::min (A, 1.0));
        const std::complex<double> z = std::polar (1.0, -2.0 * pi * c.probe / rate);
        const auto bp = (alpha / (1 + alpha)) * (1.0 - z * z) / (1.0 - 2.0 * std::cos (w) / (1 + alpha) * z + (1 - alpha) / (1 + alpha) * z * z);
        const double expected = db (std::abs (1.0 + (A * A - 1.0) * bp)) + c.levelDb;
        EXPECT_NEAR (measured, expected, 0.1) << c.frequency << " Hz " << c.gainDb << " dB at " << c.probe << " Hz";
    }
}

TEST (AmpEffect, DriveChangeKeepsTheOldSettingWhileTheStagesSettleThenCrossfades)
{
    // A drive step: for driveSettleSeconds the output is the old setting's, sample for sample (the
    // copies of the stages go on with it); once the crossfade is over it is the new setting's.
    const double rate = 48000.0;
    const auto input = sine (110.0, rate, 0.6, 0.3);
    const int stepAt = 14400;   // after the first block's mute, on a 16-frame boundary
    const int settle = (int) std::lround (AMP::driveSettleSeconds * rate);
    const int fadeEnd = settle + (int) std::lround (AMP::driveFadeSeconds * rate);
    for (int model : { ampModelIndex ("BassAMP"), ampModelIndex ("OverdriveWhite"), ampModelIndex ("SoftDistortion") })
    {
        const auto play = [&] (float from, float to)
        {
            HostedAmp h (rate);
            h.host.setEffectParam (*h.amp, 1, modelValue (model));
            h.host.setEffectParam (*h.amp, 2, from);
            auto out = h.render ({ input.begin(), input.begin() + stepAt });
            h.host.setEffectParam (*h.amp, 2, to);
            const auto rest = h.render ({ input.begin() + stepAt, input.end() });
            out.insert (out.end(), rest.begin(), rest.end());
            return out;
        };
        const auto step = play (0.75f, 0.0f), before = play (0.75f, 0.75f), after = play (0.0f, 0.0f);
        float peak = 0.0f, held = 0.0f, fadedIn = 0.0f;
        for (size_t i = (size_t) stepAt; i < step.size(); ++i)
            peak = std::max ({ peak, std::fabs (before[i]), std::fabs (after[i]) });
        for (int i = stepAt; i < stepAt + settle; ++i)
            held = std::max (held, std::fabs (step[(size_t) i] - before[(size_t) i]));
        for (size_t i = (size_t) (stepAt + fadeEnd + 4800); i < step.size(); ++i)
            fadedIn = std::max (fadedIn, std::fabs (step[i] - after[i]));
        EXPECT_LT (held, 1.0e-4f * peak) << model;
        EXPECT_LT (fadedIn, 0.01f * peak) << model;
        for (size_t i = (size_t) stepAt; i < step.size(); ++i)
            ASSERT_LE (std::fabs (step[i]), 1.12f * peak) << model << " at " << i;
    }
}

TEST (AmpEffect, DirectResponseConvolutionMatchesThePartitionedOne)
{
    // Where AVX2 or AVX-512 runs, the response is convolved directly (on the 8- or 16-lane loop);
    // elsewhere (and with the wide loops held back before the prepare) by the partitioned FFT
    // convolver. Both must give the same output to float rounding, at every call length (lengths
    // that are not a multiple of 16 move the direct form's window) and across a model change.
    if (! WideLoops::inUse())
        GTEST_SKIP() << "no AVX2 on this processor: the partitioned convolution is the only one";
    // Forms: 0 the partitioned convolver, 1 the AVX2 direct loop, 2 the AVX-512 one (if there).
    const int forms = WideLoops::avx512InUse() ? 3 : 2;
    struct Case { double rate; std::vector<int> calls; };
    const Case cases[] = { { 48000.0, { 16 } }, { 48000.0, { 7, 16, 100, 1, 512, 33 } }, { 96000.0, { 64, 16, 48 } } };
    for (const auto& c : cases)
    {
        const auto phrase = guitarPhrase (c.rate, 0.6);
        std::vector<float> out[3];
        for (int form = 0; form < forms; ++form)
        {
            WideLoops::allow (form > 0);
            WideLoops::allowAvx512 (form > 1);
            HostedAmp h (c.rate, 4, 512);
            // The stages run the AVX2 loops in every form (the AVX-512VL build gives their bits).
            WideLoops::allow (true);
            WideLoops::allowAvx512 (false);
            std::vector<float> left (phrase), right (phrase);
            int pos = 0;
            for (size_t k = 0; pos < (int) left.size(); ++k)
            {
                if (pos >= (int) left.size() / 2 && pos < (int) left.size() / 2 + 600)
                    h.host.setEffectParam (*h.amp, 1, 0.3f);   // a model change half-way
                const int n = std::min (c.calls[k % c.calls.size()], (int) left.size() - pos);
                // The AVX-512 form's response loop runs only while AVX-512 is allowed.
                WideLoops::allowAvx512 (form > 1);
                RackTestHost::renderStandalone (*h.amp, left.data() + pos, right.data() + pos, n, h.host.getScratch(), {}, n);
                WideLoops::allowAvx512 (false);
                pos += n;
            }
            out[form] = left;
        }
        WideLoops::allowAvx512 (true);
        for (int form = 1; form < forms; ++form)
        {
            double peak = 0.0, worst = 0.0;
            for (size_t i = 0; i < out[0].size(); ++i)
            {
                peak = std::max (peak, (double) std::fabs (out[0][i]));
                worst = std::max (worst, (double) std::fabs (out[0][i] - out[form][i]));
            }
            const char* name = form == 1 ? "AVX2" : "AVX-512";
            std::printf ("direct (%s) against partitioned response convolution, %.0f Hz, calls from %d frames: largest difference %.2e of the peak\n",
                         name, c.rate, c.calls[0], worst / peak);
            EXPECT_GT (peak, 1e-4) << c.rate;
            EXPECT_LT (worst, 1e-5 * peak) << name << ", " << c.rate << " Hz, first call " << c.calls[0] << ": largest difference " << worst
                                           << " at peak " << peak;
        }
    }
}

TEST (AmpEffect, SilenceInGivesSilenceOutFromTheFirstSample)
{
    // Digital silence through every model at every factor (factor 1, 2: triodes read their curve;
    // 4, 8: their mean over each frame's span), at a low and the full drive: after the prepare,
    // after a reset, and after a change into a model whose stages have not run since the prepare.
    // A triode section that starts away from its operating point at rest gives a step into its
    // coupling high-pass, which the 0.1 s mute does not cover (up to -68 dBFS). On the SSE2 loops
    // the output is exactly zero; the wide loops find the operating point within rounding
    // (below -330 dBFS).
    const float bound = 1.0e-10f;   // -200 dBFS
    const char* const when[] = { "after prepare", "after reset", "after model change" };
    for (int maxFactor : { 1, 2, 4, 8 })
        for (float driveSetting : { 0.25f, 1.0f })
            for (int m = 0; m < numAmpModels; ++m)
            {
                HostedAmp h (48000.0, maxFactor);
                ASSERT_EQ (h.amp->getFactor(), maxFactor);
                h.host.setEffectParam (*h.amp, 1, modelValue (m));
                h.host.setEffectParam (*h.amp, 2, driveSetting);
                const std::vector<float> zeros (24000, 0.0f);   // 0.5 s
                const int next = (m + 1) % numAmpModels;
                for (int k = 0; k < 3; ++k)
                {
                    if (k == 1)
                        h.amp->reset();
                    if (k == 2)
                        h.host.setEffectParam (*h.amp, 1, modelValue (next));
                    float peak = 0.0f;
                    for (float v : h.render (zeros, 64))
                        peak = std::max (peak, std::abs (v));
                    EXPECT_LE (peak, bound) << ampModels()[(size_t) (k == 2 ? next : m)].name << ", factor " << maxFactor
                                            << ", drive " << driveSetting << ", " << when[k] << ": " << db (peak) << " dBFS";
                }
            }
}
