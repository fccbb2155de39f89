// End to end through the offline renderer on a generated library (humanisation off, fixed seed):
// onsets at their scheduled times, fundamentals on their MIDI notes, doubling separates left and
// right, nothing non-finite, the demo phrase with headroom; no allocation per block once warm;
// and the renderer's refusals. Through the whole plug-in: a saved state's effect chain is heard,
// and gorvanth-render refuses a damaged --state file without writing anything. Against recorded
// gear (a General MIDI sound font through fluidsynth, where installed): the demo state's level,
// body and top, high notes at high gain, held notes, and how clean notes decay. The factory
// presets at one level on the demo phrase, under the dry instrument's. Every factory preset and
// the demo state against the class it belongs to (chugs, velocity span, crest factor, attack,
// silence).
#include "DemoPhrase.h"
#include "FftWisdomFile.h"
#include "MakeLib.h"
#include "OfflineRenderer.h"
#include "SoundAnalysis.h"
#include "SoundProbes.h"

#include "UserDataFolder.h"
#include "VoicingProbes.h"
#include "VorlakPlugin.h"

#include <AllocationCounter.h>
#include <TempDir.h>

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

// The generated samples have the lead-in that the plug-in's latency counts.
static_assert (MakeLib::leadInMs == VorlakPlugin::libraryLeadInMs);

struct RenderFixture : ::testing::Test
{
    static void SetUpTestSuite()
    {
        temp = std::make_unique<gvn::test::TempDir> ("gorvanth-render");
        const auto r = findSharedLibrary();
        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    }

    /** The default demo library, made by the build (target gorvanth_demo_library) and shared
        with every other test program: the sound tests measure what users hear. */
    static juce::Result findSharedLibrary()
    {
        library = juce::File (GORVANTH_DEMO_LIBRARY);
        if (! MakeLib::isCompleteAndCurrent (library))
            return juce::Result::fail ("no complete demo library in " + library.getFullPathName()
                                       + ": the build makes it (target gorvanth_demo_library)");
        return juce::Result::ok();
    }
    static inline juce::File library;
    static void TearDownTestSuite() { temp.reset(); }

    static juce::File folder (const char* name) { return juce::File (juce::String (temp->path().string())).getChildFile (name); }

    /** Writes single notes (key, start seconds, length seconds) as a type 1 file at 120 bpm. */
    static juce::File writeNotes (const char* name, const std::vector<std::array<double, 3>>& notes)
    {
        juce::MidiMessageSequence track;
        for (const auto& n : notes)
        {
            track.addEvent (juce::MidiMessage::noteOn (1, (int) n[0], (juce::uint8) 100), n[1] * 960.0);
            track.addEvent (juce::MidiMessage::noteOff (1, (int) n[0]), (n[1] + n[2]) * 960.0);
        }
        track.updateMatchedPairs();
        juce::MidiFile file;
        file.setTicksPerQuarterNote (480);   // 120 bpm: 960 ticks a second
        file.addTrack (track);
        const auto f = folder (name);
        juce::FileOutputStream out (f);
        out.setPosition (0);
        out.truncate();
        file.writeTo (out, 1);
        return f;
    }

    RenderOptions options (const juce::File& midi)
    {
        RenderOptions o;
        o.library = library;
        o.midi = midi;
        o.rate = rate;
        o.block = 64;
        o.seed = 3;
        o.humanise = false;
        o.tailSeconds = 1.5;
        o.params.push_back ({ "sustain pedal", "0" });   // each note ends at its note-off
        return o;
    }

    static inline std::unique_ptr<gvn::test::TempDir> temp;
};

/** First frame from `from` whose magnitude exceeds `threshold` (-1 when none). */
std::int64_t onsetAfter (const std::vector<float>& x, std::int64_t from, float threshold)
{
    for (std::int64_t i = std::max<std::int64_t> (0, from); i < (std::int64_t) x.size(); ++i)
        if (std::fabs (x[(size_t) i]) > threshold)
            return i;
    return -1;
}

} // namespace

TEST_F (RenderFixture, SingleNotesStartOnTimeOnTheirPitch)
{
    // Open-position notes, two seconds apart, so every note stands alone.
    const std::vector<std::array<double, 3>> notes { { 40, 0.5, 1.2 }, { 45, 2.5, 1.2 }, { 52, 4.5, 1.2 }, { 57, 6.5, 1.2 }, { 64, 8.5, 1.2 } };
    std::vector<std::vector<float>> audio;
    const auto report = renderMidiFile (options (writeNotes ("notes.mid", notes)), &audio);
    ASSERT_TRUE (report.result.wasOk()) << report.result.getErrorMessage();
    EXPECT_FALSE (report.nonFinite);
    ASSERT_EQ (audio.size(), 2u);
    EXPECT_GT (report.latencyFrames, (int) (0.020 * rate)) << "the lead-in counts";

    for (const auto& n : notes)
    {
        SCOPED_TRACE (testing::Message() << "note " << n[0]);
        // Scheduled: the note time plus the latency (the samples' lead-in left after the "sample
        // start" skip, the chord wait and the sampler's 16 frames), give or take the pluck's own
        // timing terms (a few ms at most for an open string).
        const auto scheduled = (std::int64_t) std::llround (n[1] * rate) + report.latencyFrames;
        const auto onset = onsetAfter (audio[0], scheduled - (std::int64_t) (0.05 * rate), 1.0e-3f);
        ASSERT_GE (onset, 0);
        EXPECT_NEAR ((double) (onset - scheduled) / rate * 1000.0, 0.0, 5.0) << "onset off by ms";

        const double expected = 440.0 * std::pow (2.0, (n[0] - 69.0) / 12.0);
        // The pitch from the strongest of the first eight partials, divided by its number (the
        // string's stiffness makes upper partials a little sharp on purpose, and pulls an
        // autocorrelation with them; a weak low fundamental is read less exactly).
        const auto spectrum = SoundAnalysis::spectrum (audio[0], onset + (std::int64_t) (0.2 * rate), (int) (0.8 * rate), rate);
        const auto peak = SoundAnalysis::strongestPeak (spectrum, expected * 0.9, expected * 8.5);
        int harmonic = 1;
        SoundAnalysis::centsFromHarmonic (peak.hz, expected, harmonic);
        const double f = peak.hz / harmonic;
        EXPECT_NEAR (1200.0 * std::log2 (f / expected), 0.0, 5.0) << "cents";
        std::printf ("note %d: onset %+.2f ms from scheduled, %+.2f cents\n", (int) n[0],
                     (double) (onset - scheduled) / rate * 1000.0, 1200.0 * std::log2 (f / expected));
    }
}

TEST_F (RenderFixture, DoublingSeparatesLeftAndRight)
{
    const std::vector<std::array<double, 3>> notes { { 45, 0.3, 1.0 }, { 52, 1.6, 1.0 } };
    const auto midi = writeNotes ("doubling.mid", notes);

    const auto correlation = [] (const std::vector<std::vector<float>>& a) {
        double s = 0, l = 0, r = 0;
        for (size_t i = 0; i < a[0].size(); ++i)
        {
            s += (double) a[0][i] * a[1][i];
            l += (double) a[0][i] * a[0][i];
            r += (double) a[1][i] * a[1][i];
        }
        return s / std::sqrt (l * r + 1e-30);
    };

    std::vector<std::vector<float>> single, doubled;
    ASSERT_TRUE (renderMidiFile (options (midi), &single).result.wasOk());
    auto o = options (midi);
    o.params.push_back ({ "doubling", "1" });
    const auto report = renderMidiFile (o, &doubled);
    ASSERT_TRUE (report.result.wasOk()) << report.result.getErrorMessage();
    EXPECT_FALSE (report.nonFinite);

    EXPECT_GT (correlation (single), 0.999);     // one guitar in the middle
    // One guitar each side. The two share the library's strings and differ in timing, tuning and
    // pick; through the pickup's low-pass their common low partials leave 0.91 (0.999 undoubled).
    EXPECT_LT (correlation (doubled), 0.93);
}

