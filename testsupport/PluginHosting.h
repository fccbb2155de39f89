#pragma once

// Loading a built plug-in the way a host does, through JUCE's VST3 hosting (LV2: Lv2TestHost.h),
// and the host parameter names the tests expect of the instrument and the effects plug-in.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace gvn::test
{
/** The .vst3 bundle folder around a plug-in binary (<name>.vst3/Contents/<arch>/<name>.so). */
inline juce::File vst3BundleOf (const juce::File& binary)
{
    return binary.getParentDirectory().getParentDirectory().getParentDirectory();
}

/** The first plug-in JUCE's VST3 hosting finds in the bundle around `binary`, made at `rate` and
    `block` (buses and preparation left to the caller), or null when it finds none. `error` says why
    one that was found could not be made; `description`, when given, gets what the hosting read. */
inline std::unique_ptr<juce::AudioPluginInstance> loadVst3 (juce::VST3PluginFormat& format, const juce::File& binary,
                                                           double rate, int block, juce::String& error,
                                                           juce::PluginDescription* description = nullptr)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, vst3BundleOf (binary).getFullPathName());
    if (types.isEmpty())
        return nullptr;
    if (description != nullptr)
        *description = *types[0];
    return format.createInstanceFromDescription (*types[0], rate, block, error);
}

/** The host names of a golden parameter list (lines "index<TAB>host index<TAB>host name<TAB>...";
    a row with "-" for its host index is not shown to hosts), by host index. */
inline std::vector<juce::String> goldenHostNames (const juce::File& golden)
{
    std::vector<juce::String> names;
    juce::StringArray lines;
    lines.addLines (golden.loadFileAsString());
    for (const auto& line : lines)
    {
        const auto cells = juce::StringArray::fromTokens (line, "\t", "");
        if (cells.size() < 3 || cells[1].isEmpty() || ! cells[1].containsOnly ("0123456789"))
            continue;
        const int h = cells[1].getIntValue();
        if ((int) names.size() <= h)
            names.resize ((size_t) h + 1);
        names[(size_t) h] = cells[2];
    }
    return names;
}
} // namespace gvn::test
