// String searching, slicing, editing, tests, wildcards and numeric values.

#include "Logger.h"
#include "String.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>

namespace ostrel
{
namespace
{
    // Passed to logAssertion by replaceSection, the one method here that reports out-of-range
    // arguments.
    const char* const sourceName = "ostrel/src/ostrel/String";

    // Length in characters, not bytes, found by walking the text. Indices and counts in these
    // methods use the same unit, so the result can be added to an index, while memory sizes must
    // come from byte counts.
    int lengthOf (StringRef text) noexcept { return static_cast<int> (text.text.length()); }

    // Moves back one character, never before start: over at most three continuation bytes,
    // then the byte before them.
    void stepBack (const char*& p, const char* start) noexcept
    {
        if (p <= start)
            return;
        // The first step is unconditional, and the loop then leaves any continuation bytes. For
        // the two bytes C3 A9 it goes from the end to A9, sees 10xxxxxx, moves on to C3 and stops
        // there.
        --p;
        for (int k = 0; k < 3 && p > start && (static_cast<unsigned char> (*p) & 0xC0) == 0x80; ++k)
            --p;
    }

    const char* endOf (const char* text) noexcept { return text + std::strlen (text); }

    // Whether the n characters at t equal those of other, code point for code point; a text
    // that ends inside them does not match. Both cursors stop at their terminators (a decoded
    // character 0 inside malformed text is compared like any other).
    bool matchesAt (CharPointer_UTF8 t, CharPointer_UTF8 other, int n) noexcept
    {
        for (; n > 0 && ! other.isEmpty(); --n)
        {
            if (t.isEmpty() || t.getAndAdvance() != other.getAndAdvance())
                return false;
        }
        // Reached when n characters agreed or other ran out first, so an empty other matches at
        // every position. Callers that want a different answer for empty input must test for it
        // beforehand.
        return true;
    }

    bool matchesAt (CharPointer_UTF8 t, CharPointer_UTF8 other, int n, bool ignoreCase) noexcept
    {
        return ignoreCase ? CharacterFunctions::compareIgnoreCaseLimited (t, other, n) == 0 : matchesAt (t, other, n);
    }

    // Whether c occurs in the set (the terminator never does).
    bool occursIn (wchar_t c, StringRef set, bool ignoreCase = false) noexcept
    {
        // The predicates built on this can be handed a decoded 0. Answering false here keeps such
        // a character from counting as a member of a set.
        if (c == 0)
            return false;
        if (ignoreCase)
            return CharacterFunctions::findCharIgnoreCase (set.text, c) >= 0;
        for (CharPointer_UTF8 t = set.text; ! t.isEmpty();)
            if (t.getAndAdvance() == c)
                return true;
        return false;
    }

    // Common loop behind indexOf and indexOfIgnoreCase. Callers deal with an empty other and clamp
    // a negative startIndex first; the result is counted from the beginning of t, not from
    // startIndex.
    int forwardSearch (CharPointer_UTF8 t, StringRef other, int startIndex, bool ignoreCase) noexcept
    {
        const int n = lengthOf (other);
        for (int i = 0; i < startIndex; ++i)
        {
            // A start beyond the end finds nothing. A start exactly at the end passes this loop
            // and fails in the search below, because other is not empty.
            if (t.isEmpty())
                return -1;
            ++t;
        }
        // Where both the text's byte and the first byte looked for are ASCII, a differing byte
        // rules the position out without decoding (a non-ASCII byte can decode to an ASCII
        // value in malformed text, so those positions take the full test).
        const auto first = static_cast<unsigned char> (*other.data());
        const bool quickReject = ! ignoreCase && first != 0 && first < 0x80;
        for (int i = startIndex;; ++i)
        {
            const auto byte = static_cast<unsigned char> (*t.getAddress());
            if (quickReject && byte != 0 && byte < 0x80 && byte != first)
            {
                // An ASCII byte is a whole character, so moving one byte equals one character and
                // the loop's ++i keeps the index in step with the cursor.
                t = CharPointer_UTF8 (t.getAddress() + 1);
                continue;
            }
            if (matchesAt (t, other.text, n, ignoreCase))
                return i;
            // The end is tested after the comparison and before the advance, so the cursor never
            // moves past the terminator.
            if (t.isEmpty())
                return -1;
            ++t;
        }
    }