TEST_F (RenderFixture, TheHostBlockSizeDoesNotChangeTheSound)
{
    // Chords (every pluck of a chord due in one long block), a repeated note, a quick run and a
    // palm-muted passage whose controller moves between notes, with humanisation on and both
    // guitars playing: the plucks' random draws and the controller's timing must not follow the
    // blocks.
    juce::MidiMessageSequence track;
    auto note = [&] (int key, int velocity, double start, double length) {
        track.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) velocity), start * 960.0);
        track.addEvent (juce::MidiMessage::noteOff (1, key), (start + length) * 960.0);
    };
    for (int k : { 40, 47, 52, 56 })
        note (k, 110, 0.1, 0.5);
    for (int k : { 45, 52, 57, 61, 64 })
        note (k, 80, 0.7, 0.4);
    for (int i = 0; i < 6; ++i)
        note (57, 100, 1.2 + i * 0.06, 0.05);
    for (int i = 0; i < 5; ++i)
        note (60 + 2 * i, 90, 1.6 + i * 0.09, 0.08);
    track.addEvent (juce::MidiMessage::controllerEvent (1, 4, 127), 2.05 * 960.0);
    for (int i = 0; i < 6; ++i)
        note (i % 2 == 0 ? 40 : 47, 100, 2.1 + i * 0.125, 0.1);
    track.addEvent (juce::MidiMessage::controllerEvent (1, 4, 0), 2.81 * 960.0);
    note (40, 100, 2.83, 0.3);
    track.updateMatchedPairs();
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);
    file.addTrack (track);
    const auto midi = folder ("blocks.mid");
    {
        juce::FileOutputStream out (midi);
        out.setPosition (0);
        out.truncate();
        file.writeTo (out, 1);
    }

    auto render = [&] (int block) {
        auto o = options (midi);
        o.block = block;
        o.humanise = true;
        o.tailSeconds = 0.5;
        o.params.push_back ({ "doubling", "1" });
        std::vector<std::vector<float>> audio;
        const auto report = renderMidiFile (o, &audio);
        EXPECT_TRUE (report.result.wasOk()) << report.result.getErrorMessage();
        return audio;
    };
    const auto reference = render (64);
    ASSERT_EQ (reference.size(), 2u);
    double signal = 0.0;
    for (const auto& channel : reference)
        for (float v : channel)
            signal += (double) v * v;
    ASSERT_GT (signal, 0.0);

    for (int block : { 1, 17, 256, 1024, 8192 })
    {
        SCOPED_TRACE (testing::Message() << "block " << block);
        const auto x = render (block);
        ASSERT_EQ (x.size(), 2u);
        ASSERT_EQ (x[0].size(), reference[0].size());
        double difference = 0.0;
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = 0; i < x[c].size(); ++i)
                difference += std::pow ((double) x[c][i] - reference[c][i], 2.0);
        // Handing plucks over by block, or a controller acting on a package that closed before
        // it, cost -6 to -3 dB here; a release sample started from where the source happened to
        // be when the release's internal block began, -26 dB. What remains is rounding.
        EXPECT_LT (10.0 * std::log10 (std::max (difference, 1e-30) / signal), -60.0) << "dB from block 64";
    }
}

TEST_F (RenderFixture, TheDemoPhraseRendersToAWavFile)
{
    const auto out = folder ("demo.wav");
    auto o = options (juce::File (GORVANTH_DEMO_PHRASE));
    o.out = out;
    o.humanise = true;
    const auto report = renderMidiFile (o);
    ASSERT_TRUE (report.result.wasOk()) << report.result.getErrorMessage();
    EXPECT_FALSE (report.nonFinite);
    EXPECT_GT (report.realTimeFactor, 0.0);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (out), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ ((std::int64_t) reader->lengthInSamples, report.frames);
}

TEST_F (RenderFixture, TheDemoPhraseHasHeadroomAndIsNotSilent)
{
    // Default parameters throughout (sustain pedal included): chords, strums and doubling of the
    // demo phrase must stay under -1 dBFS, and the library must not be so quiet that the phrase
    // drowns in the noise floor (-30 dBFS). A single note at velocity 100 sits near -12 dBFS.
    RenderOptions o;
    o.library = library;
    o.midi = juce::File (GORVANTH_DEMO_PHRASE);
    std::vector<std::vector<float>> audio;
    const auto report = renderMidiFile (o, &audio);
    ASSERT_TRUE (report.result.wasOk()) << report.result.getErrorMessage();
    EXPECT_FALSE (report.nonFinite);
    float peak = 0.0f;
    for (const auto& channel : audio)
        for (float v : channel)
            peak = std::max (peak, std::fabs (v));
    EXPECT_FLOAT_EQ (report.peak, peak);
    std::printf ("demo phrase peak %.3f (%.1f dBFS)\n", (double) peak, 20.0 * std::log10 ((double) peak + 1e-30));
    EXPECT_LT (peak, 0.891f) << "above -1 dBFS";
    EXPECT_GT (peak, 0.0316f) << "below -30 dBFS";

    const auto single = writeNotes ("loud.mid", { { 52, 0.2, 1.0 } });
    auto one = options (single);
    one.params.clear();
    const auto note = renderMidiFile (one);
    ASSERT_TRUE (note.result.wasOk()) << note.result.getErrorMessage();
    std::printf ("single note peak %.3f (%.1f dBFS)\n", (double) note.peak, 20.0 * std::log10 ((double) note.peak + 1e-30));
    EXPECT_LT (note.peak, 0.5f) << "a single note leaves room for chords";
    EXPECT_GT (note.peak, 0.0316f);
}

namespace
{
/** The demo phrase without its muting controller's changes: bars 7-8 played open. */
juce::File writeDemoPhraseOpen (const juce::File& file)
{
    const auto phrase = DemoPhrase::make();
    juce::MidiFile open;
    open.setTicksPerQuarterNote (phrase.getTimeFormat());
    for (int t = 0; t < phrase.getNumTracks(); ++t)
    {
        juce::MidiMessageSequence track;
        for (const auto* e : *phrase.getTrack (t))
            if (! (e->message.isController() && e->message.getControllerNumber() == DemoPhrase::mutingController))
                track.addEvent (e->message);
        track.updateMatchedPairs();
        open.addTrack (track);
    }
    file.deleteFile();
    juce::FileOutputStream out (file);
    open.writeTo (out, 1);
    return file;
}
} // namespace

TEST_F (RenderFixture, TheDemoPhrasesPalmMutedBarsSoundMuted)
{
    // The shipped file is the phrase as the code writes it.
    juce::MemoryOutputStream written;
    ASSERT_TRUE (DemoPhrase::make().writeTo (written, 1));
    juce::MemoryBlock shipped;
    ASSERT_TRUE (juce::File (GORVANTH_DEMO_PHRASE).loadFileAsData (shipped));
    EXPECT_TRUE (shipped == written.getMemoryBlock())
        << "tools/render/demo/demo_phrase.mid is not the phrase of DemoPhrase.cpp: write it again with gorvanth-demophrase";

    // Bars 7-8 dry and as a newcomer hears them (tools/run-main.sh: the whole plug-in with the
    // demo state): each palm-muted sixteenth dies away before the next, so the dip between picks
    // is deeper than in the same phrase without its muting controller (measured: 82.4 against
    // 13.2 dB dry; 41.4 against 3.8 dB through the demo state's high gain, which sustains the
    // open notes). Before: the phrase held controller 4 high, which nothing follows by
    // default, and the bars rang open (both renders the same).
    const auto muted = SoundProbes::writeDemoPhrase (folder ("."));
    const auto open = writeDemoPhraseOpen (folder ("demo-phrase-open.mid"));
    std::vector<SoundProbes::Note> sixteenths;
    for (int i = 0; i < 16; ++i)
    {
        const double beat = DemoPhrase::mutedStartBeat + 0.25 * i;
        sixteenths.push_back ({ 40, 100, DemoPhrase::secondsAtBeat (beat), DemoPhrase::secondsAtBeat (beat + 0.2) - DemoPhrase::secondsAtBeat (beat) });
    }
    for (const bool throughTheDemoState : { true, false })
    {
        const auto state = throughTheDemoState ? juce::File (GORVANTH_DEMO_STATE) : juce::File();
        const auto m = SoundProbes::renderPlugin (library, muted, state);
        const auto o = SoundProbes::renderPlugin (library, open, state);
        ASSERT_TRUE (m.result.wasOk() && o.result.wasOk()) << m.result.getErrorMessage() << o.result.getErrorMessage();
        const auto mutedDip = VoicingProbes::peakToDip (m.left, sixteenths, m.latency);
        const auto openDip = VoicingProbes::peakToDip (o.left, sixteenths, o.latency);
        std::printf ("demo phrase bars 7-8 %s: peak to dip %.1f dB muted (least %.1f), %.1f dB open (least %.1f)\n",
                     throughTheDemoState ? "through the demo state" : "dry", mutedDip.medianDb, mutedDip.leastDb, openDip.medianDb,
                     openDip.leastDb);
        EXPECT_GE (mutedDip.medianDb, openDip.medianDb + (throughTheDemoState ? 1.5 : 12.0)) << (throughTheDemoState ? "through the demo state" : "dry");
    }
}

