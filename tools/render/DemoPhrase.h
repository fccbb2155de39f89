#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The demo phrase shipped in the tree (tools/render/demo/demo_phrase.mid), as data: chords, a
    strummed riff, a single-note line with legato, and a palm-muted part, at 100 bpm with a tempo
    change to 120 bpm for the last part. The sustain pedal is up (controller 64 at 0) and every
    chord is let go before the next, so each chord change sounds as a new pick, at high gain too.
    Written by `gorvanth-demophrase`; the render tests use it too. */
namespace DemoPhrase
{
/** The phrase as a type 1 MIDI file (a tempo track and one note track). */
juce::MidiFile make();
}
