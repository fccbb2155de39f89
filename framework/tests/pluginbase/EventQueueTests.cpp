// Block processing: the event queue against a reference model, the ordering rules, MIDI learn and
// controller mapping in the block, the block lock, the MXCSR guard and the allocation-free path.

#include "AllocationCounter.h"
#include "PluginTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <thread>

using namespace pbtest;

namespace
{
using Event = TestPlugin::Event;

// Builds the event expected when a message is delivered as MIDI. At most three bytes are kept, so
// the five-byte SysEx from randomMessage (F0 7E 01 xx F7) is compared as F0 7E 01 with size 3,
// while a program change has size 2.
Event midiEvent (int position, const juce::MidiMessage& m)
{
    Event e;
    e.kind = 1;
    e.position = position;
    e.size = juce::jmin (3, m.getRawDataSize());
    for (int i = 0; i < e.size; ++i)
        e.bytes[i] = m.getRawData()[i];
    return e;
}

Event paramEvent (int position, int index, float value)
{
    Event e;
    e.kind = 0;
    e.position = position;
    e.paramIndex = index;
    e.value = value;
    return e;
}

// Compares just the fields that belong to the event's kind, so whatever the others hold cannot
// cause a mismatch. Parameter values must be exactly equal, which obliges the model to use the
// same float arithmetic as the plug-in.
bool sameEvent (const Event& a, const Event& b)
{
    if (a.kind != b.kind || a.position != b.position)
        return false;
    if (a.kind == 0)
        return a.paramIndex == b.paramIndex && a.value == b.value;
    return a.size == b.size && std::equal (a.bytes, a.bytes + a.size, b.bytes);
}

// Gives failure messages a compact form: "P0@3=0.5" is parameter 0 at sample 3, "M903c64@5" a MIDI
// message in hex at sample 5.
std::string describe (const std::vector<Event>& events)
{
    std::ostringstream s;
    for (const auto& e : events)
    {
        if (e.kind == 0)
            s << 'P' << e.paramIndex << '@' << e.position << '=' << e.value << ' ';
        else
            s << 'M' << juce::String::toHexString (e.bytes, e.size, 0) << '@' << e.position << ' ';
    }
    return s.str();
}

/** A written-down model of the block processing of the test plug-in. */
struct Model
{
    // The key is 4 * position + class. Classes stay below 4, so positions never overlap: position
    // 10 uses 40 to 43 and position 11 starts at 44.
    struct Keyed
    {
        int key;
        Event event;
    };

    std::vector<float> values;
    // Set by write() and cleared by block(), which turns the marks into events at position 0. A
    // mapped controller changes the value without a mark, so it is not sent a second time in the
    // next block.
    std::vector<bool> changed;
    int learnState = AudioPlugin::learnIdle;
    // Supplies the controller map and the sendsEvents flags, so the model takes both as given and
    // does not check them. The plug-in must outlive the model.
    const TestPlugin& plugin;

    // Starts with the current values and nothing pending. Build it after the block that delivers
    // the events forced by prepareToPlay, or the first compared block would hold events the model
    // does not expect.
    explicit Model (const TestPlugin& p) : plugin (p)
    {
        for (int i = 0; i < p.getNumParams(); ++i)
            values.push_back (p.parameter (i).value.load());
        changed.assign (values.size(), false);
    }

    /** Hosts may pass data bytes of 0x80 and above; such messages drive no slot and are not learnt. */
    static bool dataBytesValid (const juce::MidiMessage& m)
    {
        // Starts at 1 because the status byte itself is 0x80 or above. A SysEx also fails here
        // through its closing F7, which changes nothing since it has no controller slot.
        for (int i = 1; i < m.getRawDataSize(); ++i)
            if (m.getRawData()[i] >= 0x80)
                return false;
        return true;
    }

    // Ranks messages that share a position; lower classes come out first. Releases (2) precede
    // note-ons (3), so a note ended and restarted on the same sample is still sounding afterwards.
    static int classOf (const juce::MidiMessage& m)
    {
        if (m.isNoteOff (true))  // note-offs and note-ons of velocity 0
            return 2;
        if (m.isNoteOn())
            return 3;
        if (m.isController() && (m.getControllerNumber() == 120 || m.getControllerNumber() == 123))
            return 2;
        return 0;
    }

