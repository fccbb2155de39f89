// sound_report: measures the instrument's sound on a library through the offline renderer and
// prints the figures: per-key sustain pitch and band changes, decay of a held note, velocity
// sweeps, palm mute against open, fast repeats, block-size independence, and the rack and the
// library against the reference sound font (rack).
//
//   build/tools/render/sound_report --library DIR [--what keys|strings|decay|velocity|mute|repeats|blocks|rack|neighbours|voicing|all]
//                                     [--keep DIR]      (voicing: writes its renders, and the reference's probe, there as WAV files)
//                                     [--presets DIR]   (voicing: the ".gvnFX" files there in place of the factory patch)
//
// "voicing" measures the factory presets and the demo state as a guitarist hears them (chugs,
// velocity span, crest, attack, decay, silence, low strings through gain, held notes, the demo
// phrase) beside the reference sound font's programs 27, 29 and 30 (and the steel-string
// acoustic, 25, in the table) where fluidsynth is installed.
#include "FrameworkTrace.h"
#include "DemoPhrase.h"
#include "SoundProbes.h"
#include "VoicingProbes.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace SoundProbes;

namespace
{
// Set once by main from the command line and read by every section below. An empty `keep` means no
// WAV files are written; a `presetFolder` that is not a directory makes voicing fall back to the
// factory presets.
juce::File library, scratch, keep, presetFolder;

// Turns a time in the score into a sample index in the render. The latency is added because the
// rendered audio starts that many samples before the score does; leaving it out would measure the
// stretch before each note.
std::int64_t onsetOf (const Rendered& r, double seconds) { return (std::int64_t) std::llround (seconds * rate) + r.latency; }

// Gate that the sections put between a render and its figures: the reason goes to stderr, so the
// figures on stdout stay readable, and the caller skips or leaves on false.
bool check (const Rendered& r)
{
    if (r.result.failed())
        std::fprintf (stderr, "render failed: %s\n", r.result.getErrorMessage().toRawUTF8());
    return r.result.wasOk();
}

// Renders the whole key range as one file and then measures each note at its own onset. With lo 35
// and length 2.5 the notes are 2.9 s apart, so key 37 starts at 2 * 2.9 + 0.1 = 5.9 s.
void keys (const std::vector<std::pair<juce::String, juce::String>>& params, int lo, int hi, const char* label, double length)
{
    std::vector<Note> notes;
    // Leaves 0.4 s between one note's release and the next onset, so a ringing tail has time to
    // fall before the next key is measured.
    const double spacing = length + 0.4;
    for (int k = lo; k <= hi; ++k)
        notes.push_back ({ k, 100, (k - lo) * spacing + 0.1, length });
    const auto r = render (library, scratch, notes, params);
    if (! check (r))
        return;
    int wrong = 0, fifths = 0;
    double worstChange = 0;
    for (const auto& n : notes)
    {
        const auto f = measureNote (r.left, onsetOf (r, n.start), n.key, n.length);
        // Ten cents is a tenth of a semitone. The deviation is taken in both directions, so sharp
        // and flat notes count alike.
        const bool bad = std::abs (f.cents) > 10.0;
        wrong += bad;
        // Counts a note when its foreign partial is stronger than -20 dB, whatever its interval.
        // The ratio to f0 printed below tells which one it is: 1.5 is a fifth above the key.
        fifths += f.foreignDb > -20.0;
        worstChange = std::max (worstChange, std::abs (f.change.db));
        // The fundamental comes from equal temperament with key 69 at 440 Hz, so key 57 gives 220
        // Hz; dividing the foreign partial by it makes the ratio comparable between keys.
        std::printf ("%s key %3d: strongest %8.2f Hz (h%d %+6.1f c, %6.1f dB)%s  foreign %+6.1f dB at %7.1f Hz (%.3f f0)  band change %+5.1f dB band %d at %.2f s\n",
                     label, n.key, f.strongest.hz, f.harmonic, f.cents, f.strongest.db, bad ? " WRONG" : "", f.foreignDb, f.foreignHz,
                     f.foreignHz / (440.0 * std::pow (2.0, (n.key - 69) / 12.0)), f.change.db, f.change.band, f.changeAtSeconds);
    }
    std::printf ("%s: %d of %d keys off pitch (>10 c), %d with a foreign partial within 20 dB, worst band change %.1f dB / 50 ms\n",
                 label, wrong, (int) notes.size(), fifths, worstChange);
}

// Gives each key a render of its own, so a failed one costs only its own line and no earlier note
// rings into the measurement.
void decay()
{
    for (int key : { 35, 45, 64, 76 })
    {
        const auto r = render (library, scratch, { { key, 100, 0.1, 9.0 } }, {}, 64, 0.5);
        if (! check (r))
            continue;
        std::printf ("held key %d, dBFS every 0.5 s:", key);
        const auto on = onsetOf (r, 0.1);
        // Takes 18 readings of 50 ms, from 0.25 s to 8.75 s after the onset. The last ends at 8.8
        // s, before the note-off at 9 s, so the release never enters the curve.
        for (double t = 0.25; t < 9.0; t += 0.5)
            std::printf (" %.1f", SoundAnalysis::rmsDb (r.left, on + (std::int64_t) (t * rate), (std::int64_t) (0.05 * rate)));
        std::printf ("\n");
    }
}

// Prints two views of the same sweep: the loudest level of each note in a single render, then an
// RMS mean over six seeds, which evens out the variation from one seed to another.
void velocity (const std::vector<std::pair<juce::String, juce::String>>& params, const char* label)
{
    for (int key : { 40, 52, 69 })
    {
        std::vector<Note> notes;
        // Steps finely at both ends and coarsely between them: 1, 4, 7, 10, then tens up to 120,
        // then 121 to 127 one by one. That makes 22 velocities and lands exactly on 127.
        for (int v = 1; v <= 127; v += (v < 10 ? 3 : v < 120 ? 10 : 1))
            notes.push_back ({ key, v, 0.1 + 0.7 * (double) notes.size(), 0.6 });
        const auto r = render (library, scratch, notes, params);
        if (! check (r))
            continue;
        std::printf ("%s key %d loudest dBFS by velocity:", label, key);
        // The 0.3 s window is shorter than the 0.7 s between onsets, so a loud neighbour cannot be
        // taken for this note's level.
        for (const auto& n : notes)
            std::printf (" %d:%.1f", n.velocity, SoundAnalysis::loudestDb (r.left, onsetOf (r, n.start), (std::int64_t) (0.3 * rate), rate));
        std::printf ("\n");
        std::vector<int> velocities;
        for (const auto& n : notes)
            velocities.push_back (n.velocity);
        // The means are printed by index against `velocities`, so that list must keep the order in
        // which it was handed over.
        const auto mean = loudnessByVelocity (library, scratch, key, velocities, params, 6);
        std::printf ("%s key %d RMS dB (first 0.3 s, mean of 6 seeds):", label, key);
        for (size_t i = 0; i < mean.size(); ++i)
            std::printf (" %d:%.1f", velocities[i], mean[i]);
        std::printf ("\n");
    }
}

void mute()
{
    // Velocity muting on: 30-83 mute, 84-126 open.
    const std::vector<std::pair<juce::String, juce::String>> params { { "vel. muting", "on" } };
    for (int key : { 40, 52, 64 })
    {
        // Velocity 100 falls in the open range and 70 in the muted one, so one render holds both
        // articulations of the key. The second starts 0.2 s after the first is released.
        const auto r = render (library, scratch, { { key, 100, 0.1, 0.8 }, { key, 70, 1.1, 0.8 } }, params);
        if (! check (r))
            continue;
        const auto open = onsetOf (r, 0.1), muted = onsetOf (r, 1.1);
        // The 100 ms window in samples. A quarter of it, 25 ms, is the window for the level taken
        // 100 ms after the onset.
        const int w = (int) (0.1 * rate);
        // The "100 ms later" figures are the level after the window less the loudest level inside
        // it, so a decaying note is negative, and a muted one should come out lower than the open
        // one. The centroid percentage falls below 100 when muting darkens the note.
        std::printf ("key %d open: centroid %.0f Hz, 100 ms later %+.1f dB; muted: centroid %.0f Hz (%.0f%% of open), 100 ms later %+.1f dB\n", key,
                     SoundAnalysis::centroidHz (r.left, open, w, rate),
                     SoundAnalysis::rmsDb (r.left, open + w, w / 4) - SoundAnalysis::loudestDb (r.left, open, w, rate),
                     SoundAnalysis::centroidHz (r.left, muted, w, rate),
                     100.0 * SoundAnalysis::centroidHz (r.left, muted, w, rate) / SoundAnalysis::centroidHz (r.left, open, w, rate),
                     SoundAnalysis::rmsDb (r.left, muted + w, w / 4) - SoundAnalysis::loudestDb (r.left, muted, w, rate));
    }
}

// Plays the same key 20 times at ever shorter gaps and counts the attacks in three ways: in the
// overall level, in the 2-8 kHz band without regard to the score, and at each note's known onset.
void repeats()
{
    for (double gap : { 0.1, 0.06, 0.04, 0.02 })
    {
        std::vector<Note> notes;
        // Each note is held for 90 % of the gap, so even at 20 ms it is released 2 ms before the
        // next one starts and the notes do not overlap in the MIDI.
        for (int i = 0; i < 20; ++i)
            notes.push_back ({ 52, 100, 0.2 + i * gap, gap * 0.9 });
        const auto r = render (library, scratch, notes);
        if (! check (r))
            continue;
        const auto on = SoundAnalysis::onsets (r.left, rate);
        // Attacks in the 2-8 kHz band (the pick's brightness), 5 ms frames, a rise of 6 dB.
        const auto levels = SoundAnalysis::bandLevels (r.left, rate, { { 2000.0, 8000.0 } }, 240, 256);
        // Starting `last` at -100 lets the very first frame compared, k = 2, count as an attack.
        int bright = 0, last = -100;
        // Compares each frame with the one two before it, a rise over 10 ms. Counted attacks must
        // lie at least two frames apart, which is still well under the four frames between notes
        // at the shortest gap of 20 ms.
        for (size_t k = 2; k < levels.size(); ++k)
            if (levels[k][0] - levels[k - 2][0] >= 6.0 && (int) k - last >= 2 && levels[k][0] > -400.0)
                ++bright, last = (int) k;
        // Per note: the largest 10 ms rise of the 2-8 kHz band around its onset (heard from 6 dB).
        int heard = 0;
        std::string rises;
        for (double rise : attackRises (r, notes))
        {
            // The test uses the exact rise while the list prints whole dB, so a rise of 5.7 dB
            // shows as 6 but is not counted as heard.
            heard += rise >= 6.0;
            rises += ' ';
            rises += std::to_string ((int) std::lround (rise));
        }
        std::printf ("20 notes %.0f ms apart: %d attacks in the level, %d in the 2-8 kHz band; %d of 20 notes rise by 6 dB at their onset (dB:%s)\n",
                     gap * 1000.0, (int) on.size(), bright, heard, rises.c_str());
    }
}

void bands (int key, int velocity, const std::vector<std::pair<juce::String, juce::String>>& params)
{
    const auto r = render (library, scratch, { { key, velocity, 0.1, 3.0 } }, params);
    if (! check (r))
        return;
    const auto on = onsetOf (r, 0.1);
    // Cut at the onset so that frame 0 of the levels is the start of the note and the printed
    // times count from there.
    const std::vector<float> part (r.left.begin() + on, r.left.end());
    const auto levels = SoundAnalysis::bandLevels (part, rate, watchedBands(), 960, 960);
    // Each step of 960 samples is 20 ms, hence f * 0.02. Four columns are read from each frame, so
    // `watchedBands` must supply at least four bands.
    for (size_t f = 0; f < levels.size(); ++f)
        std::printf ("key %d %.2f s: %6.1f %6.1f %6.1f %6.1f dB\n", key, f * 0.02, levels[f][0], levels[f][1], levels[f][2], levels[f][3]);
}

// Renders one phrase at several block sizes and compares each sample by sample with the render at
// 64. Any energy left in the difference comes from how the audio was cut into blocks.
void blocks()
{
    const auto midi = writeDemoPhrase (scratch);
    auto run = [&] (int block) {
        RenderOptions o;
        o.library = library;
        o.midi = midi;
        o.block = block;
        // The seed must be the same in every run; with different seeds the difference would
        // measure the variation between performances rather than the block size.
        o.seed = 3;
        o.tailSeconds = 1.0;
        std::vector<std::vector<float>> audio;
        const auto rep = renderMidiFile (o, &audio);
        // Only the first channel is compared.
        return rep.result.wasOk() ? audio[0] : std::vector<float>();
    };
    const auto ref = run (64);
    double signal = 0;
    for (float v : ref)
        signal += (double) v * v;
    // Runs from one sample at a time to 8192; 63 is there as a size that is not a power of two and
    // does not line up with the reference blocks.
    for (int block : { 1, 16, 63, 256, 1024, 8192 })
    {
        const auto x = run (block);
        double diff = 0;
        // Stops at the shorter of the two renders, so a difference in length does not itself show
        // up in the figure.
        for (size_t i = 0; i < std::min (x.size(), ref.size()); ++i)
            diff += std::pow ((double) x[i] - ref[i], 2.0);
        // The floor of 1e-30 keeps the logarithm finite when the two renders are identical: with a
        // signal energy of 100 that prints -320 dB instead of minus infinity.
        std::printf ("demo phrase, block %d against block 64: difference %.1f dB\n", block, 10.0 * std::log10 (std::max (diff, 1e-30) / signal));
    }
}
/** The first frame of a note that starts near `seconds`: 10 % of the loudest frame in the 0.2 s
    from there (renders through the plug-in add their reported latency first). */
std::int64_t onsetNear (const std::vector<float>& x, double seconds, int latency = 0)
{
    const auto from = (std::int64_t) (seconds * rate) + latency;
    float peak = 0.0f;
    // Stops at the end of the audio as well as after 0.2 s, so a note near the end of a render can
    // still be searched for.
    for (std::int64_t i = from; i < from + (std::int64_t) (0.2 * rate) && i < (std::int64_t) x.size(); ++i)
        peak = std::max (peak, std::abs (x[(size_t) i]));
    // With a peak of 0.5 this returns the first sample that reaches 0.05. If the window is silent
    // the threshold is 0 and the search ends at `from` itself.
    for (std::int64_t i = from; i < (std::int64_t) x.size(); ++i)
        if (std::abs (x[(size_t) i]) >= 0.1f * peak)
            return i;
    return from;
}

void neighbours()
{
    // Loudness of every key (RMS of its first 0.3 s, velocity 100, mean of three seeds) and the
    // steps between neighbouring keys.
    std::vector<Note> notes;
    // Places 54 keys 0.8 s apart, each held 0.6 s, so every 0.3 s measurement sees one held key
    // and 0.2 s of release comes before the next.
    for (int key = 35; key <= 88; ++key)
        notes.push_back ({ key, 100, 0.2 + 0.8 * (double) notes.size(), 0.6 });
    std::vector<double> level (notes.size(), 0.0);
    for (int seed = 1; seed <= 3; ++seed)
    {
        const auto r = render (library, scratch, notes, {}, 64, 1.0, seed);
        // Leaves the whole section, because a mean that lacks one seed would be a partial sum and
        // not a level.
        if (! check (r))
            return;
        // Averages the dB values themselves. The divisor must match the number of seeds in the
        // loop above.
        for (size_t i = 0; i < notes.size(); ++i)
            level[i] += SoundAnalysis::rmsDb (r.left, onsetOf (r, notes[i].start), (std::int64_t) (0.3 * rate)) / 3.0;
    }
    double worst = 0.0;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        // The lowest key has no neighbour below it, so its step is 0 and cannot become the worst
        // one.
        const double step = i > 0 ? level[i] - level[i - 1] : 0.0;
        worst = std::max (worst, std::abs (step));
        std::printf ("key %d: %6.1f dB (%+5.1f)\n", notes[i].key, level[i], step);
    }
    std::printf ("largest step between neighbouring keys: %.1f dB\n", worst);
}

