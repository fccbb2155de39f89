#pragma once

// The per-user folder of a fuzz target: the settings and files a target writes go to a fresh temp
// folder, never to the real home.

#include "UserDataFolder.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <stdlib.h>

namespace gvn::fuzz
{
/** A temp folder made the per-user folder on first use (call it before anything reads the
    per-user folder, e.g. from LLVMFuzzerInitialize); removed at exit. */
inline const juce::File& userFolder()
{
    static const struct Folder
    {
        juce::File file;
        Folder()
        {
            char pattern[] = "/tmp/gorvanth-fuzz-XXXXXX";
            if (::mkdtemp (pattern) == nullptr)
                std::abort();
            file = juce::File (pattern);
            ::setenv (UserDataFolder::environmentVariable, pattern, 1);
        }
        ~Folder() { file.deleteRecursively(); }
    } folder;
    return folder.file;
}
} // namespace gvn::fuzz
