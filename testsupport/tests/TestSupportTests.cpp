// The guarantees every test program relies on: a home folder of its own, golden files that
// change only when asked to, and environment variables put back after a test changed them.

#include "Golden.h"
#include "ScopedEnvironmentVariable.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace
{
// Asks the account database instead of HOME, since HOME is the very value under test. Empty when
// the user has no record.
std::string accountHome()
{
    const passwd* record = ::getpwuid (::getuid());
    return record != nullptr && record->pw_dir != nullptr ? record->pw_dir : "";
}

// An unset variable becomes an empty path, which isInside() rejects against an absolute parent, so
// the expectation fails cleanly.
std::filesystem::path variable (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? std::filesystem::path (value) : std::filesystem::path();
}

// Compares path text only, without resolving symbolic links. Against "/tmp/a", "/tmp/a/b" gives
// "b" and passes, "/tmp/c" gives "../c" and fails, and "/tmp/a" itself gives "." and passes.
bool isInside (const std::filesystem::path& child, const std::filesystem::path& parent)
{
    const auto relative = child.lexically_normal().lexically_relative (parent.lexically_normal());
    return ! relative.empty() && *relative.begin() != "..";
}
} // namespace

TEST (TestHome, IsAFreshTempFolderAndNotTheAccountsHome)
{
    const auto home = variable ("HOME");
    ASSERT_FALSE (home.empty());
    // Canonical forms are compared so that a symbolic link leading to the account's home still
    // counts as that home.
    EXPECT_NE (std::filesystem::weakly_canonical (home), std::filesystem::weakly_canonical (accountHome()));
    EXPECT_TRUE (isInside (home, std::filesystem::temp_directory_path())) << home;
    EXPECT_TRUE (std::filesystem::is_directory (home)) << home;
    for (const char* name : { "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME" })
    {
        EXPECT_TRUE (isInside (variable (name), home)) << name << " = " << variable (name);
    }
    EXPECT_TRUE (isInside (variable ("GORVANTH_USER_DATA_DIR"), std::filesystem::temp_directory_path()));
}

TEST (GoldenUpdate, OnlyTheValueOneRewritesTheGoldenFiles)
{
    // "10" and " 1" pin down an exact match: reading a prefix or parsing a number would accept one
    // of them.
    const std::pair<const char*, bool> cases[] {
        { nullptr, false }, { "", false }, { "0", false }, { "no", false }, { "yes", false },
        { "true", false }, { "10", false }, { " 1", false }, { "1", true },
    };
    for (const auto& [value, rewrites] : cases)
    {
        EXPECT_EQ (gvn::test::updateGoldenRequested (value), rewrites) << (value != nullptr ? value : "(unset)");
    }

    {
        const gvn::test::ScopedEnvironmentVariable off ("GORVANTH_UPDATE_GOLDEN", "0");
        EXPECT_FALSE (gvn::test::updateGoldenRequested());
    }
    {
        const gvn::test::ScopedEnvironmentVariable on ("GORVANTH_UPDATE_GOLDEN", "1");
        EXPECT_TRUE (gvn::test::updateGoldenRequested());
    }
}

TEST (ScopedEnvironmentVariable, PutsBackTheOldValueOrNoVariable)
{
    const char* name = "GORVANTH_TEST_SCOPED_VARIABLE";
    // Maps a missing variable to "(unset)", so the checks can tell it from one set to an empty
    // string.
    const auto value = [name] { const char* v = std::getenv (name); return v != nullptr ? std::string (v) : std::string ("(unset)"); };
    ::unsetenv (name);
    {
        const gvn::test::ScopedEnvironmentVariable set (name, "a");
        EXPECT_EQ (value(), "a");
    }
    EXPECT_EQ (value(), "(unset)");

    ::setenv (name, "old", 1);
    {
        const gvn::test::ScopedEnvironmentVariable changed (name, "new");
        EXPECT_EQ (value(), "new");
        {
            // Nested guards unwind innermost first: this one puts back "new", the value it found,
            // and only then does the outer one put back "old".
            const gvn::test::ScopedEnvironmentVariable removed (name, nullptr);
            EXPECT_EQ (value(), "(unset)");
        }
        EXPECT_EQ (value(), "new");
    }
    EXPECT_EQ (value(), "old");
    {
        // An empty string sets the variable to empty; only a null pointer removes it.
        const gvn::test::ScopedEnvironmentVariable empty (name, "");
        EXPECT_EQ (value(), "");
    }
    EXPECT_EQ (value(), "old");
    ::unsetenv (name);
}
