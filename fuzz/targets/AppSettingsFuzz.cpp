// The instrument's one-value settings files in the per-user folder ("QXV.qxv", the resample level,
// the sustain default, the three "_norm" times, "scale.txt", and "light.txt"'s number reader): the
// input is written as the text of each, then every getter must give a value in its allowed range.

#include "AppDataFiles.h"
#include "FuzzUserFolder.h"
#include "Utf8Text.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
void put (const char* name, const uint8_t* data, size_t size)
{
    juce::File file;
    if (! getAppDataFile (file, AppData::instrument, name) || ! file.replaceWithData (data, size))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    (void) gvn::fuzz::userFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    (void) gvn::fuzz::userFolder();
    using C = ConfigOnMyComputer;
    for (const char* name : { C::preloadFile, C::resampleLevelFile, C::sustainDefaultFile, C::chordNormFile,
                              C::sampleOffsetNormFile, C::legatoNormFile, C::scaleFile })
        put (name, data, size);

    const int preload = C::GetDFDLengthFromSystem();
    if (preload < C::minPreloadKb || preload > C::maxPreloadKb)
        std::abort();
    const int level = C::GetResampleLevel();
    if (level < 0 || level > 6)
        std::abort();
    (void) C::GetSustainDefaultState();
    for (const char* name : { C::chordNormFile, C::sampleOffsetNormFile, C::legatoNormFile })
    {
        const float v = C::getNormalised (name, "0.5");
        if (! std::isfinite (v) || v < 0.0f || v > 1.0f)
            std::abort();
    }
    // "light.txt" is read by the editor the same way, through the strict number reader.
    const auto text = Utf8Text::toString (data, size).value_or (juce::String());
    if (! std::isfinite (numberOfSettingText (text, 0.5)))
        std::abort();
    const float scale = C::GetDisplayScale();
    if (! (scale >= 1.0f && scale <= 2.0f))
        std::abort();
    return 0;
}
