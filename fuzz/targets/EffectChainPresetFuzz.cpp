// Effect-chain preset files (".gvnFX" in the per-user "effect_presets" folder), opened by name
// through the instrument's named method as the editor opens them. The chain that comes out is
// sound (at most 60 distinct effects, finite output); a preset that opened saves under another
// name, opens again to the same chain and saves to the same bytes. The first two lines of the
// input are also tried as a folder and preset name: a name either is refused or names a file
// inside the presets folder. A preset that is refused changes nothing.

#include "InstrumentFuzzSupport.h"
#include "Utf8Text.h"

#include <cstdint>
#include <cstdlib>

namespace
{
const juce::String folder ("fuzz");

bool openPreset (const juce::String& name)
{
    return gvn::fuzz::callMethod<bool> ("effect::openEffectChainPresetFromFile", folder, name);
}

bool savePreset (const juce::String& name)
{
    return gvn::fuzz::callMethod<bool> ("effect::saveEffectChainPresetToFile", folder, name);
}

void checkNames (const uint8_t* data, size_t size)
{
    const auto* text = reinterpret_cast<const char*> (data);
    const auto decoded = Utf8Text::toString (text, std::min<size_t> (size, 4096));
    if (! decoded)
        return;
    juce::StringArray lines;
    lines.addLines (*decoded);
    if (lines.size() < 2)
        return;
    const auto file = VorlakPlugin::effectPresetFile (lines[0], lines[1]);
    if (file != juce::File() && ! file.isAChildOf (VorlakPlugin::effectPresetFolder()))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    gvn::fuzz::instrument();
    gvn::fuzz::expectSoundRack();
    if (! VorlakPlugin::effectPresetFolder().getChildFile (folder).createDirectory().wasOk())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace gvn::fuzz;
    auto& p = instrument();
    restoreStartState();
    checkNames (data, size);

    const auto input = VorlakPlugin::effectPresetFile (folder, "input");
    if (! input.replaceWithData (data, size))
        std::abort();
    // A refused preset changes nothing: the chain is still the start chain, checked at start-up.
    if (! openPreset ("input"))
    {
        if (! holdsStartState())
            std::abort();
        return 0;
    }
    expectSoundRack();

    const auto chain = p.getRack().getChainIndices();
    if (! savePreset ("again"))
        std::abort();
    p.getRack().replaceChain ({});
    if (! openPreset ("again") || p.getRack().getChainIndices() != chain)
        std::abort();
    if (! savePreset ("third"))
        std::abort();
    juce::MemoryBlock again, third;
    VorlakPlugin::effectPresetFile (folder, "again").loadFileAsData (again);
    VorlakPlugin::effectPresetFile (folder, "third").loadFileAsData (third);
    if (again != third)
        std::abort();
    return 0;
}
