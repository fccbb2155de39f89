#pragma once

#include "LoopCollectionModel.h"
#include "TempDir.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <string>
#include <vector>

namespace gvn::looptest
{
/** A "loops" folder in a fresh temp folder; `model()` builds a model over it. */
struct LoopsFolder
{
    gvn::test::TempDir dir { "gorvanth-loops" };
    juce::File root { juce::File (dir.path().string()).getChildFile ("loops") };

    LoopsFolder() { root.createDirectory(); }

    /** Makes a folder (and its parents) under the root. */
    juce::File folder (const juce::String& name) const;

    /** Writes a file under the root (the folder must exist). */
    juce::File file (const juce::String& relativePath, const std::string& bytes) const;
};

/** Bytes of a standard MIDI file: header (format, time division) and the given track chunks. */
std::string midiFile (int format, int division, const std::vector<std::string>& tracks);

/** One track chunk ("MTrk", length, bytes); an end-of-track meta event is appended. */
std::string track (const std::string& events);

/** A variable-length delta time followed by event bytes. */
std::string ev (std::uint32_t delta, std::initializer_list<int> bytes);

/** A ZIP archive in memory holding the given entries (name, bytes), deflated when `compress`. */
std::string zipArchive (const std::vector<std::pair<std::string, std::string>>& entries, bool compress = true);

/** The events as comparable text lines ("<tick> <hex bytes>"). */
std::vector<std::string> describe (const juce::MidiMessageSequence& events);

/** For each event, the index of the note-off its note-on is paired with, or -1. */
std::vector<int> pairsOf (const juce::MidiMessageSequence& events);

/** A short loop: two notes, a controller and a pitch bend, at 480 ticks per quarter. */
juce::MidiMessageSequence sampleLoop();
} // namespace gvn::looptest
