// The preview hand-over through the real instrument: a loop previewed plays its notes while an
// audio thread renders, stopping gives the plug-in its own parameters back byte for byte (also
// when the preview's holder is destroyed), and the player never waits for the lock.

#include "LoopTestSupport.h"
#include "RenderThread.h"

#include "LoopPlayer.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

#include <atomic>
#include <cmath>
#include <thread>

using namespace gvn::plugintest;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

std::string parametersOf (AudioPlugin& p)
{
    TSVSerializer s;
    p.saveParametersTo (s, -1);
    return s.toText();
}

using AudioThread = gvn::looptest::RenderThread;

/** A group with a loop "chords" whose stored settings differ from the plug-in's ("tone knob" at
    0.25), and a loop "plain" without settings. */
struct PreviewFixture
{
    KeptSettingFiles kept;
    std::unique_ptr<VorlakPlugin> p = makeLoaded (rate, block);
    LoopCollectionModel& model = p->getLoopLibrary();
    LoopPreviewController& preview = p->getLoopPreview();
    juce::String groupName = "Preview " + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30));

    PreviewFixture()
    {
        const auto own = parametersOf (*p);
        p->setParameterValue (p->findParameter ("tone knob"), false, false, 0.25f);
        TSVSerializer settings;
        p->saveParametersTo (settings, -1);
        TSVSerializer back;
        back.parseText (own.data(), own.size());
        EXPECT_TRUE (p->loadParametersFrom (back, -1));

        EXPECT_TRUE (model.createGroup (groupName, 3)) << model.lastError();
        EXPECT_TRUE (model.selectGroup (groupName));
        EXPECT_TRUE (model.createLoop ("chords", gvn::looptest::sampleLoop(), 480, settings, 120.0f)) << model.lastError();
        EXPECT_TRUE (model.createLoop ("plain", gvn::looptest::sampleLoop(), 480, {}, 90.0f)) << model.lastError();
    }

    ~PreviewFixture() { model.deleteGroup (groupName); }
};
} // namespace

TEST (LoopPreview, PreviewedLoopSoundsAndStoppingRestoresTheParametersExactly)
{
    PreviewFixture f;
    auto& p = *f.p;
    const auto own = parametersOf (p);
    AudioThread audio (p, block);
    EXPECT_LT (audio.peakOverNextBlocks (40), 1.0e-4f) << "nothing plays before the preview";

    ASSERT_TRUE (f.model.selectLoop ("chords"));
    f.preview.startPreview (f.model, p);
    EXPECT_TRUE (f.preview.getState().parametersSaved);
    EXPECT_EQ (p.parameter (p.findParameter ("tone knob")).value.load(), 0.25f) << "the loop's settings apply";
    // Ten times the silence bound: the blocks run faster than real time, so on a busy machine the
    // streamed part of a note may come late and only its preloaded head sound.
    EXPECT_GT (audio.peakOverNextBlocks ((int) (2.5 * rate / block)), 1.0e-3f) << "the loop's notes play through the instrument";

    // Another loop while playing: the state from before the first one stays saved.
    ASSERT_TRUE (f.model.selectLoop ("plain"));
    f.preview.prepareSelectedLoop (f.model, p);
    EXPECT_EQ (f.preview.getState().bpm, 90.0f);
    audio.peakOverNextBlocks (20);

    f.preview.stopPreview (p);
    EXPECT_TRUE (parametersOf (p) == own) << "restored byte for byte";
    EXPECT_FALSE (f.preview.getState().parametersSaved);
    EXPECT_EQ (f.preview.getState().savedParameters.size(), 0);
    audio.peakOverNextBlocks (4);
    EXPECT_FALSE (f.preview.getState().stopPending) << "the player took the stop";
}

