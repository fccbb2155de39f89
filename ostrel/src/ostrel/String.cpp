/*
 * Keeps text as zero-terminated UTF-8 in reference-counted blocks that strings share until one of
 * them is changed. A String holds just a pointer to the text; the count and capacity lie in a
 * header in front of it, and StringHolder does the counting, freeing and unsharing. Code that
 * writes into a text first obtains a block of its own through makeUniqueWithByteSize and must then
 * use the returned pointer, because the old block may be gone. Conversions usually measure the
 * result in one pass and write it in a second. The constant empty text is recognised by its
 * address and stays outside all counting.
 */
#include "String.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <strings.h>
#include <type_traits>
#include <utility>

namespace ostrel
{
const NewLine newLine;

namespace
{
    // Header and text are one allocation: text is the start of an array of allocatedNumBytes
    // bytes. refCount is one less than the number of owners, so a new block starts at 0.
    struct HolderHeader
    {
        int32_t refCount;
        size_t allocatedNumBytes;
        char text[1];
    };

    constexpr int32_t emptyRefCount = 0x3FFFFFFF;

    // The one constant empty text; never counted, written or freed.
    const HolderHeader emptyHolder { emptyRefCount, 1, { 0 } };

    // Valid only for a pointer to the very start of a holder's text; a cursor further inside would
    // lead to a wrong header.
    HolderHeader* headerOf (const char* text) noexcept
    {
        return reinterpret_cast<HolderHeader*> (const_cast<char*> (text) - offsetof (HolderHeader, text));
    }

    // Gives the next multiple of four: 5 becomes 8, and 8 stays 8.
    size_t roundUpTo4 (size_t n) noexcept { return (n + 3) & ~static_cast<size_t> (3); }

    // Copies the bytes undecoded and adds the terminator, so malformed text is kept as it is.
    char* createFromBytes (const char* bytes, size_t n)
    {
        char* t = StringHolder::createUninitialisedBytes (n + 1);
        if (n > 0)
            std::memcpy (t, bytes, n);
        t[n] = 0;
        return t;
    }

    // Any cursor's characters (at most maxChars of them, up to a zero character) as new UTF-8
    // text; an empty source or a limit of 0 gives the shared empty text.
    template <typename Cursor>
    char* createFromCursor (Cursor source, size_t maxChars)
    {
        if (source.getAddress() == nullptr || source.isEmpty() || maxChars == 0)
            return StringHolder::emptyText();

        // The first pass measures and counts; the second writes exactly numChars characters and so
        // needs no check for the end. Both must start at the same source position.
        size_t bytes = 0, numChars = 0;
        for (Cursor t = source; numChars < maxChars; ++numChars)
        {
            const wchar_t c = t.getAndAdvance();
            if (c == 0)
                break;
            bytes += CharPointer_UTF8::getBytesRequiredFor (c);
        }

        char* dest = StringHolder::createUninitialisedBytes (bytes + 1);
        CharPointer_UTF8 w (dest);
        for (size_t i = 0; i < numChars; ++i)
            w.write (source.getAndAdvance());
        w.writeNull();
        return dest;
    }

    // The characters from start up to end or a zero unit; a holder of its own whenever the
    // start is a non-empty text.
    template <typename Cursor>
    char* createFromRange (Cursor start, Cursor end)
    {
        if (start.getAddress() == nullptr || start.isEmpty())
            return StringHolder::emptyText();

        // Both passes use the same stop condition, because the second writes into a block sized by
        // the first.
        size_t bytes = 0;
        for (Cursor t = start; t < end && ! t.isEmpty();)
            bytes += CharPointer_UTF8::getBytesRequiredFor (t.getAndAdvance());

        char* dest = StringHolder::createUninitialisedBytes (bytes + 1);
        CharPointer_UTF8 w (dest);
        for (Cursor t = start; t < end && ! t.isEmpty();)
            w.write (t.getAndAdvance());
        w.writeNull();
        return dest;
    }

    template <typename Number>
    char* createFromNumber (Number value)
    {
        // The digits are written backwards from the end of the buffer, so the text starts
        // somewhere inside it. The longest 64-bit number takes 20 characters and a terminator.
        char buffer[32];
        char* end = buffer + sizeof (buffer);
        const char* start = NumberToStringConverters::numberToString (end, value);
        return createFromBytes (start, static_cast<size_t> (end - 1 - start));
    }

    char* createFromDouble (double n, int numDecPlaces)
    {
        char buffer[48];
        size_t len = 0;
        const char* start = NumberToStringConverters::doubleToString (buffer, static_cast<int> (sizeof (buffer)), n, numDecPlaces, len);
        return createFromBytes (start, len);
    }

    template <typename Unsigned>
    char* writeDigits (char* end, Unsigned v) noexcept
    {
        // The body runs at least once, so that 0 still gives one digit.
        do
        {
            *--end = static_cast<char> ('0' + static_cast<int> (v % 10));
            v /= 10;
        } while (v > 0);
        return end;
    }

    // Here end points one past the buffer. The terminator goes in first, then the digits from last
    // to first, and the return value points to the first character.
    template <typename Signed>
    char* signedToString (char* end, Signed value) noexcept
    {
        *--end = 0;
        using U = std::make_unsigned_t<Signed>;
        if constexpr (std::is_signed_v<Signed>)
        {
            if (value < 0)
            {
                // The magnitude is formed in unsigned arithmetic, so the lowest value works too:
                // for int, -2147483648 becomes 2147483648.
                char* p = writeDigits (end, static_cast<U> (U (0) - static_cast<U> (value)));
                *--p = '-';
                return p;
            }
        }
        return writeDigits (end, static_cast<U> (value));
    }

