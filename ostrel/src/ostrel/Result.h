#pragma once

#include "String.h"

namespace ostrel
{
/** The outcome of an operation that can fail: success (an empty message) or failure with a message. */
class Result
{
public:
    /** Success. */
    Result() noexcept = default;
    /** A result holding exactly this message (empty is success). */
    explicit Result (const String& message) noexcept : m_errorMessage (message) {}

    /** A failure; an empty message becomes "Unknown Error". */
    static Result fail (const String& errorMessage) noexcept
    {
        return Result (errorMessage.isEmpty() ? String ("Unknown Error") : errorMessage);
    }
    static Result ok() noexcept { return Result(); }

    bool wasOk() const noexcept { return m_errorMessage.isEmpty(); }
    bool failed() const noexcept { return ! m_errorMessage.isEmpty(); }
    explicit operator bool() const noexcept { return wasOk(); }
    bool operator!() const noexcept { return failed(); }

    /** The message; empty on success. */
    const String& getErrorMessage() const noexcept { return m_errorMessage; }

    bool operator== (const Result& other) const noexcept { return m_errorMessage == other.m_errorMessage; }
    bool operator!= (const Result& other) const noexcept { return ! operator== (other); }

private:
    String m_errorMessage;
};

/** A span of time in seconds (may be negative or fractional). */
class RelativeTime
{
public:
    explicit RelativeTime (double seconds = 0.0) noexcept : m_numSeconds (seconds) {}

    static RelativeTime milliseconds (int ms) noexcept { return RelativeTime (ms * 0.001); }
    static RelativeTime milliseconds (long long ms) noexcept { return RelativeTime (static_cast<double> (ms) * 0.001); }
    static RelativeTime seconds (double s) noexcept { return RelativeTime (s); }
    static RelativeTime minutes (double n) noexcept { return RelativeTime (n * 60.0); }
    static RelativeTime hours (double n) noexcept { return RelativeTime (n * 3600.0); }
    static RelativeTime days (double n) noexcept { return RelativeTime (n * 86400.0); }
    static RelativeTime weeks (double n) noexcept { return RelativeTime (n * 604800.0); }

    /** Seconds × 1000, truncated toward zero. */
    long long inMilliseconds() const noexcept { return static_cast<long long> (m_numSeconds * 1000.0); }
    double inSeconds() const noexcept { return m_numSeconds; }
    double inMinutes() const noexcept { return m_numSeconds / 60.0; }
    double inHours() const noexcept { return m_numSeconds / 3600.0; }
    double inDays() const noexcept { return m_numSeconds / 86400.0; }
    double inWeeks() const noexcept { return m_numSeconds / 604800.0; }

    /** At most the two largest non-zero units ("1 min 30 secs"); under a second, milliseconds
        ("250 ms"); `zeroText` for spans within ±1 ms. Unit texts go through `translate`. */
    String getDescription (const String& zeroText = String ("0")) const;

    RelativeTime operator+= (RelativeTime other) noexcept { m_numSeconds += other.m_numSeconds; return *this; }
    RelativeTime operator-= (RelativeTime other) noexcept { m_numSeconds -= other.m_numSeconds; return *this; }
    RelativeTime operator+= (double s) noexcept { m_numSeconds += s; return *this; }
    RelativeTime operator-= (double s) noexcept { m_numSeconds -= s; return *this; }

    friend RelativeTime operator+ (RelativeTime a, RelativeTime b) noexcept { return RelativeTime (a.m_numSeconds + b.m_numSeconds); }
    friend RelativeTime operator- (RelativeTime a, RelativeTime b) noexcept { return RelativeTime (a.m_numSeconds - b.m_numSeconds); }
    friend bool operator== (RelativeTime a, RelativeTime b) noexcept { return a.m_numSeconds == b.m_numSeconds; }
    friend bool operator!= (RelativeTime a, RelativeTime b) noexcept { return ! (a == b); }
    friend bool operator< (RelativeTime a, RelativeTime b) noexcept { return a.m_numSeconds < b.m_numSeconds; }
    friend bool operator> (RelativeTime a, RelativeTime b) noexcept { return a.m_numSeconds > b.m_numSeconds; }
    friend bool operator<= (RelativeTime a, RelativeTime b) noexcept { return a.m_numSeconds <= b.m_numSeconds; }
    friend bool operator>= (RelativeTime a, RelativeTime b) noexcept { return a.m_numSeconds >= b.m_numSeconds; }

private:
    double m_numSeconds;
};
} // namespace ostrel
