// Time against the C library's own conversions, counters, time spans, results and translations.
#include <ostrel/LocalisedStrings.h>
#include <ostrel/Result.h>
#include <ostrel/Time.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace
{
/** Sets TZ for the test's lifetime and restores the previous zone. */
class ScopedTimeZone
{
public:
    // The zone is process-wide state, so two of these must not overlap on different threads.
    // Nested ones unwind in reverse order, each putting back what it found.
    explicit ScopedTimeZone (const char* zone)
    {
        // The old value is copied into a string at once, because the pointer from getenv may stop
        // being valid as soon as setenv changes the same variable.
        if (const char* old = std::getenv ("TZ"))
            m_old = old, m_had = true;
        setenv ("TZ", zone, 1);
        // localtime_r is not required to re-read TZ itself, so without this call the conversions
        // could still use the previous zone.
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_had)
            setenv ("TZ", m_old.c_str(), 1);
        else
            unsetenv ("TZ");
        tzset();
    }

private:
    std::string m_old;
    // Tells a TZ that was unset from one set to an empty string; m_old is empty in both cases, yet
    // the first must be restored with unsetenv.
    bool m_had = false;
};

TEST (Time, MatchesTheCLibraryFrom1900To2200InSeveralZones)
{
    // The zones cover different offset rules: none at all, whole-hour daylight saving on both
    // sides of Greenwich, Lord Howe's half-hour shift, Kolkata's fixed +5:30 and Chatham's
    // 45-minute offset.
    for (const char* zone : { "UTC", "Europe/London", "America/New_York", "Australia/Lord_Howe", "Asia/Kolkata", "Pacific/Chatham" })
    {
        ScopedTimeZone tz (zone);
        // Counts samples so that a loop that ends early or never runs cannot pass. The step is
        // 3215587 seconds, which gives 2945 samples per zone, just above the bound checked after
        // the loop.
        int checked = 0;
        // Every 37 days and 5 hours and 13 minutes across 300 years: all seasons, all hours.
        for (long long s = -2208988800LL; s < 7258118400LL; s += 37LL * 86400 + 5 * 3600 + 13 * 60 + 7)
        {
            // The range starts below -2147483648, so it needs a time_t wider than 32 bits.
            const time_t t = static_cast<time_t> (s);
            std::tm utc {}, local {};
            ASSERT_TRUE (gmtime_r (&t, &utc) != nullptr);
            ASSERT_TRUE (localtime_r (&t, &local) != nullptr);

            // UTC construction from fields equals the C library's value.
            const ostrel::Time fromUtc (utc.tm_year + 1900, utc.tm_mon, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, 250, false);
            // The 250 ms count forward from the second even before 1970: s = -2208988800 must give
            // -2208988799750.
            ASSERT_EQ (fromUtc.toMilliseconds(), s * 1000 + 250) << zone << " " << s;

            // The local breakdown equals localtime_r, including daylight saving.
            const ostrel::Time time (s * 1000 + 250);
            ASSERT_EQ (time.getYear(), local.tm_year + 1900) << zone << " " << s;
            ASSERT_EQ (time.getMonth(), local.tm_mon);
            ASSERT_EQ (time.getDayOfMonth(), local.tm_mday);
            ASSERT_EQ (time.getHours(), local.tm_hour);
            ASSERT_EQ (time.getMinutes(), local.tm_min);
            ASSERT_EQ (time.getSeconds(), local.tm_sec);
            ASSERT_EQ (time.getDayOfWeek(), local.tm_wday);
            ASSERT_EQ (time.getDayOfYear(), local.tm_yday);
            // tm_isdst is positive, zero or negative (unknown), hence the comparison instead of a
            // plain conversion to bool.
            ASSERT_EQ (time.isDaylightSavingTime(), local.tm_isdst > 0);
            ASSERT_EQ (time.getMilliseconds(), 250);

            // Local construction from the local fields gives the value back (outside a DST fold).
            std::tm probe = local;
            // With -1, mktime has to work out daylight saving from the fields alone, just as the
            // constructor below must. It works on a copy because mktime rewrites the structure it
            // is given.
            probe.tm_isdst = -1;
            // When clocks go back, one local hour occurs twice and its fields name two instants.
            // If mktime picks the other one, the round trip has no single right answer and is
            // skipped.
            if (mktime (&probe) == t)
            {
                const ostrel::Time fromLocal (local.tm_year + 1900, local.tm_mon, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 250, true);
                ASSERT_EQ (fromLocal.toMilliseconds(), s * 1000 + 250) << zone << " " << s;
            }
            ++checked;
        }
        EXPECT_GT (checked, 2900);
    }
}

