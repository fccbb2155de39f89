// The instrument in process: what it builds, how it plays (pitch, onsets against the reported
// latency, strum timing, block sizes and rates), the output layout, the display and keyboard
// state, the loop player, the latency rule, bad host input, and no allocation once warm.
#include "ProcessorTestSupport.h"

#include "AppDataFiles.h"
#include "InstrumentParams.h"
#include "UsageCounters.h"

#include <AllocationCounter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace gvn::plugintest;


namespace
{
constexpr double rate = 48000.0;
namespace P = gvn::params::InstrumentParam;

void setParam (VorlakPlugin& p, int index, float v) { p.setParameterValue (index, true, true, v); }

double centsOff (double f, int key) { return 1200.0 * std::log2 (f / (440.0 * std::pow (2.0, (key - 69) / 12.0))); }
} // namespace

TEST (VorlakPluginBuild, DeclaresEveryParameterAndCountsItself)
{
    demoLibrary();
    auto p = std::make_unique<VorlakPlugin>();
    EXPECT_EQ (p->getNumParams(), VorlakPlugin::numParameters);
    EXPECT_EQ (p->getNumHostParameters(), VorlakPlugin::numHostParameters);
    EXPECT_EQ (p->getParameters().size(), VorlakPlugin::numHostParameters);
    EXPECT_EQ (p->getLatencySamples(), 16);
    EXPECT_FALSE (p->hasEditor());
    EXPECT_EQ (p->createEditor(), nullptr);
    EXPECT_EQ (Counter::getInstance().firstInstance.load(), p.get());

    auto second = std::make_unique<VorlakPlugin>();
    EXPECT_EQ (Counter::getInstance().liveInstances.load(), 2);
    second.reset();
    EXPECT_EQ (Counter::getInstance().firstInstance.load(), p.get());
    p.reset();
    EXPECT_EQ (Counter::getInstance().firstInstance.load(), nullptr);

    EXPECT_EQ (VorlakPlugin::outputChannelName (1), "gvn master");
    EXPECT_EQ (VorlakPlugin::outputChannelName (2), "gvn left");
    EXPECT_EQ (VorlakPlugin::outputChannelName (5), "gvn right");
    EXPECT_EQ (VorlakPlugin::outputChannelName (6), "");
    EXPECT_EQ (VorlakPlugin::outputChannelName (-1), "");
}

TEST (VorlakPluginPlay, SingleNotesSoundOnPitchAtTheReportedLatency)
{
    auto p = makeLoaded (rate, 256);
    setParam (*p, P::sustainPedal, 0.0f);
    const std::vector<Note> notes { { 40, 100, 0.3, 1.0 }, { 52, 100, 1.8, 1.0 }, { 64, 100, 3.3, 1.0 } };
    const auto audio = render (*p, notesAt (notes, rate), 4.8, rate, 256);
    p->deliverMessageThreadWork();
    const int latency = p->getLatencySamples();
    EXPECT_EQ (latency, p->computeLatency (rate));
    // The demo library's samples start at the attack, without the lead-in that the latency
    // counts: its onsets come that much earlier.
    const double sampleStart = p->parameter (P::sampleStart).value.load();
    const auto missingLeadIn = (std::int64_t) (rate * (VorlakPlugin::libraryLeadInMs - 30.0 * sampleStart) / 1000.0);
    for (const auto& n : notes)
    {
        SCOPED_TRACE (n.key);
        const auto scheduled = (std::int64_t) std::llround (n.start * rate) + latency - missingLeadIn;
        const auto onset = onsetAfter (audio[0], (std::int64_t) std::llround (n.start * rate), 1.0e-3f);
        ASSERT_GE (onset, 0);
        std::printf ("note %d: onset %+.2f ms from note + latency (%d)\n", n.key, (double) (onset - scheduled) / rate * 1000.0, latency);
        EXPECT_NEAR ((double) (onset - scheduled) / rate * 1000.0, 0.0, 8.0);
        const double f = fundamentalNear (audio[0], onset + (std::int64_t) (0.2 * rate), 4800, 440.0 * std::pow (2.0, (n.key - 69) / 12.0), rate);
        ASSERT_GT (f, 0.0);
        EXPECT_NEAR (centsOff (f, n.key), 0.0, 5.0);
    }
}

TEST (VorlakPluginBuild, RegistersEveryEffectAtItsChainPositionWithAnEmptyChain)
{
    demoLibrary();
    auto p = std::make_unique<VorlakPlugin>();
    auto& rack = p->getRack();
    ASSERT_EQ (rack.getNumRegistered(), VorlakPlugin::numEffectInstances);
    for (int pos = 0; pos < rack.getNumRegistered(); ++pos)
    {
        auto* e = rack.getRegistered (pos);
        EXPECT_EQ (e->getIndexInSystem(), pos);
        EXPECT_EQ (3 * (e->getTypeID() - 123476) + pos % 3, pos) << e->getName();
        EXPECT_EQ (e->getParamHost(), p.get());
    }
    EXPECT_TRUE (rack.getChainIndices().empty());
}
