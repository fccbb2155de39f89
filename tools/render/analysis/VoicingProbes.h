#pragma once

#include "SoundProbes.h"

#include <juce_core/juce_core.h>

#include <vector>

/** How the factory presets and the demo state play as a guitarist hears them, on fixed MIDI
    written by the tree: palm-muted chugs (their peak-to-dip), velocity span, crest factor, attack,
    decay, silence, 1/3-octave spectra, low wound strings through gain, held notes. Shared by
    `sound_report --what voicing` (which prints every figure beside the reference sound font)
    and the render tests (which hold each preset to the bounds of its class). */
namespace VoicingProbes
{
/** What a chain is meant to sound like. */
enum class Kind { dry, clean, crunch, highGain, ambient };
const char* kindName (Kind k);

/** A chain to play through: a factory preset (its file), a saved plug-in state, or neither
    (the instrument dry). */
struct Chain
{
    juce::String name;
    Kind kind = Kind::dry;
    juce::File preset, state;
};

/** The class of a factory preset by its name (clean when unknown). */
Kind kindOf (const juce::String& presetName);

/** The factory presets, written as ".gvnFX" files into `folder`, each with its class. */
std::vector<Chain> factoryChains (const juce::File& folder);

using SoundProbes::Controller;
using SoundProbes::writeMidi;

/** Eighth notes of one key at `bpm`, released at 80 % of the eighth. */
std::vector<SoundProbes::Note> chugLine (int key, int count, double start, double bpm = 132.0, int velocity = 110);

/** Sixteenth notes of one key at `bpm`, each held for 78 % of the sixteenth. */
std::vector<SoundProbes::Note> sixteenthLine (int key, int count, double start, double bpm, int velocity = 100);

/** A palm-muted sixteenth line of the probe: its key, its tempo and its notes. */
struct ChugLine
{
    int key = 40;
    double bpm = 110.0;
    std::vector<SoundProbes::Note> notes;
};

/** Per chug: the loudest 5 ms frame from 10 ms before the note to 60 % of the gap to the next,
    less the quietest from there to the next note (dB); the median of a line and its smallest. */
struct PeakToDip
{
    double medianDb = 0.0, leastDb = 0.0;
};
PeakToDip peakToDip (const std::vector<float>& x, const std::vector<SoundProbes::Note>& notes, int latency);

/** The fixed probe every chain plays: 0.6 s of nothing (silence from the first sample), a palm-
    muted chug line on E2 and one on B1 (CC 1 held at 127, 132 bpm eighths), palm-muted sixteenths
    (velocity 100) on E2 and B1 at 110 bpm and again at 140, then keys 40, 52 and 64 at velocity 30
    and 120, each held 1.2 s, 1.6 s apart. */
struct Probe
{
    std::vector<SoundProbes::Note> chugsE2, chugsB1, notes;
    std::vector<ChugLine> sixteenths;   ///< E2 at 110 bpm, B1 at 110, E2 at 140, B1 at 140
    std::vector<Controller> controllers;
    std::vector<SoundProbes::Note> all() const;
};
const Probe& probe();

/** Figures of one chain on the probe. */
struct Figures
{
    bool ok = false;
    juce::String error;
    double silencePeakDb = -400.0;            ///< loudest sample in the first 0.5 s (no note), dBFS
    PeakToDip chugE2, chugB1;
    std::vector<PeakToDip> sixteenths;        ///< the probe's sixteenth lines, in its order
    double chugBodyDb = 0.0;                  ///< the E2 sixteenth lines: 80-300 Hz share of their power
    double mute120Db = 0.0;                 ///< E2 chugs: level 120 ms after the pick against each chug's peak (median)
    double muteAtOffDb = 0.0;                 ///< ... and at the note-off
    double velocitySpanDb = 0.0;              ///< first 0.3 s RMS, velocity 120 over 30, mean of the three keys
    double softCrestDb = 0.0, loudCrestDb = 0.0;   ///< peak over RMS of each note's first 0.5 s, mean of the keys
    double attackMs = 0.0;                    ///< key 52 at 120: 10 % to 90 % of its full level (the sixth-loudest 10 ms frame within 1 s)
    double decayDbPerS = 0.0;                 ///< key 52 at 120 over 0.1-1.1 s after its onset
    double onsetJumps = 0.0;                  ///< sample-to-sample steps above 20 % of the peak
    double zingDb = 0.0, bodyDb = 0.0;        ///< the six notes: 6-10 kHz and 80-300 Hz shares of the power
    std::vector<double> thirdOctaves;         ///< 1/3-octave levels of the six notes (dB, normalised to their sum)
};
Figures measure (const juce::File& library, const juce::File& scratch, const Chain& chain);
/** The figures of a chain's render of the probe (renderProbe). */
Figures measure (const SoundProbes::Rendered& probeRender);

/** The same figures of the reference sound font (fluidsynth) on the probe's notes (no controllers). */
Figures measureReference (const juce::File& scratch, int program);

/** RMS difference in dB of two 1/3-octave spectra (80 Hz - 8 kHz). */
double thirdOctaveDistanceDb (const std::vector<double>& a, const std::vector<double>& b);

/** Renders notes through a chain (humanisation off, sustain pedal off, seed 3; more parameters
    on top). */
SoundProbes::Rendered renderChain (const juce::File& library, const juce::File& scratch, const Chain& chain,
                                   const std::vector<SoundProbes::Note>& notes, const std::vector<Controller>& controllers = {},
                                   double tail = 1.0, const std::vector<std::pair<juce::String, juce::String>>& params = {});

/** Renders the probe through a chain, as `measure` does. */
SoundProbes::Rendered renderProbe (const juce::File& library, const juce::File& scratch, const Chain& chain);

/** Low wound strings: energy between the harmonics against them, 0.3-1.0 s after the onset of
    each key (velocity 110, held 1.6 s). */
std::vector<double> nonHarmonicOfKeys (const SoundProbes::Rendered& r, const std::vector<SoundProbes::Note>& notes, int latency);
std::vector<SoundProbes::Note> lowStringNotes();

/** Held notes: seconds until a note held 9 s has fallen 20 dB under its loudest 50 ms (9 when it
    never does), and the decay over 0.5-3 s in dB/s. */
struct Held
{
    double secondsTo20Db = 0.0, decayDbPerS = 0.0;
};
Held heldNote (const std::vector<float>& x, std::int64_t onset, double seconds = 9.0);

/** Sample-to-sample steps larger than `fraction` of the peak of x. */
int jumpsAbove (const std::vector<float>& x, double fraction);
} // namespace VoicingProbes
