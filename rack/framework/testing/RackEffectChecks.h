#pragma once

// Property checks every rack effect should pass, for the effect test programs (header only:
// include it from a GoogleTest program linked with gorvanth_rack_testhost and the test support).
//
//     const EffectRack::checks::EffectUnderTest boost { [] { return new Boost(); } };
//     EXPECT_TRUE (EffectRack::checks::staysFiniteAndBounded (boost, 10.0f));
//     EXPECT_TRUE (EffectRack::checks::processAllocatesNothing (boost));
//     EXPECT_TRUE (EffectRack::checks::resetClearsTheState (boost));
//     EXPECT_TRUE (EffectRack::checks::releaseAndPrepareLeaveNoTrace (boost));

#include "RackTestHost.h"

#include "AllocationCounter.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace EffectRack::checks
{
/** How to build the effect; its parameters are its type's rows of the plug-ins' table unless
    `rows` names others (test effects). */
struct EffectUnderTest
{
    std::function<RackEffect*()> make;
    std::optional<gvn::params::EffectTypeParams> rows {};
};

/** A host with one prepared instance of the effect, switched on. */
struct HostedEffect
{
    HostedEffect (const EffectUnderTest& e, double rate, int maxBlock = 512)
    {
        effect = e.rows ? host.addEffect (e.make(), *e.rows, 1) : host.addEffect (e.make(), 1);
        host.prepareHost (rate, maxBlock);
        if (effect->hasOnOffSwitch())
            host.setEffectParam (*effect, 0, 1.0f);
    }

    /** Runs noise (or `input`) through the effect alone in 16-frame blocks; returns left then right. */
    std::vector<float> render (std::vector<float> left, std::vector<float> right, const PlayPosition& position = {})
    {
        RackTestHost::renderStandalone (*effect, left.data(), right.data(), (int) left.size(), host.getScratch(), position);
        left.insert (left.end(), right.begin(), right.end());
        return left;
    }

    RackTestHost host;
    RackEffect* effect = nullptr;
};

/** Every parameter at 0, at 1 and at its default, other parameters random, at rates from
    22.05 to 192 kHz and with a stopped, a playing and a broken transport: the output stays finite
    and within `bound`, and the arena is given back. */
inline ::testing::AssertionResult staysFiniteAndBounded (const EffectUnderTest& e, float bound,
                                                         std::vector<double> rates = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
{
    PlayPosition playing;
    playing.isPlaying = true;
    playing.bpm = 133.0;
    playing.ppqPosition = 17.25;
    PlayPosition broken;
    broken.isPlaying = true;
    broken.bpm = 0.0;
    broken.ppqPosition = std::numeric_limits<double>::quiet_NaN();
    broken.timeSigDenominator = 0;

    for (double rate : rates)
    {
        HostedEffect h (e, rate);
        const int numParams = h.effect->getNumParams();
        juce::Random random (42);

        for (int corner = 0; corner < 3 * std::max (numParams, 1); ++corner)
        {
            const int k = corner % std::max (numParams, 1);
            for (int j = h.effect->hasOnOffSwitch() ? 1 : 0; j < numParams; ++j)
                h.host.setEffectParam (*h.effect, j, random.nextFloat());
            if (numParams > 0 && (k > 0 || ! h.effect->hasOnOffSwitch()))
                h.host.setEffectParam (*h.effect, k, corner / numParams == 0 ? 0.0f : (corner / numParams == 1 ? 1.0f : h.host.parameter (h.effect->getParamIndex (k)).defaultValue.load()));

            const auto& position = corner % 3 == 0 ? PlayPosition {} : (corner % 3 == 1 ? playing : broken);
            const auto out = h.render (gvn::test::uniformNoise (1024, (unsigned) corner, 0.9f), gvn::test::uniformNoise (1024, (unsigned) corner + 99, 0.9f), position);
            for (size_t i = 0; i < out.size(); ++i)
                if (! std::isfinite (out[i]) || std::abs (out[i]) > bound)
                    return ::testing::AssertionFailure() << "sample " << i << " = " << out[i] << " at " << rate
                                                         << " Hz, corner " << corner << " (local " << k << ")";
            if (h.host.getScratch().bytesInUse() != 0)
                return ::testing::AssertionFailure() << "the arena was not given back at " << rate << " Hz";
        }
    }
    return ::testing::AssertionSuccess();
}

/** process() allocates nothing once prepared (skipped where allocations cannot be counted). */
inline ::testing::AssertionResult processAllocatesNothing (const EffectUnderTest& e, double rate = 48000.0)
{
    HostedEffect h (e, rate);
    auto left = gvn::test::uniformNoise (4096, 1), right = gvn::test::uniformNoise (4096, 2);
    h.render (left, right);   // the first blocks may set up lazily sized things: not counted

    gvn::test::AllocationCounter counter;
    RackTestHost::renderStandalone (*h.effect, left.data(), right.data(), 4096, h.host.getScratch(), {});
    if (counter.count() != 0)
        return ::testing::AssertionFailure() << counter.count() << " allocations in process";
    return ::testing::AssertionSuccess();
}

/** After reset the effect answers a signal exactly as a freshly prepared one does. */
inline ::testing::AssertionResult resetClearsTheState (const EffectUnderTest& e, double rate = 48000.0)
{
    HostedEffect used (e, rate), fresh (e, rate);
    used.render (gvn::test::uniformNoise (8192, 5), gvn::test::uniformNoise (8192, 6));
    used.effect->reset();

    const auto probeLeft = gvn::test::uniformNoise (2048, 7, 0.5f), probeRight = gvn::test::uniformNoise (2048, 8, 0.5f);
    const auto a = used.render (probeLeft, probeRight);
    const auto b = fresh.render (probeLeft, probeRight);
    for (size_t i = 0; i < a.size(); ++i)
        if (std::abs (a[i] - b[i]) > 1.0e-5f * (1.0f + std::abs (b[i])))
            return ::testing::AssertionFailure() << "sample " << i << ": " << a[i] << " after reset, " << b[i] << " fresh";
    return ::testing::AssertionSuccess();
}
/** An effect that left the chain (released) and joined it again (prepared, reset) answers a
    signal to the bit as one kept prepared all along does after the same prepare and reset: what
    release frees and prepare makes again leaves no trace in the sound. */
inline ::testing::AssertionResult releaseAndPrepareLeaveNoTrace (const EffectUnderTest& e, double rate = 48000.0)
{
    HostedEffect kept (e, rate), released (e, rate);
    for (auto* h : { &kept, &released })
        h->render (gvn::test::uniformNoise (4096, 11, 0.7f), gvn::test::uniformNoise (4096, 12, 0.7f));
    released.effect->releaseResources();
    for (auto* h : { &kept, &released })
        h->effect->prepareToRun (rate);

    const auto probeLeft = gvn::test::uniformNoise (4096, 13, 0.7f), probeRight = gvn::test::uniformNoise (4096, 14, 0.7f);
    const auto a = released.render (probeLeft, probeRight);
    const auto b = kept.render (probeLeft, probeRight);
    for (size_t i = 0; i < a.size(); ++i)
        if (! (a[i] == b[i]))
            return ::testing::AssertionFailure() << "sample " << i << ": " << a[i] << " released and prepared again, " << b[i] << " kept";
    return ::testing::AssertionSuccess();
}
} // namespace EffectRack::checks
