#pragma once

#include "String.h"

#include <initializer_list>

namespace ostrel
{
/** An ordered list of Strings: built from lists of texts, extended by tokens or lines, searched,
    pruned, trimmed, sorted, numbered where entries repeat, and joined into one text.

    Storage follows the library's array policy: appending to a full block grows it to
    (n + 1) + (n + 1) / 2 + 8 slots rounded down to 8; a removal that leaves more than twice
    the count shrinks it to max(count, 8). Strings are one pointer and move between slots as
    bytes. No lock: an array is changed by one thread at a time. */
class StringArray
{
public:
    StringArray() noexcept = default;
    StringArray (const StringArray& other);
    StringArray (StringArray&& other) noexcept;
    explicit StringArray (const String& first);
    StringArray (const String* strings, int numberOfStrings);
    /** One string per text up to the first null pointer (texts read as 8-bit characters). */
    explicit StringArray (const char* const* texts);
    StringArray (const char* const* texts, int numberOfTexts);
    explicit StringArray (const wchar_t* const* texts);
    StringArray (const wchar_t* const* texts, int numberOfTexts);
    StringArray (const std::initializer_list<const char*>& texts);
    ~StringArray();

    StringArray& operator= (const StringArray& other);
    StringArray& operator= (StringArray&& other) noexcept;

    bool operator== (const StringArray& other) const noexcept;
    bool operator!= (const StringArray& other) const noexcept { return ! operator== (other); }

    int size() const noexcept { return m_count; }
    int capacity() const noexcept { return m_capacity; }
    bool isEmpty() const noexcept { return m_count == 0; }
    /** The string at index; the empty string outside the array. */
    const String& operator[] (int index) const noexcept;
    /** Unchecked reference for changing an element in place. */
    String& getReference (int index) noexcept { return m_strings[index]; }
    const String* begin() const noexcept { return m_strings; }
    const String* end() const noexcept { return m_strings + m_count; }

    void add (const String& text);
    void add (String&& text);
    /** Inserts at index (the end for an index outside the array). */
    void insert (int index, const String& text);
    void set (int index, const String& text);
    /** Removes one element (nothing for an index outside the array). */
    void remove (int index);
    void clear();

    /** First index at or after start equal to text, or -1. */
    int indexOf (StringRef text, bool ignoreCase = false, int startIndex = 0) const noexcept;
    bool contains (StringRef text, bool ignoreCase = false) const noexcept { return indexOf (text, ignoreCase) >= 0; }
    void addIfNotAlreadyThere (const String& text, bool ignoreCase = false);
    /** Appends n elements of other from start (n < 0: to its end). */
    void addArray (const StringArray& other, int startIndex = 0, int numElementsToAdd = -1);
    void removeString (StringRef text, bool ignoreCase = false);
    void removeEmptyStrings (bool removeWhitespaceStrings = true);
    /** Keeps the first of each group of equal elements. */
    void removeDuplicates (bool ignoreCase);
    void trim();
    void sort (bool ignoreCase);
    void sortNatural();
    /** n elements from start with the separator between (n < 0: to the end). */
    String joinIntoString (StringRef separator, int startIndex = 0, int numberOfElements = -1) const;
    /** Appends the tokens of text split at break characters (quote characters group); returns how many. */
    int addTokens (StringRef text, StringRef breakCharacters, StringRef quoteCharacters);
    /** Appends the lines of text (LF, CR or CR LF breaks); returns how many. */
    int addLines (StringRef text);
    static StringArray fromTokens (StringRef text, bool keepQuotedStrings);
    static StringArray fromTokens (StringRef text, StringRef breakCharacters, StringRef quoteCharacters);
    static StringArray fromLines (StringRef text);
    /** Numbers repeated elements: "x", "x (2)", "x (3)" (null texts give " (" and ")"). */
    void appendNumbersToDuplicates (bool ignoreCase, bool appendNumberToFirstInstance, CharPointer_UTF8 preNumberString = CharPointer_UTF8 (nullptr),
                                    CharPointer_UTF8 postNumberString = CharPointer_UTF8 (nullptr));

private:
    void setCapacity (int newCapacity);
    void growFor (int minimumCount);
    void shrinkIfUnused();
    void destroyAll() noexcept;

    String* m_strings = nullptr;
    int m_capacity = 0;
    int m_count = 0;
};
} // namespace ostrel
