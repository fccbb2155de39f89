// VorlakFX as hosts see it, through JUCE's VST3 and LV2 hosting of the bundles the normal build
// makes: an effect (VST3 category Fx) with the instrument's host parameters and one stereo output
// (six channels when a VST3 host asks); a sine comes back exactly 16 frames late with an empty
// chain and unchanged (16 frames late) with "bypass all effects" on; an AMP and a cabinet distort
// and filter it; the host's bypass keeps the delay and fades; the stereo-in row ("doubling")
// acts, with stereo and mono inputs; the state comes back byte-identical.
#include "FxTestSupport.h"

#include "InstrumentParams.h"
#include "VorlakPlugin.h"

#include <AllocationCounter.h>
#include <Lv2TestHost.h>
#include <PluginHosting.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

using namespace gvn::fxtest;

namespace
{
namespace P = gvn::params::InstrumentParam;

/** The host-visible rows of the instrument's golden parameter list: host index -> name. */
std::vector<juce::String> goldenHostNames()
{
    return gvn::test::goldenHostNames (juce::File (GORVANTH_PARAMS_GOLDEN));
}

juce::AudioProcessorParameter* byName (juce::AudioPluginInstance& p, const juce::String& name)
{
    for (auto* param : p.getParameters())
        if (param->getName (100) == name)
            return param;
    ADD_FAILURE() << "no host parameter " << name;
    return nullptr;
}

/** A state with an AMP and (optionally) a cabinet in the chain, made by the same class in this
    process: states are the same text in every build. */
juce::MemoryBlock chainState (bool withCabinet)
{
    VorlakPlugin local;
    local.getRack().insertEffect (123481, 0);
    if (withCabinet)
    {
        local.getRack().insertEffect (123482, 1);
        local.setParameterValue (local.findParameter ("Cabinets 1 On 1"), true, true, 1.0f);
    }
    juce::MemoryBlock state;
    local.getStateInformation (state);
    return state;
}

/** The plug-in's own state bytes in the form the hosting keeps a state in, as a host hands them
    over: JUCE's VST3 hosting keeps the component's bytes (base64) in an XML wrapper; JUCE's LV2
    hosting keeps lilv's state text, with the bytes (JUCE's base-64 text) under "<uri>:StateString". */
juce::MemoryBlock asHostState (juce::AudioPluginInstance& p, const juce::MemoryBlock& pluginState)
{
    if (p.getPluginDescription().pluginFormatName == "VST3")
    {
        juce::XmlElement xml ("VST3PluginState");
        xml.createNewChildElement ("IComponent")->addTextElement (pluginState.toBase64Encoding());
        juce::MemoryBlock out;
        juce::AudioProcessor::copyXmlToBinary (xml, out);
        return out;
    }
    juce::MemoryBlock current;
    p.getStateInformation (current);
    auto text = current.toString();
    const int key = text.indexOf (":StateString>");
    const int open = key < 0 ? -1 : text.indexOfChar (key, '"');
    const int close = open < 0 ? -1 : text.indexOfChar (open + 1, '"');
    EXPECT_GT (close, open) << text.substring (0, 2000);
    if (close <= open)
        return current;
    text = text.replaceSection (open + 1, close - open - 1, pluginState.toBase64Encoding());
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

/** Prepares again for real (JUCE's hosting skips a prepare whose settings did not change): the
    stage restarts with 16 frames of silence and the bypass crossfade at dry. */
void restart (juce::AudioPluginInstance& p)
{
    p.releaseResources();
    p.prepareToPlay (rate, 256);
}

struct Shape
{
    double overtones;   ///< power of harmonics 2.. against the fundamental
    double high;        ///< share of the harmonic power at 8 kHz and above
};

Shape shapeOf (const std::vector<float>& x, double hz)
{
    const auto h = harmonics (x, hz, 100, 8000, 16000);
    double overtones = 0.0, high = 0.0, all = 0.0;
    for (size_t k = 1; k < h.size(); ++k)
    {
        all += h[k];
        overtones += k >= 2 ? h[k] : 0.0;
        high += k * hz >= 8000.0 ? h[k] : 0.0;
    }
    return { overtones / h[1], high / all };
}

class HostedFx : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    juce::VST3PluginFormat vst3;

    /** The VST3 as a host takes it: one stereo output by default; `sixOutputs` asks for the six
        channels of the instrument's layout on that output, `monoInput` for a mono input. */
    std::unique_ptr<juce::AudioPluginInstance> loadVst3 (bool monoInput = false, bool sixOutputs = false)
    {
        juce::String error;
        juce::PluginDescription type;
        auto p = gvn::test::loadVst3 (vst3, juce::File (GORVANTH_FX_VST3), rate, 256, error, &type);
        EXPECT_TRUE (error.isEmpty()) << error;
        if (p == nullptr)
            return nullptr;
        EXPECT_FALSE (type.isInstrument);
        EXPECT_EQ (type.category, "Fx");
        EXPECT_TRUE (p->enableAllBuses());
        EXPECT_EQ (p->getTotalNumOutputChannels(), 2);
        if (monoInput || sixOutputs)
        {
            auto layout = p->getBusesLayout();
            if (monoInput)
                layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
            if (sixOutputs)
                layout.outputBuses.getReference (0) = juce::AudioChannelSet::create5point1();
            EXPECT_TRUE (p->setBusesLayout (layout));
        }
        p->prepareToPlay (rate, 256);
        return p;
    }

    /** Everything the Done list asks of the audio path, on one hosted instance. */
    static void expectTheAudioPath (juce::AudioPluginInstance& p)
    {
        auto* doubling = byName (p, "doubling");
        auto* bypass = byName (p, "bypass all effects");
        ASSERT_TRUE (doubling != nullptr && bypass != nullptr);
        const int channels = std::max (2, std::max (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()));

        const Signal in { sine (440.0, 0.5f, 9000), sine (660.0, 0.25f, 9000, 1.0) };
        {
            SCOPED_TRACE ("empty chain, stereo in: 16 frames late");
            doubling->setValue (1.0f);
            restart (p);
            const auto out = run (p, in, 256, channels);
            EXPECT_LT (maxDifference (out[0], delayed (in[0], latency)), 1.0e-6f);
            EXPECT_LT (maxDifference (out[1], delayed (in[1], latency)), 1.0e-6f);
            EXPECT_EQ (p.getLatencySamples(), latency);   // LV2 hosts read it from the plug-in's port as it runs
        }
        {
            SCOPED_TRACE ("doubling off: the left input on both sides");
            doubling->setValue (0.0f);
            const auto out = run (p, in, 256, channels);
            EXPECT_LT (maxDifference (out[1], delayed (in[0], latency), latency + 256), 1.0e-6f);
        }

        const Signal guitar { sine (220.0, 0.5f, 24000), sine (220.0, 0.5f, 24000) };
        const auto shapeWith = [&] (const juce::MemoryBlock& state)
        {
            const auto hostState = asHostState (p, state);
            p.setStateInformation (hostState.getData(), (int) hostState.getSize());
            restart (p);
            return shapeOf (run (p, guitar, 256, channels)[0], 220.0);
        };
        const auto amp = shapeWith (chainState (false));
        const auto both = shapeWith (chainState (true));
        EXPECT_GT (both.overtones, 0.01) << "distorted";
        EXPECT_LT (both.high, amp.high * 0.1) << "filtered: " << both.high << " against the AMP alone " << amp.high;

        {
            SCOPED_TRACE ("bypass all effects: unchanged");
            bypass->setValue (1.0f);
            restart (p);
            const auto out = run (p, guitar, 256, channels);
            EXPECT_EQ (maxDifference (out[0], delayed (guitar[0], latency)), 0.0f);
            EXPECT_EQ (maxDifference (out[1], delayed (guitar[1], latency)), 0.0f);
            bypass->setValue (0.0f);
        }
    }

    /** The host's bypass with an AMP and a cabinet in the chain: the output keeps the 16-frame
        delay the host compensates (a bypassed track stays in time with its parallel copies) and
        fades to the dry input and back rather than jumping. */
    static void expectTheHostBypass (juce::AudioPluginInstance& p)
    {
        SCOPED_TRACE (p.getPluginDescription().pluginFormatName);
        const int channels = std::max (2, p.getTotalNumOutputChannels());
        const auto state = asHostState (p, chainState (true));
        p.setStateInformation (state.getData(), (int) state.getSize());
        restart (p);

        const int frames = 48000, switchAt = 12288;
        const Signal guitar { sine (220.0, 0.5f, frames), sine (220.0, 0.5f, frames) };
        const auto dry = delayed (guitar[0], latency);
        // A host switches its bypass parameter and then calls processBlockBypassed (JUCE's VST3
        // hosting sets the parameter itself, its LV2 hosting leaves that to the host).
        auto* hostBypass = p.getBypassParameter();
        ASSERT_NE (hostBypass, nullptr);
        const auto out = run (p, guitar, 256, channels, [&] (int start) { if (start == switchAt) hostBypass->setValue (1.0f); },
                              nullptr, switchAt);
        const auto distance = [&] (const std::vector<float>& x, int from, int length)
        {
            double sum = 0.0;
            for (int i = from; i < from + length; ++i)
                sum += std::fabs (x[(size_t) i] - dry[(size_t) i]);
            return sum / length;
        };
        const auto largestStep = [] (const std::vector<float>& x, int from, int to)
        {
            float step = 0.0f;
            for (int i = from + 1; i < to; ++i)
                step = std::max (step, std::fabs (x[(size_t) i] - x[(size_t) i - 1]));
            return step;
        };

        const double wet = distance (out[0], switchAt - 4096, 4096);
        ASSERT_GT (wet, 0.02) << "the chain changes the sound";
        EXPECT_GT (distance (out[0], switchAt, 64), 0.5 * wet) << "fades, does not jump to the dry input";
        EXPECT_LT (maxDifference (out[0], dry, frames - 8000), 1.0e-3f) << "bypassed: the dry input 16 frames late";
        EXPECT_LT (maxDifference (out[1], delayed (guitar[1], latency), frames - 8000), 1.0e-3f);
        // No jump: no step larger than the processed or the dry signal make on their own.
        const float steady = std::max (largestStep (out[0], switchAt - 4096, switchAt - 256), largestStep (dry, 1024, 4096));
        EXPECT_LE (largestStep (out[0], switchAt - 256, switchAt + 512), 1.2f * steady);

        // Back from the bypass: the chain fades in again from the dry input.
        hostBypass->setValue (0.0f);
        const auto back = run (p, guitar, 256, channels);
        EXPECT_LT (distance (back[0], 0, 64), 0.2 * wet);
        EXPECT_GT (distance (back[0], frames - 8000, 8000), 0.5 * wet);
    }

    /** Random host values and a chain, then the state into a second instance and back. */
    static void expectTheStateRoundTrip (juce::AudioPluginInstance& p, juce::AudioPluginInstance& second)
    {
        const auto chain = asHostState (p, chainState (true));
        p.setStateInformation (chain.getData(), (int) chain.getSize());
        auto& params = p.getParameters();
        std::mt19937 rng (30);
        for (int k = 0; k < 200; ++k)
            params[(int) (rng() % (unsigned) VorlakPlugin::numHostParameters)]->setValue ((float) (rng() % 1000) / 999.0f);
        run (p, { std::vector<float> (1024), std::vector<float> (1024) }, 256, std::max (2, p.getTotalNumOutputChannels()));

        juce::MemoryBlock saved, again;
        p.getStateInformation (saved);
        second.setStateInformation (saved.getData(), (int) saved.getSize());
        run (second, { std::vector<float> (256), std::vector<float> (256) }, 256, std::max (2, second.getTotalNumOutputChannels()));
        second.getStateInformation (again);
        EXPECT_EQ (again, saved);
        EXPECT_GT (saved.getSize(), 1000u);
        for (int h = 0; h < VorlakPlugin::numHostParameters; ++h)
            EXPECT_EQ (second.getParameters()[h]->getValue(), params[h]->getValue()) << h;
    }
};
} // namespace