    // Starts at the last position where other could still fit and walks towards the front, so the
    // first match met is the last occurrence. For "abcabc" and "bc" it starts at 6 - 2 = 4 and
    // matches at once. An empty other gives -1, unlike indexOf, which gives 0.
    int backwardSearch (const String& s, StringRef other, bool ignoreCase) noexcept
    {
        const int n = lengthOf (other);
        if (n == 0)
            return -1;
        int i = s.length() - n;
        if (i < 0)
            return -1;

        const char* start = s.toRawUTF8();
        CharPointer_UTF8 t = s.getCharPointer() + i;
        for (;;)
        {
            if (matchesAt (t, other.text, n, ignoreCase))
                return i;
            if (i == 0)
                return -1;
            const char* p = t.getAddress();
            // UTF-8 characters differ in width, so going back one index means finding the previous
            // lead byte. The pointer and i must move together, or the returned index would not
            // belong to the matched position.
            stepBack (p, start);
            t = CharPointer_UTF8 (p);
            --i;
        }
    }

    // A match counts only when the characters on both sides are not letters or digits; the text's
    // ends count as boundaries too. In "cart art" the word "art" is refused at 1 because 'c'
    // precedes it and accepted at 5. An underscore is judged by isLetterOrDigit like any other
    // character.
    int wholeWordSearch (const String& s, StringRef word, bool ignoreCase) noexcept
    {
        const int n = lengthOf (word);
        const int length = s.length();
        if (n == 0 || n > length)
            return -1;

        wchar_t previous = 0;
        CharPointer_UTF8 t = s.getCharPointer();
        for (int i = 0; i <= length - n; ++i)
        {
            if (matchesAt (t, word.text, n, ignoreCase) && (i == 0 || ! CharacterFunctions::isLetterOrDigit (previous))
                && ! CharacterFunctions::isLetterOrDigit (t[n]))
                return i;
            // Reads the character that will stand before the next candidate and advances in the
            // same step, so no backward decoding is needed for the left boundary test.
            previous = t.getAndAdvance();
        }
        return -1;
    }

    // The index of the first occurrence for the slicing operations (an empty sub is at 0).
    int firstOccurrence (const String& s, StringRef sub, bool ignoreCase) noexcept
    {
        if (sub.isEmpty())
            return 0;
        return ignoreCase ? forwardSearch (s.getCharPointer(), sub, 0, true) : s.indexOf (sub);
    }

    // An empty sub gives -1 here but 0 in firstOccurrence, so the slicing methods based on the
    // last occurrence treat an empty sub as not found and return the whole text.
    int lastOccurrence (const String& s, StringRef sub, bool ignoreCase) noexcept
    {
        return ignoreCase ? s.lastIndexOfIgnoreCase (sub) : s.lastIndexOf (sub);
    }

