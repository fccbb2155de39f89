/*
 * Turns a span of seconds into short translated text. Each unit's count is split off first, then
 * up to two non-zero ones are written, with milliseconds as the fallback.
 */
#include "LocalisedStrings.h"
#include "Result.h"

#include <cmath>
#include <string>

namespace ostrel
{
namespace
{
void replaceAll (std::string& s, const std::string& from, const std::string& to)
{
    // Continues after the inserted text, so putting "12" for "2" does not match its own 2 again
    // and loop forever.
    for (size_t pos = 0; (pos = s.find (from, pos)) != std::string::npos; pos += to.size())
        s.replace (pos, from.size(), to);
}

void appendField (std::string& text, long long n, const char* singular, const char* plural)
{
    // The whole phrase is translated, then its digit swapped: 5 days starts as "2 days", so a
    // translation must keep the digit.
    std::string unit = translate (String (n == 1 ? singular : plural)).toStdString();
    replaceAll (unit, n == 1 ? "1" : "2", std::to_string (n));
    text += unit;
    text += ' ';
}
} // namespace

String RelativeTime::getDescription (const String& zeroText) const
{
    const double s = m_numSeconds;
    if (s > -0.001 && s < 0.001)
        return zeroText;

    std::string text;
    text.reserve (32);
    if (s < 0)
        text += '-';

    // The sign is written already, so counts are absolute: -90 gives 1 minute and 90 % 60 = 30
    // seconds, "-1 min 30 secs".
    auto field = [s] (double unit) { return std::llabs (static_cast<long long> (std::trunc (s / unit))); };
    const long long values[] = { field (604800.0), field (86400.0) % 7, field (3600.0) % 24, field (60.0) % 60, field (1.0) % 60 };
    const char* const singular[] = { "1 week", "1 day", "1 hr", "1 min", "1 sec" };
    const char* const plural[] = { "2 weeks", "2 days", "2 hrs", "2 mins", "2 secs" };

    int appended = 0;
    for (int i = 0; i < 5 && appended < 2; ++i)
    {
        // Zero units use up no place: 3605 seconds gives "1 hr 5 secs".
        if (values[i] == 0)
            continue;
        appendField (text, values[i], singular[i], plural[i]);
        ++appended;
    }

    if (appended == 0)
    {
        const long long ms = std::llabs (static_cast<long long> (std::trunc (s * 1000.0))) % 1000;
        if (ms > 0)
            text += std::to_string (ms) + " " + translate (String ("ms")).toStdString();
    }

    while (! text.empty() && (text.back() == ' ' || (text.back() >= 9 && text.back() <= 13)))
        text.pop_back();
    return String (text);
}
} // namespace ostrel
