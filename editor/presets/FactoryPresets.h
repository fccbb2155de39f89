#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The "factory" patch the instrument ships: effect-chain presets that gorvanth-presetgen writes
    from tools/presetgen/factory-presets.txt when the instrument is built, embedded in the
    program, and installed into the library the first time a library without a "factory" patch
    is scanned. Message thread only. */
namespace FactoryPresets
{
/** One preset: its name and the text of its file. */
struct Entry
{
    const char* name;
    const char* text;
};

/** The presets, in the order of their descriptions (generated source). */
const std::vector<Entry>& entries();

/** When libraryRoot holds nothing named "factory" (in any form), writes the presets into a new
    folder beside the library and moves it into place in one step that never replaces anything,
    so a patch of the user's own of that name is never touched and a scan never sees half a
    patch. True when the patch was installed. */
bool installIfMissing (const juce::File& libraryRoot);
} // namespace FactoryPresets
