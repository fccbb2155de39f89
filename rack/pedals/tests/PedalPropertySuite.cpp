/*
 * Runs one set of behaviour checks on each pedal type handed in as a test parameter. Bounds,
 * allocation, reset and rejoining are left to the shared checks, while identity, silence, texts,
 * empty blocks and recovery are worked out here. Each test makes its own effects from the type's
 * factory, so no pedal's state reaches another test. Rendered output holds the whole left channel,
 * then the whole right.
 */
#include "PedalPropertySuite.h"

#include "RackEffectTypes.h"

#include <algorithm>
#include <cmath>

using namespace EffectRack;
using namespace EffectRack::pedaltest;

// The properties every pedal keeps; each pedal group instantiates the suite with its own table.

TEST_P (PedalPropertySuite, IdentityMatchesTheTypeTable)
{
    const auto& type = *GetParam().type;
    std::unique_ptr<RackEffect> effect (type.make());
    const auto* row = findRackEffectType (type.typeID);
    // ASSERT rather than EXPECT, since the row is dereferenced below.
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (effect->getTypeID(), type.typeID);
    EXPECT_STREQ (effect->getName(), row->displayName);
    EXPECT_STREQ (type.name, row->className);
    EXPECT_TRUE (effect->hasOnOffSwitch());
    EXPECT_EQ (effect->getFixedNumber(), 70);
}

TEST_P (PedalPropertySuite, FiniteAndBoundedAtEveryCornerAndRate)
{
    EXPECT_TRUE (checks::staysFiniteAndBounded (underTest (*GetParam().type), GetParam().bound));
}

TEST_P (PedalPropertySuite, ProcessAllocatesNothing)
{
    EXPECT_TRUE (checks::processAllocatesNothing (underTest (*GetParam().type)));
}

TEST_P (PedalPropertySuite, ResetClearsTheState)
{
    // Cases marked in the suite table as keeping state are skipped, so they show as skipped and
    // not as passed.
    if (! GetParam().resetClears)
        GTEST_SKIP() << "this pedal keeps its state over a reset";
    for (double rate : { 22050.0, 48000.0, 96000.0 })
        EXPECT_TRUE (checks::resetClearsTheState (underTest (*GetParam().type), rate)) << rate;
}

TEST_P (PedalPropertySuite, LeavingAndRejoiningTheChainLeavesNoTraceInTheSound)
{
    EXPECT_TRUE (checks::releaseAndPrepareLeaveNoTrace (underTest (*GetParam().type)));
}

TEST_P (PedalPropertySuite, SilenceInGivesSilenceOutAfterTheTails)
{
    for (double rate : { 22050.0, 32000.0, 48000.0, 192000.0 })
    {
        checks::HostedEffect h (underTest (*GetParam().type), rate);
        // This output is dropped; the noise only fills delays and filters so that there is a tail
        // to fade.
        h.render (gvn::test::uniformNoise (4096, 3, 0.9f), gvn::test::uniformNoise (4096, 4, 0.9f));
        // Taken from the rate, so the pedal gets the same time to fade at each one.
        const int tail = (int) rate;   // one second
        const auto out = h.render (std::vector<float> ((size_t) tail), std::vector<float> ((size_t) tail));
        float last = 0.0f;
        // Only the last 1024 samples of each channel count. At 48000 Hz the right channel's window
        // starts at 48000 + 46976 = 94976.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = tail - 1024; i < tail; ++i)
                last = std::max (last, std::abs (out[(size_t) (ch * tail + i)]));
        EXPECT_LT (last, 1.0e-5f) << rate;
    }
}