TEST (LoopPreview, StoredSettingsWithAValueThatIsNotANumberAreRefusedWhole)
{
    // A hand-edited loop file: "master vol." once loaded as 0 (a silent preview) and the rest
    // applied; now the settings count as damaged and change nothing.
    PreviewFixture f;
    auto& p = *f.p;
    const int tone = p.findParameter ("tone knob"), volume = p.findParameter ("master vol.");
    const float toneBefore = p.parameter (tone).value.load(), volumeBefore = p.parameter (volume).value.load();
    ASSERT_NE (toneBefore, 0.25f);
    for (const char* text : { "nan", "0.5", "", "0x3f800000" })
    {
        SCOPED_TRACE (text);
        TSVSerializer settings;
        p.saveParametersTo (settings, -1);
        settings.setInt ("tone knob", [] { const float v = 0.25f; std::int32_t b; std::memcpy (&b, &v, 4); return b; }());
        settings.setString ("master vol.", text);
        f.model.deleteLoop ("damaged");
        ASSERT_TRUE (f.model.createLoop ("damaged", gvn::looptest::sampleLoop(), 480, settings, 120.0f)) << f.model.lastError();
        ASSERT_TRUE (f.model.selectLoop ("damaged"));
        f.preview.startPreview (f.model, p);
        EXPECT_EQ (p.parameter (volume).value.load(), volumeBefore);
        EXPECT_EQ (p.parameter (tone).value.load(), toneBefore) << "nothing of the damaged settings applies";
        f.preview.stopPreview (p);
    }
}

TEST (LoopPreview, DestroyingThePreviewHolderRestoresTheParameters)
{
    PreviewFixture f;
    auto& p = *f.p;
    const auto own = parametersOf (p);
    AudioThread audio (p, block);
    {
        LoopPreviewController::Session window (f.preview, p);
        ASSERT_TRUE (f.model.selectLoop ("chords"));
        f.preview.startPreview (f.model, p);
        audio.peakOverNextBlocks (50);
        EXPECT_EQ (p.parameter (p.findParameter ("tone knob")).value.load(), 0.25f);
    }
    EXPECT_TRUE (parametersOf (p) == own) << "restored byte for byte";
    EXPECT_FALSE (f.preview.getState().playing);
}

TEST (LoopPreview, HandOverResetsControllerAssignmentsAndCentresPitchBend)
{
    PreviewFixture f;
    auto& p = *f.p;
    for (const char* name : { "slide cc", "vib. cc", "muting cc", "picking cc" })
        p.setParameterValue (p.findParameter (name), false, false, 0.9f);

    ASSERT_TRUE (f.model.selectLoop ("plain"));   // no settings stored with it
    f.preview.prepareSelectedLoop (f.model, p);
    for (const char* name : { "slide cc", "vib. cc", "muting cc", "picking cc" })
    {
        const auto& param = p.parameter (p.findParameter (name));
        EXPECT_EQ (param.value.load(), param.defaultValue.load()) << name;
    }
    auto& s = f.preview.getState();
    EXPECT_TRUE (s.stopPending && s.restartPending);
    EXPECT_EQ (s.ticksPerQuarter, 480);
    int bends = 0;
    for (int i = 0; i < s.events.getNumEvents(); ++i)
        bends += s.events.getEventPointer (i)->message.isPitchWheel() ? 1 : 0;
    EXPECT_EQ (bends, 1) << "the loop has its own bend: none is added";

    // A loop without one gets a centred bend at time 0; the loop's own settings apply after the reset.
    LoopPreviewState state;
    state.events.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100), 0);
    LoopPreviewController::resetUndrivenParameters (state, p);
    ASSERT_EQ (state.events.getNumEvents(), 2);
    const auto& bend = state.events.getEventPointer (1)->message;
    EXPECT_TRUE (bend.isPitchWheel());
    EXPECT_EQ (bend.getPitchWheelValue(), 8192);
    EXPECT_EQ (bend.getTimeStamp(), 0.0);

    ASSERT_TRUE (f.model.selectLoop ("chords"));
    p.setParameterValue (p.findParameter ("tone knob"), false, false, 0.75f);
    f.preview.prepareSelectedLoop (f.model, p);
    EXPECT_EQ (p.parameter (p.findParameter ("tone knob")).value.load(), 0.25f) << "the stored settings apply";
    f.preview.stopPreview (p);
}