TEST_F (RenderFixture, NoAllocationPerBlockOnceWarm)
{
    // The engine, the string side, the sampler object and the sampler on the rendering thread, as
    // a host drives them (late disk data dropped, never waited for), with doubling on. One pattern
    // of single notes, chords (strummed), fast repeats, notes over a ringing chord and the keys at
    // both ends of the range is played twice: the first pass sizes pools and voices, the second
    // pass, and the tail where every pluck ends, must allocate nothing.
    if (! gvn::test::AllocationCounter::available())
        GTEST_SKIP() << "allocation counting is not available in sanitizer builds";

    const std::vector<std::array<double, 3>> pattern {
        { 40, 0.0, 0.3 }, { 45, 0.35, 0.3 }, { 64, 0.7, 0.2 },
        { 40, 1.0, 0.5 }, { 47, 1.0, 0.5 }, { 52, 1.0, 0.5 },
        { 45, 1.6, 0.4 }, { 52, 1.6, 0.4 }, { 57, 1.6, 0.4 }, { 61, 1.6, 0.4 }, { 64, 1.6, 0.4 },
        { 52, 2.1, 0.06 }, { 52, 2.18, 0.06 }, { 52, 2.26, 0.06 }, { 52, 2.34, 0.06 }, { 52, 2.42, 0.06 },
        { 43, 2.7, 0.8 }, { 50, 2.7, 0.8 }, { 55, 2.7, 0.8 }, { 59, 2.7, 0.8 }, { 67, 2.7, 0.8 }, { 62, 3.0, 0.2 },
        { 24, 3.6, 0.1 }, { 26, 3.7, 0.1 }, { 98, 3.8, 0.1 }, { 100, 3.9, 0.1 }, { 36, 3.95, 0.1 },
        { 47, 4.1, 0.3 }, { 54, 4.1, 0.3 }, { 59, 4.1, 0.3 },
    };
    constexpr double patternSeconds = 4.6;
    std::vector<std::array<double, 3>> notes;
    for (int pass = 0; pass < 2; ++pass)
        for (auto n : pattern)
        {
            n[1] += pass * patternSeconds;
            notes.push_back (n);
        }

    auto o = options (writeNotes ("nomalloc.mid", notes));
    o.humanise = true;
    o.waitForDisk = false;
    o.tailSeconds = 1.0;
    o.params.push_back ({ "doubling", "1" });

    const auto countFrom = (std::int64_t) (patternSeconds * rate);
    gvn::test::AllocationCounter counter;   // armed on this thread, which renders
    counter.pause();
    int counted = 0;
    o.aroundBlock = [&] (std::int64_t start, bool entering) {
        if (start < countFrom)
            return;
        if (entering)
        {
            ++counted;
            counter.resume();
        }
        else
            counter.pause();
    };
    const auto report = renderMidiFile (o);
    const auto allocations = counter.count(), bytes = counter.bytes();
    ASSERT_TRUE (report.result.wasOk()) << report.result.getErrorMessage();
    EXPECT_FALSE (report.nonFinite);
    EXPECT_GT (report.peak, 0.0316f) << "the pattern was heard";
    EXPECT_GT (counted, (int) ((patternSeconds + 0.5) * rate / 64)) << "the second pass and the tail were counted";
    EXPECT_EQ (allocations, 0u) << bytes << " bytes";
}