    bool isContinuation (char c) noexcept { return (static_cast<unsigned char> (c) & 0xC0) == 0x80; }

    // A text that is the beginning of the other sorts first, because its terminating 0 is the
    // smaller character.
    int compareDecoded (CharPointer_UTF8 a, CharPointer_UTF8 b) noexcept
    {
        for (;;)
        {
            const wchar_t c1 = a.getAndAdvance();
            const wchar_t c2 = b.getAndAdvance();
            if (c1 != c2)
                return c1 < c2 ? -1 : 1;
            if (c1 == 0)
                return 0;
        }
    }

    // Code point comparison of two UTF-8 texts: -1, 0 or 1. The common leading bytes decode to
    // the same characters, so decoding starts at the last character boundary of both texts
    // before the first differing byte (a byte that is not a continuation byte always starts a
    // character, malformed text included). A decoded character 0 ends both texts, so where the
    // common bytes may hold one (0x80, or a lead byte without value bits) decoding starts at
    // the beginning.
    int compareCursors (CharPointer_UTF8 a, CharPointer_UTF8 b) noexcept
    {
        const char* p = a.getAddress();
        const char* q = b.getAddress();
        size_t k = 0;
        bool mayDecodeZero = false;
        for (; p[k] == q[k] && p[k] != 0; ++k)
        {
            const auto byte = static_cast<unsigned char> (p[k]);
            mayDecodeZero = mayDecodeZero || byte == 0x80 || byte == 0xC0 || byte == 0xE0 || byte == 0xF0;
        }
        // The loop stopped on equal bytes, which can only be the two terminators.
        if (p[k] == q[k])
            return 0;
        if (mayDecodeZero)
            return compareDecoded (a, b);

        // C3 A9 and C3 A8 first differ at byte 1, inside a character, so start moves back to 0 and
        // E9 is compared with E8. At k both texts are tested; before k their bytes are equal, so
        // one is enough.
        size_t start = k;
        while (start > 0 && (start == k ? (isContinuation (p[k]) || isContinuation (q[k])) : isContinuation (p[start])))
            --start;
        return compareDecoded (CharPointer_UTF8 (p + start), CharPointer_UTF8 (q + start));
    }

