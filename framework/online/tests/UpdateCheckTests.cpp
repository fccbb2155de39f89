/*
 * Checks the update reminder from the request to the message box. Most fixture tests place a reply
 * on a local HTTPS server, build a checker whose box, browser and clock are hooks, and call its
 * timer by hand until it finishes; boxes shown, pages opened, the reminder file and the request
 * log then tell what happened. The remaining tests call the parsing and comparison rules directly,
 * with replies at the edges of number ranges and JSON types. A checker performs one check, so a
 * further check needs a new one.
 */
#include "AppDataFiles.h"
#include "OnlineSettings.h"
#include "OnlineTestServer.h"
#include "UpdateCheck.h"
#include "UserDataFolder.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

namespace
{
constexpr juce::int64 day = 24 * 3600 * 1000;

/** The message thread, the test server as the service, a connection, and a checker whose box,
    browser and clock are the test's. The checker's timer is driven by hand (tick). */
class UpdateCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDataFolder::setRootForTesting (juce::File (juce::String (dir.path().string())).getChildFile ("user"));
        ASSERT_TRUE (server.isRunning());
        server.useAsService ("/reply/update");
    }
    void TearDown() override { UserDataFolder::setRootForTesting ({}); }

    // The hooks refer to the fixture's members, so a checker must not outlive the test. The clock
    // is read at each call, which lets a test move now between two checks.
    std::unique_ptr<UpdateChecker> makeChecker()
    {
        UpdateChecker::Hooks hooks;
        hooks.ask = [this] (const juce::String& title, const juce::String& message, std::function<void (bool)> answer)
        {
            boxes.add (title + "|" + message);
            // Answers inside the call, so the choice has taken effect by the time ask returns and
            // no message loop is needed.
            answer (pressOk);
        };
        hooks.openPage = [this] (const juce::URL& page) { opened.add (page.toString (true)); };
        hooks.nowMs = [this] { return now; };
        return std::make_unique<UpdateChecker> (hooks);
    }

    /** Ticks until the check ends (the answer arrived or nothing was sent). */
    void runCheck (UpdateChecker& checker)
    {
        // At most 400 rounds of 50 ms, or 20 s. The assertion after the loop leaves this helper
        // only, so the calling test runs on.
        for (int i = 0; i < 400 && ! checker.isFinished(); ++i)
        {
            checker.timerCallback();
            juce::Thread::sleep (50);
        }
        ASSERT_TRUE (checker.isFinished());
    }

    juce::String reminderFile() { return UserDataFolder::root().getChildFile (ConfigOnMyComputer::updateReminderFile).loadFileAsString(); }

    juce::ScopedJuceInitialiser_GUI gui;
    gvn::test::TempDir dir { "online-update" };
    gvn::test::OnlineTestServer server;
    SimpleServerConnection::User connection;
    juce::StringArray boxes, opened;
    bool pressOk = true;
    // Milliseconds, the unit of the reminder file's first line.
    juce::int64 now = 1700000000000;
};

// One minor version above the running 1.2.1; the unknown key "extra" must not disturb the parsing.
const char* const newer = R"({"need_update": true, "newest_version_major": 1, "newest_version_minor": 3, "newest_version_patch": 0, "extra": "x"})";

TEST_F (UpdateCheck, OneCheckPerProcessPostsTheFieldsAndRemindsOfANewerVersion)
{
    server.setReply ("update", newer);
    // Gives a checker once in the life of the process, so no other test of this program may call
    // it first.
    auto* checker = UpdateChecker::startOncePerProcess();
    ASSERT_NE (checker, nullptr);
    EXPECT_EQ (UpdateChecker::startOncePerProcess(), nullptr);   // a second editor starts none
    // Stopped before its timer can send anything; otherwise the server would count two requests.
    checker->stopTimer();
    // The process's checker shows the real box; this test's own checker answers for it.
    auto mine = makeChecker();
    runCheck (*mine);

    ASSERT_EQ (server.requests().size(), 1);
    const auto body = server.requests()[0]["body"].toString();
    EXPECT_EQ (body, "m=gvn&c=index&a=check_update&version_major=1&version_minor=2&version_patch=1&os_name=2&cpu_bit_size=64");
    EXPECT_EQ (mine->getNumPosts(), 1);

    ASSERT_EQ (boxes.size(), 1);
    // The hook joins title and message with '|', so the version and the line breaks of the text
    // are pinned here as well.
    EXPECT_EQ (boxes[0], "Gorvanth Update Reminder|A new version of Gorvanth (1.3.0) is available now!\n\nClick OK button to go to download page.");
    EXPECT_EQ (opened.joinIntoString ("|"), OnlineSettings::downloadPage);
    // Four lines: the time of the reminder, then major, minor and patch.
    EXPECT_EQ (reminderFile(), "1700000000000\n1\n3\n0\n");

    // The check never runs twice, whatever the timer does afterwards.
    mine->timerCallback();
    // Gives a stray second request time to reach the server before the count is taken again.
    juce::Thread::sleep (1500);
    EXPECT_EQ (server.requests().size(), 1);
}

