// The effects-only VorlakPlugin in process: what it builds (no sample patch, loaded from the start,
// fixed latency), the audio path (16 frames late whatever the host's blocks, the stereo-input
// rule with stereo, mono and one-channel buffers, the six-channel layout), the chain and its
// bypass crossfade, MIDI, and no allocation on the audio thread once warm.
#include "FxTestSupport.h"

#include "FftWisdomFile.h"
#include "InstrumentParams.h"
#include "SamplePatchUser.h"
#include "UsageCounters.h"
#include "UserDataFolder.h"
#include "VorlakPlugin.h"

#include <AllocationCounter.h>
#include <NamedMethodCall.h>
#include <StderrCapture.h>

#include <gtest/gtest.h>

#include <vesk/FFT.h>

#include <chrono>
#include <cstdio>
#include <cmath>
#include <thread>

using namespace gvn::fxtest;

namespace
{
namespace P = gvn::params::InstrumentParam;

constexpr int ampType = 123481, cabinetsType = 123482, compressorType = 123489, reverbType = 123492;

static_assert (VorlakPlugin::effectsOnly, "these tests are compiled against the effects-only build");

using gvn::test::call;

void setParam (VorlakPlugin& p, int index, float v) { p.setParameterValue (index, true, true, v); }

std::unique_ptr<VorlakPlugin> makeFx (int block = 256, bool monoInput = false)
{
    auto p = std::make_unique<VorlakPlugin>();
    if (monoInput)
    {
        auto layout = p->getBusesLayout();
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
        EXPECT_TRUE (p->setBusesLayout (layout));
    }
    p->prepareToPlay (rate, block);
    return p;
}

/** AMP then Cabinets with its first slot on (a cabinet with no slot on passes the audio as it is). */
void ampAndCabinet (VorlakPlugin& p, bool withCabinet = true)
{
    p.getRack().insertEffect (ampType, 0);
    if (! withCabinet)
        return;
    p.getRack().insertEffect (cabinetsType, 1);
    const int slotOn = p.findParameter ("Cabinets 1 On 1");
    ASSERT_GE (slotOn, 0);
    setParam (p, slotOn, 1.0f);
}

Signal stereoSines (int frames) { return { sine (440.0, 0.5f, frames), sine (660.0, 0.25f, frames, 1.0) }; }
} // namespace

TEST (VorlakFxObject, ReadsAsLoadedWithoutASamplePatchAndKeepsItsLatency)
{
    gvn::test::StderrCapture err;
    auto p = std::make_unique<VorlakPlugin>();
    EXPECT_EQ (p->getName(), "VorlakFX");
    EXPECT_EQ (p->getNumParams(), VorlakPlugin::numParameters);
    EXPECT_EQ (p->getNumHostParameters(), VorlakPlugin::numHostParameters);
    EXPECT_EQ (p->getTotalNumInputChannels(), 2);
    EXPECT_EQ (p->getTotalNumOutputChannels(), 2);   // the side pairs are the host's to enable
    EXPECT_EQ (p->getLatencySamples(), 16);

    // Before any prepare, and however often the editor asks to load.
    EXPECT_EQ (call<std::int32_t> (*p, "GetLoadingCounter"), 100);
    EXPECT_EQ (call<float> (*p, "GetLoadingCounterFloat"), 1.0f);
    for (int i = 0; i < 3; ++i)
        call<int> (*p, "StartLoadingSamples");
    juce::StringArray messages { "as it was" };
    call<int> (*p, "FetchLoadingMessageTo", messages);
    EXPECT_EQ (messages, juce::StringArray { "as it was" });

    auto second = std::make_unique<VorlakPlugin>();
    EXPECT_EQ (Counter::getInstance().liveInstances.load(), 2);
    EXPECT_EQ ((SharedSingleton<GVNSamplePatch, true>::getUserCount()), 0);

    // The latency is fixed: the timing rows the instrument's latency follows change nothing.
    for (double r : { 44100.0, 96000.0 })
    {
        setParam (*p, P::chordDetectTime, 1.0f);
        setParam (*p, P::sampleStart, 0.0f);
        p->prepareToPlay (r, 512);
        p->deliverMessageThreadWork();
        EXPECT_EQ (p->getLatencySamples(), 16) << r;
    }

    second.reset();
    p.reset();
    err.stop();
    EXPECT_EQ (err.text().find ("GVNSamplePatch"), std::string::npos) << err.text();
    EXPECT_EQ ((SharedSingleton<GVNSamplePatch, true>::getUserCount()), 0);
}

