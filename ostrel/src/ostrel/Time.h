#pragma once

#include "Result.h"
#include "String.h"

#include <cstdint>

namespace ostrel
{
/** A point in time: milliseconds since 1 January 1970 00:00 UTC, signed 64-bit.

    Calendar fields are those of the local time zone as the C library gives them, for every
    year (64-bit time_t); daylight saving is reported only where the library reports it. */
class Time
{
public:
    Time() noexcept = default;
    explicit Time (long long millisecondsSinceEpoch) noexcept : m_millisSinceEpoch (millisecondsSinceEpoch) {}
    /** From calendar fields (month 0-11), local time or UTC; out-of-range fields carry over. */
    Time (int year, int month, int day, int hours, int minutes, int seconds = 0, int milliseconds = 0, bool useLocalTime = true) noexcept;

    static Time getCurrentTime() noexcept { return Time (currentTimeMillis()); }
    /** The wall clock in milliseconds since the epoch. */
    static long long currentTimeMillis() noexcept;

    long long toMilliseconds() const noexcept { return m_millisSinceEpoch; }

    int getYear() const noexcept;
    int getMonth() const noexcept;
    int getDayOfMonth() const noexcept;
    /** 0-365 (the C library's value). */
    int getDayOfYear() const noexcept;
    int getDayOfWeek() const noexcept;
    int getHours() const noexcept;
    int getMinutes() const noexcept;
    int getHoursInAmPmFormat() const noexcept;
    bool isAfternoon() const noexcept { return getHours() >= 12; }
    bool isDaylightSavingTime() const noexcept;
    /** 0-59 and 0-999, also before the epoch. */
    int getSeconds() const noexcept;
    int getMilliseconds() const noexcept;

    /** "26 Apr 2018 9:05:07am" and its shorter forms. */
    String toString (bool includeDate, bool includeTime, bool includeSeconds = true, bool use24HourClock = false) const;
    /** strftime-style expansion in local time; "" for an empty format or one that expands to more than 64 KB. */
    String formatted (const String& format) const;

    String getMonthName (bool threeLetterVersion) const;
    String getWeekdayName (bool threeLetterVersion) const;
    static String getMonthName (int monthNumber, bool threeLetterVersion);
    static String getWeekdayName (int dayNumber, bool threeLetterVersion);

    /** The zone's abbreviation, at most 3 characters. */
    String getTimeZone() const;
    /** Noon local time on the day the library was built. */
    static Time getCompilationDate();
    /** Not supported: reports it and returns false. */
    bool setSystemTimeToThisTime() const;

    Time& operator+= (RelativeTime delta) noexcept { m_millisSinceEpoch += delta.inMilliseconds(); return *this; }
    Time& operator-= (RelativeTime delta) noexcept { m_millisSinceEpoch -= delta.inMilliseconds(); return *this; }
    friend Time operator+ (Time t, RelativeTime d) noexcept { return t += d; }
    friend Time operator+ (RelativeTime d, Time t) noexcept { return t += d; }
    friend Time operator- (Time t, RelativeTime d) noexcept { return t -= d; }
    friend RelativeTime operator- (Time a, Time b) noexcept { return RelativeTime::milliseconds (a.m_millisSinceEpoch - b.m_millisSinceEpoch); }
    friend bool operator== (Time a, Time b) noexcept { return a.m_millisSinceEpoch == b.m_millisSinceEpoch; }
    friend bool operator!= (Time a, Time b) noexcept { return a.m_millisSinceEpoch != b.m_millisSinceEpoch; }
    friend bool operator< (Time a, Time b) noexcept { return a.m_millisSinceEpoch < b.m_millisSinceEpoch; }
    friend bool operator> (Time a, Time b) noexcept { return a.m_millisSinceEpoch > b.m_millisSinceEpoch; }
    friend bool operator<= (Time a, Time b) noexcept { return a.m_millisSinceEpoch <= b.m_millisSinceEpoch; }
    friend bool operator>= (Time a, Time b) noexcept { return a.m_millisSinceEpoch >= b.m_millisSinceEpoch; }

    //==============================================================================
    /** A 32-bit millisecond counter since system start; a step back of at most 1000 ms keeps the last value. */
    static uint32_t getMillisecondCounter() noexcept;
    /** The last counter value read (or a fresh reading when none was). */
    static uint32_t getApproximateMillisecondCounter() noexcept;
    /** Returns once the counter reaches the target: sleeps in steps of at most 20 ms, yields for the last 2 ms. */
    static void waitForMillisecondCounter (uint32_t targetTime) noexcept;
    static double getMillisecondCounterHiRes() noexcept;
    static long long getHighResolutionTicks() noexcept;
    static long long getHighResolutionTicksPerSecond() noexcept;
    static double highResolutionTicksToSeconds (long long ticks) noexcept;
    static long long secondsToHighResolutionTicks (double seconds) noexcept;

    /** The counter update rule of getMillisecondCounter, applied to a reading (for tests). */
    static uint32_t advanceMillisecondCounter (uint32_t lastValue, uint32_t now) noexcept;

private:
    long long m_millisSinceEpoch = 0;
};

/** Milliseconds since system start. */
uint64_t _milli_seconds_since_startup_() noexcept;
} // namespace ostrel
