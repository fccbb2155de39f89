/*
 * Accepts a text as a number only when all of it fits a fixed grammar, and signals refusal by
 * returning false. The integer reader computes the value while scanning; the double reader checks
 * the shape and leaves the conversion to JUCE. The output argument is written just before
 * returning true, so a refused text leaves the caller's value as it was.
 */
#include "NumberText.h"

#include <cstdint>
#include <limits>

namespace NumberText
{
bool readInt32 (std::string_view text, int& value) noexcept
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i == text.size())
        return false;

    // Accumulated as a negative number, which holds INT32_MIN too.
    std::int64_t v = 0;
    for (; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        // The limit is checked after each digit, so v stays far inside 64 bits however long the
        // text is.
        v = v * 10 - (c - '0');
        if (v < (std::int64_t) std::numeric_limits<int>::min())
            return false;
    }
    if (! negative)
    {
        // "2147483648" leaves the loop as -2147483648 and is refused here, while "-2147483648" is
        // accepted.
        if (-v > (std::int64_t) std::numeric_limits<int>::max())
            return false;
        v = -v;
    }
    value = (int) v;
    return true;
}

bool readInt32 (const juce::String& text, int& value)
{
    return readInt32 (std::string_view (text.toRawUTF8(), text.getNumBytesAsUTF8()), value);
}

bool readDouble (const juce::String& text, double& value)
{
    if (text.isEmpty() || (size_t) text.length() > maxNumberLength)
        return false;

    auto p = text.getCharPointer();
    if (*p == '+' || *p == '-')
        ++p;

    int digits = 0;
    bool point = false;
    for (; ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' && ! point)
            point = true;
        else
            break;
    }
    if (digits == 0)
        return false;

    // At the end of the text *p reads the terminating 0, which matches none of these tests.
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        int exponentDigits = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
            if (++exponentDigits > maxExponentDigits)
                return false;
        if (exponentDigits == 0)
            return false;
    }
    if (! p.isEmpty())
        return false;

    value = text.getDoubleValue();
    return true;
}
} // namespace NumberText