// Knobs show percent unless the pedal installs its own text; switches and choices show their
// declared labels, before and after the pedal's handleInit.
TEST_P (PedalPropertySuite, ValueTextsAsDeclared)
{
    const auto& type = *GetParam().type;
    RackTestHost host;
    // The number 2 given here is what the parameter names must end with below.
    auto* effect = host.addEffect (type.make(), 2);
    const auto* rows = gvn::params::findEffectTypeParams (type.typeID);
    ASSERT_NE (rows, nullptr);
    // The loops below use one index for both the effect's parameters and the declared rows, so the
    // counts must agree first.
    ASSERT_EQ (effect->getNumParams(), (int) rows->rows.size());
    // Only number parameters may install their own text, which is why the choice branch below
    // needs no exception for them.
    for (int k : type.ownTexts)
        EXPECT_EQ (rows->rows[(size_t) k].kind, gvn::params::ParamKind::number) << "local " << k;

    for (int k = 0; k < effect->getNumParams(); ++k)
    {
        const auto& record = effect->param (k);
        SCOPED_TRACE (record.name);
        EXPECT_TRUE (record.name.endsWith (" 2"));
        const bool own = std::find (type.ownTexts.begin(), type.ownTexts.end(), k) != type.ownTexts.end();
        // One choice means a continuous knob. Knobs with their own text are left out, as their
        // wording is the pedal's affair.
        if (record.numChoices() == 1 && ! own)
        {
            EXPECT_EQ (record.textFunction ({ 0.375f, 1 }), "37.50%");
            EXPECT_EQ (record.textFunction ({ 1.0f, 1 }), "100.00%");
            EXPECT_EQ (record.textFunction ({ 0.0f, 1 }), "0.00%");
        }
        else if (record.numChoices() > 1)
        {
            const int steps = record.numChoices();
            for (int i = 0; i < steps; ++i)
                EXPECT_EQ (record.textFunction ({ ParamConversion::valueOfChoice (i, steps), steps }), record.choices[i]) << i;
            // The top of the range belongs to the last choice. With 3 steps, scaling 1.0 by 3
            // gives index 3, one past the end, so the text has to clamp.
            EXPECT_EQ (record.textFunction ({ 1.0f, steps }), record.choices[steps - 1]);
        }
    }
}

TEST_P (PedalPropertySuite, ZeroSampleBlockTouchesNothing)
{
    checks::HostedEffect h (underTest (*GetParam().type), 48000.0);
    alignas (16) float left[4] { 0.25f, -0.5f, 0.125f, 1.0f }, right[4] { -0.25f, 0.5f, 0.75f, -1.0f };
    // Four channel slots with only the first two in use.
    float* channels[4] { left, right, nullptr, nullptr };
    h.effect->process (channels, 0, h.host.getScratch(), {});
    EXPECT_EQ (left[0], 0.25f);
    EXPECT_EQ (right[3], -1.0f);
    // Whatever scratch memory the call took must have been given back, even with no samples to
    // process.
    EXPECT_EQ (h.host.getScratch().bytesInUse(), 0u);
}


TEST_P (PedalPropertySuite, RecoversFromNonFiniteInput)
{
    const int n = 48000;
    // Two fresh instances of one type, so any difference in output comes from the three bad
    // samples alone.
    checks::HostedEffect bad (underTest (*GetParam().type), 48000.0), clean (underTest (*GetParam().type), 48000.0);
    auto left = gvn::test::uniformNoise ((size_t) n, 13, 0.5f), right = gvn::test::uniformNoise ((size_t) n, 14, 0.5f);
    // Rendered before the bad samples are written into the same buffers.
    const auto expected = clean.render (left, right);
    left[100] = std::numeric_limits<float>::quiet_NaN();
    right[101] = std::numeric_limits<float>::infinity();
    left[102] = -std::numeric_limits<float>::infinity();
    const auto out = bad.render (left, right);

    // The block that carried the bad samples may be lost; from the next block on all is finite,
    // and once the filters' memories have faded the pedal sounds as if nothing had happened.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 128; i < n; ++i)
        {
            const auto k = (size_t) (ch * n + i);
            ASSERT_TRUE (std::isfinite (out[k])) << "channel " << ch << " sample " << i;
            // Only the last 2048 samples are compared, which leaves the filters almost a second to
            // forget the disturbance.
            if (i >= n - 2048)
            {
                // The tolerance is absolute for small values and grows with large ones: 1.5e-3 at
                // 0.5, 5e-3 at 4.
                ASSERT_NEAR (out[k], expected[k], 1e-3f * (1.0f + std::abs (expected[k]))) << "channel " << ch << " sample " << i;
            }
        }
}