TEST_F (RenderFixture, Refusals)
{
    const auto midi = writeNotes ("refusals.mid", { { 45, 0.1, 0.2 } });
    const auto notMidi = folder ("not.mid");
    notMidi.replaceWithText ("hello");
    const auto farNote = writeNotes ("far.mid", { { 45, 60000.0, 0.2 } });   // 16.7 hours out
    // One note at tick 0 in a raw file with the given division and an optional tempo of 0.
    const auto rawMidi = [&] (const char* name, int division, bool zeroTempo) {
        juce::MemoryOutputStream track;
        if (zeroTempo)
            track.write ("\x00\xff\x51\x03\x00\x00\x00", 7);
        track.write ("\x00\x90\x2d\x64\x60\x80\x2d\x00\x00\xff\x2f\x00", 12);
        juce::MemoryOutputStream file;
        file.write ("MThd\x00\x00\x00\x06\x00\x00\x00\x01", 12);
        file.writeByte ((char) (division >> 8));
        file.writeByte ((char) (division & 0xff));
        file.write ("MTrk", 4);
        file.writeIntBigEndian ((int) track.getDataSize());
        file.write (track.getData(), track.getDataSize());
        const auto f = folder (name);
        f.replaceWithData (file.getData(), file.getDataSize());
        return f;
    };
    const auto divisionZero = rawMidi ("division0.mid", 0, false);
    const auto tempoZero = rawMidi ("tempo0.mid", 480, true);
    {
        // The raw writer itself is sound: division 480 and a real tempo render.
        auto o = options (rawMidi ("plain.mid", 480, false));
        EXPECT_TRUE (renderMidiFile (o).result.wasOk());
    }

    struct Case
    {
        const char* what;
        std::function<void (RenderOptions&)> change;
        const char* message;
    };
    const Case cases[] {
        { "not MIDI", [&] (RenderOptions& o) { o.midi = notMidi; }, "not a standard MIDI file" },
        { "missing MIDI", [&] (RenderOptions& o) { o.midi = folder ("none.mid"); }, "cannot open MIDI file" },
        { "no library", [&] (RenderOptions& o) { o.library = folder ("nolib"); }, "library folder not found" },
        { "not a library", [&] (RenderOptions& o) { o.library = folder ("."); }, "library:" },
        { "unknown parameter", [] (RenderOptions& o) { o.params.push_back ({ "no such thing", "1" }); }, "unknown parameter" },
        { "bad value", [] (RenderOptions& o) { o.params.push_back ({ "doubling", "7" }); }, "bad value" },
        { "bad block", [] (RenderOptions& o) { o.block = 0; }, "block size" },
        { "a note hours out", [&] (RenderOptions& o) { o.midi = farNote; }, "renders are capped at 3600 s" },
        { "over a lower cap", [&] (RenderOptions& o) { o.maxSeconds = 1.0; }, "renders are capped at 1 s" },
        { "division 0", [&] (RenderOptions& o) { o.midi = divisionZero; }, "time division of 0" },
        { "tempo 0", [&] (RenderOptions& o) { o.midi = tempoZero; }, "tempo of 0" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto o = options (midi);
        c.change (o);
        const auto report = renderMidiFile (o);
        EXPECT_TRUE (report.result.failed());
        EXPECT_TRUE (report.result.getErrorMessage().contains (c.message)) << report.result.getErrorMessage();
    }
}

// The default demo library as a player hears it (humanisation off, fixed seed): every key's
// sustain on its own pitch with no other note in it, no sudden change of colour while a note rings
// (where the pluck sample hands over to the tail), and every velocity sounding, louder as it rises.
TEST_F (RenderFixture, TheDefaultLibrarySoundsLikeAGuitar)
{
    using SoundProbes::Note;
    using SoundProbes::render;
    using SoundProbes::measureNote;
    std::vector<Note> notes;
    for (int key = 35; key <= 88; ++key)
        notes.push_back ({ key, 100, 0.1 + (key - 35) * 1.4, 1.2 });
    auto r = render (library, folder ("."), notes);
    ASSERT_TRUE (r.result.wasOk()) << r.result.getErrorMessage();
    for (const auto& n : notes)
    {
        const auto f = measureNote (r.left, (std::int64_t) std::llround (n.start * rate) + r.latency, n.key, n.length);
        EXPECT_LT (std::abs (f.cents), 10.0) << "key " << n.key << ": loudest sustain partial at " << f.strongest.hz << " Hz";
        EXPECT_LT (f.foreignDb, -20.0) << "key " << n.key << ": a partial at " << f.foreignHz << " Hz is no harmonic";
    }

    // Held past where the pluck samples hand over to the tails and past their end: the band levels
    // move smoothly.
    notes.clear();
    for (int key = 35; key <= 88; key += 6)
        notes.push_back ({ key, 100, 0.1 + (double) notes.size() * 4.0, 3.8 });
    r = render (library, folder ("."), notes);
    ASSERT_TRUE (r.result.wasOk()) << r.result.getErrorMessage();
    for (const auto& n : notes)
    {
        const auto f = measureNote (r.left, (std::int64_t) std::llround (n.start * rate) + r.latency, n.key, n.length);
        EXPECT_LT (std::abs (f.change.db), 6.0) << "key " << n.key << ": band " << f.change.band << " moves "
                                                 << f.change.db << " dB in 50 ms at " << f.changeAtSeconds << " s";
    }

    // Velocity, with the default thresholds (tapping below 29, 127 a pinch harmonic): everything
    // sounds, and inside each range loudness rises with velocity. The loudness of a note is the
    // mean over three seeds: the kernel's random tone humanisation spreads single notes by a few dB.
    for (int key : { 52, 69 })
    {
        notes.clear();
        const std::vector<int> velocities { 2, 26, 40, 70, 110, 127 };
        for (int v : velocities)
            notes.push_back ({ key, v, 0.1 + (double) notes.size() * 0.7, 0.6 });
        r = render (library, folder ("."), notes);
        ASSERT_TRUE (r.result.wasOk()) << r.result.getErrorMessage();
        for (size_t i = 0; i < notes.size(); ++i)
            EXPECT_GT (SoundAnalysis::loudestDb (r.left, (std::int64_t) std::llround (notes[i].start * rate) + r.latency, (std::int64_t) (0.3 * rate), rate),
                       -45.0) << "key " << key << " velocity " << velocities[i] << " is (almost) silent";

        const std::vector<std::vector<int>> ranges { { 2, 10, 20, 28 }, { 30, 50, 70, 90, 110, 126 } };   // tapping, picking
        for (const auto& range : ranges)
        {
            const auto level = SoundProbes::loudnessByVelocity (library, folder ("."), key, range, {}, 3);
            ASSERT_EQ (level.size(), range.size());
            // No step is quieter than the one below it (beyond what three seeds leave of the
            // spread); the range as a whole rises by several dB. The dynamics tables put most of
            // the picking range's rise in its lower half (gain -4.2 dB at its bottom); the upper
            // half adds accent to the attack and little to the sustain.
            for (size_t i = 1; i < range.size(); ++i)
                EXPECT_GT (level[i], level[i - 1] - 0.3) << "key " << key << ": velocity " << range[i] << " is quieter than " << range[i - 1];
            EXPECT_GT (level.back(), level.front() + 4.0) << "key " << key << ": velocities " << range.front() << " to " << range.back();
        }
    }

    // Fast repeats: the previous note on the string fades within 61 ms of the new pick, and the
    // new pick's highs rise over what is left of it (2-8 kHz band up by 6 dB within 10 ms).
    // Every repeat is heard down to 60 ms; at 40 ms a note drawn dark by the random equaliser
    // after one drawn bright may be lost.
    for (const auto& [gap, least] : { std::pair { 0.1, 20 }, std::pair { 0.06, 19 }, std::pair { 0.04, 18 } })
    {
        notes.clear();
        for (int i = 0; i < 20; ++i)
            notes.push_back ({ 52, 100, 0.2 + i * gap, gap * 0.9 });
        r = render (library, folder ("."), notes);
        ASSERT_TRUE (r.result.wasOk()) << r.result.getErrorMessage();
        const auto rises = SoundProbes::attackRises (r, notes);
        EXPECT_GE (std::count_if (rises.begin(), rises.end(), [] (double d) { return d >= 6.0; }), least) << "repeats " << gap * 1000.0 << " ms apart";
    }

    // Velocity 127 plays the pinch harmonic, a set the sampler reads on one layer for every
    // string: every key sounds with it, not far under the loudest picked notes.
    notes.clear();
    for (int key = 35; key <= 88; ++key)
        notes.push_back ({ key, 127, 0.1 + (key - 35) * 0.35, 0.3 });
    r = render (library, folder ("."), notes);
    ASSERT_TRUE (r.result.wasOk()) << r.result.getErrorMessage();
    for (const auto& n : notes)
        EXPECT_GT (SoundAnalysis::rmsDb (r.left, (std::int64_t) std::llround (n.start * rate) + r.latency, (std::int64_t) (0.2 * rate)), -42.0)
            << "key " << n.key << " at velocity 127 is (almost) silent";

    // With "vel. muting" on, velocity picks the muting (pick noise below 30, palm-muted 30-83, open
    // 84-126) and every note plays at the same amount: level is flat inside each range, and the
    // palm-muted range is far below the open one.
    {
        const std::vector<int> velocities { 2, 14, 16, 28, 32, 56, 82, 86, 106, 126 };
        const auto level = SoundProbes::loudnessByVelocity (library, folder ("."), 40, velocities, { { "vel. muting", "on" } }, 3);
        ASSERT_EQ (level.size(), velocities.size());
        for (const auto& [from, to] : { std::pair { 0, 4 }, std::pair { 4, 7 }, std::pair { 7, 10 } })
        {
            const auto [lo, hi] = std::minmax_element (level.begin() + from, level.begin() + to);
            EXPECT_LT (*hi - *lo, 3.0) << "velocities " << velocities[(size_t) from] << " to " << velocities[(size_t) to - 1];
        }
        EXPECT_LT (level[5] + 10.0, level[8]) << "palm-muted against open";
    }
}

namespace
{
struct Run { int exitCode; juce::String output; };
Run runRenderer (const juce::StringArray& arguments);
} // namespace

TEST_F (RenderFixture, DamagedLibrariesAreReportedNotPlayedSilently)
{
    // A tiny library with a merge file cut short: each refused record is reported, the render
    // fails unless told to go on, and then plays what is left. An emptied merge file stops the
    // load with the file's name.
    MakeLib::Options made;
    made.out = folder ("damaged");
    made.size = "tiny";
    made.catalogue = SampleLibraryWriter::Catalogue::xml;
    ASSERT_TRUE (MakeLib::make (made).wasOk());
    const auto cut = made.out.getChildFile ("samples/opn_solo_first_slow_str4.wav");
    ASSERT_TRUE (cut.existsAsFile());
    juce::MemoryBlock bytes;
    ASSERT_TRUE (cut.loadFileAsData (bytes));
    ASSERT_TRUE (cut.replaceWithData (bytes.getData(), bytes.getSize() / 2));

    auto o = options (writeNotes ("damaged.mid", { { 45, 0.1, 0.3 }, { 52, 0.5, 0.3 } }));
    o.library = made.out;
    auto report = renderMidiFile (o);
    ASSERT_TRUE (report.result.failed());
    EXPECT_TRUE (report.result.getErrorMessage().contains ("damaged or refused")) << report.result.getErrorMessage();
    const auto problems = report.libraryProblems.joinIntoString ("\n");
    EXPECT_TRUE (problems.contains ("opn_solo_first_slow_str4.wav")) << problems;
    EXPECT_TRUE (problems.contains ("str4/opn_solo_first_slow/")) << "the record is named:\n" << problems;
    EXPECT_FALSE (problems.contains ("str3/")) << "only the damaged file's records:\n" << problems;

    o.ignoreLibraryProblems = true;
    report = renderMidiFile (o);
    EXPECT_TRUE (report.result.wasOk()) << report.result.getErrorMessage();
    EXPECT_FALSE (report.libraryProblems.isEmpty());

    // The same through the whole plug-in (what gorvanth-render runs), and the program's exit code.
    o.ignoreLibraryProblems = false;
    report = renderThroughPlugin (o, {});
    ASSERT_TRUE (report.result.failed());
    EXPECT_TRUE (report.result.getErrorMessage().contains ("damaged or refused")) << report.result.getErrorMessage();
    EXPECT_TRUE (report.libraryProblems.joinIntoString ("\n").contains ("opn_solo_first_slow_str4.wav"));
    o.ignoreLibraryProblems = true;
    report = renderThroughPlugin (o, {});
    EXPECT_TRUE (report.result.wasOk()) << report.result.getErrorMessage();
    EXPECT_FALSE (report.libraryProblems.isEmpty());
    const auto out = folder ("damaged-library.wav");
    out.deleteFile();
    const juce::StringArray args { "--library", made.out.getFullPathName(), "--midi", o.midi.getFullPathName(), "--out",
                                   out.getFullPathName(), "--tail", "1" };
    auto run = runRenderer (args);
    EXPECT_EQ (run.exitCode, 1) << run.output;
    EXPECT_TRUE (run.output.contains ("damaged or refused")) << run.output;
    EXPECT_FALSE (out.exists());
    auto ignoring = args;
    ignoring.add ("--ignore-library-problems");
    run = runRenderer (ignoring);
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (out.existsAsFile());

    ASSERT_TRUE (made.out.getChildFile ("samples/opn_solo_first_slow_str5.wav").replaceWithData ("", 0));
    report = renderMidiFile (o);
    ASSERT_TRUE (report.result.failed());
    EXPECT_TRUE (report.result.getErrorMessage().contains ("opn_solo_first_slow_str5.wav")) << report.result.getErrorMessage();
}

// The plug-in path: gorvanth-render runs the whole instrument plug-in, and --state loads a saved
// plug-in state, its effect chain included.
namespace
{
double energyOf (const std::vector<std::vector<float>>& a)
{
    double s = 0.0;
    for (const auto& channel : a)
        for (float v : channel)
            s += (double) v * v;
    return s;
}

/** The energy of a - b against the energy of b, in dB. */
double differenceDb (const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b)
{
    double d = 0.0;
    for (size_t c = 0; c < std::min (a.size(), b.size()); ++c)
        for (size_t i = 0; i < std::min (a[c].size(), b[c].size()); ++i)
            d += std::pow ((double) a[c][i] - b[c][i], 2.0);
    return 10.0 * std::log10 (std::max (d, 1e-30) / std::max (energyOf (b), 1e-30));
}

/** The shipped demo state with one line's value replaced (the key must be there). */
juce::String demoStateWith (const juce::String& key, const juce::String& value)
{
    auto lines = juce::StringArray::fromLines (juce::File (GORVANTH_DEMO_STATE).loadFileAsString());
    for (auto& line : lines)
        if (line.upToFirstOccurrenceOf ("\t", false, false) == key)
        {
            line = key + "\t" + value;
            return lines.joinIntoString ("\n");
        }
    ADD_FAILURE() << "no key " << key << " in the demo state";
    return {};
}

/** Runs gorvanth-render with the arguments; its exit code and what it printed. */
Run runRenderer (const juce::StringArray& arguments)
{
    juce::StringArray command { GORVANTH_RENDER_EXE };
    command.addArray (arguments);
    juce::ChildProcess child;
    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { -1, "cannot start " GORVANTH_RENDER_EXE };
    auto output = child.readAllProcessOutput();
    if (! child.waitForProcessToFinish (120000))
    {
        child.kill();
        return { -1, output + "\n(timed out)" };
    }
    return { (int) child.getExitCode(), output };
}
} // namespace

TEST_F (RenderFixture, AStateWithAnEffectChainChangesWhatThePluginRenders)
{
    const auto midi = writeNotes ("chain.mid", { { 40, 0.1, 0.6 }, { 47, 0.1, 0.6 }, { 52, 0.1, 0.6 }, { 57, 0.9, 0.8 } });
    const auto o = options (midi);
    const auto render = [&] (const juce::File& state) {
        std::vector<std::vector<float>> audio;
        const auto report = renderThroughPlugin (o, state, &audio);
        EXPECT_TRUE (report.result.wasOk()) << report.result.getErrorMessage();
        EXPECT_FALSE (report.nonFinite);
        return audio;
    };
    const auto plain = render ({});
    ASSERT_EQ (plain.size(), 2u);
    ASSERT_GT (energyOf (plain), 0.0);

    // The same state with the chain emptied renders what no state renders: the state load itself
    // changes nothing else.
    const auto emptyChain = folder ("empty-chain.gvn");
    ASSERT_TRUE (emptyChain.replaceWithText (demoStateWith ("rack_effects_chain_ids", "{\"array\": []}")));
    const auto same = render (emptyChain);
    EXPECT_LT (differenceDb (same, plain), -60.0);

    // The shipped demo state (Screamer, AMP, Cabinets) is heard: a different sound, and as loud.
    const auto chained = render (juce::File (GORVANTH_DEMO_STATE));
    const double change = differenceDb (chained, plain);
    const double gainDb = 10.0 * std::log10 (energyOf (chained) / energyOf (plain));
    std::printf ("demo state: %.1f dB of difference, %+.1f dB of level against no state\n", change, gainDb);
    EXPECT_GT (change, -3.0);
    EXPECT_GT (gainDb, -20.0) << "the chain must not silence the guitar";
}

TEST_F (RenderFixture, TheRendererRefusesADamagedStateAndWritesNothing)
{
    const auto midi = writeNotes ("state-refusals.mid", { { 45, 0.1, 0.2 } });
    const auto base = juce::StringArray { "--library", library.getFullPathName(), "--midi", midi.getFullPathName(),
                                          "--tail", "1" };

    // The demo state through the program itself: rendered, written, exit 0.
    const auto good = folder ("state-good.wav");
    good.deleteFile();
    auto args = base;
    args.addArray ({ "--state", GORVANTH_DEMO_STATE, "--out", good.getFullPathName() });
    const auto ok = runRenderer (args);
    EXPECT_EQ (ok.exitCode, 0) << ok.output;
    EXPECT_TRUE (good.existsAsFile()) << ok.output;

    const auto demo = juce::File (GORVANTH_DEMO_STATE).loadFileAsString();
    juce::MemoryBlock noise (4096);
    juce::Random random (29);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random.nextInt (256);
    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> write;
        const char* message;
    };
    const Case cases[] {
        { "cut in half", [&] (const juce::File& f) { f.replaceWithText (demo.substring (0, demo.length() / 2)); }, "damaged" },
        { "empty", [] (const juce::File& f) { f.replaceWithText (""); }, "empty" },
        { "binary noise", [&] (const juce::File& f) { f.replaceWithData (noise.getData(), noise.getSize()); }, "damaged" },
        { "chain JSON cut", [] (const juce::File& f) { f.replaceWithText (demoStateWith ("rack_effects_chain_ids", "{\"array\": [3, 15")); }, "damaged" },
        { "unknown effect", [] (const juce::File& f) { f.replaceWithText (demoStateWith ("rack_effects_chain_ids", "{\"array\": [3, 999]}")); }, "damaged" },
        { "NaN value", [] (const juce::File& f) { f.replaceWithText (demoStateWith ("AMP Drive 1", "2143289344")); }, "damaged" },
        { "value not a number", [] (const juce::File& f) { f.replaceWithText (demoStateWith ("master vol.", "nan")); }, "damaged" },
        { "value as a float text", [] (const juce::File& f) { f.replaceWithText (demoStateWith ("master vol.", "0.5")); }, "damaged" },
        { "missing", [] (const juce::File& f) { f.deleteFile(); }, "cannot read the state file" },
        // A FIFO hung the program, /dev/zero made it abort, and states beyond 16 MB were read.
        { "a FIFO", [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); }, "not a regular file" },
        { "a link to /dev/zero", [] (const juce::File& f) { ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (f, true)); }, "not a regular file" },
        { "beyond 16 MB", [] (const juce::File& f) {
              f.replaceWithText ("");
              ASSERT_EQ (::truncate (f.getFullPathName().toRawUTF8(), 16 * 1024 * 1024 + 1), 0);
          }, "larger than" },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); }, "cannot read the state file" },
    };
    int k = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto state = folder ("damaged-state").getChildFile (juce::String (k));
        const auto out = folder ("damaged-state").getChildFile (juce::String (k++) + ".wav");
        state.getParentDirectory().createDirectory();
        c.write (state);
        // A render that fails leaves an existing output file as it was.
        const bool keepOld = k % 2 == 0;
        if (keepOld)
            out.replaceWithText ("an older render");
        else
            out.deleteFile();
        auto a = base;
        a.addArray ({ "--state", state.getFullPathName(), "--out", out.getFullPathName() });
        const auto run = runRenderer (a);
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains (c.message)) << run.output;
        EXPECT_TRUE (run.output.contains (state.getFullPathName())) << "the message names the file: " << run.output;
        if (keepOld)
            EXPECT_EQ (out.loadFileAsString(), "an older render");
        else
            EXPECT_FALSE (out.exists());
    }
}

