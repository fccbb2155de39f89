/*
 * Chooses the per-user folder by precedence: the override set in this process, then an absolute
 * path from the environment, then the platform's application-data folder. The choice is made
 * afresh on each call, so a new override counts from the next call to root(). One mutex guards the
 * override.
 */
#include "UserDataFolder.h"

#include "Utf8Text.h"

#include <cstdlib>
#include <mutex>

namespace
{
std::mutex& overrideLock()
{
    static std::mutex lock;
    return lock;
}

juce::File& overrideFolder()
{
    static juce::File folder;
    return folder;
}
} // namespace

juce::File UserDataFolder::root()
{
    {
        const std::lock_guard<std::mutex> guard (overrideLock());
        if (overrideFolder() != juce::File())
            return overrideFolder();
    }

    if (const char* fromEnvironment = std::getenv (environmentVariable))
    {
        const auto path = Utf8Text::toString (fromEnvironment);
        // A relative path is passed over, since its meaning would change with the working
        // directory.
        if (path && juce::File::isAbsolutePath (*path))
            return juce::File (*path);
    }

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Quenmark")
        .getChildFile ("Gorvanth");
}

juce::File UserDataFolder::ensureRoot()
{
    auto folder = root();
    if (folder.isDirectory() || folder.createDirectory().wasOk())
        return folder;
    return {};
}

void UserDataFolder::setRootForTesting (const juce::File& folder)
{
    const std::lock_guard<std::mutex> guard (overrideLock());
    overrideFolder() = folder;
}