    // Code point comparison of this text with another cursor: -1, 0 or 1.
    template <typename Cursor>
    int compareCursors (CharPointer_UTF8 a, Cursor b) noexcept
    {
        for (;;)
        {
            const wchar_t c1 = a.getAndAdvance();
            const wchar_t c2 = b.getAndAdvance();
            if (c1 != c2)
                return c1 < c2 ? -1 : 1;
            if (c1 == 0)
                return 0;
        }
    }
} // namespace

//==============================================================================================
// Holders

char* StringHolder::emptyText() noexcept
{
    // The cast is for the common pointer type only; the text is constant and must not be written
    // through this pointer.
    return const_cast<char*> (emptyHolder.text);
}

// Takes the size with the terminator, so at least 1. The new block has one owner and reads as
// empty; the bytes after the first have no set value.
char* StringHolder::createUninitialisedBytes (size_t numBytes)
{
    const size_t capacity = roundUpTo4 (numBytes);
    auto* h = reinterpret_cast<HolderHeader*> (new char[offsetof (HolderHeader, text) + capacity]);
    std::atomic_ref<int32_t> (h->refCount).store (0);
    h->allocatedNumBytes = capacity;
    h->text[0] = 0;
    return h->text;
}

// Adds an owner. The empty text has no count to change.
void StringHolder::retain (char* text) noexcept
{
    if (text != emptyText())
        ++headerOf (text)->refCount;
}

void StringHolder::release (char* text) noexcept
{
    if (text == emptyText())
        return;

    HolderHeader* h = headerOf (text);
    // Tests the count before the decrement: with two owners it is 1, so the first release leaves 0
    // and the second finds 0 and frees the block. The block was made as a char array and is
    // deleted as one.
    if (h->refCount-- == 0)
        delete[] reinterpret_cast<char*> (h);
}

// Returns a text with one owner and at least numBytes of room. The caller's share of the old text
// passes to this call, so the caller must store the result in place of its old pointer.
char* StringHolder::makeUniqueWithByteSize (char* text, size_t numBytes)
{
    if (text == emptyText())
        return createUninitialisedBytes (numBytes);

    HolderHeader* h = headerOf (text);
    // Enough room but a second owner still forces a copy; otherwise a write would show up in the
    // other strings.
    if (h->allocatedNumBytes >= numBytes && h->refCount <= 0)
        return text;

    // The capacity does not shrink, and the whole old area is copied, not just the part up to the
    // terminator. StringBuilder relies on this, as its text is unterminated while it grows.
    char* fresh = createUninitialisedBytes (std::max (h->allocatedNumBytes, numBytes));
    std::memcpy (fresh, text, h->allocatedNumBytes);
    release (text);
    return fresh;
}

size_t StringHolder::getAllocatedNumBytes (const char* text) noexcept
{
    // The empty text reports 1, the size of its terminator.
    return headerOf (text)->allocatedNumBytes;
}

//==============================================================================================
// Construction

String::String() noexcept : m_text (StringHolder::emptyText()) {}

// Plain char pointers go through the ASCII cursor, whereas the std::string constructor decodes
// UTF-8. The size -1 is the largest size_t and stands for no limit.
String::String (const char* text) : m_text (createFromCursor (CharPointer_ASCII (text), static_cast<size_t> (-1))) {}
String::String (const char* text, size_t maxChars) : m_text (createFromCursor (CharPointer_ASCII (text), maxChars)) {}
String::String (CharPointer_ASCII text) : m_text (createFromCursor (text, static_cast<size_t> (-1))) {}
String::String (const wchar_t* text) : m_text (createFromCursor (CharPointer_UTF32 (text), static_cast<size_t> (-1))) {}
String::String (const wchar_t* text, size_t maxChars) : m_text (createFromCursor (CharPointer_UTF32 (text), maxChars)) {}
String::String (CharPointer_UTF32 text) : m_text (createFromCursor (text, static_cast<size_t> (-1))) {}
String::String (CharPointer_UTF32 text, size_t maxChars) : m_text (createFromCursor (text, maxChars)) {}
String::String (CharPointer_UTF32 start, CharPointer_UTF32 end) : m_text (createFromRange (start, end)) {}
String::String (CharPointer_UTF16 text) : m_text (createFromCursor (text, static_cast<size_t> (-1))) {}
String::String (CharPointer_UTF16 text, size_t maxChars) : m_text (createFromCursor (text, maxChars)) {}
String::String (CharPointer_UTF16 start, CharPointer_UTF16 end) : m_text (createFromRange (start, end)) {}
String::String (CharPointer_UTF8 text, size_t maxChars) : m_text (createFromCursor (text, maxChars)) {}

String::String (CharPointer_UTF8 text) : m_text (StringHolder::emptyText())
{
    // The bytes are copied as they are, so the holder is sized by bytes, not by what the
    // characters would take encoded again (malformed text can need fewer).
    if (text.getAddress() != nullptr && ! text.isEmpty())
        m_text = CharPointer_UTF8 (createFromBytes (text.getAddress(), text.sizeInBytes()));
}

String::String (CharPointer_UTF8 start, CharPointer_UTF8 end) : m_text (StringHolder::emptyText())
{
    // Both cursors must point into the same text. An end at or before the start gives an empty
    // text in a holder of its own.
    if (start.getAddress() != nullptr && ! start.isEmpty())
        m_text = CharPointer_UTF8 (createFromBytes (start.getAddress(), end.getAddress() > start.getAddress() ? static_cast<size_t> (end - start) : 0));
}

String::String (const std::string& text) : m_text (StringHolder::emptyText())
{
    // Decoded as UTF-8 up to a zero character; the decoded characters never need more bytes
    // than they were read from, so size() + 1 holds them.
    char* dest = StringHolder::createUninitialisedBytes (text.size() + 1);
    CharPointer_UTF8 source (text.c_str()), w (dest);
    // The bound is enough because each decoded character uses at least one byte of the source.
    for (size_t n = 0; n < text.size(); ++n)
    {
        const wchar_t c = source.getAndAdvance();
        if (c == 0)
            break;
        w.write (c);
    }
    w.writeNull();
    m_text = CharPointer_UTF8 (dest);
}

// The string reads as empty but can take numBytes bytes of text before it has to grow.
String::String (const PreallocationBytes& bytes) : m_text (StringHolder::createUninitialisedBytes (bytes.numBytes + 1)) {}

String::String (int value) : m_text (createFromNumber (value)) {}
String::String (unsigned int value) : m_text (createFromNumber (value)) {}
String::String (short value) : m_text (createFromNumber (static_cast<int> (value))) {}
String::String (unsigned short value) : m_text (createFromNumber (static_cast<unsigned int> (value))) {}
String::String (long long value) : m_text (createFromNumber (value)) {}
String::String (unsigned long long value) : m_text (createFromNumber (value)) {}
// Zero places selects the general form with six significant digits, so 3.14159265 becomes
// "3.14159".
String::String (double value) : m_text (createFromDouble (value, 0)) {}
String::String (float value) : m_text (createFromDouble (static_cast<double> (value), 0)) {}
String::String (double value, int numberOfDecimalPlaces) : m_text (createFromDouble (value, numberOfDecimalPlaces)) {}
String::String (float value, int numberOfDecimalPlaces) : m_text (createFromDouble (static_cast<double> (value), numberOfDecimalPlaces)) {}

String::String (const String& other) noexcept : m_text (other.m_text)
{
    // A copy shares the holder and costs no allocation; the bytes are duplicated when one of the
    // owners changes its text.
    StringHolder::retain (writableText());
}

String::String (String&& other) noexcept : m_text (other.m_text)
{
    // The source is left with the empty text, so its destructor has nothing to release.
    other.m_text = CharPointer_UTF8 (StringHolder::emptyText());
}

String::~String()
{
    StringHolder::release (writableText());
}

String& String::operator= (const String& other) noexcept
{
    // Retaining before the old text is released keeps the holder alive when a string is assigned
    // to itself.
    StringHolder::retain (other.writableText());
    char* incoming = other.writableText();
    char* old = std::atomic_ref<char*> (*reinterpret_cast<char**> (&m_text)).exchange (incoming);
    StringHolder::release (old);
    return *this;
}

String& String::operator= (String&& other) noexcept
{
    // This string's old text moves to the other one and is released when that string is destroyed
    // or changed.
    std::swap (m_text, other.m_text);
    return *this;
}

void String::swapWith (String& other) noexcept
{
    std::swap (m_text, other.m_text);
}

void String::clear() noexcept
{
    StringHolder::release (writableText());
    m_text = CharPointer_UTF8 (StringHolder::emptyText());
}

String String::charToString (wchar_t character)
{
    char* dest = StringHolder::createUninitialisedBytes (CharPointer_UTF8::getBytesRequiredFor (character) + 1);
    CharPointer_UTF8 w (dest);
    // Character 0 is not written, so the result is an empty text.
    if (character != 0)
        w.write (character);
    w.writeNull();
    return String (FromHolder {}, dest);
}

const String& String::empty() noexcept
{
    // Created on the first call, so it is also usable while other static objects are being set up.
    static const String instance;
    return instance;
}

// Takes the size without the terminator. Besides making room it ends any sharing, which is why
// code here calls it before writing through writableText.
void String::preallocateBytes (size_t numBytes)
{
    m_text = CharPointer_UTF8 (StringHolder::makeUniqueWithByteSize (writableText(), numBytes + 1));
}

int String::getReferenceCount() const noexcept
{
    // Turns the stored count into the number of owners. For the shared empty text the result is
    // the constant 0x40000000 and says nothing about its users.
    return headerOf (toRawUTF8())->refCount + 1;
}

//==============================================================================================
// Accessors and encodings

int String::length() const noexcept
{
    return static_cast<int> (m_text.length());
}

size_t String::getByteOffsetOfEnd() const noexcept
{
    // Counts bytes, not characters, and scans the text on each call, because the length is not
    // stored.
    return std::strlen (toRawUTF8());
}

wchar_t String::operator[] (int index) const noexcept
{
    return *(m_text + index);
}

std::string String::toStdString() const
{
    return std::string (toRawUTF8(), getByteOffsetOfEnd());
}

size_t String::getNumBytesAsUTF8() const noexcept
{
    return CharPointer_UTF8::getBytesRequiredFor (m_text);
}

namespace
{
    size_t utf16Bytes (wchar_t c) noexcept { return CharPointer_UTF16::getUnitsRequiredFor (c) * 2; }
    size_t utf32Bytes (wchar_t) noexcept { return 4; }

