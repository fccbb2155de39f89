// The instrument in process: what it builds, how it plays (pitch, onsets against the reported
// latency, strum timing, block sizes and rates), the output layout, the display and keyboard
// state, the loop player, the latency rule, bad host input, and no allocation once warm.
#include "ProcessorTestSupport.h"
#include "RackEffectTypes.h"

#include "AppDataFiles.h"
#include "FftWisdomFile.h"
#include "GuitarNeckInfo.h"
#include "InstrumentParams.h"
#include "UsageCounterFiles.h"
#include "UsageCounters.h"
#include "UserDataFolder.h"

#include <AllocationCounter.h>
#include <TempDir.h>

#include <gtest/gtest.h>
#include <vesk/FFT.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sys/stat.h>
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
    EXPECT_TRUE (p->hasEditor());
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
    // The latency counts the demo library's lead-in (less the "sample start" skip), the chord
    // wait and the sampler's 16 frames: each onset is at its note time plus the latency.
    EXPECT_GT (latency, (int) (rate * 0.020));
    for (const auto& n : notes)
    {
        SCOPED_TRACE (n.key);
        const auto scheduled = (std::int64_t) std::llround (n.start * rate) + latency;
        const auto onset = onsetAfter (audio[0], (std::int64_t) std::llround (n.start * rate), 1.0e-3f);
        ASSERT_GE (onset, 0);
        std::printf ("note %d: onset %+.2f ms from note + latency (%d)\n", n.key, (double) (onset - scheduled) / rate * 1000.0, latency);
        EXPECT_NEAR ((double) (onset - scheduled) / rate * 1000.0, 0.0, 8.0);
        const double f = fundamentalNear (audio[0], onset + (std::int64_t) (0.2 * rate), 4800, 440.0 * std::pow (2.0, (n.key - 69) / 12.0), rate);
        ASSERT_GT (f, 0.0);
        EXPECT_NEAR (centsOff (f, n.key), 0.0, pitchToleranceCents);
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

// A prepare that measured transform plans keeps them in the per-user folder, in a form FFTW reads
// back, so the next start of the process plans at once.
TEST (VorlakPluginBuild, KeepsMeasuredTransformPlansInThePerUserFolder)
{
    demoLibrary();
    const auto file = UserDataFolder::root().getChildFile (FftWisdomFile::fileName);
    auto p = std::make_unique<VorlakPlugin>();
    p->getRack().insertEffect (123482, 0);   // Cabinets: convolvers
    p->prepareToPlay (rate, 256);
    ASSERT_TRUE (file.existsAsFile());
    const auto text = file.loadFileAsString().toStdString();
    EXPECT_TRUE (vesk::fft_import_wisdom (text));
    EXPECT_EQ (vesk::fft_export_wisdom(), text);   // nothing measured since is missing from the file

    // A prepare that measured nothing new leaves the file alone: it neither merges in nor writes
    // back what another process has added to it meanwhile (here a result of a size never planned).
    const auto entry = text.find ("\n  (fftwf_codelet");
    ASSERT_NE (entry, std::string::npos);
    const auto entryEnd = text.find (')', entry);
    auto foreign = text.substr (entry, entryEnd + 1 - entry);
    foreign.replace (foreign.size() - 9, 8, "0badf00d");
    auto grown = text;
    grown.insert (entryEnd + 1, foreign);
    ASSERT_TRUE (file.replaceWithText (grown, false, false, "\n"));
    struct stat before {};
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &before), 0);
    p->releaseResources();
    p->prepareToPlay (rate, 256);
    struct stat after {};
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &after), 0);
    EXPECT_EQ (after.st_ino, before.st_ino) << "the file was written again";
    EXPECT_EQ (file.loadFileAsString().toStdString(), grown);
}

