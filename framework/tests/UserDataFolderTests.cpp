/*
 * Checks how the root folder for user data is chosen: an override set by a test, then an
 * environment variable, and a default when the variable holds a relative path.
 */
#include "ScopedEnvironmentVariable.h"
#include "TempDir.h"
#include "UserDataFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>

TEST (UserDataFolder, TestsNeverSeeTheRealHome)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    EXPECT_FALSE (UserDataFolder::root().isAChildOf (home));
    EXPECT_TRUE (UserDataFolder::ensureRoot().isDirectory());
}

TEST (UserDataFolder, OverrideAndEnvironmentChooseTheRoot)
{
    gvn::test::TempDir dir;
    const juce::File chosen (juce::String (dir.path().string()));
    UserDataFolder::setRootForTesting (chosen.getChildFile ("x"));
    EXPECT_EQ (UserDataFolder::root(), chosen.getChildFile ("x"));
    // An empty File removes the override, so the checks below see the environment again.
    UserDataFolder::setRootForTesting ({});

    // The variable must be set, since a std::string cannot be built from a null pointer.
    const std::string saved = std::getenv (UserDataFolder::environmentVariable);
    {
        const gvn::test::ScopedEnvironmentVariable relative (UserDataFolder::environmentVariable, "relative/path");
        EXPECT_TRUE (UserDataFolder::root().getFullPathName().endsWith ("Quenmark/Gorvanth"));
    }
    EXPECT_EQ (UserDataFolder::root().getFullPathName(), juce::String (saved));
}
