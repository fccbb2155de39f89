#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <unordered_map>

/** The system's key/value store and its tab-separated text format.

    Text: UTF-8, one line per entry (key bytes, TAB, value bytes, LF), lines sorted by key as
    strings of unsigned bytes, every line ended by LF, nothing else (no header, no escapes).
    Reading also accepts CR, CR LF and LF CR line ends and empty lines. Keys hold no TAB, CR, LF
    or zero byte and values no CR, LF or zero byte; callers keep to that, nothing checks it.

    Keys are compared byte for byte; a key occurs once. A store is used by one thread at a time. */
class TSVSerializer : public juce::ReferenceCountedObject
{
public:
    /** Reference-counted pointer to a store. */
    using Ptr = juce::ReferenceCountedObjectPtr<TSVSerializer>;

    /** An empty store. */
    TSVSerializer() = default;

    ~TSVSerializer() override = default;

    //==============================================================================
    /** Stores `value` as decimal text (replacing any value of the key). */
    void setInt (const juce::String& key, int value);

    /** Stores the UTF-8 bytes of `value` (replacing any value of the key). */
    void setString (const juce::String& key, const juce::String& value);

    /** Stores `object` as one-line JSON text (replacing any value of the key); null stores "null". */
    void setJSON (const juce::String& key, juce::DynamicObject* object);

    /** The value read like strtol with base 0 (white space, sign, 0x hex, 0 octal, decimal, then
        anything ignored), clamped to 64 bits and cut to its low 32 bits; `defaultValue` when the
        key is missing or no digit can be read. */
    int getInt (const juce::String& key, int defaultValue) const;

    /** Strict: true when the key is present and its whole value is a decimal integer (an
        optional sign and digits, nothing else) in the 32-bit range, which then goes to `value`.
        A value that is not one (empty, "nan", "0x10", "1e9", "12abc", "4294967303") gives false. */
    bool readInt (const juce::String& key, int& value) const;

    /** The value decoded as UTF-8; empty when the key is missing. */
    juce::String getString (const juce::String& key) const;

    /** The value parsed as JSON; null when missing, unparsable, not a JSON object, nested more
        than 64 levels deep or holding a number the parser cannot hold or that is not finite. */
    juce::DynamicObject::Ptr getJSON (const juce::String& key) const;

    /** Whether the key is present (an empty value counts). */
    bool contains (const juce::String& key) const;

    /** Removes every entry. */
    void clear();

    /** Replaces every entry with copies of `other`'s entries. */
    void copyFrom (const TSVSerializer& other);

    /** True when both stores hold the same keys with byte-identical values. */
    bool equals (const TSVSerializer& other) const;

    /** Number of entries. */
    int size() const noexcept { return (int) entries.size(); }

    //==============================================================================
    /** Reads text into the store without emptying it first; keys already present keep their
        value (the first of duplicate lines wins). The text ends at `numBytes` or the first zero
        byte; null or 0 is an empty text. A line with no TAB or starting with one stops the read
        with "invalid tab-delimited content at line N" on standard error and gives false; entries
        of earlier lines stay. */
    bool parseText (const void* data, size_t numBytes);

    /** The largest file loadFromFile reads (states and presets are a few hundred kilobytes). */
    static constexpr size_t maxFileBytes = 16 * 1024 * 1024;

    /** Reads a whole file and parses it (without emptying the store first). A file that cannot be
        read, is not a regular file (a FIFO, a device) or is larger than maxFileBytes gives
        "failed to open file PATH for read" on standard error, false and no change.
        Must not run on the audio thread. */
    bool loadFromFile (const juce::File& file);

    /** Appends the text of all entries, sorted by key, to `block`. */
    void writeToMemoryBlock (juce::MemoryBlock& block) const;

    /** The text of all entries as one byte string (what writeToMemoryBlock appends). */
    std::string toText() const;

    /** Replaces the file's content with the text of all entries, atomically: the text goes to a
        temporary file beside it, which then takes the file's place, so a failed save leaves the
        old file as it was. A folder at the path, a missing parent folder or a file that cannot be
        created gives "failed to open file PATH for write"; a failed write gives "failed to write
        file PATH: REASON"; both give false. Must not run on the audio thread. */
    bool saveToFile (const juce::File& file) const;

private:
    std::unordered_map<std::string, std::string> entries;

    JUCE_LEAK_DETECTOR (TSVSerializer)
};
