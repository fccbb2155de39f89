/*
 * Writes lists of notes as MIDI files, plays them through the offline renderer, the whole plug-in
 * or fluidsynth, and derives figures from the audio. The render functions share one path:
 * writeMidi puts the notes in a scratch folder, probeOptions fixes the settings, and keptRender
 * gathers the channels and the latency. The figures find a note at its start times the sample rate
 * plus that latency, so onsets passed in must already include it. Scratch files have fixed names
 * and are overwritten, so renders running at the same time need separate folders.
 */
#include "SoundProbes.h"

#include "DemoPhrase.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace SoundProbes
{
// No tempo event is written, so a reader takes the MIDI default of 120 bpm: two quarters of 480
// ticks a second. A note at 0.5 s lands on tick 480; rounding to whole ticks moves an event by
// about half a millisecond at most.
void writeMidi (const juce::File& file, const std::vector<Note>& notes, const std::vector<Controller>& controllers)
{
    juce::MidiMessageSequence track;
    // Events with equal time stamps keep the order they were added in, so a controller set at a
    // note's start comes before that note.
    for (const auto& c : controllers)
        track.addEvent (juce::MidiMessage::controllerEvent (1, c.number, c.value), std::round (c.time * 960.0));
    for (const auto& n : notes)
    {
        track.addEvent (juce::MidiMessage::noteOn (1, n.key, (juce::uint8) n.velocity), std::round (n.start * 960.0));
        track.addEvent (juce::MidiMessage::noteOff (1, n.key), std::round ((n.start + n.length) * 960.0));
    }
    track.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (track);
    // A FileOutputStream on an existing file begins writing at its end, so the old file has to be
    // deleted first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    midi.writeTo (out, 1);
}

RenderOptions probeOptions (const juce::File& library, const juce::File& midi, std::vector<std::pair<juce::String, juce::String>> params,
                            int block, double tail, std::int64_t seed)
{
    RenderOptions o;
    o.library = library;
    o.midi = midi;
    o.rate = rate;
    o.block = block;
    o.seed = seed;
    o.humanise = false;
    o.tailSeconds = tail;
    bool pedal = false;
    for (const auto& p : params)
        pedal = pedal || p.first == "sustain pedal";
    // A pedal setting from the caller wins; the default is appended only when params holds none.
    if (! pedal)
        params.push_back ({ "sustain pedal", "off" });
    o.params = std::move (params);
    return o;
}

// Two channels are needed in audio only when the result is ok; a failed render keeps its message
// and leaves left and right empty. The channels are moved, so the caller must not read them from
// audio afterwards.
Rendered keptRender (const RenderReport& report, std::vector<std::vector<float>>& audio)
{
    Rendered r;
    r.result = report.result;
    if (report.result.wasOk())
    {
        r.left = std::move (audio[0]);
        r.right = std::move (audio[1]);
        r.latency = report.latencyFrames;
    }
    return r;
}

juce::File writeDemoPhrase (const juce::File& folder)
{
    const auto midi = folder.getChildFile ("demo-phrase.mid");
    auto file = DemoPhrase::make();
    midi.deleteFile();
    juce::FileOutputStream out (midi);
    file.writeTo (out, 1);
    return midi;
}

Rendered render (const juce::File& library, const juce::File& scratch, const std::vector<Note>& notes,
                 std::vector<std::pair<juce::String, juce::String>> params, int block, double tail, std::int64_t seed)
{
    const auto midi = scratch.getChildFile ("probe.mid");
    writeMidi (midi, notes);
    std::vector<std::vector<float>> audio;
    const auto o = probeOptions (library, midi, std::move (params), block, tail, seed);
    // The audio vector is bound by reference, and the render has filled it before the body of
    // keptRender moves its channels out.
    return keptRender (renderMidiFile (o, &audio), audio);
}

Rendered renderPlugin (const juce::File& library, const juce::File& midi, const juce::File& state,
                       std::vector<std::pair<juce::String, juce::String>> params, double tail, std::int64_t seed)
{
    std::vector<std::vector<float>> audio;
    const auto o = probeOptions (library, midi, std::move (params), 64, tail, seed);
    return keptRender (renderThroughPlugin (o, state, &audio), audio);
}

Rendered renderPlugin (const juce::File& library, const juce::File& scratch, const std::vector<Note>& notes, const juce::File& state,
                       std::vector<std::pair<juce::String, juce::String>> params, double tail, std::int64_t seed)
{
    const auto midi = scratch.getChildFile ("probe.mid");
    writeMidi (midi, notes);
    return renderPlugin (library, midi, state, std::move (params), tail, seed);
}

// Each early return leaves `available` false with the reason in `why`, so a caller has to check it
// before using `left`.
Reference renderReference (const juce::File& midi, int program, const juce::File& scratch)
{
    Reference ref;
    const juce::File font ("/usr/share/sounds/sf2/FluidR3_GM.sf2");
    const juce::File player ("/usr/bin/fluidsynth");
    if (! player.existsAsFile() || ! font.existsAsFile())
    {
        ref.why = "the reference needs Debian's fluidsynth and fluid-soundfont-gm (apt install fluidsynth fluid-soundfont-gm)";
        return ref;
    }
    // The same notes with the program on every channel (the file's own program changes dropped).
    juce::MidiFile in;
    {
        juce::FileInputStream stream (midi);
        if (! stream.openedOk() || ! in.readFrom (stream))
        {
            ref.why = "cannot read " + midi.getFullPathName();
            return ref;
        }
    }
    juce::MidiFile out;
    // A positive time format counts ticks per quarter note and is kept, so event times need no
    // scaling; the SMPTE form is negative and falls back to 480.
    out.setTicksPerQuarterNote (in.getTimeFormat() > 0 ? in.getTimeFormat() : 480);
    for (int t = 0; t < in.getNumTracks(); ++t)
    {
        juce::MidiMessageSequence track;
        // Tracks play together, so one set of program changes in the first track covers all 16
        // channels. They are added first and therefore precede that track's own events at tick 0.
        if (t == 0)
            for (int c = 1; c <= 16; ++c)
                track.addEvent (juce::MidiMessage::programChange (c, program), 0.0);
        for (const auto* e : *in.getTrack (t))
            if (! e->message.isProgramChange())
                track.addEvent (e->message);
        out.addTrack (track);
    }
    const auto programmed = scratch.getChildFile ("reference.mid"), wav = scratch.getChildFile ("reference.wav");
    programmed.deleteFile();
    wav.deleteFile();
    {
        // The inner scope closes the stream, so the file is complete on disk before fluidsynth
        // opens it.
        juce::FileOutputStream stream (programmed);
        out.writeTo (stream, 1);
    }
    juce::ChildProcess child;
    // Zero for -R and -C turns reverb and chorus off, -r sets the rate the measurements assume,
    // and -F renders to the file instead of a sound device.
    const juce::StringArray command { player.getFullPathName(), "-n", "-i", "-q", "-R", "0", "-C", "0", "-r", "48000", "-g", "0.5",
                                      "-F", wav.getFullPathName(), font.getFullPathName(), programmed.getFullPathName() };
    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr) || ! child.waitForProcessToFinish (120000))
    {
        ref.why = "fluidsynth did not finish";
        return ref;
    }
    juce::WavAudioFormat format;
    // The reader owns the stream; the `true` also has it deleted when no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::FileInputStream (wav), true));
    if (reader == nullptr || reader->lengthInSamples <= 0)
    {
        ref.why = "fluidsynth wrote no audio";
        return ref;
    }
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    ref.left.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
    ref.available = true;
    return ref;
}

