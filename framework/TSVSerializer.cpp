#include "TSVSerializer.h"

#include "AtomicFileSave.h"
#include "BoundedFileRead.h"
#include "NumberText.h"
#include "Utf8Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
std::string bytesOf (const juce::String& text)
{
    return text.toStdString(); // UTF-8
}

/** Arrays and objects nested deeper than this are refused: JUCE's JSON parser descends one call
    per level, so a few hundred thousand brackets overflow the stack. What the system stores is a
    few levels deep. */
constexpr int maxJsonDepth = 64;

/** False when the JSON text is nested deeper than maxJsonDepth (brackets inside strings do not
    count) or holds a number longer than any the system stores: 19 or more digits before a
    decimal point or exponent, 10 or more exponent digits, or a minus sign that no digit follows
    ("-.1234…", "-x1234…"). This is stricter than JUCE's parser, which refuses only a whole number
    beyond 64 bits. Digits inside strings do not count. */
bool jsonNumbersFit (const std::string& text) noexcept
{
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
    const auto isSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    const auto isExponentMark = [] (char c) { return c == 'e' || c == 'E'; };

    char quote = 0;
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (quote != 0)
        {
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '"' || c == '\'')
        {
            quote = c;
            continue;
        }
        if (c == '[' || c == '{')
        {
            if (++depth > maxJsonDepth)
                return false;
            continue;
        }
        if (c == ']' || c == '}')
        {
            --depth;
            continue;
        }

        // A value's minus sign must be followed (after white space) by a digit.
        if (c == '-' && ! (i > 0 && isExponentMark (text[i - 1])))
        {
            size_t next = i + 1;
            while (next < text.size() && isSpace (text[next]))
                ++next;
            if (next >= text.size() || ! isDigit (text[next]))
                return false;
            continue;
        }

        if (! isDigit (c))
            continue;

        size_t run = 0;
        while (i + run < text.size() && isDigit (text[i + run]))
            ++run;

        // What stands before the run: an exponent mark (with an optional sign), a decimal point
        // after a digit (fraction digits are read safely), or anything else (digits added up).
        size_t before = i;
        if (before > 0 && (text[before - 1] == '+' || text[before - 1] == '-'))
            --before;
        const bool exponent = before > 0 && isExponentMark (text[before - 1]);
        const bool fraction = i > 1 && text[i - 1] == '.' && isDigit (text[i - 2]);

        if ((exponent && run >= 10) || (! exponent && ! fraction && run >= 19))
            return false;
        i += run - 1;
    }
    return true;
}

/** False when a number in the parsed value is not finite ("1e999" parses to infinity, which
    would be written back as text no JSON reader takes). The depth is bounded by the pre-scan. */
bool numbersAreFinite (const juce::var& value) noexcept
{
    if (value.isDouble())
        return std::isfinite ((double) value);
    if (const auto* array = value.getArray())
        return std::all_of (array->begin(), array->end(), [] (const juce::var& v) { return numbersAreFinite (v); });
    if (auto* object = value.getDynamicObject())
        for (const auto& property : object->getProperties())
            if (! numbersAreFinite (property.value))
                return false;
    return true;
}

void reportError (const juce::String& message)
{
    std::fputs (message.toRawUTF8(), stderr);
    std::fputc ('\n', stderr);
    std::fflush (stderr);
}
} // namespace

void TSVSerializer::setInt (const juce::String& key, int value)
{
    entries[bytesOf (key)] = std::to_string (value);
}

void TSVSerializer::setString (const juce::String& key, const juce::String& value)
{
    entries[bytesOf (key)] = bytesOf (value);
}

void TSVSerializer::setJSON (const juce::String& key, juce::DynamicObject* object)
{
    const juce::DynamicObject::Ptr holder (object); // keeps the object alive while it is written
    entries[bytesOf (key)] = holder == nullptr ? std::string ("null")
                                               : bytesOf (juce::JSON::toString (juce::var (holder.get()), true));
}

int TSVSerializer::getInt (const juce::String& key, int defaultValue) const
{
    const auto found = entries.find (bytesOf (key));

    if (found == entries.end())
        return defaultValue;

    // Values hold no zero byte, so c_str() is the whole value.
    const char* start = found->second.c_str();
    char* end = nullptr;
    const long long parsed = std::strtoll (start, &end, 0); // clamps to the 64-bit range

    if (end == start)
        return defaultValue;

    return (int) (juce::uint32) (unsigned long long) parsed;
}

bool TSVSerializer::readInt (const juce::String& key, int& value) const
{
    const auto found = entries.find (bytesOf (key));
    return found != entries.end() && NumberText::readInt32 (std::string_view (found->second), value);
}

