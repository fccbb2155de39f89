// The main() of every test program. Before any test runs it gives the process a home of its own:
// HOME and the XDG base folders point into a fresh temp folder, and the per-user folder into
// another (through the same environment variable the deliverables honour). No test reads or
// writes the real home folder, and no test sees what an earlier test program left in it.

#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // An X display opened by a GUI test still finds its key while HOME is elsewhere.
    if (const char* home = std::getenv ("HOME"); home != nullptr && std::getenv ("XAUTHORITY") == nullptr)
    {
        const auto key = std::filesystem::path (home) / ".Xauthority";
        std::error_code error;
        if (std::filesystem::exists (key, error))
            ::setenv ("XAUTHORITY", key.c_str(), 1);
    }

    gvn::test::TempDir home ("gorvanth-home");
    ::setenv ("HOME", home.path().c_str(), 1);
    const std::pair<const char*, const char*> xdgFolders[] {
        { "XDG_CONFIG_HOME", ".config" }, { "XDG_CACHE_HOME", ".cache" },
        { "XDG_DATA_HOME", ".local/share" }, { "XDG_STATE_HOME", ".local/state" },
    };
    for (const auto& [variable, folder] : xdgFolders)
        ::setenv (variable, (home.path() / folder).c_str(), 1);

    gvn::test::TempDir userFolder ("gorvanth-user");
    ::setenv ("GORVANTH_USER_DATA_DIR", userFolder.path().c_str(), 1);
    return RUN_ALL_TESTS();
}
