// Deleting the connection (a plug-in unloaded, the application quitting) never waits on the
// network, whatever state the attempt in progress is in: looking up the host name with a name
// server that never answers, making the connection, the TLS handshake, waiting for the reply.
//
// Each case waits for the state (an event: the name server's query, the connection request, the
// request at the server), then deletes the connection on another thread and waits for it to return
// with a generous deadline. The stalled parts would hold it far longer than that deadline (the
// lookup for minutes, the attempts' time-outs are a minute), so a return at all proves that the
// deletion did not wait for them.

#include "OnlineSettings.h"
#include "OnlineTestServer.h"
#include "ServerConnection.h"
#include "UserDataFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
using Result = SimpleServerConnection::AsyncResult;

constexpr int deletionDeadlineMs = 5000;
/** Longer than any case's deadline: an attempt would not end by itself meanwhile. */
constexpr int attemptTimeoutMs = 60000;

SimpleServerConnection::Pacing fast() { return { 1, 5, 1, 5 }; }

/** Deletes `owner` on another thread; true when that returned within `deadlineMs`. On failure
    the thread is left blocked (the test has failed; the process ends soon after). */
template <typename T>
bool deletesWithin (std::unique_ptr<T>& owner, int deadlineMs)
{
    auto done = std::make_shared<juce::WaitableEvent>();
    std::thread ([object = owner.release(), done] { delete object; done->signal(); }).detach();
    return done->wait (deadlineMs);
}

/** A TCP socket listening on 127.0.0.1 (a port of the system's choice) that never accepts. */
struct Listener
{
    explicit Listener (int backlog)
    {
        fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        socklen_t length = sizeof (address);
        if (fd < 0 || ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 || ::listen (fd, backlog) != 0
            || ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length) != 0)
            return;
        port = ntohs (address.sin_port);
    }
    ~Listener()
    {
        if (filler >= 0)
            ::close (filler);
        if (fd >= 0)
            ::close (fd);
    }
    /** Fills the accept queue of a listener with backlog 0: the kernel then drops further
        connection requests, so a client's stays unanswered (SYN_SENT). */
    bool fillQueue()
    {
        filler = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        address.sin_port = htons ((uint16_t) port);
        return filler >= 0 && ::connect (filler, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
    }
    juce::String address() const { return "https://127.0.0.1:" + juce::String (port) + "/check"; }

    int fd = -1, port = 0, filler = -1;
};

/** True once a socket of this process's network namespace is in `state` (a state number of
    /proc/net/tcp: 02 is SYN_SENT) towards 127.0.0.1:port; waits at most timeoutMs. */
bool waitForSocketState (int port, const char* state, int timeoutMs)
{
    char remote[32];
    std::snprintf (remote, sizeof (remote), "0100007F:%04X", port);
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (juce::Time::getMillisecondCounter() < end)
    {
        std::ifstream table ("/proc/net/tcp");
        std::string sl, local, rem, st;
        std::string line;
        std::getline (table, line);   // the heading
        while (table >> sl >> local >> rem >> st)
        {
            if (rem == remote && st == state)
                return true;
            std::getline (table, line);
        }
        juce::Thread::sleep (5);
    }
    return false;
}

class ConnectionDeletion : public ::testing::Test
{
protected:
    void SetUp() override { UserDataFolder::setRootForTesting (juce::File (juce::String (dir.path().string())).getChildFile ("user")); }
    void TearDown() override { UserDataFolder::setRootForTesting ({}); }

    gvn::test::TempDir dir { "online-deletion" };
};

TEST_F (ConnectionDeletion, WhileTheConnectionIsBeingMadeReturnsWithoutWaitingForIt)
{
    Listener full (0);
    ASSERT_GT (full.port, 0);
    ASSERT_TRUE (full.fillQueue());

    auto connection = std::make_unique<SimpleServerConnection> (fast());
    Result::Ptr result;
    connection->post (result, juce::URL (full.address()), 1, attemptTimeoutMs);
    ASSERT_TRUE (waitForSocketState (full.port, "02", 20000)) << "the client's connection request never went out";

    EXPECT_TRUE (deletesWithin (connection, deletionDeadlineMs));
    EXPECT_EQ (result->readStatus(), 0);   // abandoned
}

TEST_F (ConnectionDeletion, WhileTheHandshakeIsUnansweredReturnsWithoutWaitingForIt)
{
    // Connected (the kernel completes it for the queue) but never accepted: the client's TLS
    // greeting is sent and nothing ever answers it.
    Listener silent (16);
    ASSERT_GT (silent.port, 0);

    auto connection = std::make_unique<SimpleServerConnection> (fast());
    Result::Ptr result;
    connection->post (result, juce::URL (silent.address()), 1, attemptTimeoutMs);
    pollfd waiting { silent.fd, POLLIN, 0 };
    ASSERT_EQ (::poll (&waiting, 1, 20000), 1) << "the client never connected";

    EXPECT_TRUE (deletesWithin (connection, deletionDeadlineMs));
    EXPECT_EQ (result->readStatus(), 0);
}

TEST_F (ConnectionDeletion, WhileAServerNeverAnswersTheLastUserReturnsWithoutWaitingForIt)
{
    gvn::test::OnlineTestServer server;
    ASSERT_TRUE (server.isRunning());
    server.useAsService ("/reply/ok");

    // As a plug-in holds it: the last user's release deletes the connection.
    auto user = std::make_unique<SimpleServerConnection::User>();
    auto* connection = SimpleServerConnection::getInstance();
    ASSERT_NE (connection, nullptr);
    Result::Ptr silent, queued;
    connection->post (silent, juce::URL (server.address ("/silent")), 5, attemptTimeoutMs);
    connection->post (queued, juce::URL (server.address ("/reply/ok")), 5, attemptTimeoutMs);
    ASSERT_TRUE (server.waitForRequests (1, 20000));   // the request arrived; no answer comes

    EXPECT_TRUE (deletesWithin (user, deletionDeadlineMs));
    EXPECT_EQ (SimpleServerConnection::getInstance(), nullptr);
    EXPECT_EQ (silent->readStatus(), 0);   // abandoned: both stay pending
    EXPECT_EQ (queued->readStatus(), 0);
    EXPECT_EQ (silent->getReferenceCount(), 1);
}