    /** Ties keep the events of the first list in front. */
    static std::vector<Keyed> merge (const std::vector<Keyed>& t, const std::vector<Keyed>& s)
    {
        std::vector<Keyed> out;
        // std::merge takes from the first range when keys are equal, so the argument order of
        // merge() decides the order of ties. Swapping the arguments in flush() would change the
        // expected sequences.
        std::merge (t.begin(), t.end(), s.begin(), s.end(), std::back_inserter (out),
                    [] (const Keyed& a, const Keyed& b) { return a.key < b.key; });
        return out;
    }

    // Emits the events of one position: plain ones in arrival order, then notes sorted by key.
    // Equal notes do not keep their arrival order, so a stable sort cannot replace the bins. Both
    // lists are left empty for the next position.
    static void flush (std::vector<Keyed>& plain, std::vector<Keyed>& notes, std::vector<Event>& out)
    {
        // Three equal notes 1, 2, 3: 1 enters bin 0; 2 pushes it to bin 1; 3 merges bins 1 and 0
        // into {1, 2}, which moves to bin 2, and then takes bin 0. Collecting from bin 0 upwards
        // gives 3, 1, 2.
        std::vector<std::vector<Keyed>> bins (64);
        for (const auto& x : notes)
        {
            // Carries like a binary counter: occupied bins are merged upwards until an empty one
            // takes the result. Bins 0 and 1 hold one event, bin 2 two, bin 3 four and so on,
            // doubling each time, so 64 bins cannot run out here.
            if (! bins[0].empty())
            {
                for (int i = 0; i < 63; ++i)
                {
                    if (bins[(size_t) i + 1].empty())
                    {
                        bins[(size_t) i + 1] = std::move (bins[(size_t) i]);
                        bins[(size_t) i].clear();
                        break;
                    }
                    bins[(size_t) i + 1] = merge (bins[(size_t) i + 1], bins[(size_t) i]);
                    bins[(size_t) i].clear();
                }
            }
            bins[0] = { x };
        }
        std::vector<Keyed> sorted;
        // Lower bins hold later arrivals and are merged in first, which puts the newest run ahead
        // among equal keys.
        for (const auto& b : bins)
            sorted = merge (sorted, b);

        // The keys of plain events are not consulted; they share one position and one class, so
        // arrival order is already right.
        for (const auto& k : plain)
            out.push_back (k.event);
        for (const auto& k : sorted)
            out.push_back (k.event);
        plain.clear();
        notes.clear();
    }

    // Mirrors a parameter write made between blocks. Repeated writes overwrite the value and leave
    // one mark, so they yield at most one event, carrying the last value.
    void write (int index, float v)
    {
        values[(size_t) index] = v;
        changed[(size_t) index] = true;
    }

