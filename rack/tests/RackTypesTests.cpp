// Properties every type of the rack's type table shares, checked over the whole table: bad input
// samples leave no trace, and the output does not depend on how the caller cuts its blocks.

#include "Amp.h"
#include "BlockLock.h"
#include "Boost.h"
#include "Cabinets.h"
#include "Compressor.h"
#include "EQ12.h"
#include "HReverb.h"
#include "ModulationPedalTypes.h"
#include "PEQ.h"
#include "PedalTypes.h"
#include "PingpongDelay.h"
#include "RackEffectChecks.h"
#include "RackEffectTypes.h"
#include "RackTestHost.h"
#include "TapDelay.h"
#include "TestSignals.h"
#include "Utility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace EffectRack
{
namespace
{
using checks::EffectUnderTest;

/** How to make every type of the table, by type identifier (the test host declares its
    parameters from the plug-ins' table). */
EffectUnderTest underTestFor (int typeID)
{
    switch (typeID)
    {
        case 123476: return { [] { return (RackEffect*) new Boost(); } };
        case 123479: return { [] { return (RackEffect*) new EQ12(); } };
        case 123480: return { [] { return (RackEffect*) new PEQ(); } };
        case 123481: return { [] { return (RackEffect*) new AMP(); } };
        case 123482: return { [] { return (RackEffect*) new Cabinets(); } };
        case 123489: return { [] { return (RackEffect*) new Compressor(); } };
        case 123490: return { [] { return (RackEffect*) new PingpongDelay(); } };
        case 123491: return { [] { return (RackEffect*) new TapDelay(); } };
        case 123492: return { [] { return (RackEffect*) new HReverb(); } };
        case 123494: return { [] { return (RackEffect*) new Utility(); } };
        default: break;
    }
    for (const auto* types : { &drivePedalTypes(), &modulationPedalTypes() })
        for (const auto& type : *types)
            if (type.typeID == typeID)
                return { type.make };
    return {};
}

std::vector<int> everyTypeID()
{
    std::vector<int> ids;
    for (const auto& row : rackEffectTypes)
        ids.push_back (row.typeID);
    return ids;
}

std::string typeName (const ::testing::TestParamInfo<int>& info)
{
    return findRackEffectType (info.param)->className;
}

/** A prepared instance of a type at 48 kHz, switched on, its other parameters at their defaults. */
struct Instance
{
    explicit Instance (int typeID) : h (underTestFor (typeID), 48000.0) {}

    std::vector<float> render (std::vector<float> left, std::vector<float> right, int blockSize = RackTestHost::internalBlock)
    {
        RackTestHost::renderStandalone (*h.effect, left.data(), right.data(), (int) left.size(), h.host.getScratch(), position, blockSize);
        position.timeInSamples += (juce::int64) left.size();
        left.insert (left.end(), right.begin(), right.end());
        return left;
    }

    checks::HostedEffect h;
    PlayPosition position;
};

class EveryRackType : public ::testing::TestWithParam<int>
{
};

TEST_P (EveryRackType, IsInTheTestTable)
{
    const auto e = underTestFor (GetParam());
    ASSERT_TRUE (e.make != nullptr);
    RackEffect::Ptr effect (e.make());
    EXPECT_EQ (effect->getTypeID(), GetParam());
}

// One bad block (NaN, infinities, an absurd finite level) and then ordinary input: the output
// stays finite throughout, and from the block after the bad one the effect answers exactly as
// an instance that got silence in place of the bad samples.
TEST_P (EveryRackType, OneBadBlockLeavesNoTrace)
{
    const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity(), 1.0e30f };
    const auto before = gvn::test::uniformNoise (1024, 3, 0.5f);
    const auto after = gvn::test::uniformNoise (4096, 4, 0.5f);

    for (const float value : bad)
    {
        SCOPED_TRACE ("bad sample " + std::to_string (value));
        Instance hit (GetParam()), clean (GetParam());
        hit.render (before, before);
        clean.render (before, before);

        // The bad block: every sample bad on the left, every other one on the right.
        std::vector<float> badLeft (64, value), badRight (64, 0.25f);
        for (size_t i = 0; i < badRight.size(); i += 2)
            badRight[i] = value;
        auto cleanRight = badRight;
        for (size_t i = 0; i < cleanRight.size(); i += 2)
            cleanRight[i] = 0.0f;
        const auto hitBlock = hit.render (badLeft, badRight);
        clean.render (std::vector<float> (64, 0.0f), cleanRight);
        for (size_t i = 0; i < hitBlock.size(); ++i)
            ASSERT_TRUE (std::isfinite (hitBlock[i])) << "bad block, sample " << i;

        const auto a = hit.render (after, after);
        const auto b = clean.render (after, after);
        for (size_t i = 0; i < a.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (a[i])) << "sample " << i << " after the bad block";
            ASSERT_NEAR (a[i], b[i], 1e-5f) << "sample " << i << " after the bad block";
        }
    }
}