TEST (VorlakPluginBuild, StringSideRunsWithTheTunedTimings)
{
    demoLibrary();
    auto p = std::make_unique<VorlakPlugin>();
    const auto tuned = StringSideTimings::tuned();
    const auto& t = p->getStrings().getTimings();
    EXPECT_NE (tuned.alternatorGapMs[0], StringSideTimings {}.alternatorGapMs[0]);
    EXPECT_EQ (t.alternatorGapMs, tuned.alternatorGapMs);
    EXPECT_EQ (t.speedMeterGapMs, tuned.speedMeterGapMs);
    EXPECT_EQ (t.humaniseEarlyMs, tuned.humaniseEarlyMs);
}

namespace
{
/** Onset (ms after the note) and pitch (cents) of each note of a render. */
struct Heard { double onsetMs; double cents; };

std::vector<Heard> listen (const std::vector<std::vector<float>>& audio, const std::vector<Note>& notes, double r, int latency)
{
    std::vector<Heard> heard;
    for (const auto& n : notes)
    {
        const auto from = (std::int64_t) std::llround (n.start * r);
        const auto onset = onsetAfter (audio[0], from, 1.0e-3f);
        if (onset < 0)
        {
            heard.push_back ({ -1.0, 1.0e9 });
            continue;
        }
        const double f = fundamentalNear (audio[0], onset + (std::int64_t) (0.2 * r), (int) (0.1 * r),
                                          440.0 * std::pow (2.0, (n.key - 69) / 12.0), r);
        heard.push_back ({ (double) (onset - from - latency) / r * 1000.0, f > 0.0 ? centsOff (f, n.key) : 1.0e9 });
    }
    return heard;
}
} // namespace

TEST (VorlakPluginPlay, BlockSizesAndRatesPlayTheSameMusic)
{
    const std::vector<Note> notes { { 45, 100, 0.2, 0.5 }, { 57, 90, 0.9, 0.5 } };
    struct Case { double rate; int block; };
    const Case cases[] { { 48000.0, 64 }, { 48000.0, 1 }, { 48000.0, 15 }, { 48000.0, 16 }, { 48000.0, 17 },
                         { 48000.0, 1000 }, { 48000.0, 2048 }, { 44100.0, 64 }, { 96000.0, 64 } };
    std::vector<Heard> reference;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, block " << c.block);
        auto p = makeLoaded (c.rate, c.block);
        p->setParameterValue (P::sustainPedal, true, true, 0.0f);
        p->getStrings().setRandomSeed (5);
        p->getKernel().setRandomSeed (5);
        p->setNonRealtime (true);
        p->prepareToPlay (c.rate, c.block);
        const auto audio = render (*p, notesAt (notes, c.rate), 1.6, c.rate, c.block);
        for (const auto& ch : audio)
            for (float x : ch)
                ASSERT_TRUE (std::isfinite (x));
        const auto heard = listen (audio, notes, c.rate, p->computeLatency (c.rate));
        if (reference.empty())
            reference = heard;
        for (size_t i = 0; i < notes.size(); ++i)
        {
            EXPECT_NEAR (heard[i].onsetMs, reference[i].onsetMs, 1.0) << "note " << i;
            EXPECT_NEAR (heard[i].cents, 0.0, pitchToleranceCents) << "note " << i;
        }
    }
}

TEST (VorlakPluginPlay, OutputLayoutCopiesTheMasterToTheSideBuses)
{
    auto p = makeLoaded (rate, 256);
    const std::vector<Note> notes { { 50, 100, 0.0, 0.5 } };
    for (int channels : { 4, 6, 8 })
    {
        SCOPED_TRACE (channels);
        const auto audio = render (*p, notesAt (notes, rate), 0.5, rate, 256, channels);
        float level = 0.0f;
        for (size_t i = 0; i < audio[0].size(); ++i)
        {
            level = std::max (level, std::fabs (audio[0][i]));
            ASSERT_EQ (audio[2][i], audio[0][i]);
            ASSERT_EQ (audio[3][i], 0.0f);
            if (channels >= 6)
            {
                ASSERT_EQ (audio[4][i], 0.0f);
                ASSERT_EQ (audio[5][i], audio[1][i]);
            }
            for (int c = 6; c < channels; ++c)
                ASSERT_EQ (audio[(size_t) c][i], 0.0f);
        }
        EXPECT_GT (level, 1.0e-3f);
    }
}

