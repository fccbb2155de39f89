#include "dsp/ModulationOscillators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace EffectRack;

TEST (ModulationOscillators, LfoTablesHoldTheFiveWaveforms)
{
    juce::ReferenceCountedObjectPtr<LowFrequencyOscillator> lfo (new LowFrequencyOscillator());
    EXPECT_TRUE (std::isnan (lfo->phase));
    EXPECT_EQ (lfo->getTableSize(), 0);
    lfo->buildTables();
    EXPECT_EQ (lfo->getTableSize(), 256);
    EXPECT_EQ (lfo->phase, 0.0f);

    EXPECT_NEAR (lfo->tableValue (0, 0), 0.5f, 1e-7);
    EXPECT_NEAR (lfo->tableValue (0, 64), 1.0f, 1e-7);
    EXPECT_NEAR (lfo->tableValue (0, 192), 0.0f, 1e-7);
    EXPECT_EQ (lfo->tableValue (1, 0), 0.5f);
    EXPECT_GT (lfo->tableValue (1, 1), 0.5f);   // triangle starts at 0.5 and rises
    EXPECT_EQ (lfo->tableValue (1, 64), 1.0f);
    EXPECT_EQ (lfo->tableValue (1, 192), 0.0f);
    EXPECT_EQ (lfo->tableValue (2, 128), 0.5f);
    EXPECT_EQ (lfo->tableValue (3, 64), 0.75f);

    int squareOnes = 0;
    for (int i = 0; i < 256; ++i)
    {
        squareOnes += lfo->tableValue (4, i) == 1.0f ? 1 : 0;
        for (int w = 0; w < 5; ++w)
        {
            EXPECT_GE (lfo->tableValue (w, i), 0.0f);
            EXPECT_LE (lfo->tableValue (w, i), 1.0f);
        }
    }
    EXPECT_EQ (squareOnes, 129);

    lfo->freeTables();
    EXPECT_FALSE (lfo->isBuilt());
    EXPECT_TRUE (std::isnan (lfo->phase));
}

TEST (ModulationOscillators, LfoRendersTheSineAtItsFrequencyAcrossCalls)
{
    LowFrequencyOscillator lfo;
    lfo.buildTables();
    const float fs = 48000.0f;
    for (float f : { 0.3f, 5.0f, 997.0f })
    {
        lfo.phase = 0.0f;
        std::vector<float> out (4096);
        for (int start = 0; start < 4096; start += 16)
            lfo.render (out.data() + start, 16, 0, f, fs);   // the phase runs on between calls
        for (int n = 0; n < 4096; ++n)
        {
            // Linear interpolation of a 256-entry sine: within (pi/256)^2 / 2 / 2 of the curve;
            // the float phase adds a little drift at high rates.
            const double expected = 0.5 + 0.5 * std::sin (2.0 * M_PI * (double) f * n / fs);
            ASSERT_NEAR (out[(size_t) n], expected, 2.5e-4 + 2e-8 * f * n / 16) << f << " " << n;
        }
    }
}

TEST (ModulationOscillators, LfoStaysInsideItsTablesForAnyRateAndWaveform)
{
    LowFrequencyOscillator lfo;
    lfo.buildTables();
    std::vector<float> out (64);
    const float rates[] { 0.0f, 11000.0f, 24000.0f, 1.0e9f, -5.0f, NAN, INFINITY };
    for (float rate : rates)
    {
        for (int waveform : { -1, 0, 2, 4, 9 })
        {
            lfo.render (out.data(), 61, waveform, rate, 48000.0f);
            for (float v : out)
                ASSERT_TRUE (v >= 0.0f && v <= 1.0f) << rate;
            ASSERT_TRUE (lfo.phase >= 0.0f && lfo.phase < 1.0f) << rate;
        }
    }
}

TEST (ModulationOscillators, StepPatternFollowsThePhaseAndStaysWithinSixteenLevels)
{
    MultiBandOscillator steps;
    for (int i = 0; i < 16; ++i)
        steps.levels[(size_t) i] = (float) i;
    steps.sampleRate = 48000.0f;

    // A cycle of 64 samples: every step lasts 4 samples.
    std::vector<float> out (128);
    steps.render (out.data(), 128, 48000.0f / 64.0f);
    for (int n = 0; n < 128; ++n)
        EXPECT_EQ (out[(size_t) n], (float) ((n / 4) % 16)) << n;

    // Any increment, even many cycles per sample or an invalid one, reads one of the levels.
    for (float rate : { 47999.0f, 1.0e6f, 3.3e7f, -100.0f, NAN })
    {
        steps.render (out.data(), 128, rate);
        for (float v : out)
            ASSERT_TRUE (v >= 0.0f && v <= 15.0f && v == std::floor (v)) << rate;
    }

    // The smoother: a one-pole of the given time constant.
    steps.levels.fill (1.0f);
    steps.setSmoothing (1.0, 48000.0);
    steps.render (out.data(), 48, 1.0f);
    EXPECT_NEAR (out[47], 1.0 - std::exp (-1.0), 1e-4);   // one time constant after 48 samples
    EXPECT_NEAR (steps.feedbackCoeff, std::exp (-1.0 / 48.0), 1e-7);
    steps.setSmoothing (0.0, 48000.0);
    EXPECT_EQ (steps.feedbackCoeff, 0.0f);
    EXPECT_EQ (steps.inputCoeff, 1.0f);
}

TEST (ModulationOscillators, TempoSyncPicksTheNearestNoteValue)
{
    const auto synced = TempoSyncTable::quantizeRate (120.0f, 1.0f);
    EXPECT_FLOAT_EQ (synced.rateHz, 1.0f);
    EXPECT_FLOAT_EQ (synced.periodMs, 1000.0f);
    const float rateOnly = TempoSyncTable::quantizeRate (120.0f, 0.9f);
    EXPECT_FLOAT_EQ (rateOnly, 1.0f);

    const struct { float bpm, ms; const char* label; } cases[] {
        { 120, 375, "1/8 D" },     // exactly 0.75 beats
        { 120, 400, "1/8 D" },     // 0.8 beats: nearer 0.75 than 1
        { 120, 437.5f, "1/8 D" },  // 0.875: a tie goes to the shorter value
        { 120, 450, "1/4" },
        { 120, 500, "1/4" },
        { 90, 1000, "1/4 D" },     // 1.5 beats
        { 120, 1.0e6f, "8/1" },    // longer than 32 beats
        { 120, 1, "1/128" },       // shorter than the shortest
        { 120, 166.6667f, "1/8 T" },
        { 120, 333.3333f, "1/4 T" },
        { 0, 500, "1/4" },         // no usable tempo: 120
        { NAN, 500, "1/4" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TempoSyncTable::labelForTime (c.bpm, c.ms), c.label) << c.bpm << " " << c.ms;

    const auto& rows = TempoSyncTable::values();
    EXPECT_EQ (rows.size(), 28u);
    EXPECT_EQ (rows[1].beats, 0.041666668f);
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_LT (rows[i - 1].beats, rows[i].beats);

    // Rates: 3 Hz at 120 bpm is 2/3 beat ("1/4 T"); 0 Hz and NaN pick the longest value.
    EXPECT_NEAR (TempoSyncTable::quantizeRate (120.0f, 3.0f).rateHz, 3.0f, 1e-4);
    EXPECT_NEAR (TempoSyncTable::quantizeRate (120.0f, 0.0f).periodMs, 16000.0f, 1e-2);
    EXPECT_NEAR (TempoSyncTable::quantizeRate (140.0f, 2.6f).rateHz, 140.0f / 60.0f, 1e-4);   // nearest: the quarter
}