juce::String TSVSerializer::getString (const juce::String& key) const
{
    const auto found = entries.find (bytesOf (key));

    if (found == entries.end())
        return {};

    return juce::String::fromUTF8 (found->second.data(), (int) found->second.size());
}

juce::DynamicObject::Ptr TSVSerializer::getJSON (const juce::String& key) const
{
    const auto found = entries.find (bytesOf (key));

    if (found == entries.end())
        return nullptr;

    if (! jsonNumbersFit (found->second))
        return nullptr;

    juce::var parsed;

    if (juce::JSON::parse (juce::String::fromUTF8 (found->second.data(), (int) found->second.size()), parsed).failed()
        || ! numbersAreFinite (parsed))
        return nullptr;

    return parsed.getDynamicObject(); // null for arrays and plain values
}

bool TSVSerializer::contains (const juce::String& key) const
{
    return entries.find (bytesOf (key)) != entries.end();
}

void TSVSerializer::clear()
{
    entries.clear();
}

void TSVSerializer::copyFrom (const TSVSerializer& other)
{
    if (&other != this)
        entries = other.entries;
}

bool TSVSerializer::equals (const TSVSerializer& other) const
{
    return entries == other.entries;
}

bool TSVSerializer::parseText (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return true;

    const auto* text = static_cast<const char*> (data);

    if (const void* zero = std::memchr (text, 0, numBytes))
        numBytes = (size_t) (static_cast<const char*> (zero) - text);

    // Every CR and every LF ends the piece before it; pieces are numbered from 1, empty ones
    // included, and that number is the line number of an error.
    const char* const end = text + numBytes;
    const char* pieceStart = text;
    int pieceNumber = 0;

    for (;;)
    {
        const char* pieceEnd = pieceStart;

        while (pieceEnd != end && *pieceEnd != '\r' && *pieceEnd != '\n')
            ++pieceEnd;

        ++pieceNumber;

        if (pieceEnd != pieceStart)
        {
            const auto* tab = static_cast<const char*> (std::memchr (pieceStart, '\t', (size_t) (pieceEnd - pieceStart)));

            if (tab == nullptr || tab == pieceStart)
            {
                reportError ("invalid tab-delimited content at line " + juce::String (pieceNumber));
                return false;
            }

            // The first line of a key wins, and a key present before the read keeps its value.
            // Keys and values are stored as valid UTF-8 so that every one of them can be decoded
            // (JUCE's UTF-8 reader runs past the end of a cut-off sequence).
            entries.try_emplace (Utf8Text::withReplacements (pieceStart, tab),
                                 Utf8Text::withReplacements (tab + 1, pieceEnd));
        }

        if (pieceEnd == end)
            return true;

        pieceStart = pieceEnd + 1;
    }
}

bool TSVSerializer::loadFromFile (const juce::File& file)
{
    const auto read = BoundedFileRead::read (file, maxFileBytes);
    if (! read.ok())
    {
        reportError ("failed to open file " + file.getFullPathName() + " for read");
        return false;
    }
    return parseText (read.bytes.data(), read.bytes.size());
}

std::string TSVSerializer::toText() const
{
    std::vector<const std::string*> keys;
    keys.reserve (entries.size());
    size_t total = 0;

    for (auto& [key, value] : entries)
    {
        keys.push_back (&key);
        total += key.size() + value.size() + 2;
    }

    // std::string compares through char_traits<char>, i.e. as unsigned bytes.
    std::sort (keys.begin(), keys.end(), [] (const std::string* a, const std::string* b) { return *a < *b; });

    std::string text;
    text.reserve (total);

    for (auto* key : keys)
    {
        text += *key;
        text += '\t';
        text += entries.at (*key);
        text += '\n';
    }

    return text;
}

void TSVSerializer::writeToMemoryBlock (juce::MemoryBlock& block) const
{
    const auto text = toText();
    block.append (text.data(), text.size());
}

bool TSVSerializer::saveToFile (const juce::File& file) const
{
    const auto text = toText();
    const auto outcome = AtomicFileSave::save (file, text.data(), text.size());

    switch (outcome.status)
    {
        case AtomicFileSave::Status::saved:
            return true;
        case AtomicFileSave::Status::cannotOpen:
            reportError ("failed to open file " + file.getFullPathName() + " for write");
            return false;
        case AtomicFileSave::Status::writeFailed:
            reportError ("failed to write file " + file.getFullPathName() + ": " + outcome.reason);
            return false;
    }

    return false;
}