// Compares the instrument with the reference in stages: whole-phrase levels, then stray energy and
// sustain at high gain, then clean decay and brightness of single notes and of a chord. The demo
// state written at the top serves the later high-gain renders too.
void rack()
{
    const auto midi = writeDemoPhrase (scratch);
    const auto state = scratch.getChildFile ("demo.gvn");
    if (writeDemoState (state).failed())
        return;
    const auto show = [] (const char* label, const std::vector<float>& x) {
        float peak = 0.0f;
        for (float v : x)
            peak = std::max (peak, std::abs (v));
        // A silent render prints a peak of -600 dBFS, since the floor of 1e-30 stands in for zero
        // in the logarithm.
        std::printf ("%-34s RMS %6.1f dBFS, peak %6.1f dBFS, 80-300 Hz %6.1f dB, 6-10 kHz %6.1f dB of the power\n", label,
                     SoundAnalysis::rmsDb (x, 0, (std::int64_t) x.size()), 20.0 * std::log10 (std::max (1e-30, (double) peak)),
                     SoundAnalysis::bandShareDb (x, rate, 80.0, 300.0), SoundAnalysis::bandShareDb (x, rate, 6000.0, 10000.0));
    };
    const auto clean = renderPlugin (library, midi, {});
    const auto demo = renderPlugin (library, midi, state);
    if (! check (clean) || ! check (demo))
        return;
    show ("demo phrase, clean (no rack)", clean.left);
    show ("demo phrase, demo state", demo.left);
    for (int program : { 27, 30 })
    {
        const auto ref = renderReference (midi, program, scratch);
        if (! ref.available)
        {
            std::printf ("reference: %s\n", ref.why.toRawUTF8());
            // One unavailable program ends the loop, so the reason is printed once rather than for
            // each program.
            break;
        }
        show (program == 27 ? "demo phrase, reference program 27" : "demo phrase, reference program 30", ref.left);
    }

    // High gain: keys 64-88 one by one.
    const std::vector<std::pair<juce::String, juce::String>> highGain { { "Screamer Drive 1", "0.8" }, { "AMP Drive 1", "1" } };
    std::vector<Note> notes;
    // Nine keys, 64, 67 and so on up to 88, sounded one at a time so that whatever lies between
    // the harmonics of f0 is not another played note.
    for (int key = 64; key <= 88; key += 3)
        notes.push_back ({ key, 110, 0.2 + 1.2 * (double) notes.size(), 1.0 });
    const auto loud = renderPlugin (library, scratch, notes, state, highGain);
    const auto ref30 = renderReference (notes, 30, scratch);
    if (! check (loud))
        return;
    // Start far below the expected levels so that the first key measured replaces them.
    double worstSum = -400, worstLine = -400;
    for (const auto& n : notes)
    {
        const double f0 = 440.0 * std::pow (2.0, (n.key - 69) / 12.0);
        // Finds the onset in the audio and then skips 50 ms, which keeps the start of the pick
        // attack out of the harmonic measurement.
        const auto ours = SoundAnalysis::nonHarmonic (loud.left, onsetNear (loud.left, n.start, loud.latency) + (std::int64_t) (0.05 * rate), f0, rate);
        worstSum = std::max (worstSum, ours.sumDb);
        worstLine = std::max (worstLine, ours.lineDb);
        std::printf ("high gain key %d: non-harmonic %6.1f dB, strongest line %6.1f dB at %7.1f Hz", n.key, ours.sumDb, ours.lineDb, ours.lineHz);
        if (ref30.available)
        {
            const auto theirs = SoundAnalysis::nonHarmonic (ref30.left, onsetNear (ref30.left, n.start) + (std::int64_t) (0.05 * rate), f0, rate);
            std::printf ("; reference %6.1f dB, line %6.1f dB", theirs.sumDb, theirs.lineDb);
        }
        std::printf ("\n");
    }
    std::printf ("high gain keys 64-88: non-harmonic at most %.1f dB, strongest line %.1f dB\n", worstSum, worstLine);

    // Held notes through the high-gain chain.
    for (int key : { 40, 52, 64, 76, 83, 88 })
    {
        // Drive settings are applied on top of the demo state, and the note is held for 8 s, so a
        // drop in level before then is not the release.
        const auto held = renderPlugin (library, scratch, { { key, 110, 0.2, 8.0 } }, state, highGain, 0.5);
        if (! check (held))
            continue;
        const auto on = (std::int64_t) (0.2 * rate) + held.latency;
        // A negative `silentAt` means the note has not yet fallen silent; 0 is a valid answer, so
        // it cannot serve as the mark.
        double silentAt = -1.0, lowest = 0.0;
        // Steps through 50 ms windows that end no later than the note-off, so the release cannot
        // pass for the note dying away.
        for (double t = 0.0; t + 0.05 <= 8.0; t += 0.05)
        {
            const double level = SoundAnalysis::rmsDb (held.left, on + (std::int64_t) (t * rate), (std::int64_t) (0.05 * rate));
            lowest = std::min (lowest, level);
            // Keeps the first window below -90 dBFS; later ones, even after the level has come
            // back, do not move it.
            if (level < -90.0 && silentAt < 0.0)
                silentAt = t;
        }
        // The line is finished either here or by the next print: a note that rings on gets its
        // ending and newline now, one that fell silent gets the time afterwards.
        std::printf ("held 8 s through high gain, key %d: lowest %.1f dBFS before the note-off; %s", key, lowest,
                     silentAt < 0.0 ? "rings until the note-off\n" : "");
        if (silentAt >= 0.0)
            std::printf ("below -90 dBFS %.2f s after its onset\n", silentAt);
    }

    // Clean single notes: decay over 0.3-2 s.
    for (int key : { 35, 40, 45, 52, 64, 76 })
    {
        const auto one = renderPlugin (library, scratch, { { key, 100, 0.2, 3.0 } }, {});
        const auto ref = renderReference ({ { key, 100, 0.2, 3.0 } }, 27, scratch);
        if (! check (one))
            continue;
        // The onset is looked up in the audio for both the instrument and the reference, so that a
        // slower start in one does not shift its decay and centroid windows against the other.
        // Only the instrument's render carries a latency.
        const auto on = onsetNear (one.left, 0.2, one.latency);
        std::printf ("clean key %d: decay %.1f dB/s over 0.3-2 s, centroid at 0.5 s %.0f Hz", key, decayRate (one.left, on, 0.3, 2.0),
                     SoundAnalysis::centroidHz (one.left, on + (std::int64_t) (0.5 * rate), 4096, rate));
        if (ref.available)
        {
            const auto ron = onsetNear (ref.left, 0.2);
            std::printf ("; reference %.1f dB/s, %.0f Hz", decayRate (ref.left, ron, 0.3, 2.0),
                         SoundAnalysis::centroidHz (ref.left, ron + (std::int64_t) (0.5 * rate), 4096, rate));
        }
        std::printf ("\n");
    }

    // A chord: how fast its highs go.
    std::vector<Note> chord;
    // All six notes start together, so one onset serves the whole chord.
    for (int key : { 40, 47, 52, 56, 59, 64 })
        chord.push_back ({ key, 100, 0.2, 2.0 });
    const auto strum = renderPlugin (library, scratch, chord, {});
    const auto refChord = renderReference (chord, 27, scratch);
    // Above 1 the highs fade faster than the rest: a centroid of 1500 Hz at 50 ms and 1000 Hz at
    // 0.5 s gives 1.5.
    const auto ratio = [] (const std::vector<float>& x, std::int64_t on) {
        return SoundAnalysis::centroidHz (x, on + (std::int64_t) (0.05 * rate), 4096, rate)
               / SoundAnalysis::centroidHz (x, on + (std::int64_t) (0.5 * rate), 4096, rate);
    };
    if (check (strum))
    {
        std::printf ("chord E: centroid at 50 ms over centroid at 0.5 s %.2f", ratio (strum.left, onsetNear (strum.left, 0.2, strum.latency)));
        if (refChord.available)
            std::printf ("; reference %.2f", ratio (refChord.left, onsetNear (refChord.left, 0.2)));
        std::printf ("\n");
    }
}