//==============================================================================
class VorlakFxBlocks : public ::testing::TestWithParam<int> {};

TEST_P (VorlakFxBlocks, EmptyChainPassesTheInputSixteenFramesLateOnSixChannels)
{
    const int block = GetParam();
    auto p = makeFx (block);
    setParam (*p, P::doubling, 1.0f);   // stereo in
    const auto in = stereoSines (9000);
    const auto out = run (*p, in, block, 6);

    // From the first block after the preparation on: the chain's copies equal the dry block.
    EXPECT_LT (maxDifference (out[0], delayed (in[0], latency)), 1.0e-6f);
    EXPECT_LT (maxDifference (out[1], delayed (in[1], latency)), 1.0e-6f);
    for (int i = 0; i < latency; ++i)
        ASSERT_EQ (out[0][(size_t) i], 0.0f) << i;

    // Channels 2 and 5 copy the master pair; 3 and 4 are silent whatever the host left in them.
    EXPECT_EQ (out[2], out[0]);
    EXPECT_EQ (out[5], out[1]);
    EXPECT_EQ (maxDifference (out[3], std::vector<float> (out[3].size())), 0.0f);
    EXPECT_EQ (maxDifference (out[4], std::vector<float> (out[4].size())), 0.0f);
}

TEST_P (VorlakFxBlocks, ChainOutputDoesNotDependOnTheHostBlock)
{
    // The stage hands the chain 16 frames at a time, so the effects' per-call state moves the
    // same way whatever the host's block lengths.
    const auto in = stereoSines (12000);
    auto reference = makeFx (64);
    ampAndCabinet (*reference);
    const auto expected = run (*reference, in, 64);

    auto p = makeFx (GetParam());
    ampAndCabinet (*p);
    const auto out = run (*p, in, GetParam());
    EXPECT_EQ (maxDifference (out[0], expected[0]), 0.0f);
    EXPECT_EQ (maxDifference (out[1], expected[1]), 0.0f);
}

// 1004 frames is the longest piece the stage takes at once; 2048 is cut into pieces.
INSTANTIATE_TEST_SUITE_P (HostBlocks, VorlakFxBlocks, ::testing::Values (1, 15, 16, 100, 1004, 1005, 2048));

