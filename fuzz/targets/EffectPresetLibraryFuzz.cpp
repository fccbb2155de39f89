// The effect-chain preset library as the preset column uses it: any bytes as a preset file in a
// patch, scanned and loaded through the panel's model (questions answered "Cancel"), then the
// first line of the input typed as the preset's and the patch's new name. The chain that comes
// out is sound, a refused file changes nothing, and whatever was accepted as a name is one entry
// directly inside the library, which nothing leaves.

#include "Utf8Text.h"
#include "InstrumentFuzzSupport.h"
#include "Object.h"
#include "PresetLibrary.h"
#include "PresetPanelModel.h"

#include <cstdint>
#include <cstdlib>

namespace
{
struct Library
{
    juce::File root = gvn::fuzz::userFolder().getChildFile ("effect_presets");
    Object panel;
    std::unique_ptr<PresetPanelModel> model;

    Library()
    {
        Object::linkToParent (&panel, &gvn::fuzz::instrument());
        PresetLibrary::setSleeperForTesting ([] (int) {});
        model = std::make_unique<PresetPanelModel> (panel, root);
        model->setPrompts (std::make_shared<HeadlessPresetPrompts>());
        model->setInstallsFactoryPatch (false);   // the tests install it; here it would only slow each input
    }
};

Library& library()
{
    static Library l;
    return l;
}

/** Nothing but the library folder (and the instrument's own files) in the per-user folder. */
void expectOnlyInside (const juce::File& root)
{
    for (const auto& p : PresetLibrary::scan (root))
        if (root.getChildFile (p.name).getParentDirectory() != root)
            std::abort();
    for (const auto& f : gvn::fuzz::userFolder().findChildFiles (juce::File::findFilesAndDirectories, false))
        if (f.getFileName().startsWith (".factory-presets-"))
            std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    (void) library();
    gvn::fuzz::expectSoundRack();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace gvn::fuzz;
    auto& lib = library();
    auto& model = *lib.model;
    restoreStartState();
    lib.root.deleteRecursively();
    const auto file = lib.root.getChildFile ("fuzz").getChildFile ("input.gvnFX");
    if (! file.getParentDirectory().createDirectory().wasOk() || ! file.replaceWithData (data, size))
        std::abort();

    model.rescanPresets();
    const auto before = instrument().getRack().getChainIndices();
    bool loaded = false;
    model.loadPreset ("fuzz", "input", false, [&loaded] (bool ok) { loaded = ok; });
    if (loaded)
        expectSoundRack();   // else it is the start chain, checked at start-up
    else if (instrument().getRack().getChainIndices() != before)
        std::abort();

    // A typed name is text: the first 300 bytes, cut back to a whole character, when they are
    // UTF-8 (JUCE's strings read past the end of bytes that are not).
    const auto* text = reinterpret_cast<const char*> (data);
    size_t nameBytes = std::min<size_t> (size, 300);
    while (nameBytes > 0 && nameBytes < size && (data[nameBytes] & 0xC0) == 0x80)
        --nameBytes;
    const auto firstLine = Utf8Text::toString (text, nameBytes).value_or (juce::String()).upToFirstOccurrenceOf ("\n", false, false);
    model.pathSelected ("fuzz");
    if (const int row = model.getList().names.indexOf ("input"); row >= 0)
        model.renamePreset (row, firstLine);
    model.renamePatch (firstLine);
    model.rescanPresets();
    expectOnlyInside (lib.root);
    return 0;
}