TEST_F (HostedFx, Vst3IsAnEffectWithTheInstrumentsParameters)
{
    auto p = loadVst3();
    ASSERT_NE (p, nullptr) << "JUCE's VST3 hosting found no plug-in in " << GORVANTH_FX_VST3;
    EXPECT_EQ (p->getName(), "VorlakFX");
    EXPECT_TRUE (p->acceptsMidi());
    EXPECT_EQ (p->getTotalNumInputChannels(), 2);
    // One stereo output, even for a host that switches every bus on: a host that routes all of a
    // plug-in's outputs must not get six and export the first alone.
    EXPECT_EQ (p->getBusCount (false), 1);
    EXPECT_EQ (p->getTotalNumOutputChannels(), 2);

    const auto golden = goldenHostNames();
    ASSERT_EQ ((int) golden.size(), VorlakPlugin::numHostParameters);
    const auto& params = p->getParameters();
    ASSERT_GE (params.size(), VorlakPlugin::numHostParameters);
    for (int h = 0; h < VorlakPlugin::numHostParameters; ++h)
        EXPECT_EQ (params[h]->getName (100), golden[(size_t) h]) << h;
}

TEST_F (HostedFx, Vst3RunsTheInputThroughTheRack)
{
    auto p = loadVst3();
    ASSERT_NE (p, nullptr);
    expectTheAudioPath (*p);
    auto second = loadVst3();
    ASSERT_NE (second, nullptr);
    expectTheStateRoundTrip (*p, *second);
}