//==============================================================================
// A first start with no kept plans, as the plug-in binaries run it: the chain's transforms start
// from FFTW's estimate plans at once, the measured ones come in from the background and are kept
// in the per-user folder, and the sound stays within float rounding of a start that finds them.
TEST (VorlakFxAudio, AFirstStartPlaysOnEstimatePlansAndKeepsTheMeasuredOnes)
{
    const auto file = UserDataFolder::root().getChildFile (FftWisdomFile::fileName);
    ASSERT_FALSE (file.exists());
    const auto in = stereoSines (48000);
    vesk::fft_set_background_measuring (true);
    auto first = makeFx (256);
    ampAndCabinet (*first);
    const auto out = run (*first, in, 256);   // on the estimate plans, or the measured ones from a swap on

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
    while (vesk::fft_measurements_pending() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ (vesk::fft_measurements_pending(), 0u);
    // The measuring thread wrote the file when it ran out of work; it holds every measured size.
    ASSERT_TRUE (file.existsAsFile());
    const auto text = file.loadFileAsString().toStdString();
    EXPECT_TRUE (vesk::fft_import_wisdom (text));
    EXPECT_EQ (vesk::fft_export_wisdom(), text);

    // The next start finds every plan measured and plays what the first start played.
    auto second = makeFx (256);
    ampAndCabinet (*second);
    EXPECT_EQ (vesk::fft_measurements_pending(), 0u) << "nothing left to measure";
    const auto expected = run (*second, in, 256);
    vesk::fft_set_background_measuring (false);
    std::printf ("estimate plans against measured ones: largest difference %.3g, %.3g\n",
                 (double) maxDifference (out[0], expected[0]), (double) maxDifference (out[1], expected[1]));
    EXPECT_LT (maxDifference (out[0], expected[0]), 1.0e-5f);
    EXPECT_LT (maxDifference (out[1], expected[1]), 1.0e-5f);
}

TEST (VorlakFxAudio, StereoInputRuleForStereoMonoAndOneChannelBuffers)
{
    struct Case { const char* name; bool monoLayout; int bufferChannels; bool doubling; bool rightIsLeft; bool rightSilent; };
    const Case cases[] {
        { "stereo in, doubling off: left on both sides", false, 2, false, true, false },
        { "stereo in, doubling on: the pair as it is", false, 2, true, false, false },
        { "mono in, doubling off: left on both sides", true, 2, false, true, false },
        { "mono in, doubling on: the missing right is silence", true, 2, true, false, true },
        { "one-channel buffer, doubling off", false, 1, false, false, false },
        { "one-channel buffer, doubling on", false, 1, true, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = makeFx (256, c.monoLayout);
        setParam (*p, P::doubling, c.doubling ? 1.0f : 0.0f);
        auto in = stereoSines (4000);
        if (c.monoLayout || c.bufferChannels == 1)
            in.resize (1);   // run() fills the right channel of a mono layout with junk
        const auto out = run (*p, in, 256, c.bufferChannels);

        ASSERT_EQ ((int) out.size(), c.bufferChannels);
        EXPECT_LT (maxDifference (out[0], delayed (in[0], latency)), 1.0e-6f);
        if (c.rightIsLeft)
        {
            EXPECT_LT (maxDifference (out[1], out[0]), 1.0e-6f);
        }
        if (c.rightSilent)
        {
            EXPECT_EQ (maxDifference (out[1], std::vector<float> (out[1].size())), 0.0f);
        }
        if (! c.monoLayout && c.bufferChannels == 2 && ! c.rightIsLeft)
        {
            EXPECT_LT (maxDifference (out[1], delayed (in[1], latency)), 1.0e-6f);
        }
    }
}

TEST (VorlakFxAudio, AmpAndCabinetDistortAndFilterAndBypassPassesTheDry)
{
    const int frames = 24000;
    const Signal in { sine (220.0, 0.5f, frames), sine (220.0, 0.5f, frames) };
    const int from = 8000, length = 16000;

    const auto measure = [&] (const std::vector<float>& x)
    {
        const auto h = harmonics (x, 220.0, 100, from, length);
        double overtones = 0.0, high = 0.0, all = 0.0;
        for (size_t k = 1; k < h.size(); ++k)
        {
            all += h[k];
            if (k >= 2)
                overtones += h[k];
            if (k * 220.0 >= 8000.0)
                high += h[k];
        }
        return std::pair { overtones / h[1], high / all };
    };

    auto ampOnly = makeFx();
    ampAndCabinet (*ampOnly, false);
    const auto [ampOvertones, ampHigh] = measure (run (*ampOnly, in, 256)[0]);

    auto both = makeFx();
    ampAndCabinet (*both);
    const auto out = run (*both, in, 256);
    const auto [overtones, high] = measure (out[0]);

    const auto [dryOvertones, dryHigh] = measure (delayed (in[0], latency));
    EXPECT_LT (dryOvertones, 1.0e-6);
    EXPECT_GT (ampOvertones, 0.01) << "the AMP distorts";
    EXPECT_GT (overtones, 0.01) << "and so does the chain";
    EXPECT_LT (high, ampHigh * 0.1) << "the cabinet takes the top off: " << high << " against " << ampHigh;

    // Bypassed from the start, the same chain lets the dry input through unchanged.
    auto bypassed = makeFx();
    ampAndCabinet (*bypassed);
    setParam (*bypassed, P::bypassAllEffects, 1.0f);
    const auto dry = run (*bypassed, in, 256);
    EXPECT_EQ (maxDifference (dry[0], delayed (in[0], latency)), 0.0f);
    EXPECT_EQ (maxDifference (dry[1], delayed (in[1], latency)), 0.0f);
}

TEST (VorlakFxAudio, BypassFadesToTheDryWithTheChainsCoefficient)
{
    const int frames = 20000, switchAt = 8192;   // the switch comes between host blocks
    const Signal in { sine (220.0, 0.5f, frames), sine (220.0, 0.5f, frames) };

    auto steady = makeFx();
    ampAndCabinet (*steady);
    const auto wetRun = run (*steady, in, 256);

    auto p = makeFx();
    ampAndCabinet (*p);
    const auto out = run (*p, in, 256, 2, [&] (int start)
    {
        if (start == switchAt)
            setParam (*p, P::bypassAllEffects, 1.0f);
    });

    // Output frame i carries input frame m = i - 16. With the chain's gain g after input frame m,
    // output = dry (1 - g) + wet g; unbypassed g = 1 - 0.999^(m + 1), bypassed from input frame
    // switchAt on it decays by 0.999 per frame.
    const auto dry = delayed (in[0], latency);
    double gOn = 0.0, gOff = 0.0;
    float worst = 0.0f;
    for (int i = latency; i < frames; ++i)
    {
        const int m = i - latency;
        gOn = 0.999 * gOn + 0.001;
        gOff = m < switchAt ? gOn : 0.999 * gOff;
        const double wet = (wetRun[0][(size_t) i] - dry[(size_t) i] * (1.0 - gOn)) / gOn;
        const double expected = dry[(size_t) i] * (1.0 - gOff) + wet * gOff;
        worst = std::max (worst, (float) std::fabs (out[0][(size_t) i] - expected));
    }
    EXPECT_LT (worst, 1.0e-3f);

    // Not at once: a quarter of a second after the switch the wet share is still audible.
    const int i = switchAt + latency + 1000;
    EXPECT_GT (std::fabs (out[0][(size_t) i] - dry[(size_t) i]), 1.0e-3f);
}

TEST (VorlakFxAudio, NotesMakeNoSoundAndAMappedControllerSwitchesTheBypass)
{
    auto p = makeFx();
    ampAndCabinet (*p);
    p->assignController (20, P::bypassAllEffects, true);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 127), 0);
    for (int key : { 40, 45, 52, 64 })
        midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 110), 0);
    const Signal in { sine (330.0, 0.3f, 6000), sine (330.0, 0.3f, 6000) };
    const auto out = run (*p, in, 256, 2, {}, &midi);

    EXPECT_GE (p->parameter (P::bypassAllEffects).value.load(), 0.5f);
    EXPECT_EQ (maxDifference (out[0], delayed (in[0], latency)), 0.0f);
    EXPECT_EQ (maxDifference (out[1], delayed (in[1], latency)), 0.0f);
}