// Does nothing without --keep or when the render has no audio, so callers need not test for
// either. A mono render is written to both channels, and a write error is reported without
// stopping the run.
void keepWav (const juce::String& name, const Rendered& r)
{
    if (keep == juce::File() || r.left.empty())
        return;
    keep.createDirectory();
    const auto message = writeRenderedWav (keep.getChildFile (name + ".wav"), { r.left, r.right.empty() ? r.left : r.right }, rate);
    if (message.isNotEmpty())
        std::fprintf (stderr, "%s\n", message.toRawUTF8());
}

/** part: "" for everything, else "table", "low", "held" or "phrase". */
void voicing (const juce::String& part)
{
    // An empty part selects everything. A part that matches none of the four names selects
    // nothing, so the section then prints no figures.
    const auto wants = [&] (const char* p) { return part.isEmpty() || part == p; };
    using namespace VoicingProbes;
    const auto state = scratch.getChildFile ("demo.gvn");
    if (writeDemoState (state).failed())
        return;
    // The dry instrument and the demo state lead the list whichever presets follow, so every table
    // starts with them.
    std::vector<Chain> chains { { "dry", Kind::dry, {}, {} }, { "demo state", Kind::highGain, {}, state } };
    // A folder given with --presets replaces the factory presets rather than adding to them, and
    // each file gets its class from its name.
    if (presetFolder.isDirectory())
        for (const auto& file : presetFolder.findChildFiles (juce::File::findFiles, false, "*.gvnFX"))
            chains.push_back ({ file.getFileNameWithoutExtension(), kindOf (file.getFileNameWithoutExtension()), file, {} });
    else
        for (auto& c : factoryChains (scratch.getChildFile ("factory")))
            chains.push_back (c);
    // Chains and reference programs share one list, so both tables print them with the same code
    // and in the same columns.
    std::vector<std::pair<juce::String, Figures>> rows;
    for (const auto& c : chains)
    {
        if (! wants ("table"))
            break;
        const auto r = renderProbe (library, scratch, c);
        auto f = measure (r);
        if (! f.ok)
            std::fprintf (stderr, "%s: %s\n", c.name.toRawUTF8(), f.error.toRawUTF8());
        if (keep != juce::File())
            keepWav ("probe-" + c.name.replace (" ", "-"), r);
        // A failed row is kept too; the tables skip it by its `ok` flag, and its error has already
        // gone to stderr.
        rows.push_back ({ c.name + " (" + kindName (c.kind) + ")", f });
    }
    for (int program : { 25, 27, 29, 30 })
    {
        if (! wants ("table"))
            break;
        auto f = measureReference (scratch, program);
        if (! f.ok)
        {
            std::printf ("reference: %s\n", f.error.toRawUTF8());
            break;
        }
        rows.push_back ({ "reference program " + juce::String (program), f });
        if (keep != juce::File())   // the recording beside the chains' renders (no latency, mono)
        {
            // The reference is rendered a second time because `measureReference` hands back
            // figures but no audio.
            const auto ref = renderReference (probe().all(), program, scratch);
            Rendered r;
            r.left = ref.left;
            keepWav ("probe-reference-" + juce::String (program), r);
        }
    }
    // The spectrum that the "dCC 1/3" column measures every row against. It is picked by name
    // after all rows are in, so the chain may stand anywhere in the list; if several names match,
    // the last is used.
    std::vector<double> cleanChorus;
    for (const auto& [name, f] : rows)
        if (name.startsWith ("Clean Chorus"))
            cleanChorus = f.thirdOctaves;
    if (wants ("table"))
        std::printf ("%-34s %8s %11s %11s %7s %7s %7s %11s %7s %8s %7s %6s %6s %6s\n", "chain (class)", "silence", "chug E2", "chug B1",
                 "mute@120", "@off", "vel span", "crest 30/120", "attack", "decay", "dCC 1/3", "jumps", "6-10k", "80-300");
    if (wants ("table"))
        std::printf ("%-34s %8s %11s %11s %7s %7s %7s %11s %7s %8s %7s %6s %6s %6s\n", "", "dBFS", "med/least", "med/least", "dB", "dB",
                 "dB", "dB", "ms", "dB/s", "dB", "", "dB", "dB");
    for (const auto& [name, f] : rows)
    {
        if (! f.ok)
            continue;
        // The first column is held at -400 or above, so total silence cannot widen it and push the
        // others out of line.
        std::printf ("%-34s %8.1f %5.1f/%5.1f %5.1f/%5.1f %7.1f %7.1f %7.1f %5.1f/%5.1f %7.0f %8.1f %7.1f %6.0f %6.1f %6.1f\n", name.toRawUTF8(),
                     std::max (-400.0, f.silencePeakDb), f.chugE2.medianDb, f.chugE2.leastDb, f.chugB1.medianDb, f.chugB1.leastDb,
                     f.mute120Db, f.muteAtOffDb, f.velocitySpanDb, f.softCrestDb, f.loudCrestDb, f.attackMs, f.decayDbPerS,
                     thirdOctaveDistanceDb (f.thirdOctaves, cleanChorus), f.onsetJumps, f.zingDb, f.bodyDb);
    }
    if (wants ("table"))
    {
        std::printf ("\npalm-muted sixteenths (velocity 100, held 78 %% of a sixteenth), peak-to-dip median/least; the E2 lines' 80-300 Hz share:\n");
        std::printf ("%-34s", "chain (class)");
        // The headings follow the probe's own order, which is also the order of each row's
        // `sixteenths`; the two must stay in step. Testing for key 40 is enough because the lines
        // use only E2 and B1.
        for (const auto& line : probe().sixteenths)
            std::printf ("  %s %3.0f bpm", line.key == 40 ? "E2" : "B1", line.bpm);
        std::printf (" %7s\n", "80-300");
    }
    for (const auto& [name, f] : rows)
    {
        if (! f.ok)
            continue;
        std::printf ("%-34s", name.toRawUTF8());
        for (const auto& d : f.sixteenths)
            std::printf (" %5.1f/%5.1f", d.medianDb, d.leastDb);
        std::printf (" %7.1f\n", f.chugBodyDb);
    }

    // Low wound strings and held notes through the high-gain chains (and the reference's
    // distortion guitar); held notes through every chain.
    const auto low = lowStringNotes();
    if (wants ("low"))
        std::printf ("\nnon-harmonic energy 0.3-1.0 s after the onset, keys 35 40 45 50 (dB against the harmonics):\n");
    for (const auto& c : chains)
    {
        // Crunch, clean and ambient chains are left out; the dry instrument stays in as the
        // baseline that shows how much the gain adds.
        if ((c.kind != Kind::highGain && c.kind != Kind::dry) || ! wants ("low"))
            continue;
        const auto r = renderChain (library, scratch, c, low);
        if (! check (r))
            continue;
        // Spaces in the chain's name become hyphens in the file name.
        keepWav ("low-" + c.name.replace (" ", "-"), r);
        std::printf ("  %-32s", c.name.toRawUTF8());
        for (double d : nonHarmonicOfKeys (r, low, r.latency))
            std::printf (" %6.1f", d);
        std::printf ("\n");
    }
    for (int program : { 27, 30 })
    {
        const auto ref = wants ("low") ? renderReference (low, program, scratch) : Reference();
        if (! ref.available)
            break;
        Rendered r;
        r.left = ref.left;
        std::printf ("  reference program %-14d", program);
        // The reference has no plug-in latency, so its onsets are read straight from the score.
        for (double d : nonHarmonicOfKeys (r, low, 0))
            std::printf (" %6.1f", d);
        std::printf ("\n");
    }

    if (wants ("held"))
        std::printf ("\nheld 9 s (velocity 110, \"sus. knob\" at 1; at its default of 0.7 the instrument damps every note from 4 s on):\n"
                     "seconds until 20 dB under the loudest, keys 40 / 52; E5 (76) decay over 0.5-3 s:\n");
    // Reads three notes from one render at 0.2, 10.2 and 20.2 s. These times must match `long3`
    // below, and so must the order, since the first two notes report seconds and the third its
    // decay rate.
    const auto held = [&] (const juce::String& name, const std::vector<float>& x, int latency) {
        std::printf ("  %-32s", name.toRawUTF8());
        for (int i = 0; i < 3; ++i)
        {
            const auto h = heldNote (x, (std::int64_t) ((0.2 + 10.0 * i) * rate) + latency);
            if (i < 2)
                std::printf (" %5.1f s", h.secondsTo20Db);
            else
                std::printf ("  E5 %5.1f dB/s", h.decayDbPerS);
        }
        std::printf ("\n");
    };
    // Each note is held 9 s and released 1 s before the next, which gives `heldNote` its full
    // default span with no other note played inside it.
    const std::vector<Note> long3 { { 40, 110, 0.2, 9.0 }, { 52, 110, 10.2, 9.0 }, { 76, 110, 20.2, 9.0 } };
    for (const auto& c : chains)
    {
        if (! wants ("held"))
            break;
        // The knob is raised so that the figures show how the chain sustains and not the
        // instrument's own damping.
        const auto r = renderChain (library, scratch, c, long3, {}, 0.5, { { "sus. knob", "1" } });
        if (check (r))
            held (c.name, r.left, r.latency);
    }
    for (int program : { 27, 29, 30 })
    {
        if (! wants ("held"))
            break;
        const auto ref = renderReference (long3, program, scratch);
        if (! ref.available)
            break;
        held ("reference program " + juce::String (program), ref.left, 0);
    }

    // The demo phrase: dry, against the recorded clean guitar; through the demo state, the rise of
    // the 2-8 kHz band at each chord change of its first bars.
    if (! wants ("phrase"))
        return;
    const auto midi = writeDemoPhrase (scratch);
    // As a newcomer hears it: the instrument's own settings (or the state's), nothing forced.
    const auto asIs = [&] (const juce::File& stateFile) {
        // Sets up the render directly instead of going through `renderChain`, which turns
        // humanisation and the sustain pedal off. The fixed seed still makes the run repeatable.
        RenderOptions o;
        o.library = library;
        o.midi = midi;
        o.seed = 3;
        o.tailSeconds = 1.0;
        std::vector<std::vector<float>> audio;
        return keptRender (renderThroughPlugin (o, stateFile, &audio), audio);
    };
    // No state file is given here, so the instrument plays with its own settings.
    const auto dry = asIs ({});
    const auto demo = asIs (state);
    std::printf ("\ndemo phrase:\n");
    if (check (dry))
    {
        keepWav ("demo-phrase-dry", dry);
        std::printf ("  dry: 6-10 kHz share %6.1f dB, sample steps above 20 %% of the peak %d\n",
                     SoundAnalysis::bandShareDb (dry.left, rate, 6000.0, 10000.0), jumpsAbove (dry.left, 0.2));
    }
    for (int program : { 27, 29, 30 })
    {
        const auto ref = renderReference (midi, program, scratch);
        if (! ref.available)
            break;
        std::printf ("  reference program %d: 6-10 kHz share %6.1f dB, sample steps above 20 %% of the peak %d\n", program,
                     SoundAnalysis::bandShareDb (ref.left, rate, 6000.0, 10000.0), jumpsAbove (ref.left, 0.2));
    }
    if (check (demo))
    {
        keepWav ("demo-phrase-demo-state", demo);
        // Chord changes at 100 bpm (0.6 s a beat): the held chords of bars 1-2 (beats 0 2 4 6)
        // and the riff's changes between A and G (beats 8 9 10 11). Per change: the largest 10 ms
        // rise of the 2-8 kHz band within 40 ms of it (a strum spreads its strings).
        const auto levels = SoundAnalysis::bandLevels (demo.left, rate, { { 2000.0, 8000.0 } }, 240, 256);
        std::printf ("  demo state: 2-8 kHz rise at the chord changes (beats 0 2 4 6 8 9 10 11):");
        int heard = 0, count = 0;
        for (double beat : { 0.0, 2.0, 4.0, 6.0, 8.0, 9.0, 10.0, 11.0 })
        {
            // Turns a beat into a 5 ms frame index: beat 9 is 5.4 s, which is frame 1080 before
            // the latency is added.
            const auto at = (int) (((std::int64_t) std::llround (beat * 0.6 * rate) + demo.latency) / 240);
            double rise = -400.0;
            // Searches from one frame before the change to eight after it, 40 ms. The lower limit
            // of 2 keeps the comparison with two frames earlier inside the array, which matters at
            // beat 0.
            for (int k = std::max (2, at - 1); k <= at + 8 && k < (int) levels.size(); ++k)
                rise = std::max (rise, levels[(size_t) k][0] - levels[(size_t) k - 2][0]);
            std::printf (" %.1f", rise);
            heard += rise >= 6.0;
            ++count;
        }
        std::printf (" dB; %d of %d heard (6 dB)\n", heard, count);
    }
}
} // namespace

