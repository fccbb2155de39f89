/*
 * Exercises the queued HTTPS client against a local server: what it puts on the wire, which
 * redirects and transports it accepts, how it caps a reply and how it paces posts. Each post fills
 * in a result object that the tests poll until its status leaves 0, and the server's request log
 * then shows what really arrived. The last tests need no server and check the cleaning of server
 * text and the reading of the service address.
 */
#include "OnlineSettings.h"
#include "OnlineTestServer.h"
#include "ServerConnection.h"
#include "UserDataFolder.h"

#include <gtest/gtest.h>

#include <chrono>

namespace
{
using Result = SimpleServerConnection::AsyncResult;

/** A per-user folder of its own, the test server as the service, and a connection whose start
    delay and idle wait are a few milliseconds. */
class ServerConnection : public ::testing::Test
{
protected:
    // The root is redirected before useAsService writes the address and the certificate path below
    // it.
    void SetUp() override
    {
        UserDataFolder::setRootForTesting (juce::File (juce::String (dir.path().string())).getChildFile ("user"));
        ASSERT_TRUE (server.isRunning());
        server.useAsService ("/reply/ok");
    }
    void TearDown() override { UserDataFolder::setRootForTesting ({}); }

    static SimpleServerConnection::Pacing fast() { return { 1, 5, 1, 5 }; }

