#pragma once

#include "ScopedEnvironmentVariable.h"
#include "TempDir.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <filesystem>
#include <memory>

namespace gvn::test
{
/** JUCE's LV2 hosting with one bundle as its only plug-in. It reads its plug-ins once, from the
    default folders (~/.lv2 first): it is given a home whose ~/.lv2 holds the bundle. (Reading a
    second folder later makes the bundled lilv reload its world, which leaks.) */
class Lv2TestHost
{
public:
    Lv2TestHost (const std::filesystem::path& bundle, const juce::String& uri)
        : home ("gorvanth-lv2-home"), pluginUri (uri)
    {
        const auto lv2Folder = home.path() / ".lv2";
        std::filesystem::create_directories (lv2Folder);
        std::filesystem::create_directory_symlink (bundle, lv2Folder / bundle.filename());
        const ScopedEnvironmentVariable homeWhileReading ("HOME", home.path().c_str());
        format = std::make_unique<juce::LV2PluginFormat>();
    }

    /** The plug-in, or null when the hosting found none in the bundle; `error` says why one that
        was found could not be made. */
    std::unique_ptr<juce::AudioPluginInstance> load (double rate, int blockSize, juce::String& error)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format->findAllTypesForFile (types, pluginUri);
        if (types.isEmpty())
            return nullptr;
        return format->createInstanceFromDescription (*types[0], rate, blockSize, error);
    }

private:
    TempDir home;
    juce::String pluginUri;
    std::unique_ptr<juce::LV2PluginFormat> format;
};
} // namespace gvn::test