TEST_F (UpdateCheck, TheSameVersionIsAnnouncedAgainOnlyAfterAWeek)
{
    server.setReply ("update", newer);
    pressOk = false;
    // Stored file text, milliseconds since t0 at which the question is asked, and whether 1.3.0 is
    // then announced.
    struct Case { juce::String stored; juce::int64 later; bool reminds; };
    const juce::int64 t0 = now;
    // The week is closed at its lower end: 7 * day - 1 stays silent and 7 * day reminds. A file
    // that cannot be read in full counts as no reminder, so damage leads to one box too many
    // rather than to silence.
    const Case cases[] {
        { "-1", 0, true },
        { UpdateCheckRules::reminderText (t0, 1, 3, 0), 3 * day, false },
        { UpdateCheckRules::reminderText (t0, 1, 3, 0), 7 * day - 1, false },
        { UpdateCheckRules::reminderText (t0, 1, 3, 0), 7 * day, true },
        { UpdateCheckRules::reminderText (t0, 1, 3, 0), 8 * day, true },
        { UpdateCheckRules::reminderText (t0, 1, 2, 9), 1, true },   // a newer version: at once
        { "garbage", 1, true },                                       // a damaged file
        { juce::String (t0) + "\n1\n3", 1, true },                    // a missing line
        { "-9223372036854775808\n1\n3\n0\n", 1, true },                // a time out of range
        { " 17\n1\n3\n0\n", 1, true },                                 // not a plain number
    };
    for (const auto& c : cases)
        EXPECT_EQ (UpdateCheckRules::shouldRemind (c.stored, 1, 3, 0, t0 + c.later), c.reminds) << c.stored << " +" << c.later;

    // Through the checker: stored three days ago, no box and the file stays; Cancel writes it too.
    const auto stored = UpdateCheckRules::reminderText (now - 3 * day, 1, 3, 0);
    ASSERT_TRUE (ConfigOnMyComputer::SetUpdateReminderConfig (stored));
    auto first = makeChecker();
    runCheck (*first);
    EXPECT_EQ (boxes.size(), 0);
    // Staying silent must not touch the stored time, or the week would start afresh with every
    // check.
    EXPECT_EQ (reminderFile(), stored);

    // Three days before the old clock plus these five make eight, past the limit of seven.
    now += 5 * day;   // eight days after the last reminder
    auto second = makeChecker();
    runCheck (*second);
    EXPECT_EQ (boxes.size(), 1);
    EXPECT_EQ (opened.size(), 0);   // Cancel
    // Cancel stores the new time too, so the user is left alone for another week.
    EXPECT_EQ (reminderFile(), UpdateCheckRules::reminderText (now, 1, 3, 0));
}

TEST_F (UpdateCheck, FailedOrIncompleteAnswersShowNothingAndWriteNothing)
{
    // Each entry breaks one or more of the conditions for a reminder: the flag, a complete set of
    // version parts, status 200, a JSON object, and a version above the running one. The 500
    // carries a perfectly good body, so the status alone must stop it.
    const std::pair<const char*, int> answers[] {
        { R"({"need_update": false, "newest_version_major": 9, "newest_version_minor": 0, "newest_version_patch": 0})", 200 },
        { R"({"need_update": true, "newest_version_major": 9, "newest_version_minor": 0})", 200 },
        { newer, 500 },
        { "[1, 2]", 200 },
        { "not json", 200 },
        // Only JSON true or 1 asks for an update; a text never does, not even "yes".
        { R"({"need_update": "no", "newest_version_major": 9, "newest_version_minor": 0, "newest_version_patch": 0})", 200 },
        { R"({"need_update": "yes", "newest_version_major": 9, "newest_version_minor": 0, "newest_version_patch": 0})", 200 },
        { R"({"need_update": 2, "newest_version_major": 9, "newest_version_minor": 0, "newest_version_patch": 0})", 200 },
        { R"({"need_update": null, "newest_version_major": 9, "newest_version_minor": 0, "newest_version_patch": 0})", 200 },
        // No negative version part; only a version newer than the running 1.2.1 is announced.
        { R"({"need_update": "no", "newest_version_major": -5, "newest_version_minor": -2147483648, "newest_version_patch": 0})", 200 },
        { R"({"need_update": true, "newest_version_major": 2, "newest_version_minor": -1, "newest_version_patch": 0})", 200 },
        { R"({"need_update": true, "newest_version_major": 1, "newest_version_minor": 2, "newest_version_patch": 1})", 200 },
        { R"({"need_update": true, "newest_version_major": 1, "newest_version_minor": 2, "newest_version_patch": 0})", 200 },
        { R"({"need_update": 1, "newest_version_major": 0, "newest_version_minor": 99, "newest_version_patch": 99})", 200 },
    };
    for (const auto& [text, status] : answers)
    {
        server.setReply ("update", text, status);
        auto checker = makeChecker();
        runCheck (*checker);
        // The request did go out, once: a refused answer is not asked for again.
        EXPECT_EQ (checker->getNumPosts(), 1);
    }
    // The list collects over the whole loop, so a box shown for any of the answers would be seen
    // here.
    EXPECT_EQ (boxes.size(), 0);
    EXPECT_FALSE (UserDataFolder::root().getChildFile (ConfigOnMyComputer::updateReminderFile).exists());
}

