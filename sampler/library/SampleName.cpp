/*
 * Turns a catalogue name into a checked SampleRecord with its sample opened. parseSampleRecord
 * drives the work: parse splits the path and reads set, notes, round robin, velocity and loop,
 * playedLength settles the frame count, and checkRanges compares the values with the patch's
 * limits before the record is filled and the file region opened. Broken grammar leaves as a thrown
 * juce::String, whereas values out of range or an unreadable region come back as a reason text.
 */
#include "SampleName.h"

#include "GuitarNeckInfo.h"
#include "HPerfMapper.h"
#include "QrmException.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace
{
[[noreturn]] void fail (const juce::String& message) { throw message; }

bool isBlank (juce::juce_wchar c) noexcept { return c == ' ' || c == '\t'; }

/** The three-character field at offset of the text, or fail with the message. */
int fieldAt (const juce::String& text, int tokenPos, int offset, const juce::String& message)
{
    // A missing token (position -1) fails here, as does a field cut off by the end of the text. In
    // "fret_005_003_007" the offsets 5, 9 and 13 reach the three numbers; the last needs 13 + 3 =
    // 16 characters, exactly the length.
    int value = 0;
    const int start = tokenPos + offset;
    if (tokenPos < 0 || start + 3 > text.length() || ! SampleName::parseField (text.substring (start, start + 3), value))
        fail (message);
    return value;
}

/** Loop number: the text after the token up to the first ".wav", read as a catalogue number;
    returns false when that text is empty. */
bool loopNumber (const juce::String& file, const char* token, juce::int64& value)
{
    const int at = file.indexOf (token);
    if (at < 0)
        return false;
    auto rest = file.substring (at + (int) std::strlen (token));
    const int wav = rest.indexOfIgnoreCase (".wav");
    if (wav >= 0)
        rest = rest.substring (0, wav);
    if (rest.isEmpty())
        return false;
    value = SampleName::parseCatalogueNumber (rest);
    return true;
}

// Drops the five characters of a trailing "[opt]", so folders with and without the suffix give the
// same set identifier.
std::int32_t perfOfSet (juce::String set)
{
    if (set.endsWith ("[opt]"))
        set = set.dropLastCharacters (5);
    return HPerfMapper::fromString (set).value;
}
} // namespace

// Base 0 lets the prefix choose the radix: "2_vel_100.wav" gives 2, "010" gives 8 and "0x10" gives
// 16. When nothing can be read, end stays at begin and the function throws.
juce::int64 SampleName::parseIntValue (const juce::String& text)
{
    const std::string utf8 = text.toStdString();
    const char* begin = utf8.c_str();
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll (begin, &end, 0);
    if (end == begin)
        fail ("failed to parse int value from " + text);
    return (juce::int64) v;   // saturated by strtoll; ranges are checked later
}

int SampleName::parseStringIndex (const juce::String& component)
{
    const int at = component.indexOf ("str");
    if (at < 0)
        fail ("failed to parse string index from " + component);
    const auto v = parseIntValue (component.substring (at + 3));
    // Clamping before the cast keeps a huge value from wrapping into a plausible index; 1000 is
    // still far outside the strings, so checkRanges refuses it. "str3" gives 2.
    return (int) juce::jlimit<juce::int64> (-1000, 1000, v) - 1;
}

juce::int64 SampleName::parseCatalogueNumber (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;
    const bool negative = (*p == '-');
    if (negative)
        ++p;
    juce::int64 v = 0;
    constexpr auto limit = std::numeric_limits<juce::int64>::max();
    for (; p.isDigit(); ++p)
    {
        const int d = (int) (*p - '0');
        // Tests before multiplying, so v * 10 + d cannot overflow; once at the limit, further
        // digits leave it there. The lowest result is minus that limit, which the negation can
        // represent.
        v = v > (limit - d) / 10 ? limit : v * 10 + d;
    }
    return negative ? -v : v;
}