// The effects-only plug-in runs the rack from a host's blocks, of any length. Effects keep state
// per call (smoothers, control-rate LFOs, oversampling groups), so the chain hands them whole
// 16-frame chunks for any caller: through the chain, every type sounds the same at every block
// length from 1 to 33 frames.
TEST_P (EveryRackType, SoundsTheSameThroughTheChainAtEveryBlockLength)
{
    const int total = 1024;
    const auto left = gvn::test::uniformNoise ((size_t) total, 11, 0.5f), right = gvn::test::uniformNoise ((size_t) total, 12, 0.5f);
    const auto run = [&] (int length) {
        RackTestHost host;
        host.addEffect (underTestFor (GetParam()).make());
        host.getChain().setAnyBlockLength (true);
        host.prepareHost (48000.0, 64);
        EXPECT_TRUE (host.getChain().insertEffect (GetParam(), 0));
        auto l = left, r = right;
        const ScopedDenormalGuard denormals;
        for (int start = 0; start < total; start += length)
            host.getChain().process (l.data() + start, r.data() + start, nullptr, nullptr, std::min (length, total - start),
                                     host.getScratch(), false, PlayPosition {});
        l.insert (l.end(), r.begin(), r.end());
        return l;
    };

    const auto expected = run (16);
    for (int length = 1; length <= 33; ++length)
    {
        const auto out = run (length);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ (out[i], expected[i]) << "blocks of " << length << ", sample " << i % (size_t) total
                                            << (i < (size_t) total ? " left" : " right");
    }
}

// A type switched on with its controls turned changes what it is given: a guitar-like tone
// (a 196 Hz note with its overtones and a little noise), one second long, comes out different.
// The one exception is the MetalBall, a pedal whose controls are for show and which passes the
// audio through untouched.
TEST_P (EveryRackType, ChangesTheSoundWithItsControlsTurned)
{
    const size_t length = 48000;
    auto tone = gvn::test::uniformNoise (length, 21, 0.01f);
    for (size_t i = 0; i < length; ++i)
        for (int k = 1; k <= 4; ++k)
            tone[i] += 0.25f / (float) k * (float) std::sin (2.0 * 3.14159265358979 * 196.0 * k * (double) i / 48000.0);
    const bool passesThrough = GetParam() == 123509;

    Instance e (GetParam());
    for (int p = 1; p < e.h.effect->getNumParams(); ++p)
        e.h.host.setEffectParam (*e.h.effect, p, 0.8f);
    const auto out = e.render (tone, tone);
    double change = 0.0, level = 0.0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double d = (double) out[i] - (double) tone[i % length];
        change += d * d;
        level += (double) tone[i % length] * tone[i % length];
    }
    if (passesThrough)
        EXPECT_EQ (change, 0.0);
    else
        EXPECT_GT (std::sqrt (change / level), 0.02) << "the output is the input";
}

INSTANTIATE_TEST_SUITE_P (RackTypes, EveryRackType, ::testing::ValuesIn (everyTypeID()), typeName);
} // namespace
} // namespace EffectRack
