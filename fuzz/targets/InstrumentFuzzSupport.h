#pragma once

// What the instrument's fuzz targets share: one VorlakPlugin for the whole run, built in a fresh
// per-user folder (removed at exit) with JUCE started as a host would, the state it started with
// (put back only after an input changed it), and the check that the effect chain it holds is
// sound.

#include "FuzzUserFolder.h"
#include "TSVSerializer.h"
#include "VorlakPlugin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>

namespace gvn::fuzz
{
constexpr double fuzzRate = 48000.0;
constexpr int fuzzBlock = 64;

struct Instrument
{
    std::unique_ptr<VorlakPlugin> plugin;
    juce::MemoryBlock startState;
    TSVSerializer startStore;   ///< the same, parsed once
    uint32_t startEdits = 0;    ///< the rack's edit count when the start state was last loaded
    juce::String startPatch, startPreset;
};

inline Instrument& instrumentAndState()
{
    // Static order: the folder first (removed last), then JUCE, then the instrument (destroyed
    // first, before JUCE shuts down).
    (void) userFolder();
    static juce::ScopedJuceInitialiser_GUI juce;
    static Instrument instance = []
    {
        Instrument i;
        i.plugin = std::make_unique<VorlakPlugin>();
        i.plugin->prepareToPlay (fuzzRate, fuzzBlock);
        i.plugin->getStateInformation (i.startState);
        i.plugin->saveParametersTo (i.startStore, -1);
        i.startEdits = i.plugin->getRack().getEditCount();
        i.startPatch = i.plugin->getCurrentPatchName();
        i.startPreset = i.plugin->getCurrentPresetName();
        return i;
    }();
    return instance;
}

inline VorlakPlugin& instrument() { return *instrumentAndState().plugin; }

/** Whether the instrument still holds the state it was built with. Every change the targets
    make is a state, section or preset load that was accepted (each rebuilds the chain, so the
    rack's edit count moves), a chain edit, or a new patch or preset name; a refused load changes
    nothing. */
inline bool holdsStartState()
{
    auto& i = instrumentAndState();
    return i.plugin->getRack().getEditCount() == i.startEdits && i.plugin->getCurrentPatchName() == i.startPatch
           && i.plugin->getCurrentPresetName() == i.startPreset;
}

/** Every input starts from the state the instrument was built with (so that an input does the
    same whatever ran before it). The full load is what an input costs most, and most inputs are
    refused, so it runs only after an input that changed the state. */
inline void restoreStartState()
{
    auto& i = instrumentAndState();
    if (holdsStartState())
        return;
    if (! i.plugin->loadParametersFrom (i.startStore, -1))
        std::abort();
    i.startEdits = i.plugin->getRack().getEditCount();
    if (! holdsStartState())
        std::abort();
}

/** The chain holds at most 60 distinct effects of the rack, and noise through it comes out
    finite (the blocks the sampler would hand it: 16 frames). Aborts otherwise. */
inline void expectSoundRack()
{
    auto& rack = instrument().getRack();
    const auto chain = rack.getChainIndices();
    if ((int) chain.size() > EffectRack::RackEffectSystem::maxChainLength)
        std::abort();
    std::set<int> seen;
    for (int index : chain)
        if (index < 0 || index >= rack.getNumRegistered() || ! seen.insert (index).second)
            std::abort();

    static AlignedScratchArena arena { EffectRack::RackEffectSystem::scratchBytesForBlock (fuzzBlock, 64), 64 };
    static juce::Random random (7);
    EffectRack::PlayPosition position;
    position.bpm = 120.0;
    position.timeSigNumerator = 4;
    position.timeSigDenominator = 4;
    float left[EffectRack::RackEffectSystem::chunkFrames], right[EffectRack::RackEffectSystem::chunkFrames];
    for (int block = 0; block < 8; ++block)
    {
        for (int i = 0; i < EffectRack::RackEffectSystem::chunkFrames; ++i)
        {
            left[i] = random.nextFloat() * 0.5f - 0.25f;
            right[i] = random.nextFloat() * 0.5f - 0.25f;
        }
        rack.process (left, right, nullptr, nullptr, EffectRack::RackEffectSystem::chunkFrames, arena, false, position);
        for (int i = 0; i < EffectRack::RackEffectSystem::chunkFrames; ++i)
            if (! std::isfinite (left[i]) || ! std::isfinite (right[i]))
                std::abort();
    }
}
/** Calls one of the instrument's named methods with up to two arguments and a result. */
template <typename R, typename... Args>
R callMethod (const char* name, Args... args)
{
    R result {};
    helper::DynamicMethodParamStack stack;
    int k = 0;
    (stack.setArg (k++, &args), ...);
    stack.setResult (&result);
    instrument().callDynamicMethod (juce::Identifier (name), stack);
    return result;
}
} // namespace gvn::fuzz
