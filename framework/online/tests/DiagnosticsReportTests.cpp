/*
 * Builds diagnostics reports from counters with known values, opens them with a key pair made for
 * the run, and checks the text line by line. Other tests drive the report collector with a clock
 * they move by hand and a post hook that records instead of sending, so hours of delays pass in an
 * instant. The last test posts to a local HTTPS server and opens the sealed field of the recorded
 * request. The user folder root, the arming count and the log sink are process-wide, so the tests
 * set and reset them.
 */
#include "DiagnosticsReport.h"
#include "OnlineSettings.h"
#include "OnlineTestServer.h"
#include "ReportScheduling.h"
#include "TestPlugin.h"
#include "UsageCounterFiles.h"
#include "UsageCounters.h"
#include "UserDataFolder.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <vector>

namespace
{
/** A key pair made for the test; its public half is the per-user report key. */
struct TestKeys
{
    unsigned char publicKey[crypto_box_PUBLICKEYBYTES] {};
    unsigned char secretKey[crypto_box_SECRETKEYBYTES] {};

    // Writes the public half as plain hex (group size 0, so no spaces) into the per-user folder,
    // where the report code looks for its key. The folder root must already point at the test's
    // directory. The secret half stays in memory for open().
    TestKeys()
    {
        // sodium_init returns 1 when the library was already initialised, as happens from the
        // second test in a process on; only -1 is a failure.
        EXPECT_GE (sodium_init(), 0);
        crypto_box_keypair (publicKey, secretKey);
        UserDataFolder::ensureRoot().getChildFile (DiagnosticsReport::publicKeyFile)
            .replaceWithText (juce::String::toHexString (publicKey, (int) sizeof (publicKey), 0));
    }

    /** The report text inside a request's "error_stack": opened, the 3 random bytes checked and
        skipped, inflated; empty when any step fails. */
    juce::String open (const juce::String& errorStack) const
    {
        juce::MemoryBlock sealed;
        // Keeps the unsigned subtractions below from wrapping: a sealed box adds
        // crypto_box_SEALBYTES to its content, and 3 bytes precede the compressed text.
        if (! MemoryBlockText::decode (errorStack, sealed) || sealed.getSize() < crypto_box_SEALBYTES + 3)
            return {};
        std::vector<unsigned char> payload (sealed.getSize() - crypto_box_SEALBYTES);
        // Opening needs both halves of the key pair; a changed byte or another key makes the call
        // return non-zero.
        if (crypto_box_seal_open (payload.data(), static_cast<const unsigned char*> (sealed.getData()), sealed.getSize(), publicKey, secretKey) != 0)
            return {};
        for (int i = 0; i < 3; ++i)
            EXPECT_LT (payload[(size_t) i], 126);
        // Neither stream copies or owns its source (the two false arguments), so payload and
        // compressed must outlive zip; the declaration order sees to that.
        juce::MemoryInputStream compressed (payload.data() + 3, payload.size() - 3, false);
        juce::GZIPDecompressorInputStream zip (&compressed, false, juce::GZIPDecompressorInputStream::zlibFormat);
        const auto bytes = zip.readEntireStreamAsString();
        EXPECT_TRUE (bytes.isNotEmpty());
        return bytes;
    }
};

/** The per-user folder with the diagnostics switch on, the marker, the test server as the
    service and a test key; the counter collectors alive; the message thread. */
class Diagnostics : public ::testing::Test
{
protected:
    // The order matters: the root is redirected first because the service settings, the switch,
    // the marker and the key are all written below it, and the server must run before its port can
    // go into the address.
    void SetUp() override
    {
        UserDataFolder::setRootForTesting (juce::File (juce::String (dir.path().string())).getChildFile ("user"));
        ASSERT_TRUE (server.isRunning());
        server.useAsService ("/reply/answer");
        server.setReply ("answer", "ok");
        ASSERT_TRUE (OnlineSettings::setDiagnosticsEnabled (true));
        UserDataFolder::root().getChildFile (UserInfoCollector::markerFile).replaceWithText ("");
        keys = std::make_unique<TestKeys>();
        // The arming count belongs to the process, so without this reset an earlier test would use
        // up the armings of the next one.
        UserInfoCollector::armingsOfProcess() = 0;
    }
    void TearDown() override { UserDataFolder::setRootForTesting ({}); }