TEST (VorlakPluginPlay, DisplayAndKeyboardStateFollowThePlaying)
{
    auto p = makeLoaded (rate, 256);
    EXPECT_FALSE (call<bool> (*p, "isSomeFretJustPlayed"));

    juce::MidiMessageSequence midi = notesAt ({ { 52, 100, 0.0, 0.4 } }, rate);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192), 10.0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 10.0);
    render (*p, midi, 0.2, rate, 256);
    EXPECT_TRUE (call<bool> (*p, "isSomeFretJustPlayed"));
    EXPECT_FALSE (call<bool> (*p, "isSomeFretJustPlayed"));
    const int string = call<std::int32_t> (*p, "GetLastPlayingString");
    ASSERT_GE (string, 0);
    EXPECT_GE (call<std::int32_t> (*p, "GetThisStringPlayingFret", (std::int8_t) string), 0);
    float one = 1.0f;
    std::int32_t oneBits;
    std::memcpy (&oneBits, &one, 4);
    EXPECT_EQ (call<std::int32_t> (*p, "GetStringJustPlayed", (std::int8_t) string), oneBits);
    EXPECT_EQ (call<std::int32_t> (*p, "GetStringJustPlayed", (std::int8_t) string), 0);
    EXPECT_NEAR (call<float> (*p, "GetPitchbendValue"), 8192.0f / 16383.0f, 1.0e-6f);
    EXPECT_NEAR (call<float> (*p, "getCC1Value"), 1.0f, 1.0e-6f);
    EXPECT_GT (call<float> (*p, "getMasterLevelmeter", (std::int32_t) 0), 0.0f);
    EXPECT_EQ (call<std::int32_t> (*p, "GetThisStringPlayingFret", (std::int8_t) 99), -1);

    // The on-screen keyboard: entry k plays note k - 12; the key display follows the block's MIDI.
    auto* keys = call<VorlakKeyboardState*> (*p, "GetMidiKeyboardState");
    ASSERT_EQ (keys, static_cast<VorlakKeyboardState*> (p.get()));
    keys->writeKey (60 + 12, 90);
    render (*p, {}, 0.01, rate, 256);
    EXPECT_EQ (keys->keyDisplay[72].load() & 1, 1);
    keys->writeKey (60 + 12, VorlakKeyboardState::released);
    render (*p, {}, 0.01, rate, 256);
    EXPECT_EQ (keys->keyDisplay[72].load() & 1, 0);
}