    // Returns the events one block should deliver and advances values and learnState as the
    // plug-in should. Call it before the plug-in processes the same buffer, because processing
    // empties it.
    std::vector<Event> block (const juce::MidiBuffer& midi, int numSamples)
    {
        std::vector<Event> out;
        for (int i = 0; i < (int) values.size(); ++i)
        {
            if (plugin.parameter (i).sendsEvents && changed[(size_t) i])
                out.push_back (paramEvent (0, i, values[(size_t) i]));
            // Cleared for parameters without events too: their new value is already in place and
            // nothing remains to be delivered.
            changed[(size_t) i] = false;
        }

        std::vector<Keyed> plain, notes;
        int last = 0;
        for (const auto meta : midi)
        {
            const auto m = meta.getMessage();
            // Clamps into the block and never moves backwards. With 7 samples, -3 becomes 0 and 20
            // becomes 6; with 1 sample everything lands on 0. Messages clamped to the same sample
            // are ordered together as one group.
            const int pos = std::min (std::max (0, numSamples - 1), std::max (0, std::max (meta.samplePosition, last)));
            // A new position closes the current group. Flushing here keeps output positions
            // non-decreasing and confines the class ordering to messages of one sample.
            if (pos != last)
            {
                flush (plain, notes, out);
                last = pos;
            }

            const auto valid = dataBytesValid (m);
            // Takes controllers and polyphonic aftertouch, but not channel pressure or pitch bend.
            // The captured message is consumed: it sets no parameter and produces no event.
            if (learnState == AudioPlugin::learnWaiting && (m.isController() || m.isAftertouch()) && valid)
            {
                // Storing the number ends the waiting state, so a second controller in the same
                // block is handled normally.
                learnState = m.isController() ? m.getControllerNumber() : 128;
                continue;
            }

            // Slots 0 to 127 are controller numbers, 128 serves both kinds of pressure and 129
            // pitch bend. Only the upper half of the bend range has an effect: 16383 gives 8191 /
            // 8191 = 1, 12288 about 0.5, and 8192 or less gives 0.
            int slot = -1;
            float v = 0.0f;
            if (! valid) {}
            else if (m.isController()) { slot = m.getControllerNumber(); v = m.getControllerValue() / 127.0f; }
            else if (m.isAftertouch()) { slot = 128; v = m.getAfterTouchValue() / 127.0f; }
            else if (m.isChannelPressure()) { slot = 128; v = m.getChannelPressureValue() / 127.0f; }
            else if (m.isPitchWheel()) { slot = 129; v = juce::jlimit (0.0f, 1.0f, (float) (m.getPitchWheelValue() - 8192) / 8191.0f); }

            const auto target = slot >= 0 ? plugin.getParamIndexByController (slot) : -1;
            if (target >= 0)
            {
                values[(size_t) target] = v;
                // For a parameter with events, the parameter event replaces the MIDI message.
                // Otherwise the value is set silently and the message falls through to be
                // delivered as MIDI.
                if (plugin.parameter (target).sendsEvents)
                {
                    plain.push_back ({ 4 * pos, paramEvent (pos, target, v) });
                    continue;
                }
            }

            const auto c = classOf (m);
            (c == 0 ? plain : notes).push_back ({ 4 * pos + c, midiEvent (pos, m) });
        }
        // The last position has no later message to trigger its flush, so it is done here.
        flush (plain, notes, out);
        return out;
    }
};

// Draws one message of a random kind. The note-on cases raise velocity to at least 1 because
// velocity 0, which counts as a note-off, has its own case; kind 11 reaches the default.
juce::MidiMessage randomMessage (std::mt19937& rng)
{
    std::uniform_int_distribution<int> kind (0, 13), byte (0, 127), anyByte (0, 255), channel (1, 16);
    // Includes 120 and 123, which classOf ranks with the note-offs, and numbers such as 7 and 74
    // that drive parameters in the test plug-in.
    const int controllers[] = { 1, 7, 20, 64, 74, 120, 123, 99 };
    switch (kind (rng))
    {
        case 0: case 1: return juce::MidiMessage::noteOn (channel (rng), byte (rng), (juce::uint8) std::max (1, byte (rng)));
        case 2: return juce::MidiMessage::noteOn (channel (rng), byte (rng), (juce::uint8) 0);
        case 3: return juce::MidiMessage::noteOff (channel (rng), byte (rng), (juce::uint8) byte (rng));
        case 4: case 5: return juce::MidiMessage::controllerEvent (channel (rng), controllers[byte (rng) % 8], byte (rng));
        case 6: return juce::MidiMessage::pitchWheel (channel (rng), byte (rng) * 128 + byte (rng));
        case 7: return juce::MidiMessage::channelPressureChange (channel (rng), byte (rng));
        case 8: return juce::MidiMessage::aftertouchChange (channel (rng), byte (rng), byte (rng));
        case 9: { const juce::uint8 data[] = { 0x7E, 0x01, (juce::uint8) byte (rng) }; return juce::MidiMessage::createSysExMessage (data, 3); }
        case 10: return juce::MidiMessage::programChange (channel (rng), byte (rng));
        case 12: case 13:
        {
            // Raw bytes as a host may pass them (JUCE's factory functions mask them to 7 bits):
            // controller, polyphonic aftertouch or pitch bend with data bytes of 0x80 and above.
            const int statuses[] = { 0xB0, 0xB0, 0xA0, 0xE0 };
            const auto status = statuses[byte (rng) % 4] | (channel (rng) - 1);
            // The first data byte is forced high about half the time and otherwise drawn from the
            // full range. Both bytes can also end up below 0x80, so valid and invalid messages are
            // mixed.
            return juce::MidiMessage (status, anyByte (rng) | 0x80 * (byte (rng) % 2), anyByte (rng));
        }
        default: return juce::MidiMessage::allNotesOff (channel (rng));
    }
}
} // namespace

