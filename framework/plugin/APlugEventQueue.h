#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "DlistNode.h"
#include "ObjectPool.h"
#include "ParamRecord.h"

class AudioPlugin;

/** A parameter event as popEvent hands it out. */
struct ParamChange
{
    int paramIndex = -1;
    ParamSnapshot snapshot;
    int position = 0;
};

/** One block's parameter changes and MIDI in time order, built by AudioPlugin::processBlock on
    its own stack and read by the process hook with popEvent.

    Each event has the key 4 * sample position + class: class 0 for parameter changes and
    ordinary MIDI, 2 for note-offs (also note-ons of velocity 0 and controllers 120 and 123),
    3 for note-ons; the queue is in key order. Events are pooled records; the audio thread owns
    the queue, which must not be used after the process hook returns. */
class APlugEventQueue
{
public:
    /** One queued event, from the process-wide pool of 4096-record blocks. */
    struct ParamEventGut;

    /** The links of a queued event; at rest they point at the shared dummy. */
    using Node = DlistNode<ParamEventGut, 0>;

    struct ParamEventGut : Node, CreateFromPool<ParamEventGut, true, 4096>
    {
        ParamEventGut() noexcept : Node (true) {}

        int32_t kind = 0;              ///< 0 parameter change, 1 MIDI message
        juce::MidiMessage message;     ///< kind 1
        int32_t paramIndex = -1;       ///< kind 0
        ParamSnapshot snapshot;        ///< kind 0: value and functions when the event was made
        int32_t key = 0;               ///< 4 * position + class
    };

    /** A list of events (the queue itself, the pending lists and the sort's bins). */
    class List
    {
    public:
        List() = default;
        ~List() { clear(); }
        List (const List&) = delete;
        List& operator= (const List&) = delete;

        bool isEmpty() const noexcept { return head.isEmpty(); }
        ParamEventGut* front() const noexcept { return isEmpty() ? nullptr : head.getNext()->object(); }
        ParamEventGut* popFront() noexcept;
        void append (ParamEventGut* e) noexcept { head.append (*e); }

        /** Moves every event of `other` to the end of this list. */
        void appendAll (List& other) noexcept;

        /** Merges `source` into this list by key: each event goes before the first event with a
            greater key (after equal ones), searching on from the previous placement. */
        void mergeFrom (List& source) noexcept;

        /** Deletes every event (back to the pool). */
        void clear() noexcept;

        /** Number of events (walks the list). */
        int size() const noexcept;

        Node head { false };
    };

    /** The key classes. */
    enum EventClass : int32_t { classPlain = 0, classNoteOff = 2, classNoteOn = 3 };

    /** The class of a MIDI message: 2 for note-off, velocity-0 note-on, controllers 120 and 123;
        3 for note-on; 0 otherwise. */
    static int32_t classOf (const juce::uint8* data, int size) noexcept;

    APlugEventQueue (AudioPlugin& plugin, juce::MidiBuffer& hostMidi, int numSamples, bool clearMidiAtEnd) noexcept;

    /** Drops what is left and empties the host's MIDI buffer when the plug-in produces no MIDI. */
    ~APlugEventQueue();

    APlugEventQueue (const APlugEventQueue&) = delete;
    APlugEventQueue& operator= (const APlugEventQueue&) = delete;

    /** Takes the first event: false when empty. Fills kind and position and either change
        (kind 0; also sets lastParamPosition) or message (kind 1). */
    bool popEvent (int& kind, ParamChange& change, juce::MidiMessage& message, int& position);

    /** Appends the pending lists: the plain list as it is, the note list sorted by key with the
        64-bin merge (keys ascending; ties in the bins' order, latest bins first). */
    void flush (List& plain, List& notes) noexcept;

    /** Appends one event at the end (the changes made before the block). */
    void append (ParamEventGut* e) noexcept { events.append (e); }

    /** Pops and drops every event. */
    void end();

    AudioPlugin& plugin;
    juce::MidiBuffer& hostMidi;
    List events;
    bool clearMidiAtEnd;
    int numSamples;
    int lastParamPosition = -1;

private:
    bool ended = false;
};
