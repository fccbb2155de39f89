/*
 * Exercises an object that exists only while at least one User does: the first User creates it,
 * overlapping ones share it, and the last one deletes it. Creation and deletion each write a line
 * to stderr, so most tests start a capture, let their users come and go in an inner scope, stop
 * the capture and then compare the lines. The live-object counter is shared by the tests and must
 * be back at zero after each.
 */
#include "SharedSingleton.h"
#include "StderrCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// This type stays outside the unnamed namespace because the expected log lines hold its mangled
// name: 14 is the length of GVNSamplePatch, and an enclosing namespace would change the text.
struct GVNSamplePatch
{
    static inline std::atomic<int> alive { 0 };
    GVNSamplePatch() { ++alive; }
    virtual ~GVNSamplePatch() { --alive; }
    int library = 3;
};

/** Used by one test only: its first creation in the process is the one that test sees. */
struct QuietFirst
{
    // Only the very first creation line is dropped. The deletion after it and every later creation
    // are still logged.
    static constexpr bool countedSingletonLogsFirstCreation = false;
};

namespace prefDetails
{
struct PrefInfoCollector : SharedSingleton<PrefInfoCollector>
{
    int counters = 0;
};
} // namespace prefDetails

namespace
{
using PatchUser = SharedSingleton<GVNSamplePatch>::User;
using Lines = std::vector<std::string>;

const std::string createLine = "CountedSingleton create:14GVNSamplePatch";
const std::string deleteLine = "CountedSingleton delete:14GVNSamplePatch";

struct Throwing
{
    Throwing()
    {
        // The flag starts as true, so creation fails until the test clears it.
        if (failNext)
            throw std::runtime_error ("refused");
    }
    static inline bool failNext = true;
};
} // namespace

TEST (SharedSingleton, OverlappingUsersShareOneObjectAndLogExactLines)
{
    gvn::test::StderrCapture capture;
    {
        // Held by pointer so that it can end before the second user, which is declared later in
        // the same scope.
        auto first = std::make_unique<PatchUser>();
        auto* object = PatchUser::get();
        ASSERT_NE (object, nullptr);
        EXPECT_EQ (object->library, 3);

        PatchUser second;
        first.reset();
        EXPECT_EQ (PatchUser::get(), object) << "the second user keeps the same object";
        EXPECT_EQ (GVNSamplePatch::alive.load(), 1);
    }
    EXPECT_EQ (GVNSamplePatch::alive.load(), 0);
    EXPECT_EQ (SharedSingleton<GVNSamplePatch>::getInstance(), nullptr);
    capture.stop();
    EXPECT_EQ (capture.lines(), (Lines { createLine, deleteLine }));
}

TEST (SharedSingleton, UsersWithoutOverlapCreateAFreshObjectEachTime)
{
    gvn::test::StderrCapture capture;
    for (int round = 0; round < 2; ++round)
    {
        PatchUser user;
        EXPECT_NE (PatchUser::get(), nullptr);
        EXPECT_EQ (GVNSamplePatch::alive.load(), 1);
    }
    capture.stop();
    EXPECT_EQ (capture.lines(), (Lines { createLine, deleteLine, createLine, deleteLine }));
}

TEST (SharedSingleton, ATypeMayKeepItsFirstCreationSilent)
{
    gvn::test::StderrCapture capture;
    for (int round = 0; round < 2; ++round)
    {
        // The second user adds a share but no line. Two rounds therefore give three lines: a
        // deletion, then a creation and a deletion.
        SharedSingleton<QuietFirst>::User first, second;
        EXPECT_NE (SharedSingleton<QuietFirst>::getInstance(), nullptr);
    }
    capture.stop();
    EXPECT_EQ (capture.lines(), (Lines { "CountedSingleton delete:10QuietFirst", "CountedSingleton create:10QuietFirst",
                                         "CountedSingleton delete:10QuietFirst" }));
}

TEST (SharedSingleton, NestedTypeNameAndSelfDerivedHeldType)
{
    gvn::test::StderrCapture capture;
    {
        SharedSingleton<prefDetails::PrefInfoCollector>::User user;
        EXPECT_NE (prefDetails::PrefInfoCollector::getInstance(), nullptr);
    }
    capture.stop();
    EXPECT_EQ (capture.lines(), (Lines { "CountedSingleton create:N11prefDetails17PrefInfoCollectorE",
                                         "CountedSingleton delete:N11prefDetails17PrefInfoCollectorE" }));
}

TEST (SharedSingleton, ConcurrentUsersKeepCountsAndLinesBalanced)
{
    gvn::test::StderrCapture capture;
    std::atomic<bool> sawNull { false };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back ([&] {
            for (int i = 0; i < 200; ++i)
            {
                // While this user lives, the object may not vanish, whatever the other seven
                // threads release.
                PatchUser user;
                if (PatchUser::get() == nullptr || PatchUser::get()->library != 3)
                    sawNull = true;
            }
        });
    for (auto& t : threads)
        t.join();
    capture.stop();

    EXPECT_FALSE (sawNull.load());
    EXPECT_EQ (SharedSingleton<GVNSamplePatch>::getUserCount(), 0);
    EXPECT_EQ (GVNSamplePatch::alive.load(), 0);

    int creates = 0, deletes = 0;
    for (const auto& line : capture.lines())
    {
        creates += line == createLine;
        deletes += line == deleteLine;
        ASSERT_TRUE (line == createLine || line == deleteLine) << line;
    }
    // How often the 1600 users overlap depends on scheduling, so the number of creations is not
    // fixed; only the balance with deletions is.
    EXPECT_GE (creates, 1);
    EXPECT_EQ (creates, deletes);
}

TEST (SharedSingleton, AFailedCreationLeavesNoShareBehind)
{
    using ThrowingUser = SharedSingleton<Throwing>::User;
    // The constructor throws, so no User destructor runs to give the share back; the count must be
    // restored during the failed creation itself.
    EXPECT_THROW (ThrowingUser(), std::runtime_error);
    EXPECT_EQ (SharedSingleton<Throwing>::getUserCount(), 0);

    Throwing::failNext = false;
    gvn::test::StderrCapture capture;
    {
        ThrowingUser user;
        EXPECT_NE (ThrowingUser::get(), nullptr);
    }
    capture.stop();
    EXPECT_EQ (capture.lines().size(), 2u);
}