//==============================================================================
// The stalled lookup runs in a child process of its own: in a private mount and network
// namespace, /etc/resolv.conf names a name server on 127.0.0.1 that the child itself listens as
// and never answers (with the longest time-out and most attempts the system resolver takes:
// minutes), and /etc/nsswitch.conf looks host names up only there. Nothing leaves the child's
// own loopback interface. Without the rights for the namespaces the case is skipped.

constexpr const char* childVariable = "GORVANTH_STALLED_RESOLVER_CHILD";
constexpr int childPassed = 0, childFailed = 1, childSkipped = 77;

std::string childFolder;

[[noreturn]] void finishChild (int code, const std::string& line)
{
    std::printf ("stalled lookup: %s\n", line.c_str());
    std::fflush (stdout);
    if (! childFolder.empty())
        std::filesystem::remove_all (childFolder);
    std::_Exit (code);
}

std::string lastError (const char* what)
{
    return std::string (what) + ": " + std::strerror (errno);
}

[[noreturn]] void runWithStalledResolver()
{
    if (::unshare (CLONE_NEWNS | CLONE_NEWNET) != 0)
        finishChild (childSkipped, lastError ("cannot make a private mount and network namespace"));
    // Nothing mounted here reaches the parent's namespace.
    if (::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        finishChild (childSkipped, lastError ("cannot make the mounts private"));

    {
        const int s = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq request {};
        std::strcpy (request.ifr_name, "lo");
        const bool up = s >= 0 && ::ioctl (s, SIOCGIFFLAGS, &request) == 0
                        && (request.ifr_flags |= IFF_UP, ::ioctl (s, SIOCSIFFLAGS, &request) == 0);
        if (s >= 0)
            ::close (s);
        if (! up)
            finishChild (childSkipped, lastError ("cannot bring up the loopback interface"));
    }

    char folderTemplate[] = "/tmp/gorvanth-stalled-lookup-XXXXXX";
    if (::mkdtemp (folderTemplate) == nullptr)
        finishChild (childSkipped, lastError ("cannot make a temporary folder"));
    childFolder = folderTemplate;
    const auto resolvConf = childFolder + "/resolv.conf", nsswitchConf = childFolder + "/nsswitch.conf";
    std::ofstream (resolvConf) << "nameserver 127.0.0.1\noptions timeout:30 attempts:5\n";
    std::ofstream (nsswitchConf) << "hosts: dns\n";
    if (::mount (resolvConf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
        finishChild (childSkipped, lastError ("cannot put a resolv.conf of its own in place"));
    if (::mount (nsswitchConf.c_str(), "/etc/nsswitch.conf", nullptr, MS_BIND, nullptr) != 0)
        finishChild (childSkipped, lastError ("cannot put an nsswitch.conf of its own in place"));

    const int nameServer = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = htons (53);
    if (nameServer < 0 || ::bind (nameServer, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
        finishChild (childSkipped, lastError ("cannot listen as the name server on 127.0.0.1:53"));

    UserDataFolder::setRootForTesting (juce::File (juce::String (childFolder)).getChildFile ("user"));
    auto connection = std::make_unique<SimpleServerConnection> (fast());
    Result::Ptr result;
    connection->post (result, juce::URL ("https://updates.gorvanth-stalled-lookup.test/check"), 1, attemptTimeoutMs);

    // The lookup's query reaches the name server: the attempt is resolving, and stays so.
    pollfd query { nameServer, POLLIN, 0 };
    if (::poll (&query, 1, 20000) != 1)
        finishChild (childFailed, "no query reached the name server within 20 s");

    if (! deletesWithin (connection, deletionDeadlineMs))
        finishChild (childFailed, "deleting the connection waited for the lookup (not back after "
                                      + std::to_string (deletionDeadlineMs) + " ms)");
    if (result->readStatus() != 0)
        finishChild (childFailed, "the abandoned request got a status: " + std::to_string (result->readStatus()));
    finishChild (childPassed, "deleted while the lookup went on");
}

TEST (ConnectionDeletionLookup, WhileAHostNameLookupNeverEndsReturnsWithoutWaitingForIt)
{
    if (std::getenv (childVariable) != nullptr)
        runWithStalledResolver();

    char self[4096] {};
    const auto length = ::readlink ("/proc/self/exe", self, sizeof (self) - 1);
    ASSERT_GT (length, 0);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const juce::String filter = juce::String ("--gtest_filter=") + info->test_suite_name() + "." + info->name();

    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { "env", juce::String (childVariable) + "=1", self, filter }));
    const bool ended = child.waitForProcessToFinish (120000);
    if (! ended)
        child.kill();
    ASSERT_TRUE (ended) << "the child did not end";
    const auto output = child.readAllProcessOutput();
    const auto code = (int) child.getExitCode();
    const auto line = output.fromFirstOccurrenceOf ("stalled lookup: ", false, false).upToFirstOccurrenceOf ("\n", false, false);
    if (code == childSkipped)
        GTEST_SKIP() << "no stalled name server could be set up here: " << line;
    EXPECT_EQ (code, childPassed) << line << "\n" << output;
}
} // namespace
