/*
 * Keeps an ordered list of strings in one malloc'd block, where the first m_count slots hold live
 * objects and the remaining slots up to m_capacity are raw memory. Items enter mostly through
 * add(), which makes room with growFor() and constructs the string in the first raw slot; the
 * filling constructors, addTokens() and addLines() build on it. Removal destroys one string,
 * closes the gap by moving bytes and may shrink the block. Searches go through indexOf(), which
 * also drives the removal and numbering of duplicates. Adding or removing can move the block, so
 * references and pointers to elements don't outlive such a call.
 */
#include "StringArray.h"

#include "Logger.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace ostrel
{
namespace
{
    // The result is a multiple of 8 and larger than n, since rounding down drops at most 7 of the
    // n / 2 + 8 added. For n = 9, 9 + 4 + 8 = 21 becomes 16; n = 1 gives 8.
    int initialCapacity (int n) noexcept { return (n + n / 2 + 8) & ~7; }

    // Scans the set linearly up to its terminator, so an empty set matches nothing.
    bool occursIn (wchar_t c, StringRef set) noexcept
    {
        for (CharPointer_UTF8 t = set.text; ! t.isEmpty();)
            if (t.getAndAdvance() == c)
                return true;
        return false;
    }

    String range (CharPointer_UTF8 start, CharPointer_UTF8 end)
    {
        return start == end ? String() : String (start, end);
    }
} // namespace

//==============================================================================================
// Storage

void StringArray::setCapacity (int newCapacity)
{
    if (newCapacity == m_capacity)
        return;
    // No destructors run here, so the strings must already be destroyed; clear() calls
    // destroyAll() first. Likewise, a positive capacity must not be below m_count, or live strings
    // would be cut off.
    if (newCapacity <= 0)
    {
        std::free (m_strings);
        m_strings = nullptr;
        m_capacity = 0;
        return;
    }
    // Strings are single pointers: their slots move as plain bytes.
    void* block = std::realloc (static_cast<void*> (m_strings), sizeof (String) * static_cast<size_t> (newCapacity));
    // A failed realloc leaves the old block valid. The members change only after this check, so
    // the array keeps its contents when bad_alloc is thrown.
    if (block == nullptr)
        throw std::bad_alloc();
    m_strings = static_cast<String*> (block);
    m_capacity = newCapacity;
}

void StringArray::growFor (int minimumCount)
{
    if (minimumCount > m_capacity)
        setCapacity (initialCapacity (minimumCount));
}

void StringArray::shrinkIfUnused()
{
    // With 16 slots and 7 strings, 16 > 14 holds and the block shrinks to max(7, 8) = 8. With 8
    // slots and 3 strings the wanted size is again 8, so small blocks are left alone.
    if (m_capacity > 2 * m_count)
    {
        const int wanted = std::max (m_count, 8);
        if (wanted < m_capacity)
            setCapacity (wanted);
    }
}

// Ends the strings' lifetimes but keeps the block and m_capacity; the caller frees or resizes the
// block afterwards. Resetting the count prevents a second destruction.
void StringArray::destroyAll() noexcept
{
    for (int i = 0; i < m_count; ++i)
        m_strings[i].~String();
    m_count = 0;
}

// The constructors that fill the array delegate to the default one first: when making an item
// throws, the array counts as constructed, so its destructor frees what was made.
StringArray::StringArray (const StringArray& other) : StringArray()
{
    // Reserves exactly as many slots as there are strings, without the spare room that growFor()
    // adds, so the first add() to a copy reallocates.
    setCapacity (other.m_count);
    for (int i = 0; i < other.m_count; ++i)
        new (m_strings + m_count++) String (other.m_strings[i]);
}

// Takes over the block and leaves the source with a null pointer and zero counts, so its
// destructor has nothing to destroy or free.
StringArray::StringArray (StringArray&& other) noexcept
    : m_strings (std::exchange (other.m_strings, nullptr)), m_capacity (std::exchange (other.m_capacity, 0)), m_count (std::exchange (other.m_count, 0))
{
}

StringArray::StringArray (const String& first)
{
    add (first);
}

namespace
{
    // Fills an array from n items made by make(i).
    template <typename Make>
    void fill (StringArray& array, int n, Make make)
    {
        for (int i = 0; i < n; ++i)
            array.add (make (i));
    }

    // The number of texts before the first null pointer.
    template <typename Char>
    int countTexts (const Char* const* texts) noexcept
    {
        int n = 0;
        // A null list counts as 0 texts and so produces an empty array.
        while (texts != nullptr && texts[n] != nullptr)
            ++n;
        return n;
    }
} // namespace

StringArray::StringArray (const String* strings, int numberOfStrings) : StringArray()
{
    if (numberOfStrings <= 0)
        return;
    // Reserving up front means that the add() calls made by fill() find enough room and never
    // reallocate.
    setCapacity (initialCapacity (numberOfStrings));
    fill (*this, numberOfStrings, [strings] (int i) { return strings[i]; });
}

StringArray::StringArray (const char* const* texts) : StringArray (texts, countTexts (texts))
{
}

StringArray::StringArray (const char* const* texts, int numberOfTexts) : StringArray()
{
    if (texts == nullptr || numberOfTexts <= 0)
        return;
    setCapacity (initialCapacity (numberOfTexts));
    fill (*this, numberOfTexts, [texts] (int i) { return String (texts[i]); });
}

StringArray::StringArray (const wchar_t* const* texts) : StringArray (texts, countTexts (texts))
{
}

StringArray::StringArray (const wchar_t* const* texts, int numberOfTexts) : StringArray()
{
    if (texts == nullptr || numberOfTexts <= 0)
        return;
    setCapacity (initialCapacity (numberOfTexts));
    fill (*this, numberOfTexts, [texts] (int i) { return String (texts[i]); });
}

StringArray::StringArray (const std::initializer_list<const char*>& texts)
    : StringArray (texts.begin(), static_cast<int> (texts.size()))
{
}

StringArray::~StringArray()
{
    destroyAll();
    std::free (m_strings);
}

StringArray& StringArray::operator= (const StringArray& other)
{
    if (this != &other)
    {
        // The copy is complete before anything here changes, so an exception while copying leaves
        // this array as it was. After the swaps, the local object destroys the old strings and
        // frees their block.
        StringArray copy (other);
        std::swap (m_strings, copy.m_strings);
        std::swap (m_capacity, copy.m_capacity);
        std::swap (m_count, copy.m_count);
    }
    return *this;
}

StringArray& StringArray::operator= (StringArray&& other) noexcept
{
    if (this != &other)
    {
        destroyAll();
        std::free (m_strings);
        m_strings = std::exchange (other.m_strings, nullptr);
        m_capacity = std::exchange (other.m_capacity, 0);
        m_count = std::exchange (other.m_count, 0);
    }
    return *this;
}

bool StringArray::operator== (const StringArray& other) const noexcept
{
    if (m_count != other.m_count)
        return false;
    for (int i = m_count; --i >= 0;)
        if (m_strings[i] != other.m_strings[i])
            return false;
    return true;
}

const String& StringArray::operator[] (int index) const noexcept
{
    // The unsigned cast turns a negative index into a very large number, so a single comparison
    // rejects both ends of the range.
    return static_cast<unsigned> (index) < static_cast<unsigned> (m_count) ? m_strings[index] : String::empty();
}

void StringArray::add (const String& text)
{
    // The temporary is made before any growth, so text may refer to an element of this same array.
    add (String (text));
}

void StringArray::add (String&& text)
{
    growFor (m_count + 1);
    new (m_strings + m_count++) String (std::move (text));
}

void StringArray::insert (int index, const String& text)
{
    if (static_cast<unsigned> (index) >= static_cast<unsigned> (m_count))
    {
        add (text);
        return;
    }
    // Copied before the block changes, because text may be an element of this array that growth or
    // the shift below would move.
    String copy (text);
    growFor (m_count + 1);
    std::memmove (static_cast<void*> (m_strings + index + 1), static_cast<const void*> (m_strings + index), sizeof (String) * static_cast<size_t> (m_count - index));
    // After the shift this slot holds stale bytes whose string now lives one slot higher.
    // Constructing in place is therefore required; assignment would treat the stale bytes as a
    // live string.
    new (m_strings + index) String (std::move (copy));
    ++m_count;
}

void StringArray::set (int index, const String& text)
{
    if (static_cast<unsigned> (index) < static_cast<unsigned> (m_count))
        m_strings[index] = text;
    else
        add (text);
}

void StringArray::remove (int index)
{
    if (static_cast<unsigned> (index) >= static_cast<unsigned> (m_count))
        return;
    m_strings[index].~String();
    // Moves the later strings down one slot over the destroyed one: with 5 strings and index 1, 3
    // slots move. The stale bytes left in the last slot fall outside the reduced count and are
    // never destroyed.
    std::memmove (static_cast<void*> (m_strings + index), static_cast<const void*> (m_strings + index + 1), sizeof (String) * static_cast<size_t> (m_count - index - 1));
    --m_count;
    shrinkIfUnused();
}

void StringArray::clear()
{
    destroyAll();
    setCapacity (0);
}

//==============================================================================================
// Searching and pruning

int StringArray::indexOf (StringRef text, bool ignoreCase, int startIndex) const noexcept
{
    for (int i = std::max (startIndex, 0); i < m_count; ++i)
        if (ignoreCase ? m_strings[i].equalsIgnoreCase (text) : m_strings[i] == text)
            return i;
    return -1;
}

void StringArray::addIfNotAlreadyThere (const String& text, bool ignoreCase)
{
    if (indexOf (text, ignoreCase) < 0)
        add (text);
}

void StringArray::addArray (const StringArray& other, int startIndex, int numElementsToAdd)
{
    if (startIndex < 0)
    {
        logAssertion ("ostrel/src/ostrel/StringArray", 120);
        startIndex = 0;
    }
    // Limits the request to what other holds: with 5 elements, start 3 and 10 requested, 2 are
    // added. A start at or past the end leaves nothing to add.
    if (numElementsToAdd < 0 || startIndex + numElementsToAdd > other.m_count)
        numElementsToAdd = other.m_count - startIndex;
    if (numElementsToAdd <= 0)
        return;

    // Copies first, so that adding an array to itself reads nothing that growth has moved.
    const StringArray source (&other == this ? StringArray (other) : StringArray());
    const StringArray& from = &other == this ? source : other;
    growFor (m_count + numElementsToAdd);
    for (int i = 0; i < numElementsToAdd; ++i)
        add (from.m_strings[startIndex + i]);
}

void StringArray::removeString (StringRef text, bool ignoreCase)
{
    // Going backwards, a removal shifts only elements that have already been checked, so none is
    // skipped.
    for (int i = m_count; --i >= 0;)
        if (ignoreCase ? m_strings[i].equalsIgnoreCase (text) : m_strings[i] == text)
            remove (i);
}

void StringArray::removeEmptyStrings (bool removeWhitespaceStrings)
{
    for (int i = m_count; --i >= 0;)
        if (removeWhitespaceStrings ? ! m_strings[i].containsNonWhitespaceChars() : m_strings[i].isEmpty())
            remove (i);
}

void StringArray::removeDuplicates (bool ignoreCase)
{
    for (int i = 0; i < m_count - 1; ++i)
    {
        // Holds its own copy because remove() may shrink the block and move it while the search
        // still needs the text.
        const String s (m_strings[i]);
        // The search resumes at next, not next + 1, since removal slides the following element
        // into that slot. In a, b, a, a the match at 2 is removed twice, leaving a, b.
        for (int next = indexOf (s, ignoreCase, i + 1); next >= 0; next = indexOf (s, ignoreCase, next))
            remove (next);
    }
}

void StringArray::trim()
{
    for (int i = m_count; --i >= 0;)
        m_strings[i] = m_strings[i].trim();
}

void StringArray::sort (bool ignoreCase)
{
    // std::sort doesn't preserve the order of elements that compare equal, so strings differing
    // only in case may end up in either order when case is ignored.
    if (ignoreCase)
        std::sort (m_strings, m_strings + m_count, [] (const String& a, const String& b) { return a.compareIgnoreCase (b) < 0; });
    else
        std::sort (m_strings, m_strings + m_count, [] (const String& a, const String& b) { return a.compare (b) < 0; });
}

void StringArray::sortNatural()
{
    std::sort (m_strings, m_strings + m_count, [] (const String& a, const String& b) { return a.compareNatural (b) < 0; });
}

//==============================================================================================
// Joining and splitting

String StringArray::joinIntoString (StringRef separator, int startIndex, int numberOfElements) const
{
    // The end is computed from the start as given, before a negative start is raised to 0. Start
    // -1 with 3 elements therefore joins elements 0 and 1.
    const int last = numberOfElements < 0 ? m_count : std::min (m_count, startIndex + numberOfElements);
    startIndex = std::max (startIndex, 0);
    if (startIndex >= last)
        return {};
    if (startIndex == last - 1)
        return m_strings[startIndex];

    const size_t separatorBytes = separator.text.sizeInBytes();
    // There is one separator fewer than there are elements. Summing the sizes first lets the
    // buffer be reserved before the appending begins.
    size_t bytes = separatorBytes * static_cast<size_t> (last - startIndex - 1);
    for (int i = startIndex; i < last; ++i)
        bytes += m_strings[i].getByteOffsetOfEnd();

    String result;
    result.preallocateBytes (bytes);
    for (int i = startIndex; i < last; ++i)
    {
        result.appendCharPointer (m_strings[i].getCharPointer());
        if (i < last - 1 && separatorBytes > 0)
            result.appendCharPointer (separator.text);
    }
    return result;
}

// Splits at each single break character, so "a,,b" with a comma as break gives a, an empty token
// and b, and "a," gives a and an empty token. Breaks inside quotes don't split, and the quote
// characters stay in the token.
int StringArray::addTokens (StringRef text, StringRef breakCharacters, StringRef quoteCharacters)
{
    if (text.isEmpty())
        return 0;

    int numTokens = 0;
    for (CharPointer_UTF8 t = text.text;;)
    {
        CharPointer_UTF8 tokenEnd = t;
        wchar_t currentQuote = 0;
        for (;;)
        {
            const wchar_t c = *tokenEnd;
            if (c == 0 || (currentQuote == 0 && occursIn (c, breakCharacters)))
                break;
            if (occursIn (c, quoteCharacters))
            {
                // Only the character that opened a quote closes it; another quote character inside
                // is ordinary text. An unclosed quote extends the token to the end of the text.
                if (currentQuote == 0)
                    currentQuote = c;
                else if (currentQuote == c)
                    currentQuote = 0;
            }
            ++tokenEnd;
        }

        add (range (t, tokenEnd));
        ++numTokens;
        if (tokenEnd.isEmpty())
            return numTokens;
        // Steps over the one break character that ended the token. If the text ends right after
        // it, the next pass adds a final empty token.
        t = tokenEnd;
        ++t;
    }
}

int StringArray::addLines (StringRef text)
{
    if (text.isEmpty())
        return 0;

    int numLines = 0;
    for (CharPointer_UTF8 t = text.text;;)
    {
        CharPointer_UTF8 lineEnd = t;
        while (! lineEnd.isEmpty() && *lineEnd != '\n' && *lineEnd != '\r')
            ++lineEnd;

        add (range (t, lineEnd));
        ++numLines;
        if (lineEnd.isEmpty())
            return numLines;

        // The left side consumes the first break character, so the right side looks at the one
        // after it. CR LF thus counts as one break, while LF CR counts as two.
        if (lineEnd.getAndAdvance() == '\r' && *lineEnd == '\n')
            ++lineEnd;
        t = lineEnd;
    }
}

StringArray StringArray::fromTokens (StringRef text, bool keepQuotedStrings)
{
    StringArray s;
    // Each whitespace character is a separate break, so two spaces between words produce an empty
    // token.
    s.addTokens (text, " \n\r\t", keepQuotedStrings ? "\"" : "");
    return s;
}

StringArray StringArray::fromTokens (StringRef text, StringRef breakCharacters, StringRef quoteCharacters)
{
    StringArray s;
    s.addTokens (text, breakCharacters, quoteCharacters);
    return s;
}

StringArray StringArray::fromLines (StringRef text)
{
    StringArray s;
    s.addLines (text);
    return s;
}

void StringArray::appendNumbersToDuplicates (bool ignoreCase, bool appendNumberToFirstInstance, CharPointer_UTF8 preNumberString,
                                             CharPointer_UTF8 postNumberString)
{
    const CharPointer_UTF8 before (preNumberString.getAddress() == nullptr ? " (" : preNumberString.getAddress());
    const CharPointer_UTF8 after (postNumberString.getAddress() == nullptr ? ")" : postNumberString.getAddress());
    if (m_count < 2)
        return;

    const auto numbered = [&] (const String& text, int number) {
        String result (text);
        result.appendCharPointer (before);
        result += number;
        result.appendCharPointer (after);
        return result;
    };

    for (int i = 0; i < m_count - 1; ++i)
    {
        // The original text is kept because the first instance may be renamed below while the
        // search for its repeats continues.
        const String s (m_strings[i]);
        int next = indexOf (s, ignoreCase, i + 1);
        if (next < 0)
            continue;

        if (appendNumberToFirstInstance)
            m_strings[i] = numbered (s, 1);
        for (int number = 2; next >= 0; ++number)
        {
            // Each repeat keeps its own spelling: ignoring case, x, X, x becomes x, X (2), x (3).
            // The outer loop later compares renamed entries too, so x, x, x (2) ends as x, x (2),
            // x (2) (2).
            m_strings[next] = numbered (m_strings[next], number);
            next = indexOf (s, ignoreCase, next + 1);
        }
    }
}
} // namespace ostrel