TEST_F (RenderFixture, ThePluginRunsInAPrivatePerUserFolderRemovedAfterwards)
{
    // Made atomically with a random name, readable by its owner only; not a guessable name in the
    // shared temp folder that another user could make first.
    auto o = options (writeNotes ("private.mid", { { 45, 0.05, 0.1 } }));
    o.tailSeconds = 0.2;
    juce::File seen;
    int mode = -1;
    o.aroundBlock = [&] (std::int64_t, bool entering) {
        if (! entering || seen != juce::File())
            return;
        seen = UserDataFolder::root();
        struct stat info {};
        if (::lstat (seen.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode))
            mode = (int) (info.st_mode & 0777);
    };
    const auto report = renderThroughPlugin (o, {});
    ASSERT_TRUE (report.result.wasOk()) << report.result.getErrorMessage();
    ASSERT_NE (seen, juce::File());
    EXPECT_EQ (mode, 0700) << seen.getFullPathName();
    const auto name = seen.getFileName();
    EXPECT_TRUE (name.startsWith ("gorvanth-render-") && name.length() == 22) << name;
    EXPECT_FALSE (seen.exists()) << "removed after the render";
}

// The render's per-user folder is a scratch one, but the FFT plans it measures are kept in the
// user's, as the plug-in keeps them: a second render reads them back (so it measures nothing and
// writes nothing), the user's other files stay exactly as they were, and --scratch-plans leaves
// the user's folder alone altogether.
TEST_F (RenderFixture, TheRendererKeepsTheUsersPlansAndLeavesEverythingElseAlone)
{
    const auto user = folder ("render-user");
    ASSERT_TRUE (user.createDirectory());
    ASSERT_TRUE (user.getChildFile ("GlobalSettings.txt").replaceWithText ("a setting\t1\n"));
    ASSERT_TRUE (user.getChildFile ("FX Presets").createDirectory());
    ASSERT_TRUE (user.getChildFile ("FX Presets").getChildFile ("mine.gvnFX").replaceWithText ("a preset"));
    const auto wisdom = user.getChildFile (FftWisdomFile::fileName);
    // Every file under the folder: its text and its time of last change.
    const auto snapshot = [&] {
        std::map<juce::String, std::pair<juce::String, juce::int64>> files;
        for (const auto& f : user.findChildFiles (juce::File::findFilesAndDirectories, true))
            files[f.getRelativePathFrom (user)] = { f.isDirectory() ? juce::String ("<folder>") : f.loadFileAsString(),
                                                    f.getLastModificationTime().toMilliseconds() };
        return files;
    };
    const auto before = snapshot();
    const auto inodeOf = [] (const juce::File& f) {
        struct stat info {};
        return ::stat (f.getFullPathName().toRawUTF8(), &info) == 0 ? (long long) info.st_ino : -1LL;
    };

    const auto midi = writeNotes ("kept-plans.mid", { { 45, 0.05, 0.2 } });
    const juce::StringArray args { "--library", library.getFullPathName(), "--midi", midi.getFullPathName(), "--tail", "1",
                                   "--state", GORVANTH_DEMO_STATE, "--out", folder ("kept-plans.wav").getFullPathName() };
    const juce::String ownFolder = std::getenv (UserDataFolder::environmentVariable);
    ::setenv (UserDataFolder::environmentVariable, user.getFullPathName().toRawUTF8(), 1);   // the children's per-user folder
    const auto first = runRenderer (args);
    const auto afterFirst = snapshot();
    const auto firstInode = inodeOf (wisdom);
    const auto second = runRenderer (args);
    const auto afterSecond = snapshot();
    const auto secondInode = inodeOf (wisdom);
    wisdom.deleteFile();
    const auto beforeScratch = snapshot();
    auto scratchArgs = args;
    scratchArgs.add ("--scratch-plans");
    const auto scratch = runRenderer (scratchArgs);
    const auto afterScratch = snapshot();
    ::setenv (UserDataFolder::environmentVariable, ownFolder.toRawUTF8(), 1);

    ASSERT_EQ (first.exitCode, 0) << first.output;
    ASSERT_EQ (afterFirst.count (FftWisdomFile::fileName), 1u) << "no plans kept:\n" << first.output;
    EXPECT_TRUE (afterFirst.at (FftWisdomFile::fileName).first.startsWith ("(fftw-3"));
    auto others = afterFirst;
    others.erase (FftWisdomFile::fileName);
    EXPECT_EQ (others, before) << "the render changed the user's other files";

    ASSERT_EQ (second.exitCode, 0) << second.output;
    EXPECT_EQ (afterSecond, afterFirst) << "the second render measured again";
    EXPECT_EQ (secondInode, firstInode) << "the second render replaced the kept plans";
    ASSERT_EQ (scratch.exitCode, 0) << scratch.output;
    EXPECT_EQ (afterScratch, beforeScratch) << "--scratch-plans wrote into the user's folder";
}