TEST_F (HostedFx, Vst3SwitchesToSixOutputsWhenTheHostAsks)
{
    auto p = loadVst3 (false, true);
    ASSERT_NE (p, nullptr);
    ASSERT_EQ (p->getTotalNumOutputChannels(), 6);
    const Signal in { sine (440.0, 0.5f, 4000), sine (660.0, 0.25f, 4000, 1.0) };
    byName (*p, "doubling")->setValue (1.0f);
    restart (*p);
    const auto out = run (*p, in, 256, 6);   // junk in the channels no input feeds
    EXPECT_LT (maxDifference (out[0], delayed (in[0], latency)), 1.0e-6f);
    EXPECT_LT (maxDifference (out[1], delayed (in[1], latency)), 1.0e-6f);
    EXPECT_EQ (out[2], out[0]);
    EXPECT_EQ (out[3], std::vector<float> (out[3].size()));
    EXPECT_EQ (out[4], std::vector<float> (out[4].size()));
    EXPECT_EQ (out[5], out[1]);
}

TEST_F (HostedFx, Vst3HostBypassKeepsTheDelayAndFades)
{
    auto p = loadVst3();
    ASSERT_NE (p, nullptr);
    expectTheHostBypass (*p);
}

TEST_F (HostedFx, Lv2HostBypassKeepsTheDelayAndFades)
{
    gvn::test::Lv2TestHost host { GORVANTH_FX_LV2_DIR, GORVANTH_FX_LV2URI };
    juce::String error;
    auto p = host.load (rate, 256, error);
    ASSERT_NE (p, nullptr) << error;
    p->prepareToPlay (rate, 256);
    expectTheHostBypass (*p);   // the bypass parameter is the bundle's lv2:enabled port
    p->releaseResources();
}