TEST (VorlakFxAudio, TheHostHearsOfAJoiningEffectsSwitchFromTheBlocksThread)
{
    // An effect that joins the chain is announced again once the audio thread has taken it over,
    // at the end of that block and from its thread: JUCE's LV2 wrapper keeps the state its host
    // listener changes unsynchronised with the block's own parameter writes.
    auto p = makeFx();
    p->getRack().insertEffect (ampType, 0);
    auto* amp = p->getRack().readChain().entries[0];
    ASSERT_TRUE (amp != nullptr && amp->hasOnOffSwitch());
    const int hostIndex = p->parameter (amp->getParamIndex (0)).hostIndex;
    ASSERT_GE (hostIndex, 0);

    struct Listener final : juce::AudioProcessorListener
    {
        explicit Listener (int h) : watched (h) {}
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            if (index != watched)
                return;
            ++calls;
            thread = std::this_thread::get_id();
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        const int watched;
        int calls = 0;
        std::thread::id thread;
    } listener (hostIndex);
    p->addListener (&listener);

    std::thread::id audioThread;
    std::thread audio ([&]
    {
        audioThread = std::this_thread::get_id();
        run (*p, stereoSines (1024), 256, 2);
    });
    audio.join();
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (listener.thread, audioThread);

    // Nothing more to tell: later blocks and the message-thread work announce nothing.
    run (*p, stereoSines (1024), 256, 2);
    p->deliverMessageThreadWork();
    EXPECT_EQ (listener.calls, 1);
    p->removeListener (&listener);
}

TEST (VorlakFxAudio, NoAllocationOnTheAudioThreadOnceWarm)
{
    if (! gvn::test::AllocationCounter::available())
        GTEST_SKIP() << "allocation counting is not available in this build";
    auto p = makeFx (128);
    for (int type : { ampType, cabinetsType, compressorType, reverbType })
        p->getRack().insertEffect (type, p->getRack().readChain().count);
    const int slotOn = p->findParameter ("Cabinets 1 On 1");
    ASSERT_GE (slotOn, 0);
    setParam (*p, slotOn, 1.0f);

    const Signal in { sine (196.0, 0.4f, 48000), sine (247.0, 0.4f, 48000) };
    run (*p, in, 128);   // warm: the pools grow in the first blocks

    const auto& host = p->getParameters();
    juce::AudioBuffer<float> buffer (6, 128);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    std::size_t allocations = 0;
    int automated = 0;
    for (int start = 0; start + 128 <= 48000; start += 128)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, in[(size_t) c].data() + start, 128);
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + start % 24, (juce::uint8) 100), 3);
        gvn::test::AllocationCounter counter;
        host[(automated++) % host.size()]->setValue ((float) ((start / 128) % 10) / 10.0f);
        p->processBlock (buffer, midi);
        allocations += counter.count();
    }
    EXPECT_EQ (allocations, 0u);
}