//==============================================================================
// The rack and the library against recorded gear: Debian's General MIDI sound font (made from
// recordings) through fluidsynth, dry, programs 27 (clean electric guitar) and 30 (distortion
// guitar), on the same notes at the same rate. Where that package is not installed the figures
// it gave on this tree's shipped phrase stand in for it (the test says so).
namespace
{
/** A reference render of the notes or phrase, or empty with a printed reason. */
std::vector<float> referenceOf (const SoundProbes::Reference& ref, const char* what)
{
    if (! ref.available)
        std::printf ("reference for %s: %s; using the figures it gave before\n", what, ref.why.toRawUTF8());
    return ref.available ? ref.left : std::vector<float>();
}

double rmsOf (const std::vector<float>& x) { return SoundAnalysis::rmsDb (x, 0, (std::int64_t) x.size()); }
} // namespace

TEST_F (RenderFixture, TheDemoStateSoundsLikeAnAmplifierWithItsCabinet)
{
    // The demo phrase through the shipped demo state (Screamer, AMP, Cabinets): about as loud as
    // without the rack, with the body of a distorted guitar at 80-300 Hz and no haze above 6 kHz.
    // Before: RMS 11.6 dB under the clean render, 80-300 Hz -20.2 dB of the power against -6.4 dB
    // for the reference, 6-10 kHz -18.1 dB against -30.8 dB, every cabinet slot off.
    const auto state = juce::File (GORVANTH_DEMO_STATE);
    EXPECT_TRUE (state.loadFileAsString().contains ("\nCabinets 1 On 1\t1065353216\n")) << "the demo state's cabinet is on";
    const auto midi = SoundProbes::writeDemoPhrase (folder ("."));
    const auto clean = SoundProbes::renderPlugin (library, midi, {});
    const auto demo = SoundProbes::renderPlugin (library, midi, state);
    ASSERT_TRUE (clean.result.wasOk() && demo.result.wasOk()) << demo.result.getErrorMessage();
    const auto distorted = referenceOf (SoundProbes::renderReference (midi, 30, folder (".")), "the demo phrase");
    const double refLow = distorted.empty() ? -6.5 : SoundAnalysis::bandShareDb (distorted, rate, 80.0, 300.0);
    const double refHigh = distorted.empty() ? -30.9 : SoundAnalysis::bandShareDb (distorted, rate, 6000.0, 10000.0);
    const double low = SoundAnalysis::bandShareDb (demo.left, rate, 80.0, 300.0);
    const double high = SoundAnalysis::bandShareDb (demo.left, rate, 6000.0, 10000.0);
    std::printf ("demo phrase: RMS %.1f dBFS clean, %.1f through the demo state; 80-300 Hz %.1f dB (reference %.1f), 6-10 kHz %.1f dB (%.1f)\n",
                 rmsOf (clean.left), rmsOf (demo.left), low, refLow, high, refHigh);
    EXPECT_NEAR (rmsOf (demo.left), rmsOf (clean.left), 3.0);
    EXPECT_NEAR (low, refLow, 4.0);
    EXPECT_LT (high, refHigh + 4.0);
}