// Applies the same writes, learn changes and MIDI to plug-in and model, then compares events, hook
// calls, values and learn state. State carries over from block to block, so a disagreement can
// surface later than its cause; the fixed seed makes the generator's sequence repeatable.
TEST (EventQueue, RandomBlocksMatchTheReferenceModel)
{
    std::mt19937 rng (20261216);
    auto plugin = makePrepared();
    plugin->startRecording (4096);
    runBlock (*plugin);  // the forced first-block events
    Model model (*plugin);

    // A single-sample block forces all messages onto one position; the larger sizes leave room for
    // several groups.
    const int blockSizes[] = { 1, 7, 64, 512 };
    for (int block = 0; block < 400; ++block)
    {
        const int numSamples = blockSizes[rng() % 4];

        // Writes between blocks (the last value of each parameter arrives at position 0).
        for (int w = (int) (rng() % 4); w-- > 0;)
        {
            const int index = (int) (rng() % (unsigned) plugin->getNumParams());
            const float v = (float) (rng() % 1000) / 999.0f;
            plugin->setParameterValue (index, false, false, v);
            model.write (index, v);
        }

        // MIDI learn started, stopped or reported between blocks.
        const auto learnAction = rng() % 10;
        // Eight draws in ten leave the state alone, so waiting, or a captured number, persists
        // across blocks.
        if (learnAction == 0)
            plugin->learnState = model.learnState = AudioPlugin::learnWaiting;
        else if (learnAction == 1)
            plugin->learnState = model.learnState = AudioPlugin::learnIdle;

        juce::MidiBuffer midi;
        // Starts between -3 and 1, so some messages lie before the block.
        int position = (int) (rng() % 5) - 3;
        for (int m = (int) (rng() % 40); m-- > 0;)
        {
            // Moves on about one time in three, so many messages share a position and the tie
            // rules are exercised. A step can reach numSamples + 19, which also yields positions
            // past the end.
            if (rng() % 3 == 0)
                position += (int) (rng() % (unsigned) (numSamples + 20));
            midi.addEvent (randomMessage (rng), position);
        }

        // Copies the messages now, since the buffer is empty once the block has run.
        std::vector<juce::MidiMessage> inOrder;
        for (const auto meta : midi)
            inOrder.push_back (meta.getMessage());
        const auto expected = model.block (midi, numSamples);

        plugin->recorded.clear();
        plugin->handled.clear();
        runBlock (*plugin, midi, numSamples);

        // Sizes are checked first and stop the test on a difference, so the indexing below stays
        // in range.
        ASSERT_EQ (plugin->recorded.size(), expected.size()) << "block " << block << "\n got " << describe (plugin->recorded) << "\nwant " << describe (expected);
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_TRUE (sameEvent (plugin->recorded[i], expected[i])) << "block " << block << " event " << i << "\n got " << describe (plugin->recorded) << "\nwant " << describe (expected);

        // Non-decreasing positions; every message seen by the MIDI hook; values as the model says.
        for (size_t i = 1; i < expected.size(); ++i)
            ASSERT_LE (plugin->recorded[i - 1].position, plugin->recorded[i].position);
        // The hook must see each message in buffer order, including those consumed by learning or
        // turned into parameter events.
        ASSERT_EQ (plugin->handled.size(), inOrder.size());
        for (size_t i = 0; i < inOrder.size(); ++i)
        {
            ASSERT_EQ (plugin->handled[i].getRawDataSize(), inOrder[i].getRawDataSize());
            ASSERT_TRUE (std::equal (inOrder[i].getRawData(), inOrder[i].getRawData() + inOrder[i].getRawDataSize(),
                                     plugin->handled[i].getRawData()));
        }
        for (int i = 0; i < plugin->getNumParams(); ++i)
            ASSERT_EQ (plugin->parameter (i).value.load(), model.values[(size_t) i]) << "param " << i;
        ASSERT_EQ (plugin->learnState.load(), model.learnState);
        ASSERT_TRUE (midi.isEmpty());  // the plug-in produces no MIDI
    }
}

namespace
{
/** The order in which n note-ons at one position reach the processing (1-based buffer order). */
std::vector<int> orderOfEqualNoteOns (int n)
{
    auto plugin = makePrepared();
    // Delivers the events forced by prepareToPlay before recording starts; otherwise they would be
    // read below as notes.
    runBlock (*plugin);
    plugin->startRecording (64);
    juce::MidiBuffer midi;
    for (int i = 1; i <= n; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 60 + i, (juce::uint8) 100), 5);
    runBlock (*plugin, midi);
    std::vector<int> order;
    // Note numbers were 60 + i, so subtracting 60 from the second byte recovers the buffer order.
    for (const auto& e : plugin->recorded)
        order.push_back (e.bytes[1] - 60);
    return order;
}
} // namespace

TEST (EventQueue, EqualNoteEventsComeInTheOrderOfTheMergeBins)
{
    // Pins the order independently of the model. For 8 notes the bins end as {8}, {7}, {5, 6} and
    // {1, 2, 3, 4}, and reading them from the lowest gives the listed row.
    const std::vector<std::pair<int, std::vector<int>>> table {
        { 1, { 1 } },
        { 2, { 2, 1 } },
        { 3, { 3, 1, 2 } },
        { 4, { 4, 3, 1, 2 } },
        { 5, { 5, 1, 2, 3, 4 } },
        { 8, { 8, 7, 5, 6, 1, 2, 3, 4 } },
    };
    for (const auto& [n, order] : table)
        EXPECT_EQ (orderOfEqualNoteOns (n), order) << n << " note-ons";
}