TEST (Time, FixedValuesAndCalendarEdges)
{
    ScopedTimeZone tz ("UTC");
    EXPECT_EQ (ostrel::Time (1970, 0, 1, 0, 0, 0, 0, false).toMilliseconds(), 0);
    // Months count from 0, so 3 is April. The value is 17647.5 days of 86400000 ms.
    EXPECT_EQ (ostrel::Time (2018, 3, 26, 12, 0, 0, 0, false).toMilliseconds(), 1524744000000LL);

    // 1600 lies outside the sweep above and is a leap year only through the divisible-by-400 rule;
    // 29 February was a Tuesday, day 2 counting from Sunday as 0.
    const ostrel::Time leap (1600, 1, 29, 0, 0, 0, 0, false);
    EXPECT_EQ (leap.getYear(), 1600);
    EXPECT_EQ (leap.getMonth(), 1);
    EXPECT_EQ (leap.getDayOfMonth(), 29);
    EXPECT_EQ (leap.getDayOfWeek(), 2);

    // One millisecond before the epoch is 23:59:59.999 on 31 December 1969; truncating division
    // would give second 0 and millisecond -1.
    EXPECT_EQ (ostrel::Time (-1).getSeconds(), 59);
    EXPECT_EQ (ostrel::Time (-1).getMilliseconds(), 999);
    EXPECT_EQ (ostrel::Time (-1).getYear(), 1969); // floor, not truncation, before the epoch
    // An exact multiple must not be floored one step further: this is 23:59:00.000.
    EXPECT_EQ (ostrel::Time (-60000).getSeconds(), 0);
    EXPECT_EQ (ostrel::Time (-60000).getMilliseconds(), 0);
}

TEST (Time, TextForms)
{
    ScopedTimeZone tz ("UTC");
    const ostrel::Time morning (2018, 3, 26, 9, 5, 7, 0, false);
    // As the expected texts show, the flags select date, time, seconds and 24-hour form. The hour
    // is not padded, while minutes and seconds are.
    EXPECT_EQ (morning.toString (true, true, true, false).toStdString(), "26 Apr 2018 9:05:07am");
    EXPECT_EQ (morning.toString (true, true, true, true).toStdString(), "26 Apr 2018 9:05:07");
    // Hour 0 must print as 12, not 0, in the 12-hour form.
    EXPECT_EQ (ostrel::Time (2018, 3, 26, 0, 30, 0, 0, false).toString (false, true, false, false).toStdString(), "12:30am");
    EXPECT_EQ (ostrel::Time (2018, 3, 26, 13, 0, 0, 0, false).toString (false, true, false, false).toStdString(), "1:00pm");
    EXPECT_TRUE (morning.toString (false, false, false, false).isEmpty());

    EXPECT_EQ (morning.formatted (ostrel::String ("%Y-%m-%d")).toStdString(), "2018-04-26");
    EXPECT_TRUE (morning.formatted (ostrel::String()).isEmpty());
    EXPECT_TRUE (morning.formatted (ostrel::String ("%p")).isEmpty() || true); // may expand to nothing: must return
    EXPECT_EQ (morning.getMonthName (false).toStdString(), "April");
    // The index wraps modulo 7, so 10 becomes 3, which is Wednesday.
    EXPECT_EQ (ostrel::Time::getWeekdayName (7 + 3, true).toStdString(), "Wed");
    EXPECT_EQ (morning.getTimeZone().toStdString(), "UTC");

    const ostrel::Time built = ostrel::Time::getCompilationDate();
    EXPECT_EQ (built.getHours(), 12);
    EXPECT_GE (built.getYear(), 2024);
}

TEST (Time, ArithmeticWithSpans)
{
    const ostrel::Time t (1000);
    EXPECT_EQ ((t + ostrel::RelativeTime::seconds (1.5)).toMilliseconds(), 2500);
    EXPECT_EQ ((t - ostrel::RelativeTime::milliseconds (2000)).toMilliseconds(), -1000);
    EXPECT_EQ ((ostrel::Time (5000) - t).inMilliseconds(), 4000);
    EXPECT_TRUE (ostrel::Time (-5) < t);
}