TEST_F (RenderFixture, HighGainKeepsHighNotesCleanBetweenTheirHarmonicsAndHeldNotesRing)
{
    // The demo state at high gain ("Screamer Drive 1" 0.8, "AMP Drive 1" 1): keys 64 to 88 add
    // little between their harmonics, at most -40 dB of the harmonic energy and no line above
    // -50 dB (the reference: -42 to -50 dB). Before: -19.6 to -23.1 dB, lines up to -26.6 dB at
    // 48000 - n f0 (the AMP's distortion stage folding at the host rate); then keys 64 and 67
    // still -30.6 and -28.4 dB, lines 1.1 % off the harmonics, from the library's plain strings,
    // whose partials slipped against each other. Notes held 8 s ring until their note-off
    // (before: key 83 fell silent 3.75 s after its onset, every key by 7.4 s).
    const auto state = juce::File (GORVANTH_DEMO_STATE);
    const std::vector<std::pair<juce::String, juce::String>> highGain { { "Screamer Drive 1", "0.8" }, { "AMP Drive 1", "1" } };
    std::vector<SoundProbes::Note> notes;
    for (int key = 64; key <= 88; key += 3)
        notes.push_back ({ key, 110, 0.2 + 1.2 * (double) notes.size(), 1.0 });
    const auto loud = SoundProbes::renderPlugin (library, folder ("."), notes, state, highGain);
    ASSERT_TRUE (loud.result.wasOk()) << loud.result.getErrorMessage();
    for (const auto& n : notes)
    {
        const auto on = (std::int64_t) std::llround (n.start * rate) + loud.latency + (std::int64_t) (0.05 * rate);
        const auto f = SoundAnalysis::nonHarmonic (loud.left, on, 440.0 * std::pow (2.0, (n.key - 69) / 12.0), rate);
        std::printf ("high gain key %d: non-harmonic %.1f dB, strongest line %.1f dB at %.0f Hz\n", n.key, f.sumDb, f.lineDb, f.lineHz);
        EXPECT_LT (f.sumDb, -40.0) << "key " << n.key;
        EXPECT_LT (f.lineDb, -50.0) << "key " << n.key << " at " << f.lineHz << " Hz";
    }

    notes.clear();
    for (int key : { 40, 64, 83, 88 })
        notes.push_back ({ key, 110, 0.2 + 8.5 * (double) notes.size(), 8.0 });
    const auto held = SoundProbes::renderPlugin (library, folder ("."), notes, state, highGain, 0.5);
    ASSERT_TRUE (held.result.wasOk()) << held.result.getErrorMessage();
    for (const auto& n : notes)
    {
        const auto on = (std::int64_t) std::llround (n.start * rate) + held.latency;
        double lowest = 0.0;
        for (double t = 0.0; t + 0.05 <= n.length; t += 0.05)
            lowest = std::min (lowest, SoundAnalysis::rmsDb (held.left, on + (std::int64_t) (t * rate), (std::int64_t) (0.05 * rate)));
        EXPECT_GT (lowest, -90.0) << "key " << n.key << " held 8 s";
    }
}

TEST_F (RenderFixture, CleanNotesDecayAndKeepTheirHighsLikeRecordedOnes)
{
    // Single low notes without the rack decay over 0.3-2 s at most 1.3 times as fast as the
    // reference's (before: 7.4 / 7.8 / 8.5 / 10.9 dB/s against 3.2 / 3.8 / 4.0 / 4.8), and a
    // chord's spectral centroid at 50 ms is at most 1.8 times its centroid at 0.5 s.
    std::vector<SoundProbes::Note> notes;
    const int keys[] = { 35, 40, 45, 52 };
    const double recorded[] = { 3.2, 3.8, 4.0, 4.8 };
    for (int key : keys)
        notes.push_back ({ key, 100, 0.2 + 3.5 * (double) notes.size(), 3.0 });
    const auto ours = SoundProbes::renderPlugin (library, folder ("."), notes, {});
    ASSERT_TRUE (ours.result.wasOk()) << ours.result.getErrorMessage();
    const auto ref = referenceOf (SoundProbes::renderReference (notes, 27, folder (".")), "single notes");
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto at = [&] (const std::vector<float>& x, int latency) {
            return SoundProbes::firstAbove (x, (std::int64_t) std::llround (notes[i].start * rate) + latency, 0.01);
        };
        const double rateOurs = SoundProbes::decayRate (ours.left, at (ours.left, ours.latency), 0.3, 2.0);
        const double rateRef = ref.empty() ? recorded[i] : SoundProbes::decayRate (ref, at (ref, 0), 0.3, 2.0);
        std::printf ("clean key %d: decay %.1f dB/s over 0.3-2 s (reference %.1f)\n", keys[i], rateOurs, rateRef);
        EXPECT_LT (rateOurs, 1.3 * rateRef) << "key " << keys[i];
        EXPECT_GT (rateOurs, 0.5 * rateRef) << "key " << keys[i] << " rings on like an organ";
    }

    std::vector<SoundProbes::Note> chord;
    for (int key : { 40, 47, 52, 56, 59, 64 })
        chord.push_back ({ key, 100, 0.2, 2.0 });
    const auto strum = SoundProbes::renderPlugin (library, folder ("."), chord, {});
    ASSERT_TRUE (strum.result.wasOk()) << strum.result.getErrorMessage();
    const auto on = SoundProbes::firstAbove (strum.left, (std::int64_t) (0.2 * rate) + strum.latency, 0.01);
    const double ratio = SoundAnalysis::centroidHz (strum.left, on + (std::int64_t) (0.05 * rate), 4096, rate)
                         / SoundAnalysis::centroidHz (strum.left, on + (std::int64_t) (0.5 * rate), 4096, rate);
    std::printf ("chord: centroid at 50 ms over centroid at 0.5 s %.2f\n", ratio);
    EXPECT_LT (ratio, 1.8);
}

