#include "FactoryPresets.h"

#include "AtomicFileSave.h"
#include "PresetLibrary.h"
#include "SafeFileName.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

bool FactoryPresets::installIfMissing (const juce::File& libraryRoot)
{
    if (libraryRoot == juce::File())
        return false;
    const auto target = libraryRoot.getChildFile ("factory");
    struct stat st {};
    if (::lstat (target.getFullPathName().toRawUTF8(), &st) == 0)
        return false;
    if (! libraryRoot.isDirectory() && ! libraryRoot.createDirectory().wasOk())
        return false;

    // Written beside the library (not inside it, where a scan would list it), then moved in.
    const auto staging = libraryRoot.getParentDirectory().getNonexistentChildFile (".factory-presets-", "");
    bool ok = staging.createDirectory().wasOk();
    // Written in name order: the scan lists presets by the second they were written, then by
    // name, so the patch reads in name order however long the writing takes.
    auto sorted = entries();
    std::sort (sorted.begin(), sorted.end(), [] (const Entry& a, const Entry& b) { return juce::String (a.name).compare (b.name) < 0; });
    for (const auto& e : sorted)
    {
        if (! ok)
            break;
        const auto file = SafeFileName::childOf (staging, juce::String (e.name) + PresetLibrary::extension);
        ok = file != juce::File() && AtomicFileSave::save (file, e.text, std::strlen (e.text)).ok();
    }
    ok = ok && PresetLibrary::moveRetried (staging, target) == PresetLibrary::MoveResult::moved;
    if (! ok)
        staging.deleteRecursively();
    return ok;
}