Reference renderReference (const std::vector<Note>& notes, int program, const juce::File& scratch)
{
    const auto midi = scratch.getChildFile ("reference-notes.mid");
    writeMidi (midi, notes);
    return renderReference (midi, program, scratch);
}

std::int64_t firstAbove (const std::vector<float>& x, std::int64_t from, double fractionOfPeak)
{
    float peak = 0.0f;
    for (float v : x)
        peak = std::max (peak, std::abs (v));
    for (std::int64_t i = std::max<std::int64_t> (0, from); i < (std::int64_t) x.size(); ++i)
        if (std::abs (x[(size_t) i]) >= fractionOfPeak * peak && peak > 0.0f)
            return i;
    return -1;
}

// Solves the normal equations for the slope of level over time and flips its sign. Two frames at 0
// and 0.05 s with -10 and -12 dB give a slope of -40, returned as 40 dB/s. Fewer than two usable
// frames give 0.
double decayRate (const std::vector<float>& x, std::int64_t onset, double from, double to)
{
    double st = 0, sl = 0, stt = 0, stl = 0;
    int count = 0;
    for (double t = from; t + 0.05 <= to; t += 0.05)
    {
        const double level = SoundAnalysis::rmsDb (x, onset + (std::int64_t) (t * rate), (std::int64_t) (0.05 * rate));
        // Silent frames read -400 dB and would tilt the line steeply, so they are left out.
        if (level < -300.0)
            continue;
        st += t, sl += level, stt += t * t, stl += t * level;
        ++count;
    }
    if (count < 2)
        return 0.0;
    return -(count * stl - st * sl) / (count * stt - st * st);
}

