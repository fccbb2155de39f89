// Helper threads beside a caller: always joined, their failures thrown on the joining thread.
#include "HelperThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

TEST (HelperThreads, JobsRunTheirFailureReachesJoinAndACallerThatThrowsStillJoinsThem)
{
    {
        std::atomic<int> runs { 0 };
        HelperThreads helpers;
        EXPECT_EQ (helpers.start (3, [&] { ++runs; }), 3);
        helpers.join();
        EXPECT_EQ (runs.load(), 3);
        helpers.join();   // a second join finds nothing left
    }
    {
        HelperThreads helpers;
        ASSERT_TRUE (helpers.start ([] { throw std::runtime_error ("helper failed"); }));
        ASSERT_TRUE (helpers.start ([] {}));
        try
        {
            helpers.join();
            ADD_FAILURE() << "the helper's failure is thrown by join";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ (e.what(), "helper failed");
        }
    }
    // Jobs that wait on the caller: the caller throws, the wake lets them return, the destructor
    // joins them (no terminate).
    std::atomic<bool> released { false };
    std::atomic<int> returned { 0 };
    try
    {
        HelperThreads helpers;
        helpers.setWake ([&] {
            released.store (true);
            released.notify_all();
        });
        helpers.start (2, [&] {
            released.wait (false);
            ++returned;
        });
        throw std::runtime_error ("caller failed");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_EQ (returned.load(), 2);
}
