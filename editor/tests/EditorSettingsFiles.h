#pragma once

// The editor's one-value settings files as the window tests set them: software rendering, the
// middle light, no user scale.
#include "AppDataFiles.h"

namespace editortest
{
/** A settings file of the instrument's per-user folder. */
inline juce::File settingFile (const char* name)
{
    juce::File f;
    getAppDataFile (f, AppData::instrument, name);
    return f;
}

/** Replaces a settings file of the instrument's per-user folder (whatever stood there, a folder too). */
inline void writeSetting (const char* name, const juce::String& text)
{
    auto f = settingFile (name);
    f.deleteRecursively();
    f.replaceWithText (text);
}

/** Software rendering (the test display has no OpenGL to count on), light 0.5, scale 0. */
inline void writeWindowTestSettings()
{
    writeSetting ("GPUConfig.txt", "0");
    writeSetting ("light.txt", "0.5");
    writeSetting ("scale.txt", "0");
}
} // namespace editortest
