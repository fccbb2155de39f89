// The guarantees every test program relies on: a home folder of its own, and golden files that
// change only when asked to.

#include "Golden.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace
{
std::string accountHome()
{
    const passwd* record = ::getpwuid (::getuid());
    return record != nullptr && record->pw_dir != nullptr ? record->pw_dir : "";
}

std::filesystem::path variable (const char* name)
{
    const char* value = std::getenv (name);
    return value != nullptr ? std::filesystem::path (value) : std::filesystem::path();
}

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
    const std::pair<const char*, bool> cases[] {
        { nullptr, false }, { "", false }, { "0", false }, { "no", false }, { "yes", false },
        { "true", false }, { "10", false }, { " 1", false }, { "1", true },
    };
    for (const auto& [value, rewrites] : cases)
    {
        EXPECT_EQ (gvn::test::updateGoldenRequested (value), rewrites) << (value != nullptr ? value : "(unset)");
    }

    const char* saved = std::getenv ("GORVANTH_UPDATE_GOLDEN");
    const std::string savedValue = saved != nullptr ? saved : "";
    ::setenv ("GORVANTH_UPDATE_GOLDEN", "0", 1);
    EXPECT_FALSE (gvn::test::updateGoldenRequested());
    ::setenv ("GORVANTH_UPDATE_GOLDEN", "1", 1);
    EXPECT_TRUE (gvn::test::updateGoldenRequested());
    if (saved != nullptr)
        ::setenv ("GORVANTH_UPDATE_GOLDEN", savedValue.c_str(), 1);
    else
        ::unsetenv ("GORVANTH_UPDATE_GOLDEN");
}