    // The host name holds a newline and a tab on purpose: left in, the newline would split the
    // report's ninth line in two.
    static DiagnosticsReport::MachineFacts facts() { return { "en", 16000, 7000, "host\n\tprogram" }; }

    // Declared first, so JUCE's message thread set-up exists before the other members and is torn
    // down after them.
    juce::ScopedJuceInitialiser_GUI gui;
    gvn::test::TempDir dir { "online-report" };
    gvn::test::OnlineTestServer server;
    std::unique_ptr<TestKeys> keys;
};

juce::String b64 (std::initializer_list<juce::uint8> bytes)
{
    const std::vector<juce::uint8> v (bytes);
    return DiagnosticsReport::encodeStandardBase64 (v.data(), v.size());
}

TEST (ReportBase64, FollowsTheStandardWithPadding)
{
    EXPECT_EQ (b64 ({}), "");
    EXPECT_EQ (b64 ({ 'f' }), "Zg==");
    EXPECT_EQ (b64 ({ 'f', 'o' }), "Zm8=");
    EXPECT_EQ (b64 ({ 'f', 'o', 'o' }), "Zm9v");
    EXPECT_EQ (b64 ({ 1, 0, 0, 0 }), "AQAAAA==");
    // Reaches the last two digits of the alphabet: 0xfb 0xff splits into the six-bit groups 62, 63
    // and 60 (two zero bits filled in), which are '+', '/' and '8', and one '=' pads the group.
    EXPECT_EQ (b64 ({ 0xfb, 0xff }), "+/8=");
}

TEST_F (Diagnostics, TheThirteenLinesFromKnownCountersAreSealedAndOpenAgain)
{
    TestPlugin plugin;
    auto& counter = Counter::getInstance();
    // Counter is one object for the whole process, so the expected number of live instances is
    // taken relative to what it held before this plugin was registered.
    const int baseline = counter.liveInstances.load();
    counter.pluginCreated (&plugin);
    // The counts below go through the static get(), which is dereferenced unchecked, so both
    // collectors are made first.
    GlbPerfCounter plays;
    EffectRack::EffectInfoCounter effects;
    GlbPerfCounter::get()->countPluck (2, 3);
    GlbPerfCounter::get()->countPluck (2, 3);
    GlbPerfCounter::get()->countOther (4);
    EffectRack::EffectInfoCounter::get()->addSeconds (123480, 7);

    const auto url = DiagnosticsReport::buildReport (facts());
    ASSERT_TRUE (url.has_value());
    EXPECT_EQ (url->getParameterNames().joinIntoString (","), "m,c,error_stack,a,error_mesg");
    EXPECT_EQ (url->getParameterValues()[0], "gvn");
    EXPECT_EQ (url->getParameterValues()[3], "gvn_debug");
    EXPECT_EQ (url->getParameterValues()[4], "LTEA");   // "-1" and a zero byte

    const auto text = keys->open (url->getParameterValues()[2]);
    ASSERT_TRUE (text.endsWith ("\n"));
    juce::StringArray lines;
    // addTokens keeps empty tokens, so the final newline is dropped beforehand; otherwise a
    // fourteenth, empty line would appear.
    lines.addTokens (text.dropLastCharacters (1), "\n", "");
    ASSERT_EQ (lines.size(), 13) << text;

    juce::MemoryBlock live;
    const int32_t n = baseline + 1;
    live.append (&n, 4);
    juce::MemoryBlock playRecords, effectRecords;
    // Two records of four bytes: the pair 2, 3 with the 16-bit little-endian count 2 for the two
    // plucks, then 0, 4 with the count 1. The length is given because the literal contains zero
    // bytes.
    playRecords.append ("\x02\x03\x02\x00\x00\x04\x01\x00", 8);
    // 123480 is 0x1e258, hence 58 e2 01 00 with the lowest byte first; the 7 starts the eight
    // bytes that follow.
    const unsigned char effect[12] { 0x58, 0xe2, 0x01, 0x00, 7, 0, 0, 0, 0, 0, 0, 0 };   // 123480, 7 s
    effectRecords.append (effect, 12);

    EXPECT_EQ (lines[0], "en");
    EXPECT_EQ (lines[1], OnlineSettings::defaultProductText);
    EXPECT_EQ (lines[2], DiagnosticsReport::encodeStandardBase64 (live.getData(), 4));
    EXPECT_EQ (lines[3], MemoryBlockText::encode (DiagnosticsReport::parameterBlock (plugin)));
    EXPECT_EQ (lines[4], "255");
    EXPECT_EQ (lines[5], b64 ({ 0x80, 0x3e, 0, 0 }));   // 16000
    // The two numbers travel as four little-endian bytes in standard base64: 16000 is 0x3e80, so
    // 80 3e 00 00. The parameter block and the counter records use MemoryBlockText's encoding
    // instead.
    EXPECT_EQ (lines[6], b64 ({ 0x58, 0x1b, 0, 0 }));   // 7000
    EXPECT_EQ (lines[7], "64");
    EXPECT_EQ (lines[8], "hostprogram");
    EXPECT_EQ (lines[9], "2");
    EXPECT_EQ (lines[10], "1.2.1");
    EXPECT_EQ (lines[11], MemoryBlockText::encode (playRecords));
    EXPECT_EQ (lines[12], MemoryBlockText::encode (effectRecords));

    // The parameter block holds three values for each section-0 parameter stored with its value.
    int expected = 0;
    // Three four-byte values make the 12 bytes counted for a matching parameter.
    for (int i = 0; i < plugin.getNumParams(); ++i)
        expected += plugin.parameter (i).section == 0 && plugin.parameter (i).storeMode == 1 ? 12 : 0;
    // Without a matching parameter the size check below would compare 0 with 0 and prove nothing.
    EXPECT_GT (expected, 0);
    EXPECT_EQ ((int) DiagnosticsReport::parameterBlock (plugin).getSize(), expected);

    // The next report: play counts and effect seconds since this one; the other counters stay.
    counter.pluginDestroyed (&plugin);
    const auto next = DiagnosticsReport::buildReport (facts());
    ASSERT_TRUE (next.has_value());
    juce::StringArray again;
    again.addTokens (keys->open (next->getParameterValues()[2]).dropLastCharacters (1), "\n", "");
    ASSERT_EQ (again.size(), 13);
    EXPECT_EQ (again[3], "");   // no first instance
    // The pluck record is gone because its count started again after the first report, while the
    // count made by countOther is still 1.
    EXPECT_EQ (again[11], MemoryBlockText::encode (juce::MemoryBlock ("\x00\x04\x01\x00", 4)));
    // JUCE's text form of a block is its size, a dot and the data, so this is a block of no bytes:
    // no effect seconds since the last report.
    EXPECT_EQ (again[12], "0.");
}

// An unreadable key file falls back to the embedded key, a key one byte short of 32 is refused by
// seal(), and an emptied service address stops the report altogether.
TEST_F (Diagnostics, NothingIsBuiltWithoutAServiceOrAUsableKey)
{
    UserDataFolder::root().getChildFile (DiagnosticsReport::publicKeyFile).replaceWithText ("not a key");
    const auto key = DiagnosticsReport::publicKey();
    EXPECT_EQ (juce::String::toHexString (key.getData(), (int) key.getSize(), 0), DiagnosticsReport::embeddedPublicKeyHex);
    EXPECT_FALSE (DiagnosticsReport::seal (juce::MemoryBlock ("abc", 3), juce::MemoryBlock (31, true)).has_value());

    UserDataFolder::root().getChildFile (OnlineSettings::serviceAddressFile).replaceWithText ("");
    EXPECT_FALSE (DiagnosticsReport::buildReport (facts()).has_value());
}

/** The collector's clock and posts are the test's. */
struct Recorded
{
    juce::int64 now = 1000000;
    juce::StringArray sent;   // "<time_elapse>@<ms since the start>"