TEST (LoopPreview, UnreadableOrMissingLoopLeavesThePreviewAsItWas)
{
    PreviewFixture f;
    auto& p = *f.p;
    auto& s = f.preview.getState();
    const auto own = parametersOf (p);

    f.preview.prepareSelectedLoop (f.model, p);   // no loop selected
    EXPECT_FALSE (s.parametersSaved);
    EXPECT_EQ (s.events.getNumEvents(), 0);
    EXPECT_TRUE (std::isnan (s.bpm));

    ASSERT_TRUE (f.model.selectLoop ("chords"));
    f.model.selectedGroupFolder().getChildFile ("chords star3 bpm120.gvnloop").replaceWithText ("broken");
    f.preview.startPreview (f.model, p);
    EXPECT_TRUE (s.playing);
    EXPECT_FALSE (s.parametersSaved);
    EXPECT_FALSE (s.stopPending);
    EXPECT_EQ (s.events.getNumEvents(), 0);
    EXPECT_TRUE (f.model.lastError().startsWith ("Failed to preload content for loop \"chords\""));
    EXPECT_TRUE (parametersOf (p) == own);
    f.preview.stopPreview (p);
    EXPECT_TRUE (parametersOf (p) == own);
}

TEST (LoopPreview, SyncAndClearing)
{
    PreviewFixture f;
    auto& s = f.preview.getState();
    EXPECT_TRUE (s.syncToHost) << "a new preview follows the host";
    f.preview.setSyncToHost (false, f.model);
    EXPECT_FALSE (s.syncToHost);
    EXPECT_TRUE (std::isnan (s.bpm)) << "no loop selected: only the flag changes";
    ASSERT_TRUE (f.model.selectLoop ("plain"));
    f.preview.setSyncToHost (true, f.model);
    EXPECT_EQ (s.bpm, 90.0f);

    f.preview.prepareSelectedLoop (f.model, *f.p);
    f.preview.clearLoop();
    EXPECT_EQ (s.events.getNumEvents(), 0);
    EXPECT_EQ (s.ticksPerQuarter, 0);
    EXPECT_EQ (s.bpm, 0.0f);
    EXPECT_TRUE (s.restartPending && s.stopPending);
    f.preview.stopPreview (*f.p);
}

TEST (LoopPlayer, SkipsTheBlockWhileTheLockIsHeldAndNeverDividesByZero)
{
    LoopPreviewState state;
    state.events = gvn::looptest::sampleLoop();
    state.ticksPerQuarter = 480;
    state.bpm = 120.0f;
    state.syncToHost = false;
    state.playing = true;
    LoopPreviewProgress where { 0, rate };
    juce::AudioPlayHead::CurrentPositionInfo transport;
    transport.timeSigNumerator = 4;
    transport.timeSigDenominator = 4;
    juce::MidiBuffer midi;

    {
        LoopPreviewState::ScopedLock held (state);
        playLoopIntoBlock (state, where, transport, 120.0, block, midi);
        EXPECT_TRUE (midi.isEmpty());
        EXPECT_EQ (where.position, 0);
    }
    playLoopIntoBlock (state, where, transport, 120.0, block, midi);
    EXPECT_FALSE (midi.isEmpty()) << "the first note and controller";
    EXPECT_EQ (where.position, block);

    // Tempos, time bases and rates that would give a loop or bar shorter than a sample, or no
    // number at all, play nothing and leave the position alone.
    const struct { float bpm; bool sync; double host; std::int16_t ticks; double sampleRate; } bad[] = {
        { 0.0f, false, 120.0, 480, rate }, { -5.0f, false, 120.0, 480, rate }, { 1.0e9f, false, 120.0, 480, rate },
        { std::numeric_limits<float>::quiet_NaN(), false, 120.0, 480, rate }, { 120.0f, true, 1.0e9, 480, rate },
        { 120.0f, true, 0.0, 480, rate }, { 120.0f, false, 120.0, 0, rate }, { 120.0f, false, 120.0, -480, rate },
        { 120.0f, false, 120.0, 480, 0.0 }, { 120.0f, false, 120.0, 480, 1.0e-300 },
        { 120.0f, false, 120.0, 480, std::numeric_limits<double>::infinity() },
    };
    for (const auto& b : bad)
    {
        state.bpm = b.bpm;
        state.syncToHost = b.sync;
        state.ticksPerQuarter = b.ticks;
        where = { 7, b.sampleRate };
        midi.clear();
        playLoopIntoBlock (state, where, transport, b.host, block, midi);
        EXPECT_TRUE (midi.isEmpty()) << b.bpm << " " << b.host << " " << b.ticks << " " << b.sampleRate;
        EXPECT_EQ (where.position, 7);
    }

    // A last event far out gives a loop too long to count in samples: skipped, not overflowed.
    state.bpm = 1.0f;
    state.syncToHost = false;
    state.ticksPerQuarter = 1;
    state.events.addEvent (juce::MidiMessage::noteOff (1, 1), 1.0e15);
    where = { 0, 192000.0 };
    midi.clear();
    playLoopIntoBlock (state, where, transport, 120.0, block, midi);
    EXPECT_TRUE (midi.isEmpty());
}