TEST (EventQueue, ClassesWithinOnePositionAndClampedPositions)
{
    auto plugin = makePrepared();
    runBlock (*plugin);
    plugin->startRecording (64);

    juce::MidiBuffer midi;
    // Inserted in nearly the reverse of the expected order, so plain buffer order would fail. At
    // sample 10 the pitch bend is class 0, both releases have key 42 and the note-on has 43.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
    midi.addEvent (juce::MidiMessage::allNotesOff (1), 10);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192), 10);
    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 10);
    midi.addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 90), -4);
    midi.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 90), 700);
    runBlock (*plugin, midi, 512);

    const auto& r = plugin->recorded;
    ASSERT_EQ (r.size(), 6u) << describe (r);
    EXPECT_EQ (r[0].position, 0);                    // negative position: delivered at 0
    EXPECT_EQ (r[1].bytes[0] & 0xF0, 0xE0);          // pitch bend (class 0) first at 10
    EXPECT_EQ (r[2].bytes[0] & 0xF0, 0x80);          // then the note-off class: two equal keys come
    EXPECT_EQ (r[3].bytes[1], 123);                  // out second first (the bins' order)
    EXPECT_EQ (r[4].bytes[0] & 0xF0, 0x90);          // then the note-on
    EXPECT_EQ (r[5].position, 511);                  // past the block: the last sample
}

TEST (EventQueue, ParameterChangesBeforeTheBlockAndAfterPrepare)
{
    auto plugin = makePrepared();
    plugin->startRecording (64);
    runBlock (*plugin);

    // After prepareToPlay: one event per event parameter, in event-parameter order.
    std::vector<int> expected;
    for (auto* p : plugin->getEventParams())
        expected.push_back (p->index);
    std::vector<int> got;
    for (const auto& e : plugin->recorded)
        got.push_back (e.paramIndex);
    EXPECT_EQ (got, expected);
    // "bend" sends no events, so even the forced round after prepareToPlay leaves it out.
    EXPECT_EQ (std::find (got.begin(), got.end(), plugin->findParameter ("bend")), got.end());

    // Three writes between blocks: one event with the last value.
    plugin->recorded.clear();
    for (float v : { 0.1f, 0.2f, 0.3f })
        plugin->setParameterValue (0, true, true, v);
    runBlock (*plugin);
    ASSERT_EQ (plugin->recorded.size(), 1u);
    EXPECT_EQ (plugin->recorded[0].value, 0.3f);
    EXPECT_EQ (plugin->recorded[0].position, 0);
    // Two blocks of 512 samples have run since prepareToPlay, which sets the clock back to 0 as
    // checked below.
    EXPECT_EQ (plugin->sampleClock, 1024);

    plugin->prepareToPlay (44100.0, 256);
    EXPECT_EQ (plugin->sampleClock, 0);
    EXPECT_EQ (plugin->sampleRate.load(), 44100.0);
    EXPECT_EQ (plugin->prepareCalls, 2);
}

TEST (EventQueue, MappedControllersAndLearnInTheBlock)
{
    auto plugin = makePrepared();
    runBlock (*plugin);
    plugin->startRecording (64);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 64), 3);      // gain: becomes a parameter event
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 4);           // bend (no events): set, still MIDI
    midi.addEvent (juce::MidiMessage::channelPressureChange (1, 127), 5);  // pressure (slot 128)
    runBlock (*plugin, midi);

    ASSERT_EQ (plugin->recorded.size(), 3u) << describe (plugin->recorded);
    EXPECT_TRUE (sameEvent (plugin->recorded[0], paramEvent (3, 0, 64.0f / 127.0f)));
    EXPECT_EQ (plugin->recorded[1].kind, 1);
    EXPECT_EQ (plugin->recorded[1].bytes[0], 0xE0);
    EXPECT_EQ (valueOf (*plugin, "bend"), 1.0f);
    EXPECT_TRUE (sameEvent (plugin->recorded[2], paramEvent (5, plugin->findParameter ("pressure"), 1.0f)));
    // The hook saw the two messages that became parameter events as well as the bend.
    EXPECT_EQ (plugin->handled.size(), 3u);

    // A centred or lower bend sets 0.
    midi.clear();
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 8192), 0);
    runBlock (*plugin, midi);
    EXPECT_EQ (valueOf (*plugin, "bend"), 0.0f);

    // Learning: the first controller is captured and consumed, the next one is mapped as usual;
    // pitch bend is never captured.
    plugin->recorded.clear();
    plugin->learnState = AudioPlugin::learnWaiting;
    midi.clear();
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 10), 1);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 127), 2);
    runBlock (*plugin, midi);
    // The first controller 74, with value 10, was captured and left no event. The second arrives
    // after learning ended and drives "tone" with 127 / 127 = 1.
    EXPECT_EQ (plugin->learnState.load(), 74);
    ASSERT_EQ (plugin->recorded.size(), 2u) << describe (plugin->recorded);
    EXPECT_EQ (plugin->recorded[0].bytes[0], 0xE0);
    EXPECT_TRUE (sameEvent (plugin->recorded[1], paramEvent (2, plugin->findParameter ("tone"), 1.0f)));
}