    // Status 0 means still pending, a positive value is the HTTP status and -1 a post that failed.
    // On a timeout 0 comes back, so the caller's comparison fails instead of hanging. The result
    // must already have been through post(), which sets the pointer.
    static int waitFor (const Result::Ptr& result, int timeoutMs = 20000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (result->readStatus() == 0 && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (5);
        return result->readStatus();
    }

    gvn::test::TempDir dir { "online-connection" };
    gvn::test::OnlineTestServer server;
};

TEST_F (ServerConnection, PostsTheFieldsInOrderEscapedWithTheExtraHeaderAndReadsAnyStatus)
{
    server.setReply ("gone", "not here", 404);
    UserDataFolder::root().getChildFile (OnlineSettings::requestHeaderFile).replaceWithText ("X-Service-Key: abc\n");
    SimpleServerConnection connection (fast());

    Result::Ptr result;
    const auto url = juce::URL (server.address ("/reply/gone"))
                         .withParameter ("m", "gvn")
                         .withParameter ("text", "a b+c=d&e")
                         .withParameter ("utf", juce::String::fromUTF8 ("\xc3\xa9*!'()_-."));
    connection.post (result, url, 3, 5000);
    EXPECT_EQ (waitFor (result), 404);
    EXPECT_EQ (result->responseText().value_or ("<not text>"), "not here");

    const auto requests = server.requests();
    // Three tries were allowed, yet one request arrived: a 404 is an answer and is not tried
    // again.
    ASSERT_EQ (requests.size(), 1);
    EXPECT_EQ (requests[0]["path"].toString(), "/reply/gone");
    // A space becomes %20 rather than '+', the separators inside a value are escaped, and the
    // accented letter goes out as its two UTF-8 bytes, while *!'()_-. stay as they are.
    EXPECT_EQ (requests[0]["body"].toString(), "m=gvn&text=a%20b%2Bc%3Dd%26e&utf=%C3%A9*!'()_-.");
    EXPECT_EQ (requests[0]["headers"]["X-Service-Key"].toString(), "abc");
    EXPECT_EQ (requests[0]["headers"]["Content-Type"].toString(), "application/x-www-form-urlencoded");
}

TEST (ServerConnectionHeaders, HeaderLinesDropHostAndLengthAndKeepAGivenContentType)
{
    // Mixes both kinds of line end. The line without a colon is dropped too, and the lower-case
    // content-type is enough to suppress the default one.
    const auto lines = SimpleServerConnection::headerLines ("Host: evil\r\nContent-Length: 5\nX-A: 1\r\nno colon\ncontent-type: text/plain\n");
    EXPECT_EQ (lines.joinIntoString ("|"), "X-A: 1|content-type: text/plain");
    EXPECT_EQ (SimpleServerConnection::headerLines ({}).joinIntoString ("|"), "Content-Type: application/x-www-form-urlencoded");
}

TEST_F (ServerConnection, RedirectsAreFollowedOnlyToTheSameHost)
{
    server.setReply ("target", "arrived");
    SimpleServerConnection connection (fast());

    Result::Ptr same, other;
    connection.post (same, juce::URL (server.address ("/redirect-same/target")).withParameter ("k", "1"), 1, 5000);
    connection.post (other, juce::URL (server.address ("/redirect-other/target")).withParameter ("k", "2"), 1, 5000);
    EXPECT_EQ (waitFor (same), 200);
    EXPECT_EQ (same->responseText().value_or ("<not text>"), "arrived");
    EXPECT_EQ (waitFor (other), 302);   // the redirect's own answer: "localhost" is another host

    juce::StringArray paths;
    for (const auto& r : server.requests())
        paths.add (r["path"].toString() + " " + r["body"].toString());
    // The followed redirect posts the body again although one try was allowed, so following does
    // not count as a try. No second line for k=2 shows that the other redirect was left alone.
    EXPECT_EQ (paths.joinIntoString ("|"), "/redirect-same/target k=1|/reply/target k=1|/redirect-other/target k=2");
}

TEST_F (ServerConnection, AHugeReplyIsCutAtTheCap)
{
    SimpleServerConnection connection (fast());
    Result::Ptr result;
    connection.post (result, juce::URL (server.address ("/big")), 1, 10000);
    EXPECT_EQ (waitFor (result), 200);
    // The cut is not a failure: the status stays 200, the kept part is exactly the cap, and the
    // flag tells the caller that the rest is missing.
    EXPECT_EQ (result->response.getSize(), SimpleServerConnection::maxReplyBytes);
    EXPECT_TRUE (result->truncated);
}

TEST_F (ServerConnection, UncheckedTransportsAndZeroTriesSendNothing)
{
    // No trusted authority for the test certificate: every attempt fails the certificate check.
    UserDataFolder::root().getChildFile (OnlineSettings::trustedCertificatesFile).replaceWithText ("");
    SimpleServerConnection connection (fast());
    Result::Ptr untrusted, plain, none;
    connection.post (untrusted, juce::URL (server.address ("/reply/ok")), 2, 5000);
    connection.post (plain, juce::URL (server.address ("/reply/ok").replace ("https:", "http:")), 2, 5000);
    // Zero tries must still end in -1; a status left at 0 would keep a caller waiting for ever.
    connection.post (none, juce::URL (server.address ("/reply/ok")), 0, 5000);
    EXPECT_EQ (waitFor (untrusted), -1);
    EXPECT_EQ (waitFor (plain), -1);
    EXPECT_EQ (waitFor (none), -1);
    // Meaningful only after all three results are final, hence the waits above.
    EXPECT_EQ (server.requests().size(), 0);
}

TEST_F (ServerConnection, PostsAreServedInOrderAfterTheStartDelay)
{
    server.setReply ("ok", "ok");
    SimpleServerConnection connection;   // the real pacing: about 2 s before the first, 1 s between
    Result::Ptr a, b, c;
    const auto start = std::chrono::steady_clock::now();
    int n = 0;
    // Pointers are needed because post() sets the caller's variable; a list of copies would leave
    // a, b and c null.
    for (auto* r : { &a, &b, &c })
        connection.post (*r, juce::URL (server.address ("/reply/ok")).withParameter ("n", juce::String (n++)), 1, 5000);
    // The start delay holds back the first post, so all three are still queued here.
    EXPECT_EQ (connection.getNumQueued(), 3);
    EXPECT_EQ (waitFor (a), 200);
    // Leaves 100 ms of tolerance below the two seconds.
    EXPECT_GE (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (1900));
    EXPECT_EQ (waitFor (c), 200);
    // No wait is needed: posts are served in order, so b was finished before c.
    EXPECT_EQ (b->readStatus(), 200);

    juce::StringArray bodies;
    for (const auto& r : server.requests())
        bodies.add (r["body"].toString());
    EXPECT_EQ (bodies.joinIntoString ("|"), "n=0|n=1|n=2");
}

TEST (OnlineText, ServerTextIsSanitisedBeforeItIsLoggedOrShown)
{
    // Carriage return, newline and tab each become one space, hence the two spaces after "ok"; the
    // escape byte is removed and its printable rest stays.
    EXPECT_EQ (OnlineSettings::sanitised ("ok\r\nfake log line\x1b[31m\t!"), "ok  fake log line[31m !");
    // The limit counts the kept characters; the three dots come on top.
    EXPECT_EQ (OnlineSettings::sanitised (juce::String::repeatedString ("a", 500), 10), "aaaaaaaaaa...");
    EXPECT_EQ (OnlineSettings::sanitised (juce::String::fromUTF8 ("x\xe2\x80\xaey")), "xy");   // no bidirectional override
}

TEST (OnlineSettingsFiles, OnlyAnHttpsAddressIsAService)
{
    gvn::test::TempDir dir ("online-settings");
    UserDataFolder::setRootForTesting (juce::File (juce::String (dir.path().string())));
    const auto file = UserDataFolder::root().getChildFile (OnlineSettings::serviceAddressFile);
    EXPECT_EQ (OnlineSettings::serviceAddress(), "");   // nothing set: no service
    // Asking for the address must not create the file.
    EXPECT_FALSE (file.exists());
    // Wrong schemes, an address without a host, one with a space in its host and one without a
    // scheme.
    for (const char* text : { "http://example.org/x", "ftp://example.org", "https://", "https://a b/", "example.org" })
    {
        file.replaceWithText (text);
        EXPECT_EQ (OnlineSettings::serviceAddress(), "") << text;
    }
    // Surrounding blanks and the newline are trimmed, while port and path survive.
    file.replaceWithText ("  https://service.example.org:8443/api\n");
    EXPECT_EQ (OnlineSettings::serviceAddress(), "https://service.example.org:8443/api");
    UserDataFolder::setRootForTesting ({});
}
} // namespace