    // The hooks capture this object, so it must outlive the collector that holds them. The start
    // is copied in, which lets the recorded times stay relative to it while the clock moves.
    UserInfoCollector::Hooks hooks (juce::int64 start)
    {
        UserInfoCollector::Hooks h;
        h.nowMs = [this] { return now; };
        h.facts = [] { return DiagnosticsReport::MachineFacts { "en", 1, 1, "host" }; };
        h.post = [this, start] (const juce::URL& url, SimpleServerConnection::AsyncResult::Ptr&)
        {
            // Should the field be missing, indexOf gives -1 and the array an empty string, so the
            // record would read "@10" and fail the comparison.
            sent.add (url.getParameterValues()[url.getParameterNames().indexOf ("time_elapse")] + "@" + juce::String (now - start));
        };
        return h;
    }

    /** Advances the clock to `until` (ms since start), ticking 1 ms before and at every due
        time on the way (nothing may go out early). */
    void runUntil (UserInfoCollector& c, juce::int64 start, juce::int64 until)
    {
        for (;;)
        {
            juce::int64 next = -1;
            // Finds the earliest due time; a negative one means the sender is not armed. The loop
            // ends only because a tick at a due time moves that sender's time on or clears it.
            for (int i = 0; i < UserInfoCollector::numSenders; ++i)
                if (const auto due = c.sender (i).dueAtMs; due >= 0 && (next < 0 || due < next))
                    next = due;
            if (next < 0 || next > start + until)
                break;
            now = next - 1;
            const int before = sent.size();
            c.tick();
            EXPECT_EQ (sent.size(), before) << "early at " << (now - start);
            now = next;
            c.tick();
        }
        // Leaves the clock exactly at the requested time, even when nothing was due, so that a
        // following prepare counts its delays from there.
        now = start + until;
        c.tick();
    }
};

TEST_F (Diagnostics, TheSixSendersFireAtTheirDelaysAndARePreparedAgainAtMostOnce)
{
    Recorded r;
    const auto start = r.now;
    UserInfoCollector collector (r.hooks (start));
    collector.handleAsyncUpdate();   // the first prepare
    r.runUntil (collector, start, 20 * 60000);
    EXPECT_EQ (r.sent.joinIntoString (" "), "0@10 1@300000 2@600000");

    collector.handleAsyncUpdate();   // a second prepare 20 minutes later restarts every countdown
    r.sent.clear();
    // One second past the longest delay, counted from the start: the second prepare happens at
    // 1200000 ms and the last sender follows 7200000 ms later, at 8400000.
    r.runUntil (collector, start, 20 * 60000 + 2 * 3600000 + 1000);
    const juce::int64 p = 20 * 60000;
    juce::StringArray expected;
    for (int i = 0; i < UserInfoCollector::numSenders; ++i)
        expected.add (juce::String (i) + "@" + juce::String (p + UserInfoCollector::delaysMs[(size_t) i]));
    EXPECT_EQ (r.sent.joinIntoString (" "), expected.joinIntoString (" "));
    EXPECT_EQ (expected[5], "5@8400000");

    collector.handleAsyncUpdate();   // a third prepare: the series was re-armed once already
    r.sent.clear();
    r.runUntil (collector, start, 4 * 3600000);
    EXPECT_EQ (r.sent.size(), 0);
    // Three reports from the first arming and six from the second.
    EXPECT_EQ (collector.getNumSent(), 9);
}

TEST_F (Diagnostics, NothingIsSentWhileTheSwitchIsOffEvenWithTheMarker)
{
    Recorded r;
    const auto start = r.now;
    ASSERT_TRUE (OnlineSettings::setDiagnosticsEnabled (false));
    {
        // The scope destroys this collector before the file checks below, so a counter file
        // written on its destruction would be noticed too.
        UserInfoCollector collector (r.hooks (start));
        collector.handleAsyncUpdate();
        r.runUntil (collector, start, 3 * 3600000);
        EXPECT_EQ (r.sent.size(), 0);
        EXPECT_EQ (UserInfoCollector::armingsOfProcess().load(), 0);

        // Armed while on, switched off before the reports fire: none goes out.
        ASSERT_TRUE (OnlineSettings::setDiagnosticsEnabled (true));
        collector.handleAsyncUpdate();
        ASSERT_TRUE (OnlineSettings::setDiagnosticsEnabled (false));
        // The clock already stands at three hours; three more cover the longest delay of two.
        r.runUntil (collector, start, 6 * 3600000);
        EXPECT_EQ (r.sent.size(), 0);
    }

    // No counter file was read or written while the switch was off.
    EXPECT_FALSE (UsageCounterFiles::fileFor (UsageCounterFiles::effectSecondsFileName).exists());
    EXPECT_FALSE (UsageCounterFiles::fileFor (UsageCounterFiles::playCountsFileName).exists());

    // Switched on, but no marker file: nothing is armed.
    ASSERT_TRUE (OnlineSettings::setDiagnosticsEnabled (true));
    UserDataFolder::root().getChildFile (UserInfoCollector::markerFile).deleteFile();
    // With the count back at zero, the missing marker is the only thing left that can prevent
    // arming.
    UserInfoCollector::armingsOfProcess() = 0;
    UserInfoCollector collector (r.hooks (start));
    collector.handleAsyncUpdate();
    r.runUntil (collector, start, 9 * 3600000);
    EXPECT_EQ (r.sent.size(), 0);
}

TEST_F (Diagnostics, AReportGoesToTheServerAndOnlyAWrongAnswerIsLoggedSanitised)
{
    juce::StringArray logged;
    // The sink refers to a local array, so it has to be removed before this test returns. The
    // assertion inside fireAndCheck leaves just the lambda, which keeps that removal reachable.
    OnlineSettings::setLogSink ([&logged] (const juce::String& line) { logged.add (line); });
    SimpleServerConnection::User connection;
    UserInfoCollector collector;
    collector.handleAsyncUpdate();

    const auto fireAndCheck = [&] (const char* answer)
    {
        server.setReply ("answer", answer);
        const int before = server.requests().size();
        ASSERT_TRUE (collector.fire (collector.sender (0)));
        auto& checker = collector.sender (0).checker;
        // No message loop runs here, so the checker's timer is called by hand, for at most 300
        // rounds of 50 ms (15 s).
        for (int i = 0; i < 300 && checker.isWaiting(); ++i)
        {
            juce::Thread::sleep (50);
            checker.timerCallback();
        }
        EXPECT_FALSE (checker.isWaiting());
        EXPECT_EQ (server.requests().size(), before + 1);
    };
    fireAndCheck ("ok");
    EXPECT_EQ (logged.size(), 0);
    fireAndCheck ("ok\nINFO forged line\x1b[0m");
    OnlineSettings::setLogSink ({});

    ASSERT_EQ (logged.size(), 1);
    // The newline became a space and the escape byte vanished, leaving the harmless "[0m", so the
    // reply cannot start a log line of its own.
    EXPECT_EQ (logged[0], "error stack sender get incorrect response: ok INFO forged line[0m");
    const auto body = server.requests()[0]["body"].toString();
    EXPECT_EQ (gvn::test::formFieldNames (body).joinIntoString (","), "m,c,error_stack,a,error_mesg,time_elapse");
    const auto stack = gvn::test::formFields (body)["error_stack"];
    juce::StringArray lines;
    lines.addTokens (keys->open (stack).dropLastCharacters (1), "\n", "");
    EXPECT_EQ (lines.size(), 13);
    // The real machine facts are used here: the host is reported by file name, without its folder.
    EXPECT_EQ (lines[8], juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileName());
    EXPECT_FALSE (lines[8].containsChar ('/'));
}
} // namespace