TEST (EventQueue, ControllerMessagesWithHighDataBytesDriveNothingAndAreNotLearnt)
{
    // B0 C2 7F once read the map 64 entries past its end, where the slot owners start: it set
    // "sustain", which owns slot 64.
    const std::vector<std::vector<int>> rows {
        { 0xB0, 0xC2, 0x7F }, { 0xB0, 0x07, 0xFF }, { 0xB0, 0xCA, 0x40 }, { 0xA3, 0x40, 0xC0 },
        { 0xD0, 0x90 }, { 0xE0, 0xFF, 0xFF }, { 0xE0, 0x00, 0x80 },
    };
    for (const auto& row : rows)
    {
        // Channel pressure has a single data byte, so its row needs the two-byte constructor.
        const auto message = row.size() == 2 ? juce::MidiMessage (row[0], row[1]) : juce::MidiMessage (row[0], row[1], row[2]);
        SCOPED_TRACE (juce::String::toHexString (message.getRawData(), message.getRawDataSize()).toStdString());
        for (const bool learning : { false, true })
        {
            // Each combination gets a fresh plug-in, so a value or learn state changed by one row
            // cannot hide a failure in the next.
            auto plugin = makePrepared();
            runBlock (*plugin);
            plugin->startRecording (16);
            std::vector<float> before;
            for (int i = 0; i < plugin->getNumParams(); ++i)
                before.push_back (plugin->parameter (i).value.load());
            plugin->learnState = learning ? AudioPlugin::learnWaiting : AudioPlugin::learnIdle;

            juce::MidiBuffer midi;
            midi.addEvent (message, 3);
            runBlock (*plugin, midi);

            for (int i = 0; i < plugin->getNumParams(); ++i)
                EXPECT_EQ (plugin->parameter (i).value.load(), before[(size_t) i]) << plugin->parameter (i).name;
            EXPECT_EQ (plugin->learnState.load(), learning ? (int) AudioPlugin::learnWaiting : (int) AudioPlugin::learnIdle);
            ASSERT_EQ (plugin->recorded.size(), 1u) << describe (plugin->recorded);
            EXPECT_TRUE (sameEvent (plugin->recorded[0], midiEvent (3, message)));  // still delivered as MIDI
        }
    }
}

namespace
{
/** A plug-in whose process hook can throw, as a block does when the event pool cannot grow. */
class ThrowingPlugin : public BarePlugin
{
public:
    bool throwInProcess = false;
    juce::uint32 mxcsrInProcess = 0;
    int processCalls = 0;

protected:
    void process (juce::AudioBuffer<float>&, APlugEventQueue&) override
    {
        ++processCalls;
        // Read before the throw, so the throwing block reports its mode too.
        mxcsrInProcess = ScopedDenormalGuard::current();
        if (throwInProcess)
            throw std::bad_alloc();
    }
};
} // namespace