    String firstCharacters (const String& s, int count)
    {
        return count <= 0 ? String() : s.substring (0, count);
    }
} // namespace

//==============================================================================================
// Searching

int String::indexOfChar (wchar_t character) const noexcept
{
    return indexOfChar (0, character);
}

// The index is counted from the start of the text even when the search begins later. A negative
// startIndex behaves like 0, since the skipping loop does not run.
int String::indexOfChar (int startIndex, wchar_t character) const noexcept
{
    CharPointer_UTF8 t = m_text;
    int i = 0;
    for (; i < startIndex && ! t.isEmpty(); ++i)
        ++t;
    for (; ! t.isEmpty(); ++i)
        if (t.getAndAdvance() == character)
            return i;
    return -1;
}

// Scans the whole text forwards and keeps overwriting found, so the last hit survives and the
// index needs no separate length count.
int String::lastIndexOfChar (wchar_t character) const noexcept
{
    int found = -1;
    CharPointer_UTF8 t = m_text;
    for (int i = 0; ! t.isEmpty(); ++i)
        if (t.getAndAdvance() == character)
            found = i;
    return found;
}

bool String::containsChar (wchar_t character) const noexcept
{
    // The explicit test makes a search for 0 false even if malformed text decodes to a 0
    // somewhere.
    return character != 0 && indexOfChar (character) >= 0;
}

int String::indexOfAnyOf (StringRef chars, int startIndex, bool ignoreCase) const noexcept
{
    if (chars.isEmpty())
        return -1;
    CharPointer_UTF8 t = m_text;
    int i = 0;
    for (; i < startIndex && ! t.isEmpty(); ++i)
        ++t;
    for (; ! t.isEmpty(); ++i)
        if (occursIn (t.getAndAdvance(), chars, ignoreCase))
            return i;
    return -1;
}

int String::lastIndexOfAnyOf (StringRef chars, bool ignoreCase) const noexcept
{
    int found = -1;
    CharPointer_UTF8 t = m_text;
    for (int i = 0; ! t.isEmpty(); ++i)
        if (occursIn (t.getAndAdvance(), chars, ignoreCase))
            found = i;
    return found;
}

int String::indexOf (StringRef other) const noexcept
{
    // An empty text is found at 0, which makes contains true for it. The overload with a start
    // index returns -1 instead, so the two are not interchangeable for empty input.
    return other.isEmpty() ? 0 : forwardSearch (m_text, other, 0, false);
}

int String::indexOf (int startIndex, StringRef other) const noexcept
{
    return other.isEmpty() ? -1 : forwardSearch (m_text, other, startIndex < 0 ? 0 : startIndex, false);
}

int String::indexOfIgnoreCase (StringRef other) const noexcept
{
    return other.isEmpty() ? 0 : forwardSearch (m_text, other, 0, true);
}

int String::indexOfIgnoreCase (int startIndex, StringRef other) const noexcept
{
    return other.isEmpty() ? -1 : forwardSearch (m_text, other, startIndex < 0 ? 0 : startIndex, true);
}

int String::lastIndexOf (StringRef other) const noexcept
{
    return backwardSearch (*this, other, false);
}

int String::lastIndexOfIgnoreCase (StringRef other) const noexcept
{
    return backwardSearch (*this, other, true);
}

bool String::contains (StringRef other) const noexcept
{
    return indexOf (other) >= 0;
}

bool String::containsIgnoreCase (StringRef other) const noexcept
{
    return indexOfIgnoreCase (other) >= 0;
}

int String::indexOfWholeWord (StringRef word) const noexcept
{
    return wholeWordSearch (*this, word, false);
}

int String::indexOfWholeWordIgnoreCase (StringRef word) const noexcept
{
    return wholeWordSearch (*this, word, true);
}

bool String::containsWholeWord (StringRef word) const noexcept
{
    return indexOfWholeWord (word) >= 0;
}

bool String::containsWholeWordIgnoreCase (StringRef word) const noexcept
{
    return indexOfWholeWordIgnoreCase (word) >= 0;
}

//==============================================================================================
// Slicing and trimming

String String::substring (int start, int end) const
{
    const int adjustedStart = start < 0 ? 0 : start;
    if (end <= adjustedStart)
        return {};

    CharPointer_UTF8 t = m_text;
    int i = 0;
    for (; i < adjustedStart; ++i)
    {
        if (t.isEmpty())
            return {};
        ++t;
    }

    const CharPointer_UTF8 first = t;
    for (; i < end; ++i)
    {
        if (t.isEmpty())
        {
            // The end lies past the text and nothing is dropped at the front, so the result is the
            // whole string and no section has to be built.
            if (start <= 0)
                return *this;
            break;
        }
        ++t;
    }

    // Reached with equal cursors when start is exactly the length, as with "abc" and 3 to 5: three
    // steps succeed, then the text ends before a character is taken.
    if (first == t)
        return {};
    return String (first, t);
}

String String::substring (int start) const
{
    if (start <= 0)
        return *this;

    CharPointer_UTF8 t = m_text;
    for (int i = 0; i < start; ++i)
    {
        if (t.isEmpty())
            return {};
        ++t;
    }
    return String (t);
}

String String::dropLastCharacters (int count) const
{
    // Both clamps matter: a negative count drops nothing, and a count above the length would
    // otherwise turn into a huge size_t. Dropping 2 of 5 characters keeps 3.
    const int keep = length() - (count < 0 ? 0 : count);
    return String (m_text, static_cast<size_t> (keep < 0 ? 0 : keep));
}

String String::getLastCharacters (int count) const
{
    const int n = length();
    if (count <= 0)
        return {};
    // Converts a count from the end into an offset from the start: 2 of 5 characters begin at 3. A
    // count of at least the length starts at 0 and gives the whole text.
    return String (m_text + (count >= n ? 0 : n - count));
}

// Returns an empty string when sub is missing, whereas fromLastOccurrenceOf returns the whole
// text. For "key=value" and "=", i is 3, so the result is "=value" with the separator and "value"
// from index 4 without it. An empty sub is found at 0 and gives the whole text.
String String::fromFirstOccurrenceOf (StringRef sub, bool includeSub, bool ignoreCase) const
{
    const int i = firstOccurrence (*this, sub, ignoreCase);
    if (i < 0)
        return {};
    return substring (includeSub ? i : i + lengthOf (sub));
}

String String::fromLastOccurrenceOf (StringRef sub, bool includeSub, bool ignoreCase) const
{
    const int i = lastOccurrence (*this, sub, ignoreCase);
    if (i < 0)
        return *this;
    return substring (includeSub ? i : i + lengthOf (sub));
}

// A missing sub leaves the text whole, so text without a separator passes through unchanged. For
// "key=value" and "=" the first 3 characters remain, or 4 with the separator. An empty sub gives
// an empty string, because it is found at 0.
String String::upToFirstOccurrenceOf (StringRef sub, bool includeSub, bool ignoreCase) const
{
    const int i = firstOccurrence (*this, sub, ignoreCase);
    if (i < 0)
        return *this;
    return firstCharacters (*this, includeSub ? i + lengthOf (sub) : i);
}

String String::upToLastOccurrenceOf (StringRef sub, bool includeSub, bool ignoreCase) const
{
    const int i = lastOccurrence (*this, sub, ignoreCase);
    if (i < 0)
        return *this;
    return firstCharacters (*this, includeSub ? i + lengthOf (sub) : i);
}

namespace
{
    // The result of cutting [first, last) out of s: s itself, empty, or a new holder.
    String section (const String& s, const char* first, const char* last)
    {
        if (first >= last)
            return {};
        // Both ends must coincide with the text's ends. Checking only the start would return too
        // much after trimming at the end.
        if (first == s.toRawUTF8() && *last == 0)
            return s;
        return String (CharPointer_UTF8 (first), CharPointer_UTF8 (last));
    }

