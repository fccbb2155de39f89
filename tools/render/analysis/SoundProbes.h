#pragma once

#include "OfflineRenderer.h"
#include "SoundAnalysis.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

/** Probes of the instrument's sound through the offline renderer, shared by `sound_report` (which
    prints every figure) and the sound tests (which hold them to bounds): isolated notes with their
    sustain pitch and band changes, velocity sweeps, repeats, palm mutes and block-size renders. */
namespace SoundProbes
{
constexpr double rate = 48000.0;

/** A note of a probe: key, velocity, start and length in seconds. */
struct Note
{
    int key = 60, velocity = 100;
    double start = 0.0, length = 1.0;
};

/** A controller change on channel 1 at `time` seconds (120 bpm). */
struct Controller
{
    int number = 1, value = 0;
    double time = 0.0;
};

/** Writes notes (and controller changes) as a type 1 MIDI file at 120 bpm (960 ticks a second). */
void writeMidi (const juce::File& file, const std::vector<Note>& notes, const std::vector<Controller>& controllers = {});

/** Renders notes on the library at a block size (humanisation off, fixed seed, sustain pedal
    off unless given in params). Audio is the left channel; latency in frames. */
struct Rendered
{
    juce::Result result = juce::Result::ok();
    std::vector<float> left, right;
    int latency = 0;
};
/** The probes' render options for a MIDI file: humanisation off, fixed seed, sustain pedal off
    unless given in params. */
RenderOptions probeOptions (const juce::File& library, const juce::File& midi, std::vector<std::pair<juce::String, juce::String>> params,
                            int block, double tail, std::int64_t seed);
/** A render's result and its two channels (moved out of `audio`) as one `Rendered`. */
Rendered keptRender (const RenderReport& report, std::vector<std::vector<float>>& audio);
Rendered render (const juce::File& library, const juce::File& scratch, const std::vector<Note>& notes,
                 std::vector<std::pair<juce::String, juce::String>> params = {}, int block = 64, double tail = 1.0,
                 std::int64_t seed = 3);

/** Writes the shipped demo phrase into `folder` as "demo-phrase.mid"; returns the file. */
juce::File writeDemoPhrase (const juce::File& folder);

/** Renders a MIDI file (or notes) through the whole plug-in (engine, sampler, effect chain) from
    a saved state (none: the factory state, whose chain is empty), parameters on top (humanisation
    off, fixed seed, sustain pedal off unless given). */
Rendered renderPlugin (const juce::File& library, const juce::File& midi, const juce::File& state,
                       std::vector<std::pair<juce::String, juce::String>> params = {}, double tail = 1.0, std::int64_t seed = 3);
Rendered renderPlugin (const juce::File& library, const juce::File& scratch, const std::vector<Note>& notes, const juce::File& state,
                       std::vector<std::pair<juce::String, juce::String>> params = {}, double tail = 1.0, std::int64_t seed = 3);

/** The reference the rack and the library are measured against: Debian's General MIDI sound font
    (fluid-soundfont-gm, made from recordings) played by fluidsynth, dry (no reverb or chorus),
    at 48 kHz, with one program on every channel (27 clean electric guitar, 30 distortion guitar).
    `available` is false, with the reason in `why`, when fluidsynth or the font is not installed. */
struct Reference
{
    bool available = false;
    juce::String why;
    std::vector<float> left;
};
Reference renderReference (const juce::File& midi, int program, const juce::File& scratch);
Reference renderReference (const std::vector<Note>& notes, int program, const juce::File& scratch);

/** First frame from `from` whose magnitude reaches `threshold` of the peak of x (-1 when none). */
std::int64_t firstAbove (const std::vector<float>& x, std::int64_t from, double fractionOfPeak);

/** Decay rate (dB/s, positive for a fall) of the RMS level in 50 ms frames from `from` to `to`
    seconds after `onset`, a least-squares line. */
double decayRate (const std::vector<float>& x, std::int64_t onset, double from, double to);

/** Loudness (dB) of each note by velocity, over its first 0.3 s after the reported latency, as the
    mean over `seeds` renders with seeds 1, 2, ... (the kernel's random tone humanisation spreads
    single notes by a few dB). The notes are one key, 0.7 s apart, 0.6 s long. */
std::vector<double> loudnessByVelocity (const juce::File& library, const juce::File& scratch, int key, const std::vector<int>& velocities,
                                        const std::vector<std::pair<juce::String, juce::String>>& params, int seeds);

/** Sustain of one isolated note: strongest partial and its distance from a harmonic, the
    strongest partial that is no harmonic (a fifth, a wrong zone), the largest band change over
    50 ms from `settle` seconds after the onset to the note's end. */
struct NoteFigures
{
    int key = 0;
    SoundAnalysis::Peak strongest;
    int harmonic = 0;
    double cents = 0.0;            ///< strongest partial from its harmonic
    double foreignDb = -400.0;     ///< strongest non-harmonic partial below 6.5 f0, relative to the strongest
    double foreignHz = 0.0;
    SoundAnalysis::BandChange change;
    double changeAtSeconds = 0.0;  ///< after the onset
};
NoteFigures measureNote (const std::vector<float>& x, std::int64_t onset, int key, double length, double settle = 0.15);

/** The attack of each note of a render, heard when at least 6 dB: the largest 10 ms rise of the
    2-8 kHz band (the pick's brightness; 5 ms frames) from 5 ms before the note's onset (its start
    plus the reported latency) to 15 ms after it. */
std::vector<double> attackRises (const Rendered& r, const std::vector<Note>& notes);

/** The bands the band-change figure watches. */
const std::vector<std::pair<double, double>>& watchedBands();
} // namespace SoundProbes