TEST (VorlakPluginPlay, TheNeckPlaysAStringAtAFretAndReleasesIt)
{
    // "playNote" as the neck calls it: string 1..7 as an 8-bit number, fret as a signed 16-bit
    // number, -1 releasing the string.
    auto p = makeLoaded (rate, 256);
    p->setNonRealtime (true);
    const auto playNote = [&p] (int string, int fret) { call<int> (*p, "playNote", (std::uint8_t) string, (std::int16_t) fret); };
    const auto rms = [] (const std::vector<float>& x, double from, double to)
    {
        double sum = 0.0;
        const auto a = (size_t) (from * rate), b = std::min (x.size(), (size_t) (to * rate));
        for (size_t i = a; i < b; ++i)
            sum += (double) x[i] * x[i];
        return std::sqrt (sum / (double) std::max<size_t> (1, b - a));
    };

    playNote (3, 5);
    const auto held = render (*p, {}, 1.0, rate, 256);
    const auto onset = onsetAfter (held[0], 0, 1.0e-3f);
    ASSERT_GE (onset, 0) << "the appointed string did not sound";
    EXPECT_LT (onset, (std::int64_t) (0.15 * rate));
    const double expected = 440.0 * std::pow (2.0, (GuitarNeckInfo::noteAt (3, 5, false) - 69) / 12.0);
    const double f = fundamentalNear (held[0], onset + (std::int64_t) (0.2 * rate), 4800, expected, rate);
    ASSERT_GT (f, 0.0);
    EXPECT_NEAR (1200.0 * std::log2 (f / expected), 0.0, pitchToleranceCents);
    EXPECT_EQ (call<std::int32_t> (*p, "GetThisStringPlayingFret", (std::int8_t) 2), 5);
    const double ringing = rms (held[0], 0.8, 1.0);
    ASSERT_GT (ringing, 1.0e-4);

    // -1 releases the string: far below the level at which it was ringing.
    playNote (3, -1);
    const auto released = render (*p, {}, 1.0, rate, 256);
    EXPECT_LT (rms (released[0], 0.8, 1.0), ringing * 0.01);

    // Out of range: refused, nothing plays.
    for (const auto& [string, fret] : std::vector<std::pair<int, int>> { { 0, 3 }, { 8, 3 }, { 255, 3 }, { 2, 25 }, { 2, -2 }, { 2, 32767 }, { 2, -32768 } })
        playNote (string, fret);
    const auto after = render (*p, {}, 0.5, rate, 256);
    EXPECT_LT (rms (after[0], 0.0, 0.5), ringing * 0.01);
    for (std::int8_t s = 0; s < 7; ++s)
        EXPECT_EQ (call<std::int32_t> (*p, "GetThisStringPlayingFret", s), -1) << (int) s;
}

TEST (VorlakPluginPlay, LatencyCountsTheLeadInTheChordWaitAndTheSamplerBlock)
{
    demoLibrary();
    const KeptSettingFiles keepSettings;   // the values below would reach every plug-in built after this test
    auto p = std::make_unique<VorlakPlugin>();
    p->setParameterValue (P::sampleStart, true, true, 0.0f);
    p->setParameterValue (P::chordDetectTime, true, true, 0.0f);   // 0.03 ms
    EXPECT_EQ (p->computeLatency (48000.0), 1632 + 1 + 16);
    p->setParameterValue (P::sampleStart, true, true, 1.0f);
    EXPECT_EQ (p->computeLatency (48000.0), 192 + 1 + 16);
    p->prepareToPlay (48000.0, 64);
    EXPECT_EQ (p->getLatencySamples(), 192 + 1 + 16);

    // A change while playing reaches the host at the end of the block that made it, from the
    // thread that runs the blocks: JUCE's LV2 wrapper reads the latency there after every block,
    // so no other thread may write it while blocks run.
    struct Listener final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.latencyChanged)
            {
                ++calls;
                thread = std::this_thread::get_id();
            }
        }
        int calls = 0;
        std::thread::id thread;
    } listener;
    p->addListener (&listener);
    p->setParameterValue (P::sampleStart, true, true, 0.0f);
    std::thread::id audioThread;
    std::thread audio ([&]
    {
        audioThread = std::this_thread::get_id();
        render (*p, {}, 0.01, 48000.0, 64);
    });
    audio.join();
    EXPECT_EQ (p->getPendingLatency(), 1649);
    EXPECT_EQ (p->getLatencySamples(), 1649);
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (listener.thread, audioThread);
    p->removeListener (&listener);
}

namespace
{
/** A play head with any values the test sets. */
struct TestPlayHead final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};
} // namespace