    // Returns the address of the first character outside the set, or of the terminator. The
    // isEmpty test comes first, so a predicate that accepts 0, such as the negated one in
    // initialSectionNotContaining, cannot run past the end.
    template <typename Predicate>
    const char* skipForward (const char* p, Predicate inSet) noexcept
    {
        CharPointer_UTF8 t (p);
        while (! t.isEmpty() && inSet (*t))
            ++t;
        return t.getAddress();
    }

    // Returns the end of what remains after dropping trailing characters that are in the set. It
    // never goes below start, and returns start when everything was dropped.
    template <typename Predicate>
    const char* skipBackward (const char* start, const char* end, Predicate inSet) noexcept
    {
        while (end > start)
        {
            const char* previous = end;
            stepBack (previous, start);
            // Decoding goes through a copy so that previous keeps marking the lead byte, which
            // becomes the new end if the character is dropped.
            const char* q = previous;
            if (! inSet (CharPointer_UTF8::decode (q)))
                break;
            end = previous;
        }
        return end;
    }

    bool isSpace (wchar_t c) noexcept { return CharacterFunctions::isWhitespace (c); }
} // namespace

String String::trim() const
{
    const char* first = skipForward (toRawUTF8(), isSpace);
    // The backward pass is bounded by first, not by the start of the text. With only white space,
    // first is already at the terminator, both pointers are equal and section returns an empty
    // string.
    return section (*this, first, skipBackward (first, endOf (first), isSpace));
}

String String::trimStart() const
{
    const char* first = skipForward (toRawUTF8(), isSpace);
    return section (*this, first, endOf (first));
}

String String::trimEnd() const
{
    return section (*this, toRawUTF8(), skipBackward (toRawUTF8(), endOf (toRawUTF8()), isSpace));
}

String String::trimCharactersAtStart (StringRef chars) const
{
    const char* first = skipForward (toRawUTF8(), [&] (wchar_t c) { return occursIn (c, chars); });
    return section (*this, first, endOf (first));
}

String String::trimCharactersAtEnd (StringRef chars) const
{
    return section (*this, toRawUTF8(), skipBackward (toRawUTF8(), endOf (toRawUTF8()), [&] (wchar_t c) { return occursIn (c, chars); }));
}

String String::initialSectionContainingOnly (StringRef permitted) const
{
    return section (*this, toRawUTF8(), skipForward (toRawUTF8(), [&] (wchar_t c) { return occursIn (c, permitted); }));
}

String String::initialSectionNotContaining (StringRef stops) const
{
    return section (*this, toRawUTF8(), skipForward (toRawUTF8(), [&] (wchar_t c) { return ! occursIn (c, stops); }));
}

String String::unquoted() const
{
    if (isEmpty())
        return {};
    const auto isQuote = [] (wchar_t c) { return c == '"' || c == '\''; };
    const int n = length();
    // Each end is judged separately and the two quote kinds need not agree, so an opening quote
    // goes even without a closing one. For 'ab' with its quotes n is 4 and the range is 1 to 3. A
    // lone quote gives the range 1 to 0, which substring turns into an empty string.
    return substring (isQuote (*m_text) ? 1 : 0, n - (isQuote (getLastCharacter()) ? 1 : 0));
}

//==============================================================================================
// Editing

String String::repeatedString (StringRef text, int count)
{
    const size_t bytes = text.text.sizeInBytes();
    if (count <= 0 || bytes == 0)
        return {};

    char* dest = StringHolder::createUninitialisedBytes (bytes * static_cast<size_t> (count) + 1);
    for (int i = 0; i < count; ++i)
        std::memcpy (dest + bytes * static_cast<size_t> (i), text.data(), bytes);
    dest[bytes * static_cast<size_t> (count)] = 0;
    return String (FromHolder {}, dest);
}

namespace
{
    // n copies of fill before (left) or after the text, in one holder of exactly that size.
    char* createPadded (const String& s, wchar_t fill, int n, bool left)
    {
        const size_t textBytes = s.getByteOffsetOfEnd();
        // The fill character may take several bytes, so the size is computed from its encoded
        // width and not from n alone.
        const size_t fillBytes = CharPointer_UTF8::getBytesRequiredFor (fill);
        char* dest = StringHolder::createUninitialisedBytes (textBytes + static_cast<size_t> (n) * fillBytes + 1);
        char* w = dest;
        if (! left)
        {
            std::memcpy (w, s.toRawUTF8(), textBytes);
            w += textBytes;
        }
        // Writing through the UTF-8 cursor encodes each fill and advances by its width; w must be
        // read back from it before the text or the terminator follows.
        CharPointer_UTF8 fillWriter (w);
        for (int i = 0; i < n; ++i)
            fillWriter.write (fill);
        w = fillWriter.getAddress();
        if (left)
        {
            std::memcpy (w, s.toRawUTF8(), textBytes);
            w += textBytes;
        }
        *w = 0;
        return dest;
    }
} // namespace

String String::paddedLeft (wchar_t fill, int minLength) const
{
    const int n = minLength - length();
    // minLength counts characters: "7" padded to 3 with '0' gives n = 2 and "007". Text that is
    // long enough is never cut, and a fill of 0 is refused because it would end the text early.
    return fill == 0 || n <= 0 ? *this : String (FromHolder {}, createPadded (*this, fill, n, true));
}

String String::paddedRight (wchar_t fill, int minLength) const
{
    const int n = minLength - length();
    return fill == 0 || n <= 0 ? *this : String (FromHolder {}, createPadded (*this, fill, n, false));
}

// Replaces count characters from index with insertion. Negative arguments are logged and taken as
// 0. A count of 0 inserts, an empty insertion deletes, and a count reaching past the end stops at
// the end.
String String::replaceSection (int index, int count, StringRef insertion) const
{
    if (index < 0)
    {
        logAssertion (sourceName, 1063);
        index = 0;
    }
    if (count < 0)
    {
        logAssertion (sourceName, 1071);
        count = 0;
    }

    CharPointer_UTF8 t = m_text;
    for (int i = 0; i < index; ++i)
    {
        // Taken only when index is greater than the length: this is logged and the insertion goes
        // to the end. An index equal to the length leaves the loop normally and appends without a
        // log entry.
        if (t.isEmpty())
        {
            logAssertion (sourceName, 1081);
            String result (*this);
            result.appendCharPointer (insertion.text);
            return result;
        }
        ++t;
    }

    const char* const sectionStart = t.getAddress();
    for (int i = 0; i < count && ! t.isEmpty(); ++i)
        ++t;
    const char* const sectionEnd = t.getAddress();

    // The section covers the whole text, so the result is just the insertion and nothing has to be
    // joined.
    if (sectionStart == toRawUTF8() && *sectionEnd == 0)
        return insertion.isEmpty() ? String() : String (insertion.text);

    // From here on sizes are in bytes, because the pieces are copied raw. Replacing 5 characters
    // at 0 of "hello world" by "bye" gives 0 + 3 + 6 = 9 bytes plus the terminator.
    const size_t before = static_cast<size_t> (sectionStart - toRawUTF8());
    const size_t inserted = insertion.text.sizeInBytes();
    const size_t after = std::strlen (sectionEnd);
    const size_t total = before + inserted + after;
    if (total == 0)
        return {};

    char* dest = StringHolder::createUninitialisedBytes (total + 1);
    std::memcpy (dest, toRawUTF8(), before);
    std::memcpy (dest + before, insertion.data(), inserted);
    std::memcpy (dest + before + inserted, sectionEnd, after);
    dest[total] = 0;
    return String (FromHolder {}, dest);
}

String String::replace (StringRef target, StringRef insertion, bool ignoreCase) const
{
    String result (*this);
    const int targetLength = lengthOf (target), insertionLength = lengthOf (insertion);
    // An empty target has to leave here, since there are no characters to replace.
    if (targetLength == 0)
        return result;

    for (int i = 0;;)
    {
        const int position = ignoreCase ? result.indexOfIgnoreCase (i, target) : result.indexOf (i, target);
        if (position < 0)
            return result;
        result = result.replaceSection (position, targetLength, insertion);
        // Continues after the inserted text, so an insertion that contains the target is not
        // searched again. Replacing "a" by "aa" in "aa" hits positions 0 and 2 and ends with
        // "aaaa"; resuming at position would never finish.
        i = position + insertionLength;
    }
}

String String::replaceCharacter (wchar_t target, wchar_t replacement) const
{
    // Returns early when there is nothing to change. It also refuses a target of 0, so the
    // terminator read in the loop below can never be replaced.
    if (! containsChar (target))
        return *this;

    StringBuilder builder (*this);
    for (CharPointer_UTF8 t = m_text;;)
    {
        wchar_t c = t.getAndAdvance();
        if (c == target)
            c = replacement;
        builder.write (c);
        // The terminator has been written before the loop ends, so none is added afterwards. A
        // replacement of 0 also stops here and cuts the text at the first target.
        if (c == 0)
            break;
    }
    return builder.finish();
}

// Maps characters by position: the first hit in targets selects the character at the same index in
// replacements.
String String::replaceCharacters (StringRef targets, StringRef replacements) const
{
    const int numReplacements = lengthOf (replacements);
    StringBuilder builder (*this);
    for (CharPointer_UTF8 t = m_text;;)
    {
        wchar_t c = t.getAndAdvance();
        int position = 0;
        for (CharPointer_UTF8 s = targets.text; c != 0 && ! s.isEmpty(); ++position)
        {
            if (s.getAndAdvance() == c)
            {
                // A target without a partner in the second set stays as it is.
                if (position < numReplacements)
                    c = replacements[position];
                // Leaving after the first hit means a replaced character is not looked up again,
                // so targets "ab" with replacements "ba" turn "abc" into "bac".
                break;
            }
        }
        builder.write (c);
        if (c == 0)
            break;
    }
    return builder.finish();
}

namespace
{
    // One loop serves both directions: a character is kept when its membership equals keepMembers.
    // An empty set therefore keeps nothing for retainCharacters and everything for
    // removeCharacters.
    String filterCharacters (const String& s, StringRef set, bool keepMembers)
    {
        if (s.isEmpty())
            return {};
        StringBuilder builder (s);
        for (CharPointer_UTF8 t = s.getCharPointer(); ! t.isEmpty();)
        {
            const wchar_t c = t.getAndAdvance();
            if (occursIn (c, set) == keepMembers)
                builder.write (c);
        }
        // The loop stops before the terminator, so it has to be written explicitly before finish.
        builder.write (0);
        return builder.finish();
    }

