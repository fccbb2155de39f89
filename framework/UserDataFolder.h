#pragma once

#include <juce_core/juce_core.h>

/** The per-user folder that holds presets, settings, loops and the sample-library path.

    It is the user's application-data folder + "Quenmark" / "Gorvanth", unless the environment
    variable GORVANTH_USER_DATA_DIR names another root (tests, the plug-in manifest step and
    anyone who wants a portable set-up use it), or a test has set one with setRootForTesting(). */
class UserDataFolder
{
public:
    /** The folder itself; not created here. */
    static juce::File root();

    /** root(), created if missing; an invalid File when it cannot be created. */
    static juce::File ensureRoot();

    /** Overrides the root for this process (an empty File restores the default rule). */
    static void setRootForTesting (const juce::File& folder);

    /** The environment variable that moves the root. */
    static constexpr const char* environmentVariable = "GORVANTH_USER_DATA_DIR";
};