    // Adds up the encoded size of each character, without a terminator.
    template <typename Measure>
    size_t bytesFor (CharPointer_UTF8 t, Measure measure) noexcept
    {
        size_t bytes = 0;
        while (! t.isEmpty())
            bytes += measure (t.getAndAdvance());
        return bytes;
    }
} // namespace

// Writes the converted text into this string's own holder, behind the UTF-8 terminator. The
// returned pointer is therefore valid only until the string is changed, destroyed or converted
// again, and each call converts anew.
CharPointer_UTF16 String::toUTF16() const
{
    static const char16_t emptyUtf16[1] = { 0 };
    if (isEmpty())
        return CharPointer_UTF16 (emptyUtf16);

    // The first multiple of four behind the terminator: with 5 bytes of text the zero is at 5 and
    // the offset is 8; with 3 bytes it is at 3 and the offset is 4.
    const size_t offset = (getByteOffsetOfEnd() + 4) & ~static_cast<size_t> (3);
    const size_t needed = bytesFor (m_text, utf16Bytes) + 2;
    // This can replace the holder, so the destination address is taken only afterwards.
    const_cast<String*> (this)->preallocateBytes (offset + needed);

    auto* dest = reinterpret_cast<char16_t*> (writableText() + offset);
    CharPointer_UTF16 w (dest);
    for (CharPointer_UTF8 t = m_text; ! t.isEmpty();)
        w.write (t.getAndAdvance());
    w.writeNull();
    return CharPointer_UTF16 (dest);
}

CharPointer_UTF32 String::toUTF32() const
{
    static const wchar_t emptyUtf32[1] = { 0 };
    if (isEmpty())
        return CharPointer_UTF32 (emptyUtf32);

    // The same offset as in toUTF16, so each of the two conversions overwrites the result of the
    // other.
    const size_t offset = (getByteOffsetOfEnd() + 4) & ~static_cast<size_t> (3);
    const size_t needed = bytesFor (m_text, utf32Bytes) + 4;
    const_cast<String*> (this)->preallocateBytes (offset + needed);

    auto* dest = reinterpret_cast<wchar_t*> (writableText() + offset);
    CharPointer_UTF32 w (dest);
    for (CharPointer_UTF8 t = m_text; ! t.isEmpty();)
        w.write (t.getAndAdvance());
    w.writeNull();
    return CharPointer_UTF32 (dest);
}

namespace
{
    // Copies whole characters while they fit after reserving the terminator; returns the bytes
    // written with the terminator, or for a null destination the bytes the whole text needs.
    template <typename Writer, typename Measure>
    size_t copyTo (CharPointer_UTF8 source, typename Writer::CharType* dest, size_t maxBytes, Measure measure)
    {
        constexpr size_t terminator = sizeof (typename Writer::CharType);
        if (dest == nullptr)
            return bytesFor (source, measure) + terminator;

        if (maxBytes < terminator)
            return 0; // no room even for the terminator: write nothing

        size_t remaining = maxBytes - terminator, written = 0;
        Writer w (dest);
        while (! source.isEmpty())
        {
            const wchar_t c = *source;
            const size_t n = measure (c);
            // A character that does not fit whole ends the copy. With 2 bytes of room, a two-byte
            // character finds 1 left after the terminator; just the terminator is written and 1 is
            // returned.
            if (n > remaining)
                break;
            remaining -= n;
            written += n;
            w.write (c);
            ++source;
        }
        w.writeNull();
        return written + terminator;
    }
} // namespace

size_t String::copyToUTF8 (char* dest, size_t maxBytes) const noexcept
{
    return copyTo<CharPointer_UTF8> (m_text, dest, maxBytes, [] (wchar_t c) { return CharPointer_UTF8::getBytesRequiredFor (c); });
}

size_t String::copyToUTF16 (char16_t* dest, size_t maxBytes) const noexcept
{
    return copyTo<CharPointer_UTF16> (m_text, dest, maxBytes, utf16Bytes);
}

size_t String::copyToUTF32 (wchar_t* dest, size_t maxBytes) const noexcept
{
    return copyTo<CharPointer_UTF32> (m_text, dest, maxBytes, utf32Bytes);
}

// A negative size reads up to the terminator and encodes the decoded characters again. A positive
// one copies exactly that many bytes undecoded, so the buffer must hold them all.
String String::fromUTF8 (const char* buffer, int size)
{
    if (buffer == nullptr)
        return {};

    if (size < 0)
    {
        const CharPointer_UTF8 source (buffer);
        if (source.isEmpty())
            return {};
        const size_t bytes = CharPointer_UTF8::getBytesRequiredFor (source);
        char* dest = StringHolder::createUninitialisedBytes (bytes + 1);
        CharPointer_UTF8 w (dest);
        for (CharPointer_UTF8 t = source; ! t.isEmpty();)
            w.write (t.getAndAdvance());
        w.writeNull();
        return String (FromHolder {}, dest);
    }

    if (size == 0 || *buffer == 0)
        return {};
    return String (FromHolder {}, createFromBytes (buffer, static_cast<size_t> (size)));
}

// Chooses the encoding from the first bytes: a UTF-16 mark in either byte order, an optional UTF-8
// mark, or else plain UTF-8.
String String::createStringFromData (const void* data, int size)
{
    auto* bytes = static_cast<const unsigned char*> (data);
    if (bytes == nullptr || size <= 0)
        return {};
    // One byte is taken as a character number: E9 becomes the character 0xE9, which takes two
    // bytes in UTF-8. This also lets the checks below read a second byte.
    if (size == 1)
        return charToString (static_cast<wchar_t> (bytes[0]));

    const bool littleEndian = bytes[0] == 0xFF && bytes[1] == 0xFE;
    const bool bigEndian = bytes[0] == 0xFE && bytes[1] == 0xFF;
    if (littleEndian || bigEndian)
    {
        // Leaves out the mark and any odd last byte: 7 bytes give 2 units, and a mark alone gives
        // 0.
        const int numUnits = size / 2 - 1;
        std::u16string units (static_cast<size_t> (numUnits), u'\0');
        for (int i = 0; i < numUnits; ++i)
        {
            const unsigned char a = bytes[2 + 2 * i], b = bytes[3 + 2 * i];
            units[static_cast<size_t> (i)] = static_cast<char16_t> (bigEndian ? (a << 8) | b : (b << 8) | a);
        }

        // One byte per unit is a first estimate that suits ASCII; the builder grows for anything
        // longer.
        StringBuilder builder (static_cast<size_t> (numUnits), 0);
        for (CharPointer_UTF16 t (units.c_str()); ! t.isEmpty();)
            builder.write (t.getAndAdvance());
        return builder.finish();
    }

    int skip = 0;
    if (size > 2 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        skip = 3;
    // Data that is nothing but a mark ends here, before the byte behind it would be read.
    if (skip >= size || bytes[skip] == 0)
        return {};
    return String (FromHolder {}, createFromBytes (reinterpret_cast<const char*> (bytes + skip), static_cast<size_t> (size - skip)));
}

//==============================================================================================
// Numbers to text

namespace NumberToStringConverters
{
    // For all four overloads end is one past the buffer, and the result points into that buffer,
    // so it must be used or copied while the buffer exists.
    char* numberToString (char* end, long long value) noexcept { return signedToString (end, value); }
    char* numberToString (char* end, unsigned long long value) noexcept { return signedToString (end, value); }
    char* numberToString (char* end, int value) noexcept { return signedToString (end, value); }
    char* numberToString (char* end, unsigned int value) noexcept { return signedToString (end, value); }

    // Returns a pointer into buffer, which in the fixed form is not its start, and puts the length
    // in len. Callers must go by len, since the general form adds no terminator.
    char* doubleToString (char* buffer, int numChars, double n, int numDecPlaces, size_t& len) noexcept
    {
        // Infinities and NaN fail these comparisons and take the general form; so do large values
        // that would not fit the scaled integer.
        if (numDecPlaces > 0 && numDecPlaces < 7 && n > -1.0e20 && n < 1.0e20)
        {
            // Fixed places: |n| x 10^places + 0.5 truncated (up to about 10^26, so 128 bits).
            char* const end = buffer + numChars;
            char* t = end;
            *--t = 0;
            // With two places 3.14159 becomes 314.159 + 0.5, cut to 314. The loop writes 4 and 1,
            // then the point and 3, giving "3.14".
            auto v = static_cast<unsigned __int128> (std::abs (n) * std::pow (10.0, numDecPlaces) + 0.5);
            int p = numDecPlaces;
            do
            {
                if (p == 0)
                    *--t = '.';
                *--t = static_cast<char> ('0' + static_cast<int> (v % 10));
                v /= 10;
                // Running until p is below 0 supplies the zeros of small values: 0.05 with two
                // places is just 5, yet it gives "0.05".
                --p;
            } while (p >= 0 || v > 0);

            // Goes by the sign of the input, not of the rounded digits, so -0.001 with two places
            // gives "-0.00".
            if (n < 0)
                *--t = '-';
            len = static_cast<size_t> (end - t - 1);
            return t;
        }

        // The general form: printf's %g with the given precision in the POSIX locale (to_chars
        // gives exactly that text without looking at the locale), cut at the buffer's length.
        const int precision = std::min (numDecPlaces > 0 ? numDecPlaces : 6, 800);
        char text[1200];
        const auto result = std::to_chars (text, text + sizeof (text), n, std::chars_format::general, precision);
        const size_t count = result.ec == std::errc() ? static_cast<size_t> (result.ptr - text) : 0;
        len = std::min (count, static_cast<size_t> (numChars));
        std::memcpy (buffer, text, len);
        return buffer;
    }
} // namespace NumberToStringConverters

//==============================================================================================
// Comparison and hashing

int String::hashCode() const noexcept
{
    uint32_t h = 0;
    // Each step multiplies by 31 and adds the character, so "ab" gives 97 * 31 + 98 = 3105.
    // Unsigned arithmetic makes the overflow wrap in a defined way; an empty text gives 0.
    for (CharPointer_UTF8 t = m_text; ! t.isEmpty();)
        h = h * 31 + static_cast<uint32_t> (t.getAndAdvance());
    return static_cast<int> (h);
}

int64_t String::hashCode64() const noexcept
{
    uint64_t h = 0;
    // The same scheme with the factor 101: "ab" gives 97 * 101 + 98 = 9895.
    for (CharPointer_UTF8 t = m_text; ! t.isEmpty();)
        h = h * 101 + static_cast<uint64_t> (static_cast<int64_t> (static_cast<int32_t> (t.getAndAdvance())));
    return static_cast<int64_t> (h);
}

size_t String::hash() const noexcept
{
    return static_cast<size_t> (hashCode64());
}

int String::compare (const String& other) const noexcept
{
    // Strings that share a holder are equal without reading a byte.
    return m_text == other.m_text ? 0 : compareCursors (m_text, other.m_text);
}

int String::compare (const char* utf8) const noexcept
{
    // The text is read at once, so the pointer must not be null; operator== passes "" in that
    // case.
    return compareCursors (m_text, CharPointer_UTF8 (utf8));
}

int String::compare (const wchar_t* other) const noexcept
{
    return compareCursors (m_text, CharPointer_UTF32 (other));
}

int String::compareIgnoreCase (const String& other) const noexcept
{
    // strcasecmp goes byte by byte, so characters of several UTF-8 bytes match only when they are
    // identical. The wide overload of equalsIgnoreCase compares decoded characters instead.
    return m_text == other.m_text ? 0 : ::strcasecmp (toRawUTF8(), other.toRawUTF8());
}

bool String::equalsIgnoreCase (const String& other) const noexcept
{
    return m_text == other.m_text || ::strcasecmp (toRawUTF8(), other.toRawUTF8()) == 0;
}

bool String::equalsIgnoreCase (const char* other) const noexcept
{
    // A null pointer counts as an empty text.
    return other == nullptr ? isEmpty() : ::strcasecmp (toRawUTF8(), other) == 0;
}

bool String::equalsIgnoreCase (StringRef other) const noexcept
{
    return ::strcasecmp (toRawUTF8(), other.data()) == 0;
}

bool String::equalsIgnoreCase (const wchar_t* other) const noexcept
{
    return other == nullptr ? isEmpty() : CharacterFunctions::compareIgnoreCaseWide (m_text, CharPointer_UTF32 (other)) == 0;
}

namespace
{
    bool isWhitespaceByte (const char* p) noexcept { return CharacterFunctions::isWhitespace (static_cast<unsigned char> (*p)); }
    bool isAsciiDigitByte (const char* p) noexcept { return *p >= '0' && *p <= '9'; }
    bool isNaturalDigit (wchar_t c) noexcept { return c >= '0' && c <= '9'; }
} // namespace

// Orders texts the way people sort names: runs of digits compare as numbers, so "img2" comes
// before "img10", and letter case does not count. Each round skips whitespace, settles a pair of
// digit runs if both texts have one, then compares one character.
int String::compareNatural (StringRef otherRef) const noexcept
{
    CharPointer_UTF8 s1 = m_text, s2 = otherRef.text;

    for (;;)
    {
        while (isWhitespaceByte (s1))
            ++s1;
        while (isWhitespaceByte (s2))
            ++s2;

        if (isAsciiDigitByte (s1) && isAsciiDigitByte (s2))
        {
            int decided = 0;
            // A leading zero on either side makes the runs compare like decimals behind a point:
            // "05" against "5" is decided at the first digit, so "1.05" comes before "1.5".
            if (*s1 == '0' || *s2 == '0')
            {
                // Fractional comparison: digit by digit, the first difference decides.
                for (CharPointer_UTF8 a = s1, b = s2;;)
                {
                    const wchar_t c1 = a.getAndAdvance(), c2 = b.getAndAdvance();
                    const bool d1 = isNaturalDigit (c1), d2 = isNaturalDigit (c2);
                    if (d1 && d2)
                    {
                        if (c1 != c2)
                        {
                            decided = c1 < c2 ? -1 : 1;
                            break;
                        }
                        continue;
                    }
                    // One run ended first, and the text that still has digits is the larger; with
                    // neither left the runs are equal.
                    decided = d1 ? 1 : (d2 ? -1 : 0);
                    break;
                }
            }
            else
            {
                // Integer comparison: the longer number is the larger, else the first difference.
                int firstDifference = 0;
                for (CharPointer_UTF8 a = s1, b = s2;;)
                {
                    const wchar_t c1 = a.getAndAdvance(), c2 = b.getAndAdvance();
                    const bool d1 = isNaturalDigit (c1), d2 = isNaturalDigit (c2);
                    if (d1 && d2)
                    {
                        if (firstDifference == 0 && c1 != c2)
                            firstDifference = c1 < c2 ? -1 : 1;
                        continue;
                    }
                    // For "2" against "10" the first digits set firstDifference to 1, but the
                    // second run goes on, so the result is -1. The stored difference counts only
                    // when both runs end together.
                    decided = d1 ? 1 : (d2 ? -1 : firstDifference);
                    break;
                }
            }
            // Equal runs are not skipped: the loop goes on through them one character at a time.
            if (decided != 0)
                return decided;
        }

        wchar_t c1 = s1.getAndAdvance(), c2 = s2.getAndAdvance();
        // Upper-casing is needed only for characters that differ, so equal ones skip it.
        if (c1 != c2)
        {
            c1 = CharacterFunctions::toUpperCase (c1);
            c2 = CharacterFunctions::toUpperCase (c2);
        }

        if (c1 == c2)
        {
            if (c1 == 0)
                return 0;
        }
        else
        {
            // Letters and digits sort after everything else, including the terminating 0, which
            // puts a shorter text before its continuation.
            const bool alnum1 = CharacterFunctions::isLetterOrDigit (c1), alnum2 = CharacterFunctions::isLetterOrDigit (c2);
            if (alnum2 && ! alnum1)
                return -1;
            if (alnum1 && ! alnum2)
                return 1;
            return c1 < c2 ? -1 : 1;
        }

        // The next round skips whitespace, so a gap on one side alone must be settled now: "a b"
        // sorts before "ab" and does not equal it. The lengths of two gaps are not compared.
        const bool space1 = isWhitespaceByte (s1), space2 = isWhitespaceByte (s2);
        if (space1 != space2)
            return space2 ? 1 : -1;
    }
}

bool operator== (const String& a, const String& b) noexcept { return a.compare (b) == 0; }
bool operator!= (const String& a, const String& b) noexcept { return a.compare (b) != 0; }
// A null pointer is replaced by "" because compare reads its argument directly.
bool operator== (const String& a, const char* b) noexcept { return a.compare (b == nullptr ? "" : b) == 0; }
bool operator!= (const String& a, const char* b) noexcept { return ! (a == b); }
bool operator== (const String& a, StringRef b) noexcept { return a.compare (b.data()) == 0; }
bool operator!= (const String& a, StringRef b) noexcept { return ! (a == b); }
bool operator== (const String& a, CharPointer_UTF8 b) noexcept { return a.compare (b.getAddress()) == 0; }
bool operator!= (const String& a, CharPointer_UTF8 b) noexcept { return ! (a == b); }
bool operator== (const String& a, const wchar_t* b) noexcept { return a.compare (b) == 0; }
bool operator!= (const String& a, const wchar_t* b) noexcept { return ! (a == b); }
// The UTF-16 and UTF-32 overloads decode both sides and compare characters, so no converted copy
// is made.
bool operator== (const String& a, CharPointer_UTF32 b) noexcept { return compareCursors (a.getCharPointer(), b) == 0; }
bool operator!= (const String& a, CharPointer_UTF32 b) noexcept { return ! (a == b); }
bool operator== (const String& a, CharPointer_UTF16 b) noexcept { return compareCursors (a.getCharPointer(), b) == 0; }
bool operator!= (const String& a, CharPointer_UTF16 b) noexcept { return ! (a == b); }
bool operator< (const String& a, const String& b) noexcept { return a.compare (b) < 0; }
bool operator> (const String& a, const String& b) noexcept { return a.compare (b) > 0; }
bool operator<= (const String& a, const String& b) noexcept { return a.compare (b) <= 0; }
bool operator>= (const String& a, const String& b) noexcept { return a.compare (b) >= 0; }

//==============================================================================================
// Appending

void String::appendBytes (const char* bytes, size_t numBytes)
{
    if (numBytes == 0)
        return;

    const size_t oldBytes = getByteOffsetOfEnd();

    // The source may lie in this string's own holder, which the growth below can release: keep
    // its offset and read it from the new holder (which received the whole old text area).
    char* const oldText = writableText();
    const bool fromOwnHolder = oldText != StringHolder::emptyText() && bytes >= oldText
                               && bytes < oldText + StringHolder::getAllocatedNumBytes (oldText);
    const size_t sourceOffset = fromOwnHolder ? static_cast<size_t> (bytes - oldText) : 0;

    char* text = StringHolder::makeUniqueWithByteSize (oldText, oldBytes + numBytes + 1);
    m_text = CharPointer_UTF8 (text);
    // For a source in this string's own text, s += s on "ab" copies from offset 0 to offset 2 and
    // gives "abab". memmove allows for the two areas lying in one holder.
    std::memmove (text + oldBytes, fromOwnHolder ? text + sourceOffset : bytes, numBytes);
    text[oldBytes + numBytes] = 0;
}

void String::appendCharPointer (CharPointer_UTF8 text)
{
    appendBytes (text.getAddress(), text.sizeInBytes());
}

void String::appendCharPointer (CharPointer_UTF8 start, CharPointer_UTF8 end)
{
    // An end at or before the start gives no positive count, and nothing is appended.
    const auto count = static_cast<int32_t> (end - start);
    if (count > 0)
        appendBytes (start.getAddress(), static_cast<size_t> (count));
}

void String::append (const String& text, size_t maxCharsToTake)
{
    if (maxCharsToTake == 0 || text.isEmpty())
        return;
    // The temporary string applies the character limit, and its bytes are then appended. Being a
    // separate holder, it stays intact when a text is appended to itself.
    appendCharPointer (String (text.m_text, maxCharsToTake).m_text);
}

void String::appendWideChars (const wchar_t* text, size_t maxChars)
{
    if (text == nullptr || maxChars == 0 || *text == 0)
        return;

    // Measures first, so that the holder grows at most once; preallocateBytes adds the
    // terminator's byte itself.
    size_t extra = 0, numChars = 0;
    for (; numChars < maxChars && text[numChars] != 0; ++numChars)
        extra += CharPointer_UTF8::getBytesRequiredFor (text[numChars]);

    const size_t oldBytes = getByteOffsetOfEnd();
    preallocateBytes (oldBytes + extra);
    CharPointer_UTF8 w (writableText() + oldBytes);
    for (size_t i = 0; i < numChars; ++i)
        w.write (text[i]);
    w.writeNull();
}

String& String::operator+= (const char* text)
{
    if (text != nullptr)
        appendBytes (text, std::strlen (text));
    return *this;
}

String& String::operator+= (const wchar_t* text)
{
    appendWideChars (text);
    return *this;
}

String& String::operator+= (const String& other)
{
    // An empty string simply shares the other's holder instead of copying. Room reserved earlier
    // in this string is given up with its old holder.
    if (isEmpty())
        return *this = other;

    appendBytes (other.toRawUTF8(), other.getByteOffsetOfEnd());
    return *this;
}

String& String::operator+= (StringRef other)
{
    appendCharPointer (other.text);
    return *this;
}

String& String::operator+= (char character)
{
    // A zero would end the text early, so it is ignored. Any other char is appended as one raw
    // byte.
    if (character != 0)
        appendBytes (&character, 1);
    return *this;
}

String& String::operator+= (wchar_t character)
{
    // Character 0 makes this an empty text, so nothing is appended.
    const wchar_t text[2] = { character, 0 };
    appendWideChars (text);
    return *this;
}

String& String::operator+= (int value)
{
    // The longest int, -2147483648, takes 11 characters and a terminator.
    char buffer[16];
    char* end = buffer + sizeof (buffer);
    const char* start = NumberToStringConverters::numberToString (end, value);
    appendBytes (start, static_cast<size_t> (end - 1 - start));
    return *this;
}

String& String::operator+= (long long value)
{
    char buffer[32];
    char* end = buffer + sizeof (buffer);
    const char* start = NumberToStringConverters::numberToString (end, value);
    appendBytes (start, static_cast<size_t> (end - 1 - start));
    return *this;
}

// The left operand is taken by value: it shares the caller's holder at first, and the append then
// gives it one of its own, so the caller's string is unchanged.
String operator+ (String a, const String& b) { return a += b; }
String operator+ (String a, const char* b) { return a += b; }
String operator+ (String a, const wchar_t* b) { return a += b; }
String operator+ (String a, wchar_t b) { return a += b; }
String operator+ (String a, char b) { return a += b; }
String operator+ (const char* a, const String& b) { return String (a) += b; }
String operator+ (const wchar_t* a, const String& b) { return String (a) += b; }
// Going through unsigned char keeps values above 0x7F from turning into negative characters.
String operator+ (char a, const String& b) { return String::charToString (static_cast<unsigned char> (a)) += b; }
String operator+ (wchar_t a, const String& b) { return String::charToString (a) += b; }

String& operator<< (String& s, char c) { return s += c; }
String& operator<< (String& s, wchar_t c) { return s += c; }
String& operator<< (String& s, const char* text) { return s += text; }
String& operator<< (String& s, const wchar_t* text) { return s += text; }
String& operator<< (String& s, const String& text) { return s += text; }
String& operator<< (String& s, StringRef text) { return s += text; }
String& operator<< (String& s, int value) { return s += value; }
String& operator<< (String& s, short value) { return s += static_cast<int> (value); }
String& operator<< (String& s, long value) { return s += static_cast<int> (static_cast<uint32_t> (value)); }
String& operator<< (String& s, float value) { return s += String (value); }
String& operator<< (String& s, double value) { return s += String (value); }
String& operator<< (String& s, const NewLine& nl) { return s += nl.getDefault(); }

//==============================================================================================
// StringRef

namespace
{
    // Stands in for a missing text, so a StringRef made from nothing or from a null pointer still
    // points to a valid terminator.
    const char emptyRefText[1] = { 0 };
}

StringRef::StringRef() noexcept : text (emptyRefText) {}
StringRef::StringRef (const char* utf8) noexcept : text (utf8 != nullptr ? utf8 : emptyRefText) {}
// Refers to the string's own text without becoming an owner, so it must not be used after that
// string is changed or destroyed.
StringRef::StringRef (const String& string) noexcept : text (string.getCharPointer()) {}

bool StringRef::operator== (const char* other) const noexcept
{
    return std::strcmp (data(), other == nullptr ? "" : other) == 0;
}

bool StringRef::operator== (const String& other) const noexcept
{
    return std::strcmp (data(), other.toRawUTF8()) == 0;
}

//==============================================================================================
// StringBuilder

StringBuilder::StringBuilder (const String& source) : m_capacity (StringHolder::getAllocatedNumBytes (source.toRawUTF8()))
{
    // Only the capacity of the source is used; its text is not copied, and the builder starts
    // empty.
    m_result.preallocateBytes (m_capacity);
}

StringBuilder::StringBuilder (size_t initialBytes, int) : m_capacity (initialBytes)
{
    // Even 0 bytes give a holder of its own with room for the terminator, so the shared empty text
    // is not written to.
    m_result.preallocateBytes (m_capacity);
}

// Appends one character without a terminator; the text is complete only after finish.
void StringBuilder::write (wchar_t character)
{
    const size_t n = CharPointer_UTF8::getBytesRequiredFor (character);
    m_bytesWritten += n;
    if (m_bytesWritten > m_capacity)
    {
        // Grows by a sixteenth, but by at least 8 bytes: a capacity of 16 becomes 24, and 1600
        // becomes 1700. Longer texts thus need fewer moves.
        m_capacity += std::max (static_cast<size_t> (8), m_capacity / 16);
        if (m_capacity < m_bytesWritten)
            m_capacity = m_bytesWritten;
        m_result.preallocateBytes (m_capacity);
    }

    // m_bytesWritten already includes this character, so its n bytes are taken off again to find
    // where it starts.
    CharPointer_UTF8 w (m_result.writableText() + m_bytesWritten - n);
    if (character == 0)
        w.writeNull();
    else
        w.write (character);
}

String StringBuilder::finish()
{
    // The terminator always has room, since preallocateBytes reserves one byte more than
    // m_capacity. This must be the builder's last call: the text moves out, while the byte count
    // and capacity keep their old values.
    m_result.writableText()[m_bytesWritten] = 0;
    return std::move (m_result);
}
} // namespace ostrel
