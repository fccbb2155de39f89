/*
 * Checks and converts UTF-8 by walking the bytes one sequence at a time. sequenceLength judges a
 * single sequence; isValid and withReplacements both step by its result and differ only in what a
 * 0 means, refusal or a replacement character. The toString overloads build a juce::String only
 * after isValid has accepted the bytes.
 */
#include "Utf8Text.h"

#include <cstring>
#include <limits>

namespace Utf8Text
{
size_t sequenceLength (const unsigned char* p, const unsigned char* end) noexcept
{
    const auto b0 = p[0];
    if (b0 < 0x80)
        return 1;

    // The first byte fixes the length and the range of the second byte, which is narrower after
    // E0 (no overlong 3-byte form), ED (no surrogate), F0 (no overlong 4-byte form) and F4
    // (nothing above U+10FFFF). C0, C1 and F5 to FF start nothing.
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF)      length = 2;
    else if (b0 == 0xE0)               { length = 3; low = 0xA0; }
    else if (b0 == 0xED)               { length = 3; high = 0x9F; }
    else if (b0 >= 0xE1 && b0 <= 0xEF) length = 3;
    else if (b0 == 0xF0)               { length = 4; low = 0x90; }
    else if (b0 == 0xF4)               { length = 4; high = 0x8F; }
    else if (b0 >= 0xF1 && b0 <= 0xF3) length = 4;
    else
        return 0;

    // The length is compared first, so p[1] is read only when it lies before `end`. E2 82 at the
    // end of the text needs 3 bytes, has 2, and gives 0.
    if ((size_t) (end - p) < length || p[1] < low || p[1] > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    return length;
}

bool isValid (const void* data, size_t size) noexcept
{
    if (size == 0)
        return true;
    if (data == nullptr)
        return false;
    const auto* p = static_cast<const unsigned char*> (data);
    const auto* end = p + size;
    while (p < end)
    {
        if (*p == 0)
            return false;
        const auto n = sequenceLength (p, end);
        if (n == 0)
            return false;
        p += n;
    }
    return true;
}

bool isValid (const char* zeroTerminated) noexcept
{
    return zeroTerminated != nullptr && isValid (zeroTerminated, std::strlen (zeroTerminated));
}

std::optional<juce::String> toString (const void* data, size_t size)
{
    // The size limit comes first because fromUTF8 below takes the byte count as an int.
    if (size > (size_t) std::numeric_limits<int>::max() || ! isValid (data, size))
        return std::nullopt;
    if (size == 0)
        return juce::String();
    return juce::String::fromUTF8 (static_cast<const char*> (data), (int) size);
}

std::optional<juce::String> toString (const char* zeroTerminated)
{
    if (zeroTerminated == nullptr)
        return std::nullopt;
    return toString (zeroTerminated, std::strlen (zeroTerminated));
}

std::string withReplacements (const char* begin, const char* end)
{
    const auto* p = reinterpret_cast<const unsigned char*> (begin);
    const auto* e = reinterpret_cast<const unsigned char*> (end);
    std::string out;
    out.reserve ((size_t) (e - p));
    while (p < e)
    {
        if (const auto n = *p != 0 ? sequenceLength (p, e) : 0; n > 0)
        {
            out.append (reinterpret_cast<const char*> (p), n);
            p += n;
        }
        else
        {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so a valid sequence right after a bad byte is kept: E2 82
            // 41 becomes two U+FFFD and then "A".
            ++p;
        }
    }
    return out;
}
} // namespace Utf8Text