TEST_F (HostedFx, Vst3TakesAMonoInput)
{
    auto p = loadVst3 (true, true);
    ASSERT_NE (p, nullptr);
    ASSERT_EQ (p->getTotalNumInputChannels(), 1);
    const Signal in { sine (440.0, 0.5f, 4000) };
    for (const bool stereoIn : { false, true })
    {
        SCOPED_TRACE (stereoIn ? "doubling on: the missing right is silence" : "doubling off: left on both sides");
        byName (*p, "doubling")->setValue (stereoIn ? 1.0f : 0.0f);
        restart (*p);
        const auto out = run (*p, in, 256, 6);   // run() leaves junk in the channels no input feeds
        EXPECT_LT (maxDifference (out[0], delayed (in[0], latency)), 1.0e-6f);
        EXPECT_LT (maxDifference (out[1], stereoIn ? std::vector<float> (in[0].size()) : delayed (in[0], latency)), 1.0e-6f);
        EXPECT_EQ (out[5], out[1]);
    }
}

TEST_F (HostedFx, Lv2RunsTheInputThroughTheRack)
{
    gvn::test::Lv2TestHost host { GORVANTH_FX_LV2_DIR, GORVANTH_FX_LV2URI };
    juce::String error;
    auto p = host.load (rate, 256, error);
    ASSERT_NE (p, nullptr) << "JUCE's LV2 hosting found no plug-in in the bundle";
    EXPECT_TRUE (error.isEmpty()) << error;
    EXPECT_TRUE (p->acceptsMidi());
    EXPECT_GE (p->getTotalNumInputChannels(), 2);
    EXPECT_EQ (p->getNumPrograms(), 0) << "the bundle offers presets nobody can pick";

    std::set<juce::String> names;
    for (auto* param : p->getParameters())
        names.insert (param->getName (100));
    for (const auto& name : goldenHostNames())
        EXPECT_EQ (names.count (name), 1u) << name;

    p->enableAllBuses();
    EXPECT_EQ (p->getTotalNumOutputChannels(), 2) << "the bundle's ports: the stereo output only";
    p->prepareToPlay (rate, 256);
    expectTheAudioPath (*p);

    auto second = host.load (rate, 256, error);
    ASSERT_NE (second, nullptr);
    second->enableAllBuses();
    second->prepareToPlay (rate, 256);
    expectTheStateRoundTrip (*p, *second);
    second->releaseResources();
    p->releaseResources();
}

