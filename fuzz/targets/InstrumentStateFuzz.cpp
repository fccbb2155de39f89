// The instrument's saved state from a host, loaded into the whole instrument (VorlakPlugin with its
// 102 effects): setStateInformation, then the state it holds must save and load back unchanged;
// then the same bytes as the effect-rack section alone (what an effect-chain preset or the
// editor's rack copy loads), and as the default preset file "presets/default.gvn" read the way
// construction reads it. After each load the chain holds at most 60 distinct effects, and noise
// through it comes out finite.
//
// A refused load changes nothing (holdsStartState), so the checks of the state the instrument
// then holds are those of the start state, made once at start-up; an input pays for them only
// when something loaded.
//
// The instrument runs without a sample library (its per-user folder is a fresh temp folder), so
// nothing but the state and the rack is exercised.

#include "InstrumentFuzzSupport.h"
#include "StateRoundTrip.h"

#include "TSVSerializer.h"

#include <cstdint>
#include <cstdlib>

namespace
{
/** The effect-rack section saves, loads back and saves to the same text. */
void expectRackRoundTrip (VorlakPlugin& p)
{
    TSVSerializer a, b;
    p.saveParametersTo (a, 2);
    if (! p.loadParametersFrom (a, 2))
        std::abort();
    p.saveParametersTo (b, 2);
    juce::MemoryBlock textA, textB;
    a.writeToMemoryBlock (textA);
    b.writeToMemoryBlock (textB);
    if (textA != textB)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    using namespace gvn::fuzz;
    auto& p = instrument();
    expectSoundRack();
    expectStateRoundTrip (p);
    expectRackRoundTrip (p);
    restoreStartState();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace gvn::fuzz;
    auto& p = instrument();
    restoreStartState();

    p.setStateInformation (data, (int) size);
    const bool hostLoaded = ! holdsStartState();
    if (hostLoaded)
    {
        expectSoundRack();
        expectStateRoundTrip (p);
    }

    // The effect-rack section alone: it needs no preset names, so more of the chain parser runs.
    // It starts from whatever the host state left (the same for the same input).
    TSVSerializer store;
    if (store.parseText (reinterpret_cast<const char*> (data), size))
    {
        if (p.loadParametersFrom (store, 2))
            expectSoundRack();
        if (hostLoaded || ! holdsStartState())
            expectRackRoundTrip (p);
    }

    // The default preset file.
    static const auto defaultPreset = UserDataFolder::root().getChildFile ("presets").getChildFile ("default.gvn");
    if (! defaultPreset.replaceWithData (data, size))
        std::abort();
    TSVSerializer fromFile;
    if (fromFile.loadFromFile (defaultPreset) && p.loadParametersFrom (fromFile, -1))
        expectSoundRack();
    return 0;
}
