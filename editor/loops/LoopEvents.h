#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A loop's events as the library keeps them, built and copied in linear time.

    JUCE's own note pairing (`MidiMessageSequence::updateMatchedPairs`, and `MidiFile::readFrom`
    asked to pair) inserts each note-off it adds into the middle of the list, and its copy
    constructor looks every pair up from its note-on: both are quadratic in the worst case, which a
    2 MB file with all its notes at one tick reaches (a minute and more). The library reads MIDI
    files without JUCE's pairing and builds, pairs and copies loops with these functions instead. */
namespace LoopEvents
{
/** Most events one loop holds, counted after the filter and with the note-offs that pairing adds.
    A loop of a few minutes with dense controller streams holds some tens of thousands; the cap
    keeps the player's per-block walk through the events and the memory of one loop bounded. */
inline constexpr int maxEvents = 100000;

/** The latest tick a loop event may lie at: the MIDI file writer's delta times hold 28 bits, so a
    loop reaching further could not be stored and read back as it is. */
inline constexpr int maxTick = 0x0FFFFFFF;

/** A note-off, note-on, key pressure, controller, channel pressure or pitch bend of the right
    length whose data bytes are all below 0x80: the events a loop keeps (build drops the rest). */
bool isLoopEvent (const juce::MidiMessage& m) noexcept;

/** How a build ended. */
enum class Result
{
    ok,
    tooMany,  ///< more than maxEvents would result; the output is untouched
    tooLong   ///< an event lies beyond maxTick; the output is untouched
};

/** Builds a loop's events from a track, in one pass after an ordering by tick:

    - only loop events stay (isLoopEvent);
    - times become whole ticks as the MIDI file writer rounds them, none below 0;
    - within one tick the note-offs (and note-ons of velocity 0) come first, the other events
      keep their order;
    - each note-on is paired with the next note-off of its key and channel; a note-on whose key is
      struck again at a later tick before any note-off gets a note-off (velocity 0) at that tick,
      placed with that tick's note-offs; a note-on of a key already struck at the same tick is
      dropped (it would be a note of no length).

    The result is its own fixed point: built again, and written to a loop file and read back, it
    comes out event for event and pair for pair the same. With `linkPairs` false the note-offs
    are not linked to their note-ons (what the MIDI file writer needs). */
Result build (const juce::MidiMessageSequence& track, juce::MidiMessageSequence& out, bool linkPairs = true);

/** Replaces `to` with a copy of `from`: the same events in the same order and, with `linkPairs`,
    the same note pairing (a link to an event outside `from` is dropped). */
void copy (const juce::MidiMessageSequence& from, juce::MidiMessageSequence& to, bool linkPairs = true);
} // namespace LoopEvents