TEST_F (RenderFixture, FactoryPresetsPlayTheDemoPhraseAtOneLevelUnderTheDryInstrument)
{
    // Each factory chain's Utility trims its output so that every preset plays the demo phrase
    // (rendered as gorvanth-render renders it: seed 1, humanised) at one RMS level, 1.2 dB under
    // the instrument without effects: loading a preset keeps the loudness. The most dynamic
    // chains keep a true peak under -3.3 dBFS there. A change to the library, the phrase or a
    // chain's voicing moves the levels apart; the trims are then set again (effect-presets.md).
    constexpr double underDry = 1.2, tolerance = 0.1, truePeakCeiling = -3.3;
    const auto renderDemoPhrase = [] (const juce::File& preset, double& rmsDb, double& truePeakDb) {
        RenderOptions o;
        o.library = library;
        o.midi = juce::File (GORVANTH_DEMO_PHRASE);
        o.effectPreset = preset;
        std::vector<std::vector<float>> audio;
        const auto report = renderThroughPlugin (o, {}, &audio);
        if (report.result.failed())
            return report.result;
        rmsDb = 20.0 * std::log10 (report.rms + 1e-30);
        truePeakDb = std::max (SoundAnalysis::truePeakDb (audio[0]), SoundAnalysis::truePeakDb (audio[1]));
        return juce::Result::ok();
    };
    double dryRms = 0.0, dryPeak = 0.0;
    const auto dry = renderDemoPhrase ({}, dryRms, dryPeak);
    ASSERT_TRUE (dry.wasOk()) << dry.getErrorMessage();
    const double target = dryRms - underDry;
    std::printf ("demo phrase dry: RMS %.2f dBFS, true peak %.2f dBFS; the presets' level %.2f\n", dryRms, dryPeak, target);
    double lowest = 0.0, highest = -400.0;
    for (const auto& chain : VoicingProbes::factoryChains (folder ("levels")))
    {
        double rms = 0.0, peak = 0.0;
        const auto r = renderDemoPhrase (chain.preset, rms, peak);
        ASSERT_TRUE (r.wasOk()) << chain.name << ": " << r.getErrorMessage();
        std::printf ("%-17s RMS %.2f dBFS (%+.2f dB from the presets' level), true peak %.2f dBFS\n", chain.name.toRawUTF8(), rms, rms - target, peak);
        EXPECT_NEAR (rms, target, tolerance) << chain.name << ": its Utility's trim is off";
        lowest = std::min (lowest, rms);
        highest = std::max (highest, rms);
        if (chain.name == "Blues Drive" || chain.name == "Acoustic Sim")
        {
            EXPECT_LT (peak, truePeakCeiling) << chain.name;
        }
    }
    EXPECT_LE (highest - lowest, tolerance) << "the presets do not play at one level";
}

namespace
{
/** Every factory preset (and the demo state) played through the fixed voicing probe and held to
    the bounds of its class; one case per chain, each renders about 18 s of audio. */
struct PresetClass : RenderFixture, ::testing::WithParamInterface<const char*>
{
};

std::vector<const char*> presetClassNames()
{
    return { "demo state", "Clean Chorus", "Crunch Rhythm", "Classic Lead", "High-Gain Rhythm", "Metal Lead",
             "Ambient Wash", "Acoustic Sim", "Seven-String Low", "Blues Drive", "Vintage Fuzz" };
}
} // namespace

TEST_P (PresetClass, PlaysLikeItsClass)
{
    // Bounds per class, on the probe of VoicingProbes (palm-muted chugs: eighths at 132 bpm and
    // sixteenths at 110 and 140 bpm on E2 and B1; keys 40/52/64 at velocity 30 and 120; 0.6 s of
    // nothing first):
    //  - every chain: silent from the first sample (below -90 dBFS); the E2 sixteenths with at
    //    least -12 dB of their power at 80-300 Hz (the chug's thump); all but the ambient one:
    //    every chug line with at least 12 dB between each chug's peak and the dip before the next
    //    (median);
    //  - clean: at least 5 dB from velocity 30 to 120, a loud note's crest factor at least 11 dB,
    //    a pick attack (10-90 %) within 30 ms;
    //  - crunch (break-up that follows the hand): at least 3 dB from velocity 30 to 120 and a soft
    //    note clean-ish (crest factor at least 9.5 dB), attack within 30 ms;
    //  - high gain (the leads and the fuzz too): compressed (velocity span at most 3 dB, crest
    //    factor at most 13 dB);
    //  - ambient: a bloom (attack of at least 60 ms);
    //  - Acoustic Sim: brighter than the electric it is made from (its 6-10 kHz share at least
    //    6 dB over the dry instrument's) and no thinner (80-300 Hz share at least the dry's).
    using namespace VoicingProbes;
    const juce::String name (GetParam());
    Chain chain;
    if (name == "demo state")
        chain = { name, Kind::highGain, {}, juce::File (GORVANTH_DEMO_STATE) };
    else
        for (const auto& c : factoryChains (folder ("factory")))
            if (c.name == name)
                chain = c;
    ASSERT_TRUE (chain.name.isNotEmpty()) << name << " is not a factory preset";
    const auto scratch = folder (("probe-" + name.replace (" ", "-")).toRawUTF8());
    scratch.createDirectory();
    const auto f = measure (library, scratch, chain);
    ASSERT_TRUE (f.ok) << f.error;
    std::printf ("%s (%s): silence %.1f dBFS, chugs E2 %.1f B1 %.1f dB, velocity span %.1f dB, crest %.1f / %.1f dB, attack %.0f ms\n",
                 name.toRawUTF8(), kindName (chain.kind), f.silencePeakDb, f.chugE2.medianDb, f.chugB1.medianDb, f.velocitySpanDb,
                 f.softCrestDb, f.loudCrestDb, f.attackMs);
    std::printf ("%s: sixteenths E2/B1 at 110 bpm %.1f / %.1f dB, at 140 bpm %.1f / %.1f dB; E2 lines 80-300 Hz %.1f dB\n", name.toRawUTF8(),
                 f.sixteenths.size() == 4 ? f.sixteenths[0].medianDb : 0.0, f.sixteenths.size() == 4 ? f.sixteenths[1].medianDb : 0.0,
                 f.sixteenths.size() == 4 ? f.sixteenths[2].medianDb : 0.0, f.sixteenths.size() == 4 ? f.sixteenths[3].medianDb : 0.0,
                 f.chugBodyDb);
    EXPECT_LT (f.silencePeakDb, -90.0) << "a click or hum with nothing played";
    EXPECT_GE (f.chugBodyDb, -12.0) << "palm-muted chugs without body";
    if (chain.kind != Kind::ambient)   // a wash is meant to fill the gaps
    {
        EXPECT_GE (f.chugE2.medianDb, 12.0) << "palm-muted E2 chugs drone";
        EXPECT_GE (f.chugB1.medianDb, 12.0) << "palm-muted B1 chugs drone";
        ASSERT_EQ (f.sixteenths.size(), probe().sixteenths.size());
        for (size_t i = 0; i < f.sixteenths.size(); ++i)
            EXPECT_GE (f.sixteenths[i].medianDb, 12.0) << "palm-muted sixteenths on " << (probe().sixteenths[i].key == 40 ? "E2" : "B1")
                                                       << " at " << probe().sixteenths[i].bpm << " bpm drone";
    }
    switch (chain.kind)
    {
        case Kind::clean:
            EXPECT_GE (f.velocitySpanDb, 5.0);
            EXPECT_GE (f.loudCrestDb, 11.0);
            EXPECT_LT (f.attackMs, 30.0);
            break;
        case Kind::crunch:
            EXPECT_GE (f.velocitySpanDb, 3.0) << "the drive does not follow the picking hand";
            EXPECT_GE (f.softCrestDb, 9.5) << "a soft note is not clean-ish";
            EXPECT_LT (f.attackMs, 30.0);
            break;
        case Kind::highGain:
            EXPECT_LE (f.velocitySpanDb, 3.0) << "not compressed like a driven amplifier";
            EXPECT_LE (f.loudCrestDb, 13.0);
            break;
        case Kind::ambient:
            EXPECT_GE (f.attackMs, 60.0) << "no bloom";
            break;
        case Kind::dry:
            break;
    }
    if (name == "Acoustic Sim")
    {
        const auto dry = measure (library, scratch, { "dry", Kind::dry, {}, {} });
        ASSERT_TRUE (dry.ok) << dry.error;
        std::printf ("Acoustic Sim: 6-10 kHz %.1f dB, 80-300 Hz %.1f dB of the power; dry %.1f, %.1f dB\n", f.zingDb, f.bodyDb, dry.zingDb,
                     dry.bodyDb);
        EXPECT_GE (f.zingDb, dry.zingDb + 6.0) << "an acoustic darker than the electric";
        EXPECT_GE (f.bodyDb, dry.bodyDb) << "an acoustic without its body";
    }
}

INSTANTIATE_TEST_SUITE_P (FactoryPatch, PresetClass, ::testing::ValuesIn (presetClassNames()),
                          [] (const ::testing::TestParamInfo<const char*>& info) {
                              return juce::String (info.param).retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")
                                  .toStdString();
                          });