TEST (EventQueue, ProcessBlockHoldsTheDenormalModeAndRestoresItOnEveryWayOut)
{
    ThrowingPlugin plugin;
    plugin.prepareToPlay (48000.0, 64);
    const auto before = ScopedDenormalGuard::current();
    // If the thread already ran in the block mode, the checks for setting and restoring it would
    // prove nothing.
    ASSERT_NE (before, ScopedDenormalGuard::blockMode);

    runBlock (plugin, 64);
    EXPECT_EQ (plugin.mxcsrInProcess, ScopedDenormalGuard::blockMode);
    EXPECT_EQ (ScopedDenormalGuard::current(), before);

    // A block that throws: the exception leaves processBlock with the register restored and the
    // block lock free, and the next block runs normally.
    plugin.throwInProcess = true;
    // Reset so that the next reading must come from the throwing block and not from the one
    // before.
    plugin.mxcsrInProcess = 0;
    EXPECT_THROW (runBlock (plugin, 64), std::bad_alloc);
    EXPECT_EQ (plugin.mxcsrInProcess, ScopedDenormalGuard::blockMode);
    EXPECT_EQ (ScopedDenormalGuard::current(), before);
    EXPECT_FALSE (plugin.blockLock.isHeld());

    plugin.throwInProcess = false;
    plugin.prepareToPlay (48000.0, 64);
    runBlock (plugin, 64);
    // The throwing block counts as well, since the counter is raised before the exception.
    EXPECT_EQ (plugin.processCalls, 3);
}

TEST (EventQueue, ProcessBlockAllocatesNothingAfterWarmUp)
{
    if (! gvn::test::AllocationCounter::available())
        GTEST_SKIP() << "no allocation counting in sanitizer builds";

    auto plugin = makePrepared();
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    juce::AudioBuffer<float> buffer (2, 512);

    const auto fill = [&]
    {
        midi.clear();
        for (int i = 0; i < 100; ++i)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + i % 30, (juce::uint8) 90), i);
            midi.addEvent (juce::MidiMessage::noteOff (1, 40 + i % 30), i);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, i), i);
            midi.addEvent (juce::MidiMessage::pitchWheel (1, 100 * i), i + 1);
        }
    };
    // The warm-up blocks let internal storage grow to the size this load needs, so that only
    // steady-state processing is measured.
    for (int warm = 0; warm < 3; ++warm)
    {
        fill();
        plugin->processBlock (buffer, midi);
    }

    fill();
    // Adds a pending change for each parameter and a learn capture to the measured block, so those
    // paths are covered as well.
    for (int i = 0; i < plugin->getNumParams(); ++i)
        plugin->setParameterValue (i, true, true, 0.5f);
    plugin->learnState = AudioPlugin::learnWaiting;

    // Created after the preparation, so filling the buffer and writing the parameters are not
    // counted.
    gvn::test::AllocationCounter counter;
    plugin->processBlock (buffer, midi);
    EXPECT_EQ (counter.count(), 0u);
    // The first controller 7 in the buffer was captured, which confirms that the learn path ran in
    // the measured block.
    EXPECT_EQ (plugin->learnState.load(), 7);
}

namespace
{
/** A plug-in whose block waits for a signal and then reads one of its own members. */
class SlowPlugin : public BarePlugin
{
public:
    struct Member
    {
        // Refers to a flag outside the plug-in, so the test can still read it after the plug-in
        // has been deleted.
        std::atomic<bool>& destroyed;
        ~Member() { destroyed = true; }
    };

    SlowPlugin (std::atomic<bool>& inBlock, std::atomic<bool>& release, std::atomic<bool>& destroyed, std::atomic<bool>& sawDestroyed)
        : member { destroyed }, inBlockFlag (inBlock), releaseFlag (release), sawDestroyedFlag (sawDestroyed) {}

    // The destructor body runs before the members are destroyed, so this is the last point at
    // which waiting for a running block protects them. Waiting in the base destructor would come
    // after the member is gone.
    ~SlowPlugin() override { stopProcessing(); }

protected:
    void process (juce::AudioBuffer<float>&, APlugEventQueue&) override
    {
        inBlockFlag = true;
        while (! releaseFlag)
            std::this_thread::yield();
        std::this_thread::sleep_for (std::chrono::milliseconds (30));  // room for the destructor to go wrong
        sawDestroyedFlag = member.destroyed.load();
    }

private:
    Member member;
    std::atomic<bool>& inBlockFlag;
    std::atomic<bool>& releaseFlag;
    std::atomic<bool>& sawDestroyedFlag;
};
} // namespace

TEST (BlockLock, DestructionWaitsForTheRunningBlockBeforeTheDerivedMembersGo)
{
    // sawDestroyed starts true, so the test also fails if the block never reaches its final read.
    std::atomic<bool> inBlock { false }, release { false }, destroyed { false }, sawDestroyed { true };
    auto* plugin = new SlowPlugin (inBlock, release, destroyed, sawDestroyed);
    plugin->prepareToPlay (48000.0, 64);

    std::thread audio ([&] { runBlock (*plugin, 64); });
    // Deletion must start while the block is running; without this wait the plug-in could be gone
    // before the block began.
    while (! inBlock)
        std::this_thread::yield();

    std::thread host ([&] { delete plugin; });
    release = true;
    audio.join();
    host.join();

    EXPECT_FALSE (sawDestroyed.load());
    EXPECT_TRUE (destroyed.load());
}