// Reads the options, makes a scratch folder, runs the chosen sections in a fixed order and removes
// the folder. Bad arguments or a missing library return 2; a render that fails inside a section is
// only reported on stderr and the exit code stays 0.
int main (int argc, char** argv)
{
    // Has to come before the loop below, which takes arguments in pairs and rejects those it does
    // not know.
    pellum::FrameworkTrace::takeVerboseFlag (argc, argv);   // the framework's trace lines only with --verbose
    // Sets up JUCE's message manager for the plug-in renders and must live until the last of them
    // is done, hence its place at the top of main.
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::String what = "all";
    const char* usage = "usage: sound_report --library DIR [--what keys|strings|decay|velocity|mute|repeats|blocks|rack|neighbours|voicing[:table|low|held|phrase]|all] [--keep DIR] [--presets DIR]\n";
    // Each option takes a value, so the loop moves two at a time. An option left without its value
    // fails every test and ends in the error branch.
    for (int i = 1; i < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--help") == 0 || std::strcmp (argv[i], "-h") == 0)
        {
            std::fputs (usage, stdout);
            return 0;
        }
        // A relative path is taken from the working directory; `getChildFile` leaves an absolute
        // one as it is.
        if (i + 1 < argc && std::strcmp (argv[i], "--library") == 0)
            library = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i + 1]);
        else if (i + 1 < argc && std::strcmp (argv[i], "--what") == 0)
            what = argv[i + 1];
        else if (i + 1 < argc && std::strcmp (argv[i], "--presets") == 0)
            presetFolder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i + 1]);
        else if (i + 1 < argc && std::strcmp (argv[i], "--keep") == 0)
            keep = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i + 1]);
        else
        {
            std::fprintf (stderr, "sound_report: bad argument %s\n%s", argv[i], usage);
            return 2;
        }
    }
    if (! library.isDirectory())
    {
        std::fputs (usage, stderr);
        return 2;
    }
    // Asks for a name not yet in use, so that runs side by side do not write into each other's
    // files. It is created only after the arguments have passed, so the early returns leave
    // nothing behind.
    scratch = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("gorvanth-sound", "");
    scratch.createDirectory();
    const auto all = what == "all";
    if (all || what == "keys")
        keys ({}, 35, 88, "auto", 2.5);
    if (all || what == "strings")
        for (int s = 1; s <= 7; ++s)
        {
            // Open-string keys indexed by string number, from string 1 at key 64 down to string 7
            // at key 35. Slot 0 only fills the place so that `s` can be the index.
            static const int open[] { 0, 64, 59, 55, 50, 45, 40, 35 };
            // Covers two octaves, 25 keys, on one string. The label's temporary string lives until
            // the call returns, so the pointer stays valid while `keys` prints.
            keys ({ { "string ctrl", juce::String (s) } }, open[s], open[s] + 24, ("string " + juce::String (s)).toRawUTF8(), 1.6);
        }
    if (all || what == "decay")
        decay();
    if (all || what == "velocity")
    {
        velocity ({}, "vel. muting off");
        velocity ({ { "vel. muting", "on" } }, "vel. muting on");
    }
    if (all || what == "mute")
        mute();
    if (all || what == "repeats")
        repeats();
    // Runs only when asked for and is not part of "all". The key follows the colon, so "bands:52"
    // plays key 52 at velocity 100.
    if (what.startsWith ("bands"))
        bands (what.fromFirstOccurrenceOf (":", false, false).getIntValue(), 100, {});
    if (all || what == "blocks")
        blocks();
    if (all || what == "rack")
        rack();
    if (all || what == "neighbours")
        neighbours();
    // With "voicing:held" the part is "held". Plain "voicing" and "all" have no colon, so the part
    // is empty and the whole section runs.
    if (all || what.startsWith ("voicing"))
        voicing (what.fromFirstOccurrenceOf (":", false, false));
    // Removes the MIDI, state and preset files written during the run; WAV files kept with --keep
    // go to their own folder.
    scratch.deleteRecursively();
    return 0;
}