namespace
{
/** The player's events for one block, found by walking the whole loop (what the player must
    give, whichever way it finds them). */
std::vector<std::pair<int, std::vector<juce::uint8>>> walkedBlock (const LoopPreviewState& s, std::int64_t start, std::int64_t length,
                                                                   double msPerTick, int n)
{
    std::vector<std::pair<int, std::vector<juce::uint8>>> out;
    for (int i = 0; i < s.events.getNumEvents(); ++i)
    {
        const auto& e = s.events.getEventPointer (i)->message;
        const double x = std::trunc (e.getTimeStamp()) * msPerTick * rate / 1000.0;
        const auto at = (std::int64_t) (x < 0.0 ? -std::floor (-x + 0.5) : std::floor (x + 0.5));
        std::int64_t hit = -1;
        if (at >= start && at < start + n)
            hit = at;
        else if (at + length >= start && at + length < start + n)
            hit = at + length;
        if (hit >= 0)
            out.push_back ({ (int) (hit - start), { e.getRawData(), e.getRawData() + e.getRawDataSize() } });
    }
    std::stable_sort (out.begin(), out.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

std::vector<std::pair<int, std::vector<juce::uint8>>> eventsOf (const juce::MidiBuffer& midi)
{
    std::vector<std::pair<int, std::vector<juce::uint8>>> out;
    for (const auto m : midi)
        out.push_back ({ m.samplePosition, { m.data, m.data + m.numBytes } });
    return out;
}
} // namespace

TEST (LoopPlayer, EachBlockGetsTheLoopsEventsInItAndAPileAtOneInstantIsBounded)
{
    juce::AudioPlayHead::CurrentPositionInfo transport;
    transport.timeSigNumerator = 4;
    transport.timeSigDenominator = 4;

    // A loop of a bar and a half (two bars long) with events on and between ticks, several at
    // one tick, played in blocks of changing sizes, one longer than the whole loop: every block
    // holds exactly what a walk over the whole loop finds for it.
    LoopPreviewState state;
    for (int k = 0; k < 300; ++k)
        state.events.addEvent (juce::MidiMessage::noteOn (1, 40 + k % 30, (juce::uint8) 90), (double) (k * 9 % 2880) + (k % 3) * 0.4);
    state.events.sort();
    state.ticksPerQuarter = 480;
    state.bpm = 137.0f;
    state.syncToHost = false;
    state.playing = true;
    const double msPerTick = 60.0 / 137.0 * 1000.0 / 480.0;
    const auto length = (std::int64_t) (2.0 * 4.0 * 480.0 * msPerTick * rate / 1000.0);
    LoopPreviewProgress where { 0, rate };
    const int sizes[] = { 1, 7, 64, 256, 333, 4096, 2 * 42000, 512 };
    for (int b = 0; b < 400; ++b)
    {
        const int n = sizes[b % (int) std::size (sizes)];
        const auto start = where.position;
        juce::MidiBuffer midi;
        playLoopIntoBlock (state, where, transport, 120.0, n, midi);
        ASSERT_EQ (eventsOf (midi), walkedBlock (state, start, length, msPerTick, n)) << "block " << b << " of " << n;
    }

    // 100000 events at one instant (a crafted loop): one block takes a bounded number of them and
    // ends the notes; the next block takes none of them.
    LoopPreviewState pile;
    for (int k = 0; k < 100000; ++k)
        pile.events.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    pile.ticksPerQuarter = 480;
    pile.bpm = 120.0f;
    pile.syncToHost = false;
    pile.playing = true;
    where = { 0, rate };
    juce::MidiBuffer midi;
    playLoopIntoBlock (pile, where, transport, 120.0, block, midi);
    EXPECT_LE (midi.getNumEvents(), 1025);
    EXPECT_GE (midi.getNumEvents(), 1000);
    bool ended = false;
    for (const auto m : midi)
        ended = ended || m.getMessage().isAllNotesOff();
    EXPECT_TRUE (ended);
    midi.clear();
    playLoopIntoBlock (pile, where, transport, 120.0, block, midi);
    EXPECT_TRUE (midi.isEmpty());
}