TEST_F (HostedFx, Lv2InstancesGoAwayWhileTheirMessageThreadReleasesEffects)
{
    // The plug-in's message thread (the wrapper's own) releases the effects that left the chain
    // on a timer, while the host destroys instances on its own thread: each instance goes at a
    // different moment of that timer's period, some while its release is under way.
    gvn::test::Lv2TestHost host { GORVANTH_FX_LV2_DIR, GORVANTH_FX_LV2URI };
    juce::MemoryBlock empty;
    {
        VorlakPlugin local;
        local.getStateInformation (empty);
    }
    const auto chain = chainState (true);
    for (int k = 0; k < 12; ++k)
    {
        SCOPED_TRACE (k);
        juce::String error;
        auto p = host.load (rate, 256, error);
        ASSERT_NE (p, nullptr) << error;
        p->enableAllBuses();
        const auto withChain = asHostState (*p, chain);
        p->setStateInformation (withChain.getData(), (int) withChain.getSize());
        p->prepareToPlay (rate, 256);
        run (*p, { std::vector<float> (512), std::vector<float> (512) }, 256, 2);
        const auto withoutChain = asHostState (*p, empty);
        p->setStateInformation (withoutChain.getData(), (int) withoutChain.getSize());   // the AMP and cabinet wait for release
        juce::Thread::sleep (5 * (k % 11));
        p->releaseResources();
        p.reset();
    }
}

TEST_F (HostedFx, Vst3GivesSilenceForABlockLargerThanItWasPreparedForAndThenPlaysOn)
{
    // A host that breaks its promise of a largest block gets silence for that block; the
    // wrapper's buffers are never overrun, and the next block of the promised size plays.
    auto p = loadVst3();
    ASSERT_NE (p, nullptr);
    juce::MidiBuffer midi;
    const auto sine = [] (juce::AudioBuffer<float>& b, int start)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (c, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (start + i) / rate));
    };

    juce::AudioBuffer<float> tooLarge (2, 4 * 256);
    sine (tooLarge, 0);
    p->processBlock (tooLarge, midi);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (tooLarge.getMagnitude (c, 0, tooLarge.getNumSamples()), 0.0f) << "channel " << c;

    juce::AudioBuffer<float> block (2, 256);
    float loudest = 0.0f;
    for (int n = 0; n < 8; ++n)
    {
        sine (block, n * 256);
        p->processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (block.getSample (c, i)));
        loudest = std::max (loudest, block.getMagnitude (0, block.getNumSamples()));
    }
    EXPECT_GT (loudest, 0.1f) << "the input plays on after the refused block";
}

TEST_F (HostedFx, Vst3BlocksAllocateNothingOnceRunning)
{
    // The wrapper maps the host's buses onto the plug-in's channels on every block; once the
    // first blocks have run, neither that nor the plug-in allocates.
    if (! gvn::test::AllocationCounter::available())
        GTEST_SKIP() << "allocations are not counted in this build";
    auto p = loadVst3();
    ASSERT_NE (p, nullptr);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, 256);
    const auto fill = [&block] (int start)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample (c, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (start + i) / rate));
    };
    for (int n = 0; n < 8; ++n)
    {
        fill (n * 256);
        p->processBlock (block, midi);
    }
    std::size_t allocations = 0;
    for (int n = 8; n < 40; ++n)
    {
        fill (n * 256);
        gvn::test::AllocationCounter counter;
        p->processBlock (block, midi);
        allocations += counter.count();
    }
    EXPECT_EQ (allocations, 0u);
}
