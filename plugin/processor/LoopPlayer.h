#pragma once

#include "LoopPreview.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The loop part of the MIDI pre-pass for one block of n samples: adds the preview loop's events
    that fall into the block to `midi` and advances the position. Audio thread; tries the
    record's lock once and does nothing when it is busy. `hostTempo` is the tempo the loop
    follows with syncToHost (a valid one: positive and finite). A loop whose own tempo, or the tempo it
    follows, is not within 1..1000 bpm, whose time base is not positive, or whose length or bar would be shorter than
    one sample (or too long to count in samples) is not played. */
void playLoopIntoBlock (LoopPreviewState& record, LoopPreviewProgress& where, const juce::AudioPlayHead::CurrentPositionInfo& transport,
                        double hostTempo, int n, juce::MidiBuffer& midi) noexcept;