TEST (VorlakPluginPlay, BadHostValuesGiveFiniteOutput)
{
    auto p = makeLoaded (rate, 256);
    TestPlayHead head;
    p->setPlayHead (&head);
    {
        auto& loop = p->getLoopPlayer();
        LoopPreviewState::ScopedLock edit (loop);
        loop.events.clear();
        loop.events.addEvent (juce::MidiMessage::noteOn (1, 52, (juce::uint8) 100), 0.0);
        loop.events.addEvent (juce::MidiMessage::noteOff (1, 52), 240.0);
        loop.ticksPerQuarter = 480;
        loop.bpm = 120.0f;
        loop.syncToHost = true;
        loop.playing = true;
    }
    const auto playBlocks = [&] (const juce::MidiMessageSequence& midi, double seconds)
    {
        const auto audio = render (*p, midi, seconds, rate, 256);
        for (const auto& ch : audio)
            for (size_t i = 256; i < ch.size(); ++i)   // finite from the block after the bad value
                if (! std::isfinite (ch[i]))
                    return false;
        return true;
    };

    // Tempo 0, negative, NaN; a meter with a 0 in it: the last valid tempo is kept.
    head.info.setBpm (90.0);
    head.info.setIsPlaying (true);
    head.info.setPpqPosition (1.5);
    head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    EXPECT_TRUE (playBlocks ({}, 0.05));
    EXPECT_EQ (p->getHostTempo(), 90.0f);
    for (double bpm : { 0.0, -120.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        head.info.setBpm (bpm);
        head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 0, 0 });
        EXPECT_TRUE (playBlocks ({}, 0.05)) << bpm;
        EXPECT_EQ (p->getHostTempo(), 90.0f) << bpm;
    }

    // NaN and out-of-range automation of every host parameter, and NaN in the host's buffer.
    for (auto* param : p->getParameters())
        param->setValue (std::numeric_limits<float>::quiet_NaN());
    for (auto* param : p->getParameters())
        param->setValue (param->getParameterIndex() % 2 == 0 ? 7.0f : -3.0f);
    for (int i = 0; i < p->getNumParams(); ++i)
        ASSERT_TRUE (p->parameter (i).value.load() >= 0.0f && p->parameter (i).value.load() <= 1.0f) << p->parameter (i).name;
    juce::AudioBuffer<float> nanBuffer (2, 256);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (nanBuffer.getWritePointer (c), std::numeric_limits<float>::quiet_NaN(), 256);
    juce::MidiBuffer none;
    p->processBlock (nanBuffer, none);
    EXPECT_TRUE (playBlocks (notesAt ({ { 45, 100, 0.0, 0.3 } }, rate), 1.0));
    p->setPlayHead (nullptr);
}