// Blanks may also stand between or after digits: "6 0" gives 60, while "- 5" fails because a digit
// must follow the sign directly. value is written only on success. The number has to fit an int;
// fieldAt passes three characters.
bool SampleName::parseField (const juce::String& text, int& value)
{
    int i = 0;
    const int n = text.length();
    while (i < n && isBlank (text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i >= n || ! juce::CharacterFunctions::isDigit (text[i]))
        return false;
    int v = 0;
    for (; i < n; ++i)
    {
        if (juce::CharacterFunctions::isDigit (text[i]))
            v = v * 10 + (int) (text[i] - '0');
        else if (! isBlank (text[i]))
            return false;
    }
    value = negative ? -v : v;
    return true;
}

SampleNameInfo SampleName::parse (const juce::String& name)
{
    juce::StringArray parts;
    parts.addTokens (name, "\\/", "");
    parts.removeEmptyStrings (false);
    const int count = parts.size();
    // Counts from the end, so extra leading folders do not matter; a missing component reads as
    // empty. The tokens searched for below are lower case, hence the conversion.
    auto component = [&] (int fromEnd) { return fromEnd < count ? parts[count - 1 - fromEnd].toLowerCase() : juce::String(); };
    const auto file = component (0), parent = component (1), set = component (2), top = component (3);

    SampleNameInfo info;
    // Tested first, so a set folder called "noise" takes this branch whatever folder stands above
    // it. Its one pitch serves as key, low and high note.
    if (count >= 3 && set == "noise")
    {
        const auto message = "failed to parse pitch from noise sample path: " + parent;
        const int at = parent.indexOf ("pitch_");
        info.perf = HPerfMapper::fromString ("noise").value;
        info.keyNote = info.lowNote = info.highNote = fieldAt (parent, at, 6, message);
        info.pitched = false;
    }
    else if (count >= 4 && top == "spec")
    {
        const auto message = "failed to parse pitch from noise sample path: " + parent;
        const int at = parent.indexOf ("pitch_");
        info.perf = perfOfSet (set);
        info.keyNote = fieldAt (parent, at, 6, message);
        info.lowNote = fieldAt (parent, at, 10, message);
        info.highNote = fieldAt (parent, at, 14, message);
    }
    else if (count >= 4 && top.contains ("str"))
    {
        info.layer = parseStringIndex (top);
        info.perf = perfOfSet (set);
        const auto message = "failed to parse fret range from noise sample path: " + parent;
        const int at = parent.indexOf ("fret_");
        const int key = fieldAt (parent, at, 5, message), low = fieldAt (parent, at, 9, message),
                  high = fieldAt (parent, at, 13, message);
        // noteAt is asked only about a string that exists; otherwise the base is 0 and checkRanges
        // later refuses the layer.
        const int open = info.layer >= 0 && info.layer < GuitarNeckInfo::numStrings
                             ? GuitarNeckInfo::noteAt (info.layer + 1, 0, false)
                             : 0;
        // With an open string at note 40, "fret_005_003_007" gives key 45, low 43 and high 47. A
        // low fret of 0 would give 38, so the zone also takes the two notes below the open string.
        info.keyNote = open + key;
        info.lowNote = low == 0 ? open - 2 : open + low;
        info.highNote = open + high;
    }
    else
    {
        fail ("unparsable sample file name: " + name);
    }

    const int rr = file.indexOf ("rr_");
    if (rr < 0)
        fail ("failed to parse sample RR index from noise sample path: " + file);
    info.roundRobin = (int) juce::jlimit<juce::int64> (-1000, 1000, parseIntValue (file.substring (rr + 3)));

    // The velocity is optional, but three characters must follow "vel_": "vel_060.wav" gives 60,
    // while "vel_60.wav" fails on the dot.
    const int vel = file.indexOf ("vel_");
    if (vel >= 0)
        info.velocity = fieldAt (file, vel, 4, "failed to parse sample velocity from noise sample path: " + file);

    juce::int64 loopStart = -1, loopLength = 0;
    if (loopNumber (file, "loops", loopStart))
    {
        if (loopStart < 0)
            fail ("wrong loop info");
        info.loopStart = loopStart;
    }
    if (loopNumber (file, "loopl", loopLength))
    {
        // A length without a start counts from frame 0. Start 1000 with length 500 ends at 1500
        // and passes; start 0 with length 0 ends at 0 and throws.
        const auto start = juce::jmax<juce::int64> (info.loopStart, 0);
        juce::int64 end = 0;
        if (loopLength > std::numeric_limits<juce::int64>::max() / 2 || __builtin_add_overflow (start, loopLength, &end) || end < 1)
            fail ("wrong loop info");
        info.loopLength = loopLength;
    }
    return info;
}

// Reports the first rule broken. lengthFrames has to be the result of playedLength, since the loop
// test needs the frames really played: with start 1000, a loop length of 1 plays 1000 frames and
// is refused, a length of 2 plays 1001 and passes.
juce::String SampleName::checkRanges (const SampleNameInfo& info, juce::int64 startFrame, juce::int64 lengthFrames)
{
    auto note = [] (int n) { return n >= 0 && n <= 127; };
    if (info.perf < 0 || info.perf >= HPerf::tableSize)
        return "sample set " + juce::String (info.perf) + " is outside 0 to 1631";
    if (info.layer < 0 || info.layer >= GuitarNeckInfo::numStrings)
        return "string number " + juce::String (info.layer + 1) + " is outside 1 to 7";
    // A negative low or high note asks for the range to be derived from the neighbouring zones.
    if (! note (info.keyNote) || info.lowNote > 127 || info.highNote > 127)
        return "notes " + juce::String (info.keyNote) + "/" + juce::String (info.lowNote) + "/"
               + juce::String (info.highNote) + " are outside 0 to 127";
    if (info.roundRobin < 0 || info.roundRobin > 63)
        return "round robin " + juce::String (info.roundRobin) + " is outside 0 to 63";
    if (info.velocity < 0 || info.velocity > 127)
        return "velocity " + juce::String (info.velocity) + " is outside 0 to 127";
    if (startFrame < 0 || lengthFrames <= 0)
        return "start " + juce::String (startFrame) + " and length " + juce::String (lengthFrames) + " give no frames";
    if (info.loopStart >= 0 && info.loopStart >= lengthFrames)
        return "loop start " + juce::String (info.loopStart) + " lies outside the sample's " + juce::String (lengthFrames) + " frames";
    return {};
}

namespace
{
// Parsing bounds a loop's start + length; the sums saturate all the same, since a catalogue's
// numbers may be anything up to the 64-bit limit.
juce::int64 saturatingSum (juce::int64 a, juce::int64 b)
{
    // Overflow needs two operands of the same sign, so the sign of b alone picks the limit.
    juce::int64 r = 0;
    return __builtin_add_overflow (a, b, &r) ? (b > 0 ? std::numeric_limits<juce::int64>::max()
                                                      : std::numeric_limits<juce::int64>::min())
                                             : r;
}
} // namespace

// Start 1000 and loop length 500 give 1499 frames, whatever the catalogue says; length 500 without
// a start gives 499.
juce::int64 SampleName::playedLength (const SampleNameInfo& info, juce::int64 lengthFrames)
{
    // A loop length replaces the catalogue's length: the sample ends one frame before start + length.
    return info.loopLength >= 0 ? saturatingSum (juce::jmax<juce::int64> (info.loopStart, 0), info.loopLength - 1) : lengthFrames;
}

// A grammar error or a refused range leaves before the record is touched; a failure to open comes
// after it was filled and resets it. An empty return value means that the sample was opened.
juce::String parseSampleRecord (SampleRecord& record, const juce::File& mergeFile, const juce::String& name,
                                int preloadBytes, juce::int64 startFrame, juce::int64 lengthFrames,
                                std::unique_ptr<qrm::impl::Wav24File> opened, juce::HeapBlock<std::uint8_t> head,
                                size_t headBytes)
{
    const auto info = SampleName::parse (name);
    const auto sum = saturatingSum;
    const juce::int64 length = SampleName::playedLength (info, lengthFrames);
    if (auto why = SampleName::checkRanges (info, startFrame, length); why.isNotEmpty())
        return "sample " + name + " refused: " + why;

    record = SampleRecord();
    record.perf = info.perf;
    record.layer = (std::int8_t) info.layer;
    record.keyNote = (std::int8_t) info.keyNote;
    // Any negative bound becomes -1, and AcousticUnit::buildZones works it out from the
    // neighbouring keys.
    record.lowNote = (std::int8_t) juce::jmax (-1, info.lowNote);
    record.highNote = (std::int8_t) juce::jmax (-1, info.highNote);
    record.roundRobin = (std::int8_t) info.roundRobin;
    record.velocity = (std::int8_t) info.velocity;
    record.pitched = info.pitched;
    record.name = name;
    try
    {
        // The loop length is not passed on, because length already carries the end of the loop.
        record.sample = new qrm::DFDSample (opened != nullptr ? std::move (*opened) : qrm::impl::Wav24File (mergeFile), startFrame,
                                            length, preloadBytes, info.loopStart, std::move (head), headBytes);
    }
    catch (const std::bad_alloc&)
    {
        // Has to stand ahead of catch (...), which would turn a lack of memory into the refusal of
        // a single record.
        throw;
    }
    catch (const qrm::Exception& e)
    {
        // A region beyond the file's data, a damaged or empty file: the record is refused and
        // reported (the rest loads), never played from outside its file.
        record = SampleRecord();
        // The frame range in the text is inclusive: start 100 with length 50 reads 100 to 149.
        return "sample " + name + " refused: " + e.getMessage().upToFirstOccurrenceOf (" in file:", false, false)
               + " (" + mergeFile.getFileName() + ", frames " + juce::String (startFrame) + " to "
               + juce::String (sum (startFrame, length - 1)) + ")";
    }
    catch (...)
    {
        record = SampleRecord();
        return "sample " + name + " refused: its file " + mergeFile.getFileName() + " cannot be read";
    }
    return {};
}