TEST_F (UpdateCheck, ARepliedBodyThatIsNotUtf8IsRefusedWithALogLine)
{
    juce::StringArray logged;
    OnlineSettings::setLogSink ([&logged] (const juce::String& line) { logged.add (line); });
    // The 11 bytes that overflowed a string, then a valid reply spoilt by one stray byte.
    const std::string replies[] {
        // The length is spelled out so that the bytes are taken as counted. 0x80 is a continuation
        // byte with no lead byte before it, which UTF-8 does not allow.
        std::string ("\x6e\x80\x80\x22\x6e\x6e\x6e\x5f\x80\x22\x6e", 11),
        std::string (newer) + "\x80",
        std::string (newer) + std::string ("\0", 1),
    };
    for (const auto& bytes : replies)
    {
        // The byte version is needed: going through a juce::String would not carry these bytes
        // unchanged.
        server.setReplyBytes ("update", bytes);
        auto checker = makeChecker();
        runCheck (*checker);
        EXPECT_EQ (checker->getNumPosts(), 1);
    }
    // Removed before the ASSERT below can return, since the sink refers to the local array.
    OnlineSettings::setLogSink ({});
    EXPECT_EQ (boxes.size(), 0);
    EXPECT_FALSE (UserDataFolder::root().getChildFile (ConfigOnMyComputer::updateReminderFile).exists());
    // One line for each reply, including the one spoilt only by a trailing zero byte.
    ASSERT_EQ (logged.size(), 3);
    EXPECT_EQ (logged[0], "update check: the reply is not UTF-8 text (11 bytes), refused");
}

TEST_F (UpdateCheck, NothingIsSentWhenSwitchedOffOrWithoutAService)
{
    server.setReply ("update", newer);
    ASSERT_TRUE (OnlineSettings::setUpdateCheckEnabled (false));
    EXPECT_FALSE (OnlineSettings::updateCheckEnabled());
    auto off = makeChecker();
    // A check that sends nothing still has to reach the finished state, otherwise this would run
    // into the limit and fail.
    runCheck (*off);

    // Switched on again, so that the empty address alone stops the second checker.
    ASSERT_TRUE (OnlineSettings::setUpdateCheckEnabled (true));
    UserDataFolder::root().getChildFile (OnlineSettings::serviceAddressFile).replaceWithText ("");
    auto noService = makeChecker();
    runCheck (*noService);

    EXPECT_EQ (off->getNumPosts() + noService->getNumPosts(), 0);
    juce::Thread::sleep (300);
    EXPECT_EQ (server.requests().size(), 0);
    EXPECT_EQ (boxes.size(), 0);
}

