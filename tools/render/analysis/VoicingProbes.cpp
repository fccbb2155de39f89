/*
 * Plays one fixed sequence of picks through an effect chain and reduces the audio to figures that
 * can be compared between chains and with a fluidsynth reference. The sequence is built once by
 * probe(), rendered by renderChain and taken apart again in measureRender, which finds every
 * section by the note times in that same probe. Changing the order, keys or timing of the probe
 * therefore means changing the measurement with it. The level figures come from the left channel;
 * a reference takes the same path with a latency of 0.
 */
#include "VoicingProbes.h"

#include "FactoryPresets.h"
#include "OfflineRenderer.h"

#include <algorithm>
#include <cmath>

namespace VoicingProbes
{
using SoundProbes::Note;
using SoundProbes::Rendered;
using SoundProbes::rate;

const char* kindName (Kind k)
{
    switch (k)
    {
        case Kind::dry: return "dry";
        case Kind::clean: return "clean";
        case Kind::crunch: return "crunch";
        case Kind::highGain: return "high gain";
        case Kind::ambient: return "ambient";
    }
    return "?";
}

// The name has to match exactly; one that is not in the table counts as clean.
Kind kindOf (const juce::String& name)
{
    // Classic Lead and Vintage Fuzz saturate like the high-gain presets: compressed, sustaining.
    static const std::vector<std::pair<const char*, Kind>> table {
        { "Clean Chorus", Kind::clean },        { "Acoustic Sim", Kind::clean },   { "Crunch Rhythm", Kind::crunch },
        { "Blues Drive", Kind::crunch },        { "Classic Lead", Kind::highGain }, { "Vintage Fuzz", Kind::highGain },
        { "High-Gain Rhythm", Kind::highGain }, { "Metal Lead", Kind::highGain },  { "Seven-String Low", Kind::highGain },
        { "Ambient Wash", Kind::ambient },
    };
    for (const auto& [n, k] : table)
        if (name == n)
            return k;
    return Kind::clean;
}

// Each preset is written out as a file of its own, and the chains point at these files, so the
// folder has to stay in place until they have been rendered.
std::vector<Chain> factoryChains (const juce::File& folder)
{
    std::vector<Chain> chains;
    folder.createDirectory();
    for (const auto& e : FactoryPresets::entries())
    {
        const auto file = folder.getChildFile (juce::String (e.name) + ".gvnFX");
        file.replaceWithText (e.text);
        chains.push_back ({ e.name, kindOf (e.name), file, {} });
    }
    return chains;
}

namespace
{
/** count picks of one key, step seconds apart, each held for the given part of the step. */
std::vector<Note> evenLine (int key, int count, double start, double step, double held, int velocity)
{
    std::vector<Note> notes;
    for (int i = 0; i < count; ++i)
        notes.push_back ({ key, velocity, start + i * step, held * step });
    return notes;
}
} // namespace

// An eighth note lasts 30 / bpm seconds: at 120 bpm the picks are 0.25 s apart and each is held
// for 0.2 s.
std::vector<Note> chugLine (int key, int count, double start, double bpm, int velocity)
{
    return evenLine (key, count, start, 30.0 / bpm, 0.8, velocity);
}

// A sixteenth lasts 15 / bpm seconds: at 120 bpm the picks are 0.125 s apart and held for 97.5 ms.
std::vector<Note> sixteenthLine (int key, int count, double start, double bpm, int velocity)
{
    return evenLine (key, count, start, 15.0 / bpm, 0.78, velocity);
}

namespace
{
constexpr int frame = 240;   // 5 ms

double frameDb (const std::vector<float>& x, std::int64_t at) { return SoundAnalysis::rmsDb (x, at, frame); }

std::int64_t onsetOf (const Note& n, int latency) { return (std::int64_t) std::llround (n.start * rate) + latency; }

// Slides a 5 ms frame in steps of 60 samples (1.25 ms) and uses only frames that fit wholly before
// `to`. A range shorter than one frame gives -400.
double loudest (const std::vector<float>& x, std::int64_t from, std::int64_t to)
{
    double best = -400.0;
    for (std::int64_t i = from; i + frame <= to; i += frame / 4)
        best = std::max (best, frameDb (x, i));
    return best;
}

// Steps like loudest, but a range shorter than one frame gives +400, so callers have to pass at
// least 5 ms.
double quietest (const std::vector<float>& x, std::int64_t from, std::int64_t to)
{
    double best = 400.0;
    for (std::int64_t i = from; i + frame <= to; i += frame / 4)
        best = std::min (best, frameDb (x, i));
    return best;
}

// Takes a copy because it sorts. An even count gives the upper of the two middle values: 1, 2, 3,
// 4 gives 3.
double median (std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

double mean (const std::vector<double>& v)
{
    double s = 0.0;
    for (double d : v)
        s += d;
    return v.empty() ? 0.0 : s / (double) v.size();
}

// Peak level minus RMS level: about 3 dB for a sine, 0 for a square wave. The floor of 1e-20
// equals -400 dB, the RMS figure for silence, so silence comes out as 0.
double crestDb (const std::vector<float>& x, std::int64_t from, std::int64_t count)
{
    float peak = 0.0f;
    for (std::int64_t i = std::max<std::int64_t> (0, from); i < from + count && i < (std::int64_t) x.size(); ++i)
        peak = std::max (peak, std::abs (x[(size_t) i]));
    return 20.0 * std::log10 (std::max (1.0e-20, (double) peak)) - SoundAnalysis::rmsDb (x, from, count);
}

/** 10 % to 90 % of the note's full level within a second of the onset, in ms: 10 ms frames every
    1.25 ms; the full level is the median of the ten loudest frames (a driven sustain's ripple of
    a dB or so would otherwise move the 90 % point to wherever its highest ripple falls). */
double attackMs (const std::vector<float>& x, std::int64_t onset)
{
    const std::int64_t from = onset - (std::int64_t) (0.01 * rate), to = onset + (std::int64_t) rate;
    const auto width = (std::int64_t) (0.01 * rate), hop = width / 8;
    std::vector<double> levels;
    for (std::int64_t i = from; i + width <= to; i += hop)
        levels.push_back (SoundAnalysis::rmsDb (x, i, width));
    if (levels.size() < 10)
        return 0.0;
    auto sorted = levels;
    std::sort (sorted.rbegin(), sorted.rend());
    // The sixth loudest level, the upper median of the top ten; the size check above guarantees
    // that it exists.
    const double top = sorted[5];
    int k10 = -1, k90 = -1;
    for (int k = 0; k < (int) levels.size(); ++k)
    {
        // 10 % of the full amplitude is 20 dB below it and 90 % about 0.9 dB below. Only the first
        // frame to reach each mark counts; 16 hops between them are 960 samples, or 20 ms.
        if (k10 < 0 && levels[(size_t) k] >= top - 20.0)
            k10 = k;
        if (k90 < 0 && levels[(size_t) k] >= top + 20.0 * std::log10 (0.9))
            k90 = k;
    }
    return k10 >= 0 && k90 >= k10 ? 1000.0 * (double) ((k90 - k10) * hop) / rate : 0.0;
}

// Each band reaches a sixth of an octave to either side of its centre, so neighbours meet without
// a gap. The 23 centres run from 50 Hz to about 8063 Hz. Levels are shares of the summed power, so
// overall loudness cancels out and curves of different renders can be compared. A stretch of 8192
// samples or fewer gives an empty curve.
std::vector<double> thirdOctaveLevels (const std::vector<float>& x, std::int64_t from, std::int64_t to)
{
    std::vector<std::pair<double, double>> bands;
    for (double centre = 50.0; centre <= 10000.0; centre *= std::pow (2.0, 1.0 / 3.0))
        bands.push_back ({ centre * std::pow (2.0, -1.0 / 6.0), centre * std::pow (2.0, 1.0 / 6.0) });
    from = std::max<std::int64_t> (0, from);
    to = std::min<std::int64_t> ((std::int64_t) x.size(), to);
    if (to <= from + 8192)
        return {};
    const std::vector<float> part (x.begin() + from, x.begin() + to);
    const auto levels = SoundAnalysis::bandLevels (part, rate, bands, 4096, 8192);
    std::vector<double> power (bands.size(), 0.0);
    // Frames are added as power, since dB values cannot be summed; silent bands at -400 dB add
    // nothing.
    for (const auto& row : levels)
        for (size_t b = 0; b < row.size(); ++b)
            power[b] += row[b] > -300.0 ? std::pow (10.0, row[b] / 10.0) : 0.0;
    double total = 0.0;
    for (double p : power)
        total += p;
    std::vector<double> out;
    for (double p : power)
        out.push_back (p > 0.0 && total > 0.0 ? 10.0 * std::log10 (p / total) : -120.0);
    return out;
}

// The sections are located from probe() and shifted by `latency`, so the render must have been
// made from exactly those notes. A failed render returns early with its message and `ok` unset.
Figures measureRender (const Rendered& r, int latency)
{
    Figures f;
    if (r.result.failed())
    {
        f.error = r.result.getErrorMessage();
        return f;
    }
    const auto& x = r.left;
    const auto& p = probe();
    f.ok = true;
    // The first pick starts at 0.6 s, so the first half second holds only what the chain puts out
    // with nothing played. Both channels are checked when there is a right one.
    float silence = 0.0f;
    for (std::int64_t i = 0; i < (std::int64_t) (0.5 * rate) && i < (std::int64_t) x.size(); ++i)
        silence = std::max (silence, std::max (std::abs (x[(size_t) i]), r.right.empty() ? 0.0f : std::abs (r.right[(size_t) i])));
    f.silencePeakDb = silence > 0.0f ? 20.0 * std::log10 ((double) silence) : -400.0;
    f.chugE2 = peakToDip (x, p.chugsE2, latency);
    f.chugB1 = peakToDip (x, p.chugsB1, latency);
    {
        std::vector<float> e2;
        for (const auto& line : p.sixteenths)
        {
            f.sixteenths.push_back (peakToDip (x, line.notes, latency));
            if (line.key != 40)
                continue;
            // Joins the key 40 lines of both tempos, each up to one step after its last pick. The
            // limits are clamped to the signal so that a short render adds an empty range instead
            // of reading past the end.
            const auto from = std::min<std::int64_t> ((std::int64_t) x.size(), onsetOf (line.notes.front(), latency));
            const auto to = std::min<std::int64_t> ((std::int64_t) x.size(), onsetOf (line.notes.back(), latency) + (std::int64_t) (15.0 / line.bpm * rate));
            e2.insert (e2.end(), x.begin() + from, x.begin() + std::max (from, to));
        }
        f.chugBodyDb = SoundAnalysis::bandShareDb (e2, rate, 80.0, 300.0);
    }
    {
        // Levels at the note-off and 120 ms after the onset, relative to the pick's loudest frame.
        // The search starts 10 ms before the onset in case the attack comes slightly early.
        std::vector<double> atOff, after120;
        for (size_t i = 0; i + 1 < p.chugsE2.size(); ++i)
        {
            const auto& n = p.chugsE2[i];
            const auto on = onsetOf (n, latency), off = on + (std::int64_t) (n.length * rate);
            const double top = loudest (x, on - (std::int64_t) (0.01 * rate), off);
            atOff.push_back (frameDb (x, off) - top);
            after120.push_back (frameDb (x, on + (std::int64_t) (0.12 * rate)) - top);
        }
        f.muteAtOffDb = median (atOff);
        f.mute120Db = median (after120);
    }
    // The held notes come in pairs of one key, velocity 30 first and then 120, so the span is the
    // loud note's level minus the soft one's.
    std::vector<double> span, soft, loud;
    for (size_t i = 0; i + 1 < p.notes.size(); i += 2)
    {
        const auto a = onsetOf (p.notes[i], latency), b = onsetOf (p.notes[i + 1], latency);
        const auto n3 = (std::int64_t) (0.3 * rate), n5 = (std::int64_t) (0.5 * rate);
        span.push_back (SoundAnalysis::rmsDb (x, b, n3) - SoundAnalysis::rmsDb (x, a, n3));
        soft.push_back (crestDb (x, a, n5));
        loud.push_back (crestDb (x, b, n5));
    }
    f.velocitySpanDb = mean (span);
    f.softCrestDb = mean (soft);
    f.loudCrestDb = mean (loud);
    // Index 3 is key 52 at velocity 120, because the probe lists keys 40, 52, 64 with the soft
    // note first.
    const auto key52 = onsetOf (p.notes[3], latency);
    f.attackMs = attackMs (x, key52);
    f.decayDbPerS = SoundProbes::decayRate (x, key52, 0.1, 1.1);
    const auto first = onsetOf (p.notes.front(), latency);
    f.thirdOctaves = thirdOctaveLevels (x, first, onsetOf (p.notes.back(), latency) + (std::int64_t) (1.2 * rate));
    // Starts at the first held note, so the peak that the jumps are measured against comes from
    // the held notes and not from the faster lines.
    const std::vector<float> notesPart (x.begin() + std::min<std::int64_t> (first, (std::int64_t) x.size()), x.end());
    f.onsetJumps = jumpsAbove (notesPart, 0.2);
    const auto end = std::min<std::int64_t> ((std::int64_t) x.size(), onsetOf (p.notes.back(), latency) + (std::int64_t) (1.2 * rate));
    const std::vector<float> six (x.begin() + std::min<std::int64_t> (first, end), x.begin() + end);
    f.zingDb = SoundAnalysis::bandShareDb (six, rate, 6000.0, 10000.0);
    f.bodyDb = SoundAnalysis::bandShareDb (six, rate, 80.0, 300.0);
    return f;
}
} // namespace

// The gap between two onsets is split at 60 %: the loudest frame before the split is the pick, the
// quietest after it the dip. With picks 0.25 s apart the split lies at 0.15 s, and a pick at -12
// dB with a dip at -30 dB counts 18 dB. The last note only closes the last gap, so fewer than two
// notes leave the result at its defaults.
PeakToDip peakToDip (const std::vector<float>& x, const std::vector<Note>& notes, int latency)
{
    std::vector<double> each;
    for (size_t i = 0; i + 1 < notes.size(); ++i)
    {
        const auto on = onsetOf (notes[i], latency), next = onsetOf (notes[i + 1], latency);
        const auto split = on + (std::int64_t) (0.6 * (double) (next - on));
        each.push_back (loudest (x, on - (std::int64_t) (0.01 * rate), split) - quietest (x, split, next));
    }
    PeakToDip r;
    if (! each.empty())
    {
        r.medianDb = median (each);
        r.leastDb = *std::min_element (each.begin(), each.end());
    }
    return r;
}

std::vector<Note> Probe::all() const
{
    std::vector<Note> out = chugsE2;
    out.insert (out.end(), chugsB1.begin(), chugsB1.end());
    for (const auto& line : sixteenths)
        out.insert (out.end(), line.notes.begin(), line.notes.end());
    out.insert (out.end(), notes.begin(), notes.end());
    return out;
}

const Probe& probe()
{
    // Built on the first call and shared from then on, so rendering and measuring see the same
    // times.
    static const Probe p = [] {
        Probe q;
        q.chugsE2 = chugLine (40, 9, 0.6);
        // An eighth at 132 bpm; the chug lines have to run at this tempo for the B1 line to begin
        // one step after the last E2 pick.
        const double eighth = 30.0 / 132.0;
        q.chugsB1 = chugLine (35, 9, 0.6 + 9 * eighth);
        double end = 0.6 + 18 * eighth;
        for (double bpm : { 110.0, 140.0 })
            for (int key : { 40, 35 })
            {
                end += 0.3;
                q.sixteenths.push_back ({ key, bpm, sixteenthLine (key, 12, end, bpm) });
                end += 12 * 15.0 / bpm;
            }
        // Controller 1 stays at 127 through the chugs and sixteenths and returns to 0 well before
        // the held notes, which begin 0.8 s later.
        q.controllers = { { 1, 127, 0.0 }, { 1, 0, end + 0.2 } };
        double t = end + 1.0;
        // Each note is held for 1.2 s of a 1.6 s step, leaving 0.4 s to die away before the next
        // onset.
        for (int key : { 40, 52, 64 })
            for (int velocity : { 30, 120 })
            {
                q.notes.push_back ({ key, velocity, t, 1.2 });
                t += 1.6;
            }
        return q;
    }();
    return p;
}

// Block size 64 and seed 3 are the same for each chain, so that differences between renders come
// from the chain and the parameters.
Rendered renderChain (const juce::File& library, const juce::File& scratch, const Chain& chain, const std::vector<Note>& notes,
                      const std::vector<Controller>& controllers, double tail,
                      const std::vector<std::pair<juce::String, juce::String>>& params)
{
    const auto midi = scratch.getChildFile ("voicing.mid");
    writeMidi (midi, notes, controllers);
    auto o = SoundProbes::probeOptions (library, midi, params, 64, tail, 3);
    o.effectPreset = chain.preset;
    std::vector<std::vector<float>> audio;
    return SoundProbes::keptRender (renderThroughPlugin (o, chain.state, &audio), audio);
}

Figures measure (const juce::File& library, const juce::File& scratch, const Chain& chain)
{
    return measure (renderProbe (library, scratch, chain));
}

Figures measure (const Rendered& probeRender)
{
    return measureRender (probeRender, probeRender.latency);
}

Rendered renderProbe (const juce::File& library, const juce::File& scratch, const Chain& chain)
{
    return renderChain (library, scratch, chain, probe().all(), probe().controllers, 1.0);
}

// Only the notes are passed on, not the probe's controller changes. The right channel stays empty
// and the default result is ok, so measureRender accepts the signal as it is.
Figures measureReference (const juce::File& scratch, int program)
{
    const auto ref = SoundProbes::renderReference (probe().all(), program, scratch);
    Figures f;
    if (! ref.available)
    {
        f.error = ref.why;
        return f;
    }
    Rendered r;
    r.left = ref.left;
    return measureRender (r, 0);
}

// Root mean square of the band differences. The centres are rebuilt from the index and must follow
// the spacing in thirdOctaveLevels; the limits keep the bands from 100 to 6400 Hz. With no common
// band the result is 0, as for equal curves.
double thirdOctaveDistanceDb (const std::vector<double>& a, const std::vector<double>& b)
{
    double s = 0.0;
    int n = 0;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
    {
        const double centre = 50.0 * std::pow (2.0, (double) i / 3.0);
        if (centre < 80.0 || centre > 8000.0)
            continue;
        s += (a[i] - b[i]) * (a[i] - b[i]);
        ++n;
    }
    return n > 0 ? std::sqrt (s / n) : 0.0;
}

std::vector<Note> lowStringNotes()
{
    std::vector<Note> notes;
    for (int key : { 35, 40, 45, 50 })
        notes.push_back ({ key, 110, 0.2 + 2.0 * (double) notes.size(), 1.6 });
    return notes;
}

// The analysis begins 0.3 s after each onset, past the attack, and takes 32768 samples (0.68 s),
// so it ends about 0.98 s into a note. Notes should be held at least that long.
std::vector<double> nonHarmonicOfKeys (const Rendered& r, const std::vector<Note>& notes, int latency)
{
    std::vector<double> out;
    for (const auto& n : notes)
    {
        const double f0 = 440.0 * std::pow (2.0, (n.key - 69) / 12.0);
        out.push_back (SoundAnalysis::nonHarmonic (r.left, onsetOf (n, latency) + (std::int64_t) (0.3 * rate), f0, rate).sumDb);
    }
    return out;
}

// A note that never drops 20 dB below its loudest frame so far reports the full `seconds`. The
// decay line always covers 0.5 to 3 s after the onset, whatever `seconds` is.
Held heldNote (const std::vector<float>& x, std::int64_t onset, double seconds)
{
    Held h;
    const auto w = (std::int64_t) (0.05 * rate);
    double top = -400.0;
    h.secondsTo20Db = seconds;
    for (double t = 0.0; t + 0.05 <= seconds; t += 0.05)
    {
        const double l = SoundAnalysis::rmsDb (x, onset + (std::int64_t) (t * rate), w);
        top = std::max (top, l);
        // The first 0.2 s only raise the running top, so a dip within the attack does not end the
        // search.
        if (t > 0.2 && l < top - 20.0)
        {
            h.secondsTo20Db = t;
            break;
        }
    }
    h.decayDbPerS = SoundProbes::decayRate (x, onset, 0.5, 3.0);
    return h;
}

// Counts steps between neighbouring samples larger than a fraction of the signal's own peak: with
// a peak of 0.5 and a fraction of 0.2, steps above 0.1. The comparison is strict, so silence gives
// 0.
int jumpsAbove (const std::vector<float>& x, double fraction)
{
    float peak = 0.0f;
    for (float v : x)
        peak = std::max (peak, std::abs (v));
    int n = 0;
    for (size_t i = 1; i < x.size(); ++i)
        n += std::abs (x[i] - x[i - 1]) > fraction * peak;
    return n;
}
} // namespace VoicingProbes
