#include "TSVSerializer.h"

#include "AtomicFileSave.h"

#include <algorithm>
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

    juce::var parsed;

    if (juce::JSON::parse (juce::String::fromUTF8 (found->second.data(), (int) found->second.size()), parsed).failed())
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
            entries.try_emplace (std::string (pieceStart, tab), tab + 1, pieceEnd);
        }

        if (pieceEnd == end)
            return true;

        pieceStart = pieceEnd + 1;
    }
}

bool TSVSerializer::loadFromFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    std::string bytes;
    bool readOk = false;

    if (std::FILE* f = std::fopen (path.toRawUTF8(), "rb"))
    {
        char buffer[32768];
        size_t got = 0;

        while ((got = std::fread (buffer, 1, sizeof (buffer), f)) > 0)
            bytes.append (buffer, got);

        readOk = ! std::ferror (f); // a folder opens but does not read
        std::fclose (f);
    }

    if (! readOk)
    {
        reportError ("failed to open file " + path + " for read");
        return false;
    }

    return parseText (bytes.data(), bytes.size());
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