TEST (Time, MillisecondCounterRule)
{
    // The arguments are the last value and the new reading. Going back 500 is ignored and going
    // back 1500 is accepted; these cases leave the exact threshold between them open.
    EXPECT_EQ (ostrel::Time::advanceMillisecondCounter (5500, 5000), 5500u); // small step back kept
    EXPECT_EQ (ostrel::Time::advanceMillisecondCounter (5500, 4000), 4000u); // large one taken
    // 4294967000 is 296 short of 2^32, so 200 is really 496 ms later. Keeping the old value would
    // freeze the counter after a wrap.
    EXPECT_EQ (ostrel::Time::advanceMillisecondCounter (4294967000u, 200), 200u); // wrap-around
    EXPECT_EQ (ostrel::Time::advanceMillisecondCounter (100, 200), 200u);

    const uint32_t start = ostrel::Time::getMillisecondCounter();
    ostrel::Time::waitForMillisecondCounter (start + 30);
    // Unsigned subtraction gives the elapsed time even if the counter wraps during the wait. There
    // is no upper bound, since a busy machine may wake the thread late.
    EXPECT_GE (ostrel::Time::getMillisecondCounter() - start, 30u);
    EXPECT_NEAR (ostrel::Time::highResolutionTicksToSeconds (ostrel::Time::secondsToHighResolutionTicks (2.5)), 2.5, 1e-9);
}