    // Maps one character to one character, so the character count stays the same, though a mapped
    // character may need a different number of bytes.
    template <typename Mapping>
    String mapCharacters (const String& s, Mapping map)
    {
        StringBuilder builder (s);
        for (CharPointer_UTF8 t = s.getCharPointer(); ! t.isEmpty();)
            builder.write (map (t.getAndAdvance()));
        builder.write (0);
        return builder.finish();
    }
} // namespace

String String::retainCharacters (StringRef keep) const
{
    return filterCharacters (*this, keep, true);
}

String String::removeCharacters (StringRef drop) const
{
    return filterCharacters (*this, drop, false);
}

String String::toUpperCase() const
{
    return mapCharacters (*this, CharacterFunctions::toUpperCase);
}

String String::toLowerCase() const
{
    return mapCharacters (*this, CharacterFunctions::toLowerCase);
}

// Adds the quote only at an end that lacks it, so text already quoted with the same character is
// returned unchanged. Empty text becomes two quotes.
String String::quoted (wchar_t quote) const
{
    if (isEmpty())
        return charToString (quote) + quote;

    String working (*this);
    if (*m_text != quote)
        working = charToString (quote) + working;
    if (working.getLastCharacter() != quote)
        working += quote;
    return working;
}

String String::formatted (String format, ...)
{
    // A negative result from vswprintf does not tell how much room is needed, unlike vsnprintf, so
    // the buffer grows by 256 characters per attempt. A failure for another reason, such as an
    // encoding error, runs through all sizes and ends in an empty string.
    for (size_t size = 256; size <= 65536; size += 256)
    {
        const std::unique_ptr<wchar_t[]> buffer (new wchar_t[size]);
        va_list args;
        // The argument list is started afresh in each round, because vswprintf consumes it and it
        // cannot be used a second time.
        va_start (args, format);
        const int written = std::vswprintf (buffer.get(), size - 1, format.toWideCharPointer(), args);
        va_end (args);

        if (written > 0)
            return String (buffer.get());
        if (written == 0)
            return {};
    }
    return {};
}

//==============================================================================================
// Tests and wildcards

bool String::startsWith (StringRef other) const noexcept
{
    // An empty other matches, and text shorter than other does not, because matchesAt fails when
    // the text ends first.
    return matchesAt (m_text, other.text, lengthOf (other));
}

bool String::startsWithIgnoreCase (StringRef other) const noexcept
{
    return CharacterFunctions::compareIgnoreCaseLimited (m_text, other.text, lengthOf (other)) == 0;
}

bool String::startsWithChar (wchar_t character) const noexcept
{
    return *m_text == character;
}

namespace
{
    // Compares character by character from both ends, so neither length has to be counted first.
    // The outcome depends on which side runs out: other used up means a match, which includes an
    // empty other, while text used up first means none.
    template <typename Equal>
    bool endsWithText (const char* s, StringRef other, Equal equal) noexcept
    {
        const char* sEnd = endOf (s);
        const char* oStart = other.data();
        const char* oEnd = endOf (oStart);
        while (sEnd > s && oEnd > oStart)
        {
            stepBack (sEnd, s);
            stepBack (oEnd, oStart);
            // Copies are decoded so that sEnd and oEnd stay on the lead bytes from which the next
            // step back starts.
            const char* a = sEnd;
            const char* b = oEnd;
            if (! equal (CharPointer_UTF8::decode (a), CharPointer_UTF8::decode (b)))
                return false;
        }
        return oEnd == oStart;
    }
} // namespace

bool String::endsWith (StringRef other) const noexcept
{
    return endsWithText (toRawUTF8(), other, [] (wchar_t a, wchar_t b) { return a == b; });
}

bool String::endsWithIgnoreCase (StringRef other) const noexcept
{
    return endsWithText (toRawUTF8(), other, [] (wchar_t a, wchar_t b) {
        return CharacterFunctions::toLowerCase (a) == CharacterFunctions::toLowerCase (b);
    });
}

bool String::endsWithChar (wchar_t character) const noexcept
{
    // The emptiness test is needed because getLastCharacter gives 0 for empty text, which would
    // otherwise match a character of 0.
    return isNotEmpty() && getLastCharacter() == character;
}

wchar_t String::getLastCharacter() const noexcept
{
    if (isEmpty())
        return 0;
    const char* p = endOf (toRawUTF8());
    stepBack (p, toRawUTF8());
    return CharPointer_UTF8::decode (p);
}

// Stops at the first character outside the set. Empty text has none and gives true, even for an
// empty set.
bool String::containsOnly (StringRef chars) const noexcept
{
    for (CharPointer_UTF8 t = m_text; ! t.isEmpty();)
        if (! occursIn (t.getAndAdvance(), chars))
            return false;
    return true;
}

bool String::containsAnyOf (StringRef chars) const noexcept
{
    for (CharPointer_UTF8 t = m_text; ! t.isEmpty();)
        if (occursIn (t.getAndAdvance(), chars))
            return true;
    return false;
}

bool String::containsNonWhitespaceChars() const noexcept
{
    // Walks bytes, not characters. The cast keeps bytes from 0x80 upwards from turning negative
    // where char is signed.
    for (const char* p = toRawUTF8(); *p != 0; ++p)
        if (! CharacterFunctions::isWhitespace (static_cast<unsigned char> (*p)))
            return true;
    return false;
}

// Looks only at the first character after leading white space; a closing quote is not required.
bool String::isQuotedString() const
{
    const String trimmed (trimStart());
    return trimmed[0] == '"' || trimmed[0] == '\'';
}

// The whole text must fit the pattern: '*' stands for any run of characters, including none, and
// '?' for exactly one. Neither can be escaped. For "*ab" and "aab" the star first takes nothing,
// 'b' fails against the second 'a', the star then takes one character and "ab" fits.
bool String::matchesWildcard (StringRef wildcard, bool ignoreCase) const noexcept
{
    // Greedy matching that remembers only the last star: when a later literal fails, the last
    // star takes one more character and matching resumes after it. Earlier stars never need to
    // be revisited, so the work is at most the pattern length times the text length.
    const auto fits = [ignoreCase] (wchar_t p, wchar_t s) {
        return p == s || (p == '?' && s != 0)
               || (ignoreCase && CharacterFunctions::toLowerCase (p) == CharacterFunctions::toLowerCase (s));
    };

    CharPointer_UTF8 p = wildcard.text, s = m_text;
    CharPointer_UTF8 starPattern (nullptr), starText (nullptr);
    bool haveStar = false;

    for (;;)
    {
        if (*p == '*')
        {
            // A run of stars means the same as one. If nothing follows it, the rest of the text is
            // accepted without being read.
            while (*p == '*')
                ++p;
            if (p.isEmpty())
                return true;
            starPattern = p;
            starText = s;
            haveStar = true;
            continue;
        }

        // With the text used up, giving the star more characters cannot help, so the result
        // depends only on whether the pattern is used up as well. Trailing stars have already been
        // consumed above.
        if (s.isEmpty())
            return p.isEmpty();

        // A finished pattern with text left over fails this test and goes to the retry below. That
        // is how "a*b" gets past the first 'b' of "abb" to the last one.
        if (! p.isEmpty() && fits (*p, *s))
        {
            ++p;
            ++s;
            continue;
        }

        if (! haveStar)
            return false;
        // Both cursors go back together: the star has taken one more character and the pattern
        // resumes just behind it. The text is not at its end here, so there is a character to
        // take.
        ++starText;
        s = starText;
        p = starPattern;
    }
}

//==============================================================================================
// Numeric values and hexadecimal text

int String::getIntValue() const noexcept
{
    // Leading white space and a sign are accepted, parsing stops at the first other character, and
    // text without a number gives 0. Where long is wider than int, the cast narrows a large value
    // instead of clamping it.
    return static_cast<int> (std::strtol (toRawUTF8(), nullptr, 10));
}

int64_t String::getLargeIntValue() const noexcept
{
    // Follows the same parsing rules as getIntValue, but a value out of range is clamped to the
    // limits of long long.
    return std::strtoll (toRawUTF8(), nullptr, 10);
}

double String::getDoubleValue() const noexcept
{
    CharPointer_UTF8 t = m_text;
    return CharacterFunctions::parseDouble (t);
}

float String::getFloatValue() const noexcept
{
    return static_cast<float> (getDoubleValue());
}

// Reads the digits at the end of the text from right to left, each weighted by a growing power of
// ten. For "ab-12" it adds 2 * 1 and 1 * 10, then meets '-' and returns -12. Without trailing
// digits the result is 0.
int String::getTrailingIntValue() const noexcept
{
    // Unsigned arithmetic makes long digit runs wrap around in a defined way, where signed
    // overflow would be undefined. The negation below relies on this too.
    uint32_t value = 0, multiplier = 1;
    const char* const start = toRawUTF8();
    for (const char* p = endOf (start);;)
    {
        if (p <= start)
            return static_cast<int> (value);
        stepBack (p, start);
        const char c = *p;
        if (c >= '0' && c <= '9')
        {
            value += static_cast<uint32_t> (c - '0') * multiplier;
            multiplier *= 10;
        }
        else
        {
            return static_cast<int> (c == '-' ? 0u - value : value);
        }
    }
}

namespace
{
    // Characters that are not hex digits are skipped instead of ending the number, so "0x1F" gives
    // 31 and "1F 20" gives 0x1F20. With more digits than the type holds, the leading ones are
    // shifted out.
    template <typename Unsigned>
    Unsigned hexValue (CharPointer_UTF8 t) noexcept
    {
        Unsigned value = 0;
        while (! t.isEmpty())
        {
            const int digit = CharacterFunctions::getHexDigitValue (t.getAndAdvance());
            if (digit >= 0)
                value = static_cast<Unsigned> (value << 4) | static_cast<Unsigned> (digit);
        }
        return value;
    }

