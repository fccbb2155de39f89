/*
 * Measures, encodes and checks UTF-8 text, reads decimal numbers from it and compares it without
 * regard to case. Text is read through the cursor's decoder in the header, so malformed bytes
 * follow the same tolerant rules here, except in the validity check, which inspects lead bytes
 * itself. For a number, digits collect in two accumulators, one on each side of the point, and
 * each is scaled by a power of ten before they are added. The only shared state is the process
 * locale, which steers case mapping and the classification of characters above 127.
 */
#include "CharPointer.h"

#include <cmath>
#include <cstring>
#include <cwctype>
#include <limits>

namespace ostrel
{
size_t CharPointer_UTF8::length() const noexcept
{
    size_t count = 0;
    // Counts without decoding: the inner loop takes the whole run of continuation bytes, however
    // long, and stops at the terminator because zero is not one.
    for (auto* p = reinterpret_cast<const unsigned char*> (m_data); *p != 0;)
    {
        ++count;
        if (*p++ >= 0x80)
            while ((*p & 0xC0) == 0x80)
                ++p;
    }
    return count;
}

size_t CharPointer_UTF8::sizeInBytes() const noexcept
{
    return std::strlen (m_data);
}

size_t CharPointer_UTF8::getBytesRequiredFor (wchar_t code) noexcept
{
    // The unsigned cast turns a negative code into a huge value, which lands in the four-byte
    // case. The thresholds mirror those in write; changing one alone would make size and output
    // disagree.
    const auto c = static_cast<uint32_t> (code);
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (c < 0x10000)
        return 3;
    return 4;
}

size_t CharPointer_UTF8::getBytesRequiredFor (CharPointer_UTF8 text) noexcept
{
    // The result can differ from sizeInBytes: the overlong pair C1 81 decodes to 0x41, which needs
    // one byte when encoded again.
    size_t bytes = 0;
    while (! text.isEmpty())
        bytes += getBytesRequiredFor (text.getAndAdvance());
    return bytes;
}

// The caller must provide room for up to four bytes. For example, 0x20AC takes the three-byte
// branch and becomes E2 82 AC.
void CharPointer_UTF8::write (wchar_t code) noexcept
{
    const auto c = static_cast<uint32_t> (code);
    auto* p = reinterpret_cast<unsigned char*> (m_data);
    if (c < 0x80)
    {
        *p++ = static_cast<unsigned char> (c);
    }
    else if (c < 0x800)
    {
        *p++ = static_cast<unsigned char> (0xC0 | (c >> 6));
        *p++ = static_cast<unsigned char> (0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        *p++ = static_cast<unsigned char> (0xE0 | (c >> 12));
        *p++ = static_cast<unsigned char> (0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<unsigned char> (0x80 | (c & 0x3F));
    }
    else
    {
        *p++ = static_cast<unsigned char> (0xF0 | (c >> 18));
        *p++ = static_cast<unsigned char> (0x80 | ((c >> 12) & 0x3F));
        *p++ = static_cast<unsigned char> (0x80 | ((c >> 6) & 0x3F));
        *p++ = static_cast<unsigned char> (0x80 | (c & 0x3F));
    }
    m_data = reinterpret_cast<char*> (p);
}

bool CharPointer_UTF8::isValidString (const char* text, int byteLimit) noexcept
{
    auto* p = reinterpret_cast<const unsigned char*> (text);
    while (byteLimit > 0 && *p != 0)
    {
        const unsigned char byte = *p++;
        --byteLimit;
        if (byte < 0x80)
            continue;

        // Counts the one bits below the top bit, which is the number of continuation bytes
        // announced: 0xE2 gives 2. A stray continuation byte has bit 0x40 clear, so its count
        // stays 0 and it passes.
        int count = 0;
        for (unsigned bit = 0x40; (byte & bit) != 0; bit >>= 1)
        {
            if (bit < 0x08)
                return false;
            ++count;
            if (bit == 0x10) // lead byte 1111 0xxx: a four-byte sequence
            {
                // Must precede the decode, which may read three bytes past the lead and knows
                // nothing of byteLimit.
                if (count + 0 > byteLimit)
                    return false;
                // Decoding advances this copy, leaving p in place for the continuation check
                // below. F4 90 80 80 decodes to 0x110000 and is refused.
                const char* lead = reinterpret_cast<const char*> (p - 1);
                if (static_cast<uint32_t> (decode (lead)) > 0x10FFFF)
                    return false;
            }
        }

        byteLimit -= count;
        if (byteLimit < 0)
            return false;

        // A terminator inside the sequence fails this test, so the loop never steps beyond it.
        for (int i = 0; i < count; ++i)
            if ((*p++ & 0xC0) != 0x80)
                return false;
    }
    return true;
}

double CharacterFunctions::mulexp10 (double value, int exponent) noexcept
{
    if (exponent == 0)
        return value;
    // Without this exit, zero times an overflowed power would be infinity times zero, which is
    // NaN.
    if (value == 0.0)
        return 0.0;

    // Negating in unsigned arithmetic also handles the lowest int, whose positive counterpart does
    // not fit in an int.
    const bool negative = exponent < 0;
    auto bits = negative ? static_cast<uint32_t> (0u - static_cast<uint32_t> (exponent)) : static_cast<uint32_t> (exponent);
    double result = 1.0, factor = 10.0;
    // Each pass squares the factor: 10, 100, 10^4 and so on. Exponent 5 has bits 1 and 4 set, so
    // the result is 10 x 10^4.
    for (uint32_t bit = 1; bits != 0; bit <<= 1)
    {
        if ((bits & bit) != 0)
        {
            result *= factor;
            bits &= ~bit;
            if (bits == 0)
                break;
        }
        factor *= factor;
    }
    // Dividing by a positive power avoids inexact factors such as 0.1; a power that overflowed to
    // infinity yields zero here.
    return negative ? value / result : result * value;
}

namespace
{
    // One part of a decimal number (before or after the point): up to nine digits collect in a
    // 32-bit accumulator, which is folded into a double when it cannot take another digit.
    struct DigitAccumulator
    {
        uint32_t accumulator = 0;
        int digitsInAccumulator = 0;
        double stored = 0.0;

        void add (uint32_t digit) noexcept
        {
            // At the limit, 429496728 x 10 + 9 is 4294967289, which still fits in 32 bits and
            // leaves room for the rounding increment in parseDouble.
            if (accumulator > 429496728u)
            {
                // Earlier digits move up by the number of digits collected since the last fold.
                // That number includes zeros, so "000" still shifts by three places.
                stored = CharacterFunctions::mulexp10 (stored, digitsInAccumulator) + accumulator;
                accumulator = 0;
                digitsInAccumulator = 0;
            }
            accumulator = accumulator * 10 + digit;
            ++digitsInAccumulator;
        }

        double value() const noexcept { return CharacterFunctions::mulexp10 (stored, digitsInAccumulator) + accumulator; }
    };

    int clampExponent (int64_t e) noexcept
    {
        // Sums are formed in 64 bits and limited only here, so large opposite parts can cancel
        // first. The bound is far outside the range of a double.
        constexpr int64_t limit = 100000;
        return static_cast<int> (e < -limit ? -limit : (e > limit ? limit : e));
    }

    bool isLetter (wchar_t c, char lower) noexcept { return c == lower || c == lower - 32; }
} // namespace

double CharacterFunctions::parseDouble (CharPointer_UTF8& text) noexcept
{
    while (isWhitespace (*text))
        ++text;

    bool negative = false;
    if (*text == '-' || *text == '+')
        negative = text.getAndAdvance() == '-';

    // Indexing at or past the end gives 0, so short text simply fails to match. A sign has no
    // effect on NaN.
    if (isLetter (text[0], 'n') && isLetter (text[1], 'a') && isLetter (text[2], 'n'))
        return std::numeric_limits<double>::quiet_NaN();
    if (isLetter (text[0], 'i') && isLetter (text[1], 'n') && isLetter (text[2], 'f'))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();

    constexpr int maxSignificantDigits = 17;
    DigitAccumulator whole, fraction;
    // wholeScale counts whole digits dropped after the 17th, and fractionPlaces counts the places
    // the fraction accumulator stands for.
    int64_t wholeScale = 0, fractionPlaces = 0;
    int significantDigits = 0;
    uint32_t lastDigit = 0;
    bool digitsFound = false, pointFound = false;

    for (;;)
    {
        const wchar_t c = *text;
        if (isDigit (c))
        {
            ++text;
            digitsFound = true;
            const auto digit = static_cast<uint32_t> (c - '0');
            // Leading zeros use up no precision, but after the point they still move the scale:
            // "0.05" stores 5 with two places.
            if (significantDigits == 0 && digit == 0)
            {
                if (pointFound)
                    ++fractionPlaces;
                continue;
            }

            ++significantDigits;
            DigitAccumulator& part = pointFound ? fraction : whole;
            if (significantDigits <= maxSignificantDigits)
            {
                part.add (digit);
                lastDigit = digit;
                if (pointFound)
                    ++fractionPlaces;
            }
            else
            {
                // Rounds half to even on the 18th digit alone. If that digit is the first after
                // the point, fraction becomes 1 with zero places, which adds exactly one to the
                // whole part.
                if (significantDigits == maxSignificantDigits + 1 && (digit > 5 || (digit == 5 && (lastDigit & 1) != 0)))
                    ++part.accumulator;
                if (! pointFound)
                    ++wholeScale;
            }
        }
        else if (c == '.' && ! pointFound)
        {
            ++text;
            pointFound = true;
            // The precision is already spent, so fraction digits are skipped only to bring the
            // cursor to a possible exponent.
            if (significantDigits > maxSignificantDigits)
            {
                while (isDigit (*text))
                    ++text;
                break;
            }
        }
        else
        {
            break;
        }
    }

    int64_t exponent = 0;
    // An exponent needs digits before it, so a lone "e5" is left unread.
    if (digitsFound && (*text == 'e' || *text == 'E'))
    {
        ++text;
        bool negativeExponent = false;
        if (*text == '-' || *text == '+')
            negativeExponent = text.getAndAdvance() == '-';

        uint32_t e = 0; // wraps like the 32-bit arithmetic it models, without overflow
        while (isDigit (*text))
            e = e * 10 + static_cast<uint32_t> (text.getAndAdvance() - '0');
        exponent = static_cast<int32_t> (e);
        if (negativeExponent)
            exponent = -exponent;
    }

    // For "12.5e3", whole gives 12 x 10^3 and fraction gives 5 x 10^(3 - 1), together 12500.
    double result = mulexp10 (whole.value(), clampExponent (wholeScale + exponent));
    if (pointFound)
        result += mulexp10 (fraction.value(), clampExponent (exponent - fractionPlaces));
    return negative ? -result : result;
}

bool CharacterFunctions::isLetterOrDigit (wchar_t c) noexcept
{
    if (c >= 0 && c < 128)
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return c > 0 && std::iswalnum (static_cast<wint_t> (c)) != 0;
}

wchar_t CharacterFunctions::toUpperCase (wchar_t c) noexcept
{
    // Negative codes come back unchanged because the C library mapping is defined only for valid
    // wide characters and WEOF.
    return c < 0 ? c : static_cast<wchar_t> (std::towupper (static_cast<wint_t> (c)));
}

wchar_t CharacterFunctions::toLowerCase (wchar_t c) noexcept
{
    return c < 0 ? c : static_cast<wchar_t> (std::towlower (static_cast<wint_t> (c)));
}

int CharacterFunctions::compareIgnoreCaseLimited (CharPointer_UTF8 a, CharPointer_UTF8 b, int n) noexcept
{
    while (--n >= 0)
    {
        const wchar_t c1 = toUpperCase (a.getAndAdvance());
        const wchar_t c2 = toUpperCase (b.getAndAdvance());
        if (c1 != c2)
            return c1 < c2 ? -1 : 1;
        // Both characters are zero here. Going on would read past the terminators, which
        // getAndAdvance has already stepped over.
        if (c1 == 0)
            break;
    }
    return 0;
}

int CharacterFunctions::findCharIgnoreCase (CharPointer_UTF8 text, wchar_t c) noexcept
{
    const wchar_t wanted = toLowerCase (c);
    // The index counts decoded characters, not bytes, and the terminator itself is never compared.
    for (int i = 0; ! text.isEmpty(); ++i)
        if (toLowerCase (text.getAndAdvance()) == wanted)
            return i;
    return -1;
}

int CharacterFunctions::compareIgnoreCaseWide (CharPointer_UTF8 a, CharPointer_UTF32 b) noexcept
{
    for (;;)
    {
        const wchar_t c1 = toUpperCase (a.getAndAdvance());
        const wchar_t c2 = toUpperCase (b.getAndAdvance());
        // If one text ends first, its zero sorts below any positive code, so a prefix compares as
        // less.
        if (c1 != c2)
            return c1 < c2 ? -1 : 1;
        if (c1 == 0)
            return 0;
    }
}
} // namespace ostrel
