#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrel
{
/** A cursor over zero-terminated UTF-8 text; it neither owns nor frees the text.

    Decoding never fails: a stray continuation byte (0x80-0xBF) is the character byte - 0x80; a
    lead byte announces 1 (0xC0-0xDF), 2 (0xE0-0xEF) or 3 (0xF0-0xFF) continuation bytes and
    keeps its low 5, 4 or 4 bits; decoding stops at the first byte that is not a continuation
    byte, which starts the next character. A zero byte is never a continuation byte, so no read
    goes past the terminator whatever a lead byte claims. There is no check for overlong forms,
    surrogates or values above 0x10FFFF; `isValidString` is the separate, explicit check. */
class CharPointer_UTF8
{
public:
    using CharType = char;

    explicit CharPointer_UTF8 (const char* text) noexcept : m_data (const_cast<char*> (text)) {}

    /** The byte the cursor stands on. */
    char* getAddress() const noexcept { return m_data; }
    operator const char*() const noexcept { return m_data; }

    bool isEmpty() const noexcept { return *m_data == 0; }

    /** The character at the cursor. */
    wchar_t operator*() const noexcept
    {
        const char* p = m_data;
        return decode (p);
    }

    /** The character at the cursor; the cursor moves past every byte that belonged to it. */
    wchar_t getAndAdvance() noexcept
    {
        const char* p = m_data;
        const wchar_t c = decode (p);
        m_data = const_cast<char*> (p);
        return c;
    }

    /** Moves one character on: over the lead byte and the continuation bytes it announces that
        are really there (never past the terminator). */
    CharPointer_UTF8& operator++() noexcept
    {
        const char* p = m_data;
        (void) decode (p);
        m_data = const_cast<char*> (p);
        return *this;
    }

    /** Moves one character back: over at most three continuation bytes, then the byte before. */
    CharPointer_UTF8& operator--() noexcept
    {
        int count = 0;
        while ((static_cast<unsigned char> (*--m_data) & 0xC0) == 0x80 && ++count < 4)
        {
        }
        return *this;
    }

    /** Moves n characters on (stops at the terminator). */
    void operator+= (int n) noexcept
    {
        while (--n >= 0 && *m_data != 0)
            ++*this;
    }

    CharPointer_UTF8 operator+ (int n) const noexcept
    {
        CharPointer_UTF8 p (*this);
        p += n;
        return p;
    }

    /** The character n places on (0 at or past the end). */
    wchar_t operator[] (int n) const noexcept { return *(*this + n); }

    /** Number of characters up to the terminator: a byte of 0x80 or above counts one character
        together with every continuation byte that follows it. */
    size_t length() const noexcept;

    /** Number of bytes before the terminator. */
    size_t sizeInBytes() const noexcept;

    /** Bytes that `write` produces for the character (1 to 4; negative codes take 4). */
    static size_t getBytesRequiredFor (wchar_t code) noexcept;

    /** Bytes that the characters of the text take when encoded again (no terminator). */
    static size_t getBytesRequiredFor (CharPointer_UTF8 text) noexcept;

    /** Encodes the character at the cursor and moves past it; writes no terminator. */
    void write (wchar_t code) noexcept;

    /** Writes a terminating zero byte (the cursor stays). */
    void writeNull() const noexcept { *m_data = 0; }

    /** Whether the first byteLimit bytes (or those up to the terminator) are acceptable UTF-8:
        lead bytes 0xFC-0xFF, four-byte values above 0x10FFFF, sequences cut short by the limit
        and lead bytes without enough continuation bytes are refused; overlong forms,
        surrogates and stray continuation bytes pass. */
    static bool isValidString (const char* text, int byteLimit) noexcept;

    bool operator== (CharPointer_UTF8 other) const noexcept { return m_data == other.m_data; }
    bool operator!= (CharPointer_UTF8 other) const noexcept { return m_data != other.m_data; }
    bool operator< (CharPointer_UTF8 other) const noexcept { return m_data < other.m_data; }
    bool operator<= (CharPointer_UTF8 other) const noexcept { return m_data <= other.m_data; }

    /** Bytes between another cursor and this one. */
    ptrdiff_t operator- (CharPointer_UTF8 other) const noexcept { return m_data - other.m_data; }

    /** Decodes one character starting at p and leaves p after it. */
    static wchar_t decode (const char*& p) noexcept
    {
        const auto lead = static_cast<unsigned char> (*p++);
        if (lead < 0x80)
            return static_cast<wchar_t> (lead);
        if (lead < 0xC0)
            return static_cast<wchar_t> (lead & 0x7F);

        int extra;
        uint32_t value;
        if (lead < 0xE0)
        {
            extra = 1;
            value = lead & 0x3F;
        }
        else if (lead < 0xF0)
        {
            extra = 2;
            value = lead & 0x1F;
        }
        else
        {
            extra = 3;
            value = lead & 0x0F;
        }

        for (; extra > 0; --extra)
        {
            const auto next = static_cast<unsigned char> (*p);
            if ((next & 0xC0) != 0x80)
                break;
            ++p;
            value = (value << 6) | (next & 0x3Fu);
        }
        return static_cast<wchar_t> (value);
    }

private:
    char* m_data;
};

/** A cursor over zero-terminated UTF-16 text. A high surrogate (0xD800-0xDBFF) followed by a low
    surrogate (0xDC00-0xDFFF) is one character; every other unit, an unpaired surrogate
    included, is one character with its own value. */
class CharPointer_UTF16
{
public:
    using CharType = char16_t;

    explicit CharPointer_UTF16 (const char16_t* text) noexcept : m_data (const_cast<char16_t*> (text)) {}

    char16_t* getAddress() const noexcept { return m_data; }
    bool isEmpty() const noexcept { return *m_data == 0; }

    wchar_t operator*() const noexcept
    {
        const char16_t* p = m_data;
        return decode (p);
    }

    wchar_t getAndAdvance() noexcept
    {
        const char16_t* p = m_data;
        const wchar_t c = decode (p);
        m_data = const_cast<char16_t*> (p);
        return c;
    }

    /** Units `write` produces for the character (1 or 2). */
    static size_t getUnitsRequiredFor (wchar_t code) noexcept { return static_cast<uint32_t> (code) >= 0x10000 ? 2 : 1; }

    /** Encodes the character (a surrogate pair above 0xFFFF) and moves past it. */
    void write (wchar_t code) noexcept
    {
        const auto c = static_cast<uint32_t> (code);
        if (c >= 0x10000)
        {
            *m_data++ = static_cast<char16_t> (0xD800 + ((c - 0x10000) >> 10));
            *m_data++ = static_cast<char16_t> (0xDC00 + (c & 0x3FF));
        }
        else
        {
            *m_data++ = static_cast<char16_t> (c);
        }
    }

    void writeNull() const noexcept { *m_data = 0; }

    bool operator== (CharPointer_UTF16 other) const noexcept { return m_data == other.m_data; }
    bool operator< (CharPointer_UTF16 other) const noexcept { return m_data < other.m_data; }

    static wchar_t decode (const char16_t*& p) noexcept
    {
        const uint32_t first = *p++;
        if (first >= 0xD800 && first <= 0xDBFF && *p >= 0xDC00 && *p <= 0xDFFF)
        {
            const uint32_t second = *p++;
            return static_cast<wchar_t> ((((first - 0xD800) << 10) | (second - 0xDC00)) + 0x10000);
        }
        return static_cast<wchar_t> (first);
    }

private:
    char16_t* m_data;
};

/** A cursor over zero-terminated 32-bit text: each unit is one code point. */
class CharPointer_UTF32
{
public:
    using CharType = wchar_t;

    explicit CharPointer_UTF32 (const wchar_t* text) noexcept : m_data (const_cast<wchar_t*> (text)) {}

    wchar_t* getAddress() const noexcept { return m_data; }
    bool isEmpty() const noexcept { return *m_data == 0; }
    wchar_t operator*() const noexcept { return *m_data; }
    wchar_t getAndAdvance() noexcept { return *m_data++; }
    void write (wchar_t code) noexcept { *m_data++ = code; }
    void writeNull() const noexcept { *m_data = 0; }

    bool operator== (CharPointer_UTF32 other) const noexcept { return m_data == other.m_data; }
    bool operator< (CharPointer_UTF32 other) const noexcept { return m_data < other.m_data; }

private:
    wchar_t* m_data;
};

/** A cursor over 8-bit text in which each byte is one character 0-255. */
class CharPointer_ASCII
{
public:
    using CharType = char;

    explicit CharPointer_ASCII (const char* text) noexcept : m_data (text) {}

    const char* getAddress() const noexcept { return m_data; }
    bool isEmpty() const noexcept { return *m_data == 0; }
    wchar_t operator*() const noexcept { return static_cast<unsigned char> (*m_data); }
    wchar_t getAndAdvance() noexcept { return static_cast<unsigned char> (*m_data++); }

private:
    const char* m_data;
};

/** Character helpers beside the UTF-8 cursor. */
struct CharacterFunctions
{
    /** 0-15 for '0'-'9', 'a'-'f', 'A'-'F'; -1 for any other code. */
    static int getHexDigitValue (wchar_t code) noexcept
    {
        if (code >= '0' && code <= '9')
            return code - '0';
        if (code >= 'a' && code <= 'f')
            return code - 'a' + 10;
        if (code >= 'A' && code <= 'F')
            return code - 'A' + 10;
        return -1;
    }

    /** value x 10^exponent, the power built by repeated squaring (zero gives +0; large
        exponents overflow to infinity or zero). */
    static double mulexp10 (double value, int exponent) noexcept;

    /** Reads a decimal floating-point number at text (white space, sign, digits, point,
        exponent; "nan" and "inf" by their first three letters) and leaves text after what it
        used. Up to 17 significant digits are exact; the 18th rounds. */
    static double parseDouble (CharPointer_UTF8& text) noexcept;

    /** The six white-space bytes: 9 to 13 and 32. */
    static bool isWhitespace (wchar_t c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }
    static bool isDigit (wchar_t c) noexcept { return c >= '0' && c <= '9'; }

    /** Letter or digit: the fixed ASCII table up to 127, the process locale above. */
    static bool isLetterOrDigit (wchar_t c) noexcept;

    /** The locale's wide-character case mappings. */
    static wchar_t toUpperCase (wchar_t c) noexcept;
    static wchar_t toLowerCase (wchar_t c) noexcept;

    /** Compares at most n characters after mapping both to upper case: -1, 0 or 1; 0 when the
        first n are equal or both end together before n (n of 0 or less gives 0). */
    static int compareIgnoreCaseLimited (CharPointer_UTF8 a, CharPointer_UTF8 b, int n) noexcept;

    /** Index of the first character whose lower-case mapping equals that of c, or -1. */
    static int findCharIgnoreCase (CharPointer_UTF8 text, wchar_t c) noexcept;

    /** Compares a UTF-8 text with a 32-bit text after mapping both to upper case: -1, 0 or 1. */
    static int compareIgnoreCaseWide (CharPointer_UTF8 a, CharPointer_UTF32 b) noexcept;
};
} // namespace ostrel