TEST (UpdateReply, OnlyTrueOrOneAsksAndOnlyANewerVersionIsAnnounced)
{
    const auto announces = [] (const char* need, int major, int minor, int patch)
    {
        // The flag is inserted as raw JSON, so a case can pass a number, a quoted text, null or a
        // container.
        const auto text = juce::String ("{\"need_update\": ") + need + ", \"newest_version_major\": " + juce::String (major)
                          + ", \"newest_version_minor\": " + juce::String (minor) + ", \"newest_version_patch\": " + juce::String (patch) + "}";
        const auto reply = UpdateCheckRules::parseReply (text);
        // Both stages must agree: a refused reply and an accepted one that is not newer give the
        // same false.
        return reply.has_value() && UpdateCheckRules::announcesNewerVersion (*reply);
    };
    struct Case { const char* need; int major, minor, patch; bool announced; };
    // Parts are compared as numbers from the left: 1.10.0 is above 1.2.1 although "10" sorts
    // before "2" as text, and 0.9.9 is below it whatever its minor and patch are.
    const Case cases[] {
        { "true", 1, 2, 2, true }, { "1", 1, 3, 0, true }, { "true", 2, 0, 0, true }, { "1", 1, 10, 0, true },
        { "true", 1, 2, 1, false }, { "true", 1, 2, 0, false }, { "true", 1, 1, 9, false }, { "true", 0, 9, 9, false },
        { "false", 9, 0, 0, false }, { "0", 9, 0, 0, false }, { "2", 9, 0, 0, false }, { "1.5", 9, 0, 0, false },
        { "\"no\"", 9, 0, 0, false }, { "\"yes\"", 9, 0, 0, false }, { "\"true\"", 9, 0, 0, false }, { "\"1\"", 9, 0, 0, false },
        { "null", 9, 0, 0, false }, { "[]", 9, 0, 0, false }, { "{}", 9, 0, 0, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (announces (c.need, c.major, c.minor, c.patch), c.announced)
            << c.need << " " << c.major << "." << c.minor << "." << c.patch;
}

TEST (UpdateReply, AWholeNumberThatDoesNotFitRefusesTheReplyWithALogLine)
{
    juce::StringArray logged;
    OnlineSettings::setLogSink ([&logged] (const juce::String& line) { logged.add (line); });
    const auto reply = [] (const char* need, const char* major)
    {
        return UpdateCheckRules::parseReply (juce::String ("{\"need_update\": ") + need + ", \"newest_version_major\": " + major
                                             + ", \"newest_version_minor\": 2, \"newest_version_patch\": 3}");
    };
    // 2^64 + 1 wrapped round to 1 (yes); 2^64 + 9 to 9 ("9.2.3").
    EXPECT_FALSE (reply ("18446744073709551617", "9").has_value());
    EXPECT_FALSE (reply ("true", "18446744073709551625").has_value());
    // -(2^64 - 1) is congruent to 1 modulo 2^64, so wrapping would have read it as a yes. The next
    // value, 2^63, is the first that no longer fits a signed 64-bit integer.
    EXPECT_FALSE (reply ("-18446744073709551615", "9").has_value());
    EXPECT_FALSE (reply ("9223372036854775808", "9").has_value());
    const auto fits = reply ("9223372036854775807", "9");   // the largest that fits: a number, not 1
    ASSERT_TRUE (fits.has_value());
    // The reply is accepted as a whole, yet the flag is neither true nor 1, so nothing is asked.
    EXPECT_FALSE (fits->needUpdate);
    OnlineSettings::setLogSink ({});
    // One line for each of the four refusals; the number that fits logs nothing.
    ASSERT_EQ (logged.size(), 4);
    for (const auto& line : logged)
    {
        EXPECT_TRUE (line.startsWith ("update check: the reply is not JSON (")) << line;
        EXPECT_TRUE (line.contains ("Number out of range")) << line;
        EXPECT_TRUE (line.endsWith ("), refused")) << line;
    }
}

TEST (UpdateReply, ParsesTheFourKeysAndRefusesDeepNesting)
{
    // 7.0 is accepted as 7: a part must have a whole value, not be written without a decimal
    // point.
    const auto reply = UpdateCheckRules::parseReply (R"({"need_update": 1, "newest_version_major": 2, "newest_version_minor": 0, "newest_version_patch": 7.0})");
    ASSERT_TRUE (reply.has_value());
    EXPECT_TRUE (reply->needUpdate);
    EXPECT_EQ (reply->major, 2);
    EXPECT_EQ (reply->patch, 7);
    // Refused by its depth, so a hostile reply cannot exhaust the stack through recursion.
    EXPECT_FALSE (UpdateCheckRules::parseReply (juce::String::repeatedString ("[", 100000)).has_value());
    EXPECT_FALSE (UpdateCheckRules::parseReply ("").has_value());
    // Not one of these may be rounded, clipped or wrapped into a plausible version: 4294967296 is
    // 2^32 and would become 0 in 32 bits, 18446744073709551625 is 2^64 + 9 and would become 9,
    // -0.5 would truncate to 0, and 1e400 is beyond a double.
    for (const char* major : { "\"2\"", "1e400", "2.5", "4294967296", "null", "-1", "-2147483648", "-0.5",
                               "18446744073709551625", "9223372036854775817", "1e99999999999" })
        EXPECT_FALSE (UpdateCheckRules::parseReply (juce::String (R"({"need_update": true, "newest_version_major": )") + major
                                                    + R"(, "newest_version_minor": 0, "newest_version_patch": 0})")
                          .has_value())
            << major;
}
} // namespace
