// The main() of every test program: it points the per-user folder at a fresh temp folder
// (through the same environment variable the deliverables honour) before any test runs, so
// no test ever reads or writes the real home folder.

#include "TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    gvn::test::TempDir userFolder ("gorvanth-user");
    ::setenv ("GORVANTH_USER_DATA_DIR", userFolder.path().c_str(), 1);
    return RUN_ALL_TESTS();
}