TEST (BlockLock, StoppedProcessingRendersSilenceWithoutTheHooks)
{
    auto plugin = makePrepared();
    plugin->stopProcessing();
    const auto calls = plugin->processCalls;

    juce::AudioBuffer<float> buffer (2, 64);
    // A new juce::AudioBuffer has undefined contents, so it is cleared before the one non-zero
    // sample is set. Silence afterwards then shows that the block wiped that sample.
    buffer.applyGain (0.0f);
    buffer.setSample (0, 3, 1.0f);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    plugin->processBlock (buffer, midi);
    EXPECT_EQ (plugin->processCalls, calls);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_FALSE (plugin->blockLock.isHeld());
}

namespace
{
/** A plug-in whose block waits for a signal, and which numbers the ends of its blocks and its
    prepares in the order they happen. */
class OrderedPlugin : public BarePlugin
{
public:
    std::atomic<bool> inBlock { false }, releaseBlock { false };
    // Block ends and prepares draw their numbers from one counter, so comparing the numbers gives
    // their order; -1 means not yet happened.
    std::atomic<int> sequence { 0 }, blockEnd { -1 }, prepared { -1 };

protected:
    void prepare (int, double) override { prepared = sequence++; }
    void process (juce::AudioBuffer<float>&, APlugEventQueue&) override
    {
        inBlock = true;
        while (! releaseBlock)
            std::this_thread::yield();
        blockEnd = sequence++;
    }
};
} // namespace

TEST (BlockLock, PrepareWaitsForARunningBlock)
{
    OrderedPlugin plugin;
    plugin.prepareToPlay (48000.0, 64);
    // The prepare above has already drawn a number. Resetting both makes the next event, whichever
    // it is, number 0.
    plugin.prepared = -1;
    plugin.sequence = 0;

    std::thread audio ([&] { runBlock (plugin, 64); });
    while (! plugin.inBlock)
        std::this_thread::yield();

    std::atomic<bool> calling { false };
    std::thread host ([&] {
        calling = true;
        plugin.prepareToPlay (44100.0, 128);
    });
    while (! calling)
        std::this_thread::yield();
    std::this_thread::sleep_for (std::chrono::milliseconds (20));  // room to go wrong; no bound is checked
    // EXPECT rather than ASSERT: returning here would destroy joinable threads, which terminates
    // the process, and the block would never be released.
    EXPECT_EQ (plugin.prepared.load(), -1) << "prepareToPlay ran while the block was running";

    plugin.releaseBlock = true;
    audio.join();
    host.join();
    EXPECT_EQ (plugin.blockEnd.load(), 0);
    EXPECT_EQ (plugin.prepared.load(), 1);  // after the block's end
    EXPECT_EQ (plugin.sampleRate.load(), 44100.0);
    EXPECT_FALSE (plugin.blockLock.isHeld());
}

// The host thread writes rising values while this thread runs blocks, so a lost, stale or
// reordered value shows up as a decrease or a wrong final value.
TEST (BlockLock, HostWritesDuringBlocksAllArriveAndTheLastValueWins)
{
    auto plugin = makePrepared (64);
    runBlock (*plugin, 64);  // the events every prepare forces
    plugin->startRecording (1024);
    std::atomic<bool> writing { true };
    std::thread host ([&]
    {
        // Rises from 0.00005 to exactly 1.0, since the last step is 20000 / 20000.
        for (int i = 1; i <= 20000; ++i)
            plugin->getParameters()[0]->setValue ((float) i / 20000.0f);
        writing = false;
    });

    // Every block delivers the value current when it began; the last one delivered is the last written.
    float lastDelivered = -1.0f;
    const auto block = [&]
    {
        runBlock (*plugin, 64);
        for (const auto& e : plugin->recorded)
        {
            EXPECT_EQ (e.paramIndex, 0);
            // Equality is allowed, so delivering the same value in two blocks does not fail the
            // test.
            EXPECT_GE (e.value, lastDelivered);
            lastDelivered = e.value;
        }
        plugin->recorded.clear();
    };
    while (writing)
        block();
    host.join();
    // A write may land after the last block in the loop has collected its changes. With the writer
    // joined, one more block delivers whatever is left.
    block();

    EXPECT_EQ (lastDelivered, 1.0f);
    EXPECT_EQ (plugin->parameter (0).value.load(), 1.0f);
}
