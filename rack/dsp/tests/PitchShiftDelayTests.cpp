/*
 * Feeds known signals through PitchShiftDelay::process and checks the pitch ratio of a sine, the
 * exact delay of a ramp and finite results under extreme settings. The caller owns the state, sets
 * window and fade length on it directly, and passes the same object to successive calls so that
 * the delay carries on between blocks. Pitch is found by scanning Goertzel power over a narrow
 * band.
 */
#include "dsp/PitchShiftDelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
/** The frequency with the largest Goertzel power in [lo, hi] (0.25 Hz steps). */
double peakFrequency (const std::vector<float>& x, double fs, double lo, double hi)
{
    // Starting below zero lets even silence pick lo; a NaN power never compares greater, so it
    // cannot win.
    double best = lo, bestPower = -1.0;
    for (double f = lo; f <= hi; f += 0.25)
    {
        const double w = 2.0 * M_PI * f / fs, coeff = 2.0 * std::cos (w);
        double s1 = 0, s2 = 0;
        for (size_t n = 0; n < x.size(); ++n)
        {
            // A Hann window keeps the crossfade's sidebands from leaking onto the peak.
            const double win = 0.5 - 0.5 * std::cos (2.0 * M_PI * (double) n / (double) (x.size() - 1));
            const double s0 = x[n] * win + coeff * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
        if (power > bestPower)
        {
            bestPower = power;
            best = f;
        }
    }
    return best;
}
} // namespace

TEST (PitchShiftDelay, ShiftsTheSpectralPeakByTwoToTheSemitonesOverTwelve)
{
    const double fs = 48000.0, f0 = 440.0;
    for (float semitones : { -12.0f, -5.0f, 0.0f, 3.0f, 7.0f, 12.0f })
    {
        auto state = std::make_unique<PitchShiftDelay>();
        state->window = 2400.0f;
        state->fadeLength = 600.0f;

        const int n = 48000;
        std::vector<float> in ((size_t) n), out ((size_t) n);
        for (int i = 0; i < n; ++i)
            in[(size_t) i] = (float) std::sin (2.0 * M_PI * f0 * i / fs);
        // Blocks of 16 divide 48000 exactly, and the delay has to carry over 3000 calls without
        // breaking the tone.
        for (int start = 0; start < n; start += 16)
            PitchShiftDelay::process (*state, 16, in.data() + start, out.data() + start, semitones);
        EXPECT_EQ (state->semitones, semitones);

        const double expected = f0 * std::pow (2.0, semitones / 12.0);
        // Dropping 8000 samples skips more than three windows of 2400, so the start-up does not
        // blur the peak; 40000 samples remain.
        std::vector<float> tail (out.begin() + 8000, out.end());
        // The band of 15 % either side leaves the unshifted 440 Hz outside for each nonzero shift:
        // at +3 semitones the target is 523.25 Hz and the search starts near 444.8 Hz.
        EXPECT_NEAR (peakFrequency (tail, fs, expected * 0.85, expected * 1.15), expected, expected * 0.004) << semitones;
        for (float v : out)
            ASSERT_TRUE (std::isfinite (v) && std::abs (v) <= 1.0f + 1e-5f);
    }
}

TEST (PitchShiftDelay, NoShiftDelaysByTheHeldDelayOrByOneWindow)
{
    // Delay at 0: only the far tap sounds, one window back.
    auto state = std::make_unique<PitchShiftDelay>();
    state->window = 100.0f;
    state->fadeLength = 10.0f;
    std::vector<float> in (400), out (400);
    // On a ramp each sample equals its own index, so output index minus output value is the delay.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = (float) i;
    PitchShiftDelay::process (*state, 400, in.data(), out.data(), 0.0f);
    for (int i = 100; i < 400; ++i)
        ASSERT_FLOAT_EQ (out[(size_t) i], (float) (i - 100)) << i;

    // Delay held at 37 (beyond the fade length): the near tap alone, in place.
    state->clear();
    state->previousDelay = 37.0f;
    std::vector<float> buffer = in;
    // Input and output are one buffer here, so process must read a sample before overwriting it.
    PitchShiftDelay::process (*state, 400, buffer.data(), buffer.data(), 0.0f);
    for (int i = 37; i < 400; ++i)
        ASSERT_FLOAT_EQ (buffer[(size_t) i], (float) (i - 37)) << i;

    // An octave up shortens the delay by one sample per sample.
    state->clear();
    state->previousDelay = 50.0f;
    PitchShiftDelay::process (*state, 1, in.data(), out.data(), 12.0f);
    // Ratio 2 moves the delay by 1 - 2 = -1, so a single sample takes 50 to 49.
    EXPECT_FLOAT_EQ (state->delay, 49.0f);
}

TEST (PitchShiftDelay, OddSettingsStayFiniteAndInsideTheRing)
{
    auto state = std::make_unique<PitchShiftDelay>();
    std::vector<float> in (1000, 0.5f), out (1000);
    const struct { float window, fade, semitones; } cases[] {
        { 0.0f, 0.0f, 0.0f }, { -5.0f, -1.0f, 12.0f }, { 1.0e9f, 100.0f, -24.0f }, { 2048.0f, 256.0f, 48.0f },
        { 2048.0f, 256.0f, NAN }, { NAN, NAN, 7.0f },
    };
    // The state is not cleared between cases, so a bad value stored by one would surface in the
    // next.
    for (const auto& c : cases)
    {
        state->window = c.window;
        state->fadeLength = c.fade;
        PitchShiftDelay::process (*state, 1000, in.data(), out.data(), c.semitones);
        for (float v : out)
            ASSERT_TRUE (std::isfinite (v)) << c.window << " " << c.semitones;
        ASSERT_TRUE (std::isfinite (state->delay));
    }
    PitchShiftDelay::process (*state, 0, in.data(), out.data(), 3.0f);
    PitchShiftDelay::process (*state, -4, in.data(), out.data(), 3.0f);
}