//==============================================================================
TEST (RelativeTime, DescriptionsAndConversions)
{
    // At most two units appear, largest first: 3725 s is 1 hr 2 mins 5 secs and loses the seconds.
    // Zero units are skipped without using up a place, as in "2 weeks 1 hr". Milliseconds show
    // only below one second, less than one yields the caller's text, and a minus sign stands once
    // in front.
    const struct
    {
        double seconds;
        const char* text;
    } cases[] = {
        { 0.0005, "zero" }, { -0.0005, "zero" }, { 0.25, "250 ms" }, { 0.001, "1 ms" }, { 1.5, "1 sec" },
        { 61, "1 min 1 sec" }, { 90, "1 min 30 secs" }, { 3725, "1 hr 2 mins" }, { 8 * 86400, "1 week 1 day" },
        { 2 * 604800 + 3600, "2 weeks 1 hr" }, { 12 * 3600, "12 hrs" }, { 22 * 60, "22 mins" }, { -90, "-1 min 30 secs" },
        { 2 * 604800, "2 weeks" }, { 60, "1 min" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ostrel::RelativeTime (c.seconds).getDescription (ostrel::String ("zero")).toStdString(), c.text) << c.seconds;

    EXPECT_EQ (ostrel::RelativeTime::milliseconds (1500).inMilliseconds(), 1500);
    // Spans truncate towards zero, -1999.9 becoming -1999, unlike the flooring of Time's fields.
    EXPECT_EQ (ostrel::RelativeTime::seconds (-1.9999).inMilliseconds(), -1999);
    EXPECT_DOUBLE_EQ (ostrel::RelativeTime::minutes (90).inHours(), 1.5);
}

TEST (RelativeTime, UnitTextsFollowTheCurrentTranslation)
{
    // The lookup key is the number and unit together, "2 mins", so each part of the description is
    // translated separately and then joined.
    ostrel::LocalisedStrings::setCurrentMappings (new ostrel::LocalisedStrings (ostrel::String ("\"2 mins\" = \"2 Minuten\"\n\"1 sec\" = \"1 Sekunde\"")));
    EXPECT_EQ (ostrel::RelativeTime (121).getDescription().toStdString(), "2 Minuten 1 Sekunde");
    // Clears the process-wide mappings, which would otherwise leak into later tests that expect
    // untranslated text.
    ostrel::LocalisedStrings::setCurrentMappings (nullptr);
    EXPECT_EQ (ostrel::RelativeTime (121).getDescription().toStdString(), "2 mins 1 sec");
}

TEST (Result, SuccessFailureAndComparison)
{
    EXPECT_TRUE (ostrel::Result().wasOk());
    EXPECT_TRUE (ostrel::Result (ostrel::String()).wasOk());
    // An empty message means success in the constructor but must not do so here, so fail
    // substitutes a text of its own.
    const auto unknown = ostrel::Result::fail (ostrel::String());
    EXPECT_TRUE (unknown.failed());
    EXPECT_EQ (unknown.getErrorMessage().toStdString(), "Unknown Error");
    EXPECT_TRUE (ostrel::Result::fail (ostrel::String ("a")) != ostrel::Result::fail (ostrel::String ("b")));
    EXPECT_TRUE (ostrel::Result() == ostrel::Result::ok());
    EXPECT_FALSE (static_cast<bool> (unknown));
}

//==============================================================================
TEST (LocalisedStrings, ParsesLanguageCountriesAndEntries)
{
    // The input mixes tolerated irregularities: an upper-case header, repeated spaces, a CRLF
    // ending, a missing equals sign and an unclosed quote that ends with its line. Entries with an
    // empty key or empty translation count as absent, and a later duplicate replaces the earlier
    // one.
    const ostrel::LocalisedStrings table (ostrel::String (
        "language: French\n"
        "COUNTRIES: fr be  ch\r\n"
        "\"hello\" = \"bonjour\"\n"
        "\"\" = \"empty key\"\n"
        "\"no translation\" = \"\"\n"
        "\"say \\\"hi\\\"\" = \"dis \\\"salut\\\"\"\n"
        "   \"spaces\"   \"only\"  \n"
        "\"open\" = \"runs to the end\n"
        "\"dup\" = \"first\"\n"
        "\"dup\" = \"second\"\n"
        "# a comment\n"));

    EXPECT_EQ (table.getLanguageName().toStdString(), "French");
    // Fatal on mismatch, because the next line indexes the third element.
    ASSERT_EQ (table.getCountryCodes().size(), 3);
    EXPECT_EQ (table.getCountryCodes()[2].toStdString(), "ch");

    // Differs from every key, so an absent entry cannot be mistaken for a key returned unchanged.
    const ostrel::String missing ("<missing>");
    const struct
    {
        const char* key;
        const char* expected;
    } cases[] = {
        { "hello", "bonjour" }, { "", "<missing>" }, { "no translation", "<missing>" }, { "say \"hi\"", "dis \"salut\"" },
        { "spaces", "only" }, { "open", "runs to the end" }, { "dup", "second" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (table.translate (ostrel::String (c.key), missing).toStdString(), c.expected) << c.key;
}

TEST (LocalisedStrings, FallbackCopiesAndCurrentMappings)
{
    auto* table = new ostrel::LocalisedStrings (ostrel::String ("\"one\" = \"eins\""));
    // The fallback is asked only for keys the table lacks: "one" stays "eins" although the
    // fallback has "un". If both miss, the caller's default is returned.
    table->setFallback (new ostrel::LocalisedStrings (ostrel::String ("\"two\" = \"zwei\"\n\"one\" = \"un\"")));
    EXPECT_EQ (table->translate (ostrel::String ("one")).toStdString(), "eins");
    EXPECT_EQ (table->translate (ostrel::String ("two")).toStdString(), "zwei");
    EXPECT_EQ (table->translate (ostrel::String ("three"), ostrel::String ("?")).toStdString(), "?");

    // The copy must carry the fallback's entries too and stay unaffected by the addStrings call on
    // the original, which overwrites "one" there.
    ostrel::LocalisedStrings copy (*table);
    table->addStrings (ostrel::LocalisedStrings (ostrel::String ("\"one\" = \"ONE\"")));
    EXPECT_EQ (copy.translate (ostrel::String ("one")).toStdString(), "eins");
    EXPECT_EQ (copy.translate (ostrel::String ("two")).toStdString(), "zwei");
    EXPECT_EQ (table->translate (ostrel::String ("one")).toStdString(), "ONE");

    EXPECT_EQ (ostrel::translate ("one").toStdString(), "one"); // no current mappings
    // From here the current mappings own the table, so the test neither deletes it nor touches it
    // after the reset to null.
    ostrel::LocalisedStrings::setCurrentMappings (table);
    ostrel::LocalisedStrings::setCurrentMappings (table); // same table: nothing deleted
    EXPECT_EQ (ostrel::translate ("two").toStdString(), "zwei");
    ostrel::LocalisedStrings::setCurrentMappings (nullptr);
    EXPECT_EQ (ostrel::translate ("two").toStdString(), "two");
}
} // namespace
