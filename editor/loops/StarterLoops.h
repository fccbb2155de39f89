#pragma once

#include "TSVSerializer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

/** The starter loops a new user finds in the loop library: a few groups of short MIDI loops
    (strummed chord progressions, riffs, arpeggios, palm-muted chugs), each written from a
    readable pattern text (see StarterLoops.cpp and docs/loop-library.md). The library model
    installs them when the per-user "loops" folder does not exist; tools/loopgen writes them
    to any folder. */
namespace StarterLoops
{
/** Ticks per quarter note of every starter loop. */
inline constexpr int ticksPerQuarter = 480;

/** One starter loop as written to disk. */
struct Loop
{
    juce::String group;
    std::int8_t groupStars = 0;
    juce::String name;
    std::int8_t stars = 3;
    float bpm = 120.0f;
    juce::String pattern;               ///< the readable description it is made from
    juce::MidiMessageSequence events;   ///< times in ticks at ticksPerQuarter
};

/** Every starter loop, made from its pattern. */
std::vector<Loop> all();

/** The events of a pattern text: space-separated items, each either
    "<beat>:<length>:<note>[+<note>...][:<velocity>]" (beats and lengths in quarter notes, notes
    as names like E2, F#3, Bb1 with C4 = 60, velocity 1-127, default 100) or
    "cc<number>=<value>@<beat>". Items that do not parse are skipped. */
juce::MidiMessageSequence eventsOfPattern (const juce::String& pattern);

/** Writes the starter groups and loops into `loopsFolder` (created when missing): one folder per
    group, one ".gvnloop" file per loop with empty settings, so previewing a starter loop keeps
    the user's sound. Existing files are never replaced. Returns the number of loops written. */
int install (const juce::File& loopsFolder);
} // namespace StarterLoops