// The mean is taken over dB values, not over power. One failed render empties the whole result,
// and `seeds` must be at least 1 because the sums are divided by it.
std::vector<double> loudnessByVelocity (const juce::File& library, const juce::File& scratch, int key, const std::vector<int>& velocities,
                                        const std::vector<std::pair<juce::String, juce::String>>& params, int seeds)
{
    std::vector<Note> notes;
    for (int v : velocities)
        notes.push_back ({ key, v, 0.1 + 0.7 * (double) notes.size(), 0.6 });
    std::vector<double> sum (notes.size(), 0.0);
    for (int seed = 1; seed <= seeds; ++seed)
    {
        const auto r = render (library, scratch, notes, params, 64, 1.0, seed);
        if (r.result.failed())
            return {};
        for (size_t i = 0; i < notes.size(); ++i)
            sum[i] += SoundAnalysis::rmsDb (r.left, (std::int64_t) std::llround (notes[i].start * rate) + r.latency, (std::int64_t) (0.3 * rate));
    }
    for (auto& s : sum)
        s /= seeds;
    return sum;
}

std::vector<double> attackRises (const Rendered& r, const std::vector<Note>& notes)
{
    const auto levels = SoundAnalysis::bandLevels (r.left, rate, { { 2000.0, 8000.0 } }, 240, 256);
    std::vector<double> rises;
    for (const auto& n : notes)
    {
        // Index of the 240-sample (5 ms) frame that holds the onset, matching the hop given to
        // bandLevels above.
        const auto at = (int) (((std::int64_t) std::llround (n.start * rate) + r.latency) / 240);
        double rise = -400.0;
        // Each frame is compared with the one two hops (10 ms) earlier, hence the lower limit of
        // 2. A note beyond the end of the render keeps -400.
        for (int k = std::max (2, at - 1); k <= at + 3 && k < (int) levels.size(); ++k)
            rise = std::max (rise, levels[(size_t) k][0] - levels[(size_t) k - 2][0]);
        rises.push_back (rise);
    }
    return rises;
}

const std::vector<std::pair<double, double>>& watchedBands()
{
    static const std::vector<std::pair<double, double>> bands { { 80.0, 300.0 }, { 300.0, 1000.0 }, { 1000.0, 3000.0 }, { 3000.0, 6000.0 } };
    return bands;
}

// The note must last longer than 0.3 s, since the sustain window starts there. Key 40 has an f0 of
// 82.4 Hz, so its strongest partial is sought from 33 to 1030 Hz.
NoteFigures measureNote (const std::vector<float>& x, std::int64_t onset, int key, double length, double settle)
{
    NoteFigures f;
    f.key = key;
    const double f0 = 440.0 * std::pow (2.0, (key - 69) / 12.0);
    // Sustain: from 0.3 s to the note's end (at most a second).
    const auto from = onset + (std::int64_t) (0.3 * rate);
    const int count = (int) (std::min (1.0, length - 0.3) * rate);
    const auto s = SoundAnalysis::spectrum (x, from, count, rate);
    f.strongest = SoundAnalysis::strongestPeak (s, 0.4 * f0, std::min (8000.0, 12.5 * f0));
    f.cents = SoundAnalysis::centsFromHarmonic (f.strongest.hz, f0, f.harmonic);
    for (const auto& p : SoundAnalysis::peaks (s, 0.4 * f0, 6.5 * f0, 60.0))
    {
        int h = 0;
        // More than 50 cents from the nearest harmonic counts as foreign; the level is kept
        // relative to the strongest partial, and the loudest such peak wins.
        if (std::abs (SoundAnalysis::centsFromHarmonic (p.hz, f0, h)) > 50.0 && p.db - f.strongest.db > f.foreignDb)
        {
            f.foreignDb = p.db - f.strongest.db;
            f.foreignHz = p.hz;
        }
    }
    // Band changes over 50 ms.
    const int hop = (int) (0.01 * rate);
    const auto first = std::max<std::int64_t> (0, onset);
    const std::vector<float> part (x.begin() + first, x.begin() + std::min<std::int64_t> ((std::int64_t) x.size(), first + (std::int64_t) (length * rate)));
    const auto levels = SoundAnalysis::bandLevels (part, rate, watchedBands(), hop, 2048);   // 43 ms: partials of the lowest notes resolved
    // Five hops of 10 ms make the 50 ms span; frames before `settle` are skipped so that the
    // attack does not count as a change.
    f.change = SoundAnalysis::largestBandChange (levels, (int) (settle / 0.01), (int) levels.size(), 5, 40.0);
    f.changeAtSeconds = f.change.frame * 0.01;
    return f;
}
} // namespace SoundProbes
