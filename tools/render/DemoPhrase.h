#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The demo phrase shipped in the tree (tools/render/demo/demo_phrase.mid), as data: chords, a
    strummed riff, a single-note line with legato, and a palm-muted part, at 100 bpm with a tempo
    change to 120 bpm for the last part. The sustain pedal is up (controller 64 at 0) and every
    chord is let go before the next, so each chord change sounds as a new pick, at high gain too.
    Written by `gorvanth-demophrase`; the render tests use it too. */
namespace DemoPhrase
{
/** The controller the palm-muted part holds high: the one the instrument's muting follows unless
    the user assigns another ("muting cc", controller 1 by default, as in the demo state). */
constexpr int mutingController = 1;

/** Where the palm-muted part is: sixteenths from this beat on (120 bpm from there), the last
    one starting a sixteenth before `mutedEndBeat`. */
constexpr double mutedStartBeat = 24.0, mutedEndBeat = 28.0;

/** The seconds at which a beat of the phrase falls (its tempo change included). */
double secondsAtBeat (double beat);

/** The phrase as a type 1 MIDI file (a tempo track and one note track). */
juce::MidiFile make();
}