    // Fills the buffer from its end, since the lowest digit comes first. A 64-bit value needs 16
    // digits and a terminator, which fits in 24 bytes. The type must be unsigned, so that the
    // shift brings in zeros and the loop ends.
    template <typename Unsigned>
    String hexText (Unsigned v)
    {
        char buffer[24];
        char* t = buffer + sizeof (buffer);
        *--t = 0;
        // The body runs once even for 0, which therefore gives "0" and not an empty string.
        do
        {
            *--t = "0123456789abcdef"[v & 15];
            v = static_cast<Unsigned> (v >> 4);
        } while (v != 0);
        return String (CharPointer_UTF8 (t));
    }
} // namespace

uint32_t String::getHexValue32() const noexcept
{
    return hexValue<uint32_t> (m_text);
}

uint64_t String::getHexValue64() const noexcept
{
    return hexValue<uint64_t> (m_text);
}

String String::toHexString (int number)
{
    return hexText (static_cast<uint32_t> (number));
}

String String::toHexString (long long number)
{
    return hexText (static_cast<uint64_t> (number));
}

String String::toHexString (short number)
{
    // Converting to the unsigned type of the same width first keeps negative numbers at their own
    // size: -1 as a short gives "ffff", not eight digits.
    return hexText (static_cast<uint16_t> (number));
}

// Two digits per byte, with a space after each full group except at the very end; a groupSize of 0
// or less gives no spaces. The bytes 1, 2, 3, 4 in groups of 2 give "0102 0304". Null data or a
// size of 0 or less gives an empty string.
String String::toHexString (const void* data, int size, int groupSize)
{
    if (data == nullptr || size <= 0)
        return {};

    const auto* bytes = static_cast<const unsigned char*> (data);
    // An upper bound for digits, spaces and terminator: 4 bytes in groups of 2 reserve 8 + 2 + 2 =
    // 12 and use 10.
    const size_t numBytes = 2 * static_cast<size_t> (size) + (groupSize > 0 ? static_cast<size_t> (size / groupSize) : 0) + 2;
    char* dest = StringHolder::createUninitialisedBytes (numBytes);
    char* w = dest;
    for (int i = 0; i < size; ++i)
    {
        *w++ = "0123456789abcdef"[bytes[i] >> 4];
        *w++ = "0123456789abcdef"[bytes[i] & 15];
        if (groupSize > 0 && i < size - 1 && i % groupSize == groupSize - 1)
            *w++ = ' ';
    }
    *w = 0;
    return String (FromHolder {}, dest);
}
} // namespace ostrel
