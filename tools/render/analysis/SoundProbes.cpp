#include "SoundProbes.h"

#include <cmath>

namespace SoundProbes
{
void writeMidi (const juce::File& file, const std::vector<Note>& notes)
{
    juce::MidiMessageSequence track;
    for (const auto& n : notes)
    {
        track.addEvent (juce::MidiMessage::noteOn (1, n.key, (juce::uint8) n.velocity), std::round (n.start * 960.0));
        track.addEvent (juce::MidiMessage::noteOff (1, n.key), std::round ((n.start + n.length) * 960.0));
    }
    track.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (track);
    file.deleteFile();
    juce::FileOutputStream out (file);
    midi.writeTo (out, 1);
}

Rendered render (const juce::File& library, const juce::File& scratch, const std::vector<Note>& notes,
                 std::vector<std::pair<juce::String, juce::String>> params, int block, double tail, std::int64_t seed)
{
    Rendered r;
    const auto midi = scratch.getChildFile ("probe.mid");
    writeMidi (midi, notes);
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
    if (! pedal)
        params.push_back ({ "sustain pedal", "off" });
    o.params = params;
    std::vector<std::vector<float>> audio;
    const auto report = renderMidiFile (o, &audio);
    r.result = report.result;
    if (report.result.wasOk())
    {
        r.left = std::move (audio[0]);
        r.right = std::move (audio[1]);
        r.latency = report.latencyFrames;
    }
    return r;
}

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
        const auto at = (int) (((std::int64_t) std::llround (n.start * rate) + r.latency) / 240);
        double rise = -400.0;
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
    f.change = SoundAnalysis::largestBandChange (levels, (int) (settle / 0.01), (int) levels.size(), 5, 40.0);
    f.changeAtSeconds = f.change.frame * 0.01;
    return f;
}
} // namespace SoundProbes
