/*
 * Converts between a count of milliseconds since 1970 and calendar fields or text, and reads the
 * system's clocks. Local fields and formatted text come from one breakdown helper, which asks the
 * C library and falls back to plain UTC day arithmetic when the library refuses a value.
 * Construction goes the other way, through mktime or the same kind of day arithmetic. The counters
 * read the monotonic clock, so setting the wall clock does not move them. The millisecond counter
 * also leaves its reading in an atomic shared by all threads, which serves the approximate
 * counter.
 */
#include "Time.h"

#include "LocalisedStrings.h"
#include "Logger.h"
#include "Thread.h"

#include <atomic>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <ctime>
#include <string>
#include <sys/time.h>
#include <vector>

namespace ostrel
{
namespace
{
constexpr long long epochDayOffsetMillis = 210866803200000LL; // Julian day of 1 Jan 1970 × 86,400,000

// Rounds down where C++ division rounds towards zero: -1 / 1000 is 0, but this gives -1. Times
// before 1970 depend on it.
long long floorDiv (long long a, long long b) noexcept
{
    const long long q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// For a positive divisor the result is 0 to b - 1, also for negative input: -1 mod 1000 gives 999.
long long floorMod (long long a, long long b) noexcept
{
    return a - floorDiv (a, b) * b;
}

/** Seconds since the epoch of a UTC calendar date (proleptic Gregorian), any year. */
long long utcSeconds (long long year, long long month, long long day, long long h, long long m, long long s) noexcept
{
    // Let months outside 0..11 carry into the year first.
    year += floorDiv (month, 12);
    // The month is now 0 to 11: month 12 of 2020 became month 0 of 2021, and month -1 became month
    // 11 of 2019.
    month = floorMod (month, 12);
    // a is 1 for January and February, which are counted as the end of the previous year. The year
    // then starts in March and the leap day falls at its end.
    const long long a = (13 - month) / 12;
    const long long y = year + 4800 - a;
    // Julian day number. For 1 January 1970, a = 1 and y = 6769, so the sum is 1 + 306 + 2470685 +
    // 1692 - 67 + 16 - 32045 = 2440588, the day that the epoch offset stands for.
    const long long jd = day + (153 * (month + 12 * a) - 304) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
    return jd * 86400 + h * 3600 + m * 60 + s - epochDayOffsetMillis / 1000;
}

/** The zone-free breakdown used when the C library cannot convert a value. */
void utcBreakdown (long long seconds, std::tm& result) noexcept
{
    // The inverse of utcSeconds: count from Julian day 0, then split off whole days, rounding down
    // so that the rest is 0 to 86399 seconds.
    const long long s = seconds + epochDayOffsetMillis / 1000;
    const long long jd = floorDiv (s, 86400);
    const long long a = jd + 32044;
    // Peels off 400-year blocks of 146097 days, then 4-year blocks of 1461 days, then five-month
    // groups of 153 days counted from March.
    const long long b = (4 * a + 3) / 146097;
    const long long c = a - (146097 * b) / 4;
    const long long d = (4 * c + 3) / 1461;
    const long long e = c - (1461 * d) / 4;
    const long long m = (5 * e + 2) / 153;
    std::memset (&result, 0, sizeof (result));
    result.tm_mday = static_cast<int> (e - (153 * m + 2) / 5 + 1);
    // m counts from March, so 0 gives month 2 (March) and 10 gives month 0 (January). For 10 and
    // 11, m / 10 is 1, which also moves the year on by one below.
    result.tm_mon = static_cast<int> (m + 2 - 12 * (m / 10));
    result.tm_year = static_cast<int> (100 * b + d - 4800 + m / 10 - 1900);
    // 0 is Sunday: day 2440588 plus 1, modulo 7, is 4, and 1 January 1970 was a Thursday.
    result.tm_wday = static_cast<int> (floorMod (jd + 1, 7));
    const long long r = s - 86400 * jd;
    result.tm_hour = static_cast<int> (r / 3600);
    result.tm_min = static_cast<int> ((r % 3600) / 60);
    result.tm_sec = static_cast<int> (r % 60);
    // Neither value is worked out here. The negative daylight saving flag means unknown, which
    // isDaylightSavingTime reports as false.
    result.tm_yday = -1;
    result.tm_isdst = -1;
}

std::tm millisToLocal (long long millis) noexcept
{
    std::tm result;
    // Rounding down puts -1 ms into second -1 (23:59:59 UTC), which matches the 999 that
    // getMilliseconds returns for it.
    const time_t seconds = static_cast<time_t> (floorDiv (millis, 1000));
    if (localtime_r (&seconds, &result) == nullptr)
        utcBreakdown (floorDiv (millis, 1000), result);
    return result;
}

const char* const shortMonthNames[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
const char* const longMonthNames[] = { "January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December" };
const char* const shortDayNames[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
const char* const longDayNames[] = { "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday" };

// 0 stands for no reading yet; getApproximateMillisecondCounter relies on that.
std::atomic<uint32_t> lastMSCounterValue { 0 };
} // namespace

Time::Time (int year, int month, int day, int hours, int minutes, int seconds, int milliseconds, bool useLocalTime) noexcept
{
    if (useLocalTime)
    {
        std::tm t {};
        t.tm_year = year - 1900;
        t.tm_mon = month;
        t.tm_mday = day;
        t.tm_hour = hours;
        t.tm_min = minutes;
        t.tm_sec = seconds;
        // A negative flag lets mktime work out itself whether daylight saving applies on that
        // date.
        t.tm_isdst = -1;
        // mktime returns -1 on failure, but also for the valid second just before the epoch.
        // Clearing errno first tells the two apart.
        errno = 0;
        const time_t converted = mktime (&t);
        if (converted != static_cast<time_t> (-1) || errno == 0)
        {
            m_millisSinceEpoch = static_cast<long long> (converted) * 1000 + milliseconds;
            return;
        }
        // Beyond what the C library converts: the zone's present offset, no daylight saving.
        std::tm local;
        const time_t now = 0;
        localtime_r (&now, &local);
        // The fields are local, so the zone's offset east of UTC is taken off: 01:00 in a zone
        // with an offset of 3600 seconds is 00:00 UTC.
        m_millisSinceEpoch = (utcSeconds (year, month, day, hours, minutes, seconds) - local.tm_gmtoff) * 1000 + milliseconds;
        return;
    }

    m_millisSinceEpoch = utcSeconds (year, month, day, hours, minutes, seconds) * 1000 + milliseconds;
}

long long Time::currentTimeMillis() noexcept
{
    timeval tv;
    gettimeofday (&tv, nullptr);
    return static_cast<long long> (tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

int Time::getYear() const noexcept { return millisToLocal (m_millisSinceEpoch).tm_year + 1900; }
int Time::getMonth() const noexcept { return millisToLocal (m_millisSinceEpoch).tm_mon; }
int Time::getDayOfMonth() const noexcept { return millisToLocal (m_millisSinceEpoch).tm_mday; }
int Time::getDayOfYear() const noexcept { return millisToLocal (m_millisSinceEpoch).tm_yday; }
int Time::getDayOfWeek() const noexcept { return millisToLocal (m_millisSinceEpoch).tm_wday; }
int Time::getHours() const noexcept { return millisToLocal (m_millisSinceEpoch).tm_hour; }
int Time::getMinutes() const noexcept { return millisToLocal (m_millisSinceEpoch).tm_min; }
bool Time::isDaylightSavingTime() const noexcept { return millisToLocal (m_millisSinceEpoch).tm_isdst > 0; }

int Time::getHoursInAmPmFormat() const noexcept
{
    const int h = getHours();
    // Hour 0 shows as 12, 1 to 12 stay as they are, and 13 becomes 1.
    return h == 0 ? 12 : (h <= 12 ? h : h - 12);
}

// From the local breakdown: zones with an offset of odd seconds (local mean time before
// standard zones) shift the seconds too.
int Time::getSeconds() const noexcept { return millisToLocal (m_millisSinceEpoch).tm_sec; }
int Time::getMilliseconds() const noexcept { return static_cast<int> (floorMod (m_millisSinceEpoch, 1000)); }

String Time::toString (bool includeDate, bool includeTime, bool includeSeconds, bool use24HourClock) const
{
    const std::tm t = millisToLocal (m_millisSinceEpoch);
    std::string text;

    if (includeDate)
    {
        text += std::to_string (t.tm_mday) + " " + getMonthName (t.tm_mon, true).toStdString() + " " + std::to_string (t.tm_year + 1900);
        if (includeTime)
            text += " ";
    }

    if (includeTime)
    {
        const int h = t.tm_hour;
        const int shownHours = use24HourClock ? h : (h == 0 ? 12 : (h <= 12 ? h : h - 12));
        text += std::to_string (shownHours) + (t.tm_min < 10 ? ":0" : ":") + std::to_string (t.tm_min);
        if (includeSeconds)
        {
            const int s = t.tm_sec;
            text += (s < 10 ? ":0" : ":") + std::to_string (s);
        }
        // Tests the 24-hour value, since the shown hour is 12 both at midnight and at noon.
        if (! use24HourClock)
            text += h >= 12 ? "pm" : "am";
    }

    // Codes 9 to 13 are tab to carriage return, so this trims trailing white space.
    while (! text.empty() && (text.back() == ' ' || (text.back() >= 9 && text.back() <= 13)))
        text.pop_back();
    return String (text);
}

String Time::formatted (const String& format) const
{
    const std::string pattern = format.toStdString();
    if (pattern.empty())
        return {};

    const std::tm t = millisToLocal (m_millisSinceEpoch);

    // A pattern may legitimately expand to nothing (strftime cannot tell that from "too small"),
    // so the buffer grows a bounded number of times.
    for (size_t size = 256; size <= 65536; size *= 4)
    {
        // The sizes tried are 256, 1024, 4096, 16384 and 65536 bytes, each including the
        // terminating null that strftime writes.
        std::vector<char> buffer (size);
        const size_t n = strftime (buffer.data(), size, pattern.c_str(), &t);
        if (n > 0)
            return String (std::string (buffer.data(), n));
    }
    return {};
}

String Time::getMonthName (bool threeLetterVersion) const { return getMonthName (getMonth(), threeLetterVersion); }
String Time::getWeekdayName (bool threeLetterVersion) const { return getWeekdayName (getDayOfWeek(), threeLetterVersion); }

String Time::getMonthName (int monthNumber, bool threeLetterVersion)
{
    // Any number is accepted: 12 wraps to January and -1 to December.
    const int i = static_cast<int> (floorMod (monthNumber, 12));
    return translate (String (threeLetterVersion ? shortMonthNames[i] : longMonthNames[i]));
}

String Time::getWeekdayName (int dayNumber, bool threeLetterVersion)
{
    const int i = static_cast<int> (floorMod (dayNumber, 7));
    return translate (String (threeLetterVersion ? shortDayNames[i] : longDayNames[i]));
}

String Time::getTimeZone() const
{
    // Refreshes tzname from the TZ setting; localtime_r is not required to do so.
    tzset();
    const std::tm t = millisToLocal (m_millisSinceEpoch);
    std::string zone = (t.tm_isdst > 0 && tzname[1] != nullptr) ? tzname[1] : (tzname[0] != nullptr ? tzname[0] : "");

    if (t.tm_isdst > 0 && zone.size() > 3)
    {
        std::string lower = zone;
        for (auto& c : lower)
            c = static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
        if (lower.find ("daylight") != std::string::npos && zone.find ("GMT") != std::string::npos)
            zone = "BST";
    }

    // Longer abbreviations are cut, so "CEST" comes back as "CES".
    return String (zone.substr (0, 3));
}

Time Time::getCompilationDate()
{
    char month[4] = {};
    int day = 1, year = 1970;
    // __DATE__ reads like "Apr 26 2018", with a space before a one-digit day; %d skips that
    // padding.
    std::sscanf (__DATE__, "%3s %d %d", month, &day, &year);

    int m = -1;
    for (int i = 0; i < 12; ++i)
        if (strncasecmp (month, shortMonthNames[i], 3) == 0)
            m = i;

    if (m < 0)
    {
        logAssertion ("ostrel/src/ostrel/Time", 473);
        m = 0;
    }

    return Time (year, m, day, 12, 0, 0, 0, true);
}

bool Time::setSystemTimeToThisTime() const
{
    logAssertion ("ostrel/src/ostrel/native/linux_SystemStats", 313);
    return false;
}

//==============================================================================
uint64_t _milli_seconds_since_startup_() noexcept
{
    timespec t;
    clock_gettime (CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t> (t.tv_sec) * 1000 + static_cast<uint64_t> (t.tv_nsec) / 1000000;
}

// With a last value of 5000, a reading of 4500 keeps 5000. With 0xFFFFFFFF, a reading of 5 lies
// far more than 1000 below, so it counts as a wrap-around and 5 is taken.
uint32_t Time::advanceMillisecondCounter (uint32_t lastValue, uint32_t now) noexcept
{
    // A small step back (at most 1000 ms) keeps the last value; a wrap-around is taken.
    if (now < lastValue && lastValue - now <= 1000)
        return lastValue;
    return now;
}

uint32_t Time::getMillisecondCounter() noexcept
{
    // Keeps the low 32 bits, so the counter wraps about every 49.7 days.
    const uint32_t now = static_cast<uint32_t> (_milli_seconds_since_startup_());
    uint32_t last = lastMSCounterValue.load (std::memory_order_relaxed);
    const uint32_t next = advanceMillisecondCounter (last, now);
    // Written only on a change, which spares other threads needless cache traffic. Relaxed order
    // is enough because the number guards no other data.
    if (next != last)
        lastMSCounterValue.store (next, std::memory_order_relaxed);
    return now;
}

uint32_t Time::getApproximateMillisecondCounter() noexcept
{
    const uint32_t last = lastMSCounterValue.load (std::memory_order_relaxed);
    return last != 0 ? last : getMillisecondCounter();
}

void Time::waitForMillisecondCounter (uint32_t targetTime) noexcept
{
    for (;;)
    {
        const uint32_t now = getMillisecondCounter();
        // The signed difference works across the wrap-around: for target 5 and now 0xFFFFFFFB it
        // is 10, so the wait goes on. A target must lie less than 2^31 ms ahead, or it counts as
        // already reached.
        if (static_cast<int32_t> (targetTime - now) <= 0)
            return;

        const uint32_t d = targetTime - now;
        if (d <= 2)
        {
            for (int i = 0; i < 10; ++i)
                Thread::yield();
        }
        else
        {
            // Sleeping for half the rest leaves room for a late wake-up: 100 ms left sleeps 20, 30
            // left sleeps 15, 3 left sleeps 1.
            Thread::sleep (static_cast<int> (d / 2 < 20 ? d / 2 : 20));
        }
    }
}

double Time::getMillisecondCounterHiRes() noexcept
{
    timespec t;
    clock_gettime (CLOCK_MONOTONIC, &t);
    return static_cast<double> (t.tv_sec) * 1000.0 + static_cast<double> (t.tv_nsec) * 1.0e-6;
}

long long Time::getHighResolutionTicks() noexcept
{
    timespec t;
    clock_gettime (CLOCK_MONOTONIC, &t);
    return static_cast<long long> (t.tv_sec) * 1000000000LL + t.tv_nsec;
}

long long Time::getHighResolutionTicksPerSecond() noexcept { return 1000000000LL; }
// A double holds whole ticks exactly up to 2^53, about 104 days of nanoseconds; beyond that the
// result is rounded.
double Time::highResolutionTicksToSeconds (long long ticks) noexcept { return static_cast<double> (ticks) / 1.0e9; }
long long Time::secondsToHighResolutionTicks (double seconds) noexcept { return static_cast<long long> (seconds * 1.0e9); }
} // namespace ostrel