TEST (VorlakPluginPlay, NoAllocationOnTheAudioThreadOnceWarm)
{
    if (! gvn::test::AllocationCounter::available())
        GTEST_SKIP() << "allocation counting is not available in this build";
    auto p = makeLoaded (rate, 128);
    auto& rack = p->getRack();
    // A typical chain, a MIDI-learnt controller on the AMP's first parameter.
    rack.insertEffect (123481, 0);
    rack.insertEffect (123482, 1);
    rack.insertEffect (123489, 2);
    rack.insertEffect (123492, 3);
    p->assignController (20, rack.getRegistered (15)->getParamIndex (1), true);

    const std::vector<Note> phrase { { 40, 100, 0.0, 0.3 }, { 47, 90, 0.0, 0.3 }, { 52, 80, 0.0, 0.3 },
                                     { 55, 100, 0.35, 0.2 }, { 57, 100, 0.6, 0.2 } };
    auto midi = notesAt (phrase, rate);
    for (int i = 0; i < 20; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, (i * 13) % 128), (double) (i * 2000));
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 30000.0);
    midi.sort();

    // Warm: the pools grow while the first phrases play.
    for (int i = 0; i < 3; ++i)
        render (*p, midi, 1.0, rate, 128);

    std::atomic<bool> editing { true };
    std::thread editor ([&]
    {
        int k = 0;
        while (editing.load())
        {
            rack.insertEffect (EffectRack::firstRackEffectTypeID + (k % EffectRack::numRackEffectTypes), 2);   // prepared here, on the editing thread
            rack.removeEffect (2);
            rack.releaseUnusedEffects();   // frees it once the audio thread has let it go
            ++k;
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    const auto& host = p->getParameters();
    std::size_t allocations = 0;
    int automated = 0;
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer events;
    events.ensureSize (4096);
    int next = 0;
    for (std::int64_t start = 0; start < (std::int64_t) rate; start += 128)
    {
        events.clear();
        while (next < midi.getNumEvents() && midi.getEventPointer (next)->message.getTimeStamp() < (double) (start + 128))
        {
            const auto& m = midi.getEventPointer (next++)->message;
            events.addEvent (m, (int) ((std::int64_t) m.getTimeStamp() - start));
        }
        buffer.clear();
        gvn::test::AllocationCounter counter;
        // Host automation arrives on the audio thread: every host parameter in turn.
        for (int k = 0; k < 2; ++k)
            host[(automated++) % host.size()]->setValue ((float) ((start / 128) % 10) / 10.0f);
        p->processBlock (buffer, events);
        allocations += counter.count();
    }
    editing = false;
    editor.join();
    EXPECT_EQ (allocations, 0u);
    EXPECT_GT (rack.getTakeoverCount(), 0);
}

TEST (VorlakPluginBuild, SettingsFilesThatAreNotRegularFilesNeitherHangNorExhaustMemory)
{
    // Every per-user file read while the plug-in is built, as a FIFO (the constructor, and so the
    // host, waited for a writer for good) or a link to a FIFO elsewhere (a link to /dev/zero was
    // read until the OOM killer came; not used here: the plug-in writes some of these files, and
    // a save through such a link once replaced the device): each gives its default, and stays.
    gvn::test::TempDir temp ("odd-user-files");
    const juce::File root (juce::String (temp.path().string()) + "/user");
    root.getChildFile ("presets").createDirectory();
    UserDataFolder::setRootForTesting (root);
    const char* const names[] = { "presets/default.gvn", "QXV.qxv", "scale.txt", "chord_norm.txt", "sample_offset_norm.txt",
                                  "legato_norm.txt", "sustain_default_state.txt", "sampler_resample_level.txt",
                                  "chords_mapping", "light.txt", "GPUConfig.txt", "SamplePath.txt",
                                  UsageCounterFiles::playCountsFileName, UsageCounterFiles::effectSecondsFileName };
    const auto elsewhere = juce::File (juce::String (temp.path().string())).getChildFile ("elsewhere");
    ASSERT_EQ (::mkfifo (elsewhere.getFullPathName().toRawUTF8(), 0600), 0);
    int k = 0;
    for (const char* name : names)
    {
        const auto file = root.getChildFile (name);
        if (k++ % 2 == 0)
            ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0) << name;
        else
            ASSERT_TRUE (elsewhere.createSymbolicLink (file, true)) << name;
    }

    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::thread watchdog ([&] {
        std::unique_lock<std::mutex> l (lock);
        if (! done.wait_for (l, std::chrono::seconds (120), [&] { return finished; }))
        {
            std::fprintf (stderr, "building the plug-in blocked on a per-user file\n");
            std::_Exit (1);
        }
    });
    {
        auto p = std::make_unique<VorlakPlugin>();
        p->prepareToPlay (48000.0, 256);
        EXPECT_EQ (p->getNumParams(), VorlakPlugin::numParameters);
        p.reset();
    }
    {
        const std::lock_guard<std::mutex> l (lock);
        finished = true;
    }
    done.notify_all();
    watchdog.join();

    k = 0;
    for (const char* name : names)
    {
        struct stat info {};
        ASSERT_EQ (::lstat (root.getChildFile (name).getFullPathName().toRawUTF8(), &info), 0) << name;
        EXPECT_TRUE (k++ % 2 == 0 ? S_ISFIFO (info.st_mode) : S_ISLNK (info.st_mode)) << name << " stays as it was";
    }
    UserDataFolder::setRootForTesting ({});
}
