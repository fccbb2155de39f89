/*
 * Builds the byte strings that the loop tests import, and turns the resulting sequences into plain
 * values that can be compared. The inputs nest: ev encodes one event, joined events go to track,
 * tracks go to midiFile, and that output can become an entry of zipArchive. Results go through
 * describe for times and bytes and through pairsOf for note pairing, which the text lines do not
 * show. Nothing checks the event bytes, so damaged files can be built with the same helpers.
 */
#include "LoopTestSupport.h"

#include <map>

namespace gvn::looptest
{
juce::File LoopsFolder::folder (const juce::String& name) const
{
    auto f = root.getChildFile (name);
    f.createDirectory();
    return f;
}

juce::File LoopsFolder::file (const juce::String& relativePath, const std::string& bytes) const
{
    auto f = root.getChildFile (relativePath);
    if (bytes.empty())
        f.replaceWithText ({}), f.create();   // JUCE deletes the file for empty data
    else
        f.replaceWithData (bytes.data(), bytes.size());
    return f;
}

namespace
{
std::string be32 (std::uint32_t v)
{
    return { (char) (v >> 24), (char) (v >> 16), (char) (v >> 8), (char) v };
}

std::string be16 (std::uint32_t v)
{
    return { (char) (v >> 8), (char) v };
}
} // namespace

std::string midiFile (int format, int division, const std::vector<std::string>& tracks)
{
    std::string out = "MThd" + be32 (6) + be16 ((std::uint32_t) format) + be16 ((std::uint32_t) tracks.size())
                      + be16 ((std::uint32_t) (std::uint16_t) division);
    for (const auto& t : tracks)
        out += t;
    return out;
}

std::string ev (std::uint32_t delta, std::initializer_list<int> bytes)
{
    std::string out;
    // Seven-bit groups are stacked with the highest in the low byte, and 0x80 marks those that
    // have a successor. 480 becomes 0x6083 and is written as 83 60. Deltas above 0x0FFFFFFF do not
    // fit the four bytes.
    std::uint32_t buffer = delta & 0x7F;
    while ((delta >>= 7) != 0)
    {
        buffer <<= 8;
        buffer |= ((delta & 0x7F) | 0x80);
    }
    for (;;)
    {
        out += (char) (buffer & 0xFF);
        if (buffer & 0x80)
            buffer >>= 8;
        else
            break;
    }
    for (auto b : bytes)
        out += (char) b;
    return out;
}

std::string track (const std::string& events)
{
    // The length counts the four end-of-track bytes too, so an empty track has length 4.
    const auto body = events + ev (0, { 0xFF, 0x2F, 0x00 });
    return "MTrk" + be32 ((std::uint32_t) body.size()) + body;
}

std::string zipArchive (const std::vector<std::pair<std::string, std::string>>& entries, bool compress)
{
    juce::ZipFile::Builder builder;
    // The builder owns each stream and writes the entries in the order given, which tests of
    // "first entry" rely on.
    for (const auto& [name, bytes] : entries)
        builder.addEntry (new juce::MemoryInputStream (bytes.data(), bytes.size(), true), compress ? 9 : 0, name,
                          juce::Time (2026, 0, 1, 0, 0));
    juce::MemoryOutputStream out;
    builder.writeToStream (out, nullptr);
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}

std::vector<std::string> describe (const juce::MidiMessageSequence& events)
{
    std::vector<std::string> lines;
    for (int i = 0; i < events.getNumEvents(); ++i)
    {
        const auto& m = events.getEventPointer (i)->message;
        auto line = juce::String ((juce::int64) m.getTimeStamp());
        for (int b = 0; b < m.getRawDataSize(); ++b)
            line << " " << juce::String::toHexString ((int) m.getRawData()[b]).paddedLeft ('0', 2);
        lines.push_back (line.toStdString());
    }
    return lines;
}

std::vector<int> pairsOf (const juce::MidiMessageSequence& events)
{
    std::map<const void*, int> indexOf;
    for (int i = 0; i < events.getNumEvents(); ++i)
        indexOf[events.getEventPointer (i)] = i;
    std::vector<int> pairs;
    for (int i = 0; i < events.getNumEvents(); ++i)
    {
        const auto* off = events.getEventPointer (i)->noteOffObject;
        // -2 means the partner is not an event of this sequence, as when a copy still points into
        // its source.
        pairs.push_back (off == nullptr ? -1 : indexOf.count (off) != 0 ? indexOf[off] : -2);
    }
    return pairs;
}

juce::MidiMessageSequence sampleLoop()
{
    juce::MidiMessageSequence s;
    s.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100), 0);
    s.addEvent (juce::MidiMessage::controllerEvent (1, 1, 90), 0);
    s.addEvent (juce::MidiMessage::noteOff (1, 40), 480);
    s.addEvent (juce::MidiMessage::pitchWheel (1, 10000), 600);
    s.addEvent (juce::MidiMessage::noteOn (1, 47, (juce::uint8) 80), 960);
    s.addEvent (juce::MidiMessage::noteOff (1, 47), 1800);
    // addEvent does not link notes; this call pairs event 0 with 2 and event 4 with 5.
    s.updateMatchedPairs();
    return s;
}
} // namespace gvn::looptest
