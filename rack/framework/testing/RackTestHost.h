#pragma once

#include "AudioPlugin.h"
#include "EffectParamTable.h"
#include "RackEffectSystem.h"

#include <memory>
#include <vector>

namespace EffectRack
{
/** The effect-rack parameter section of the plug-in. */
inline constexpr int rackParameterSection = 2;

/** A small plug-in that hosts rack effects the way the product does, for tests and benchmarks:
    it declares each effect's parameters from the plug-ins' own effect parameter table (the same
    rows, names, labels and defaults; one copy per effect instead of three), binds them
    (addParamIndex), registers the effect with its own RackEffectSystem and, in processBlock, runs
    the chain in internal blocks of 16 frames with the play head's position (or the one set with
    setPosition).

    It is a real AudioPlugin: parameter writes, defaults, section counters and host adapters
    behave as in the product. Construct and destroy it on the test's main thread. */
class RackTestHost : public AudioPlugin
{
public:
    /** Internal block length of the instrument's sampler, which drives the chain. */
    static constexpr int internalBlock = 16;

    RackTestHost();
    ~RackTestHost() override;

    /** Declares the parameters of `effect` from the table rows of its type (names ending in the
        instance number `instance`), binds them, sets the parameter host and registers the effect
        with the chain (which calls handleInit). The host takes a reference. Returns the effect. */
    RackEffect* addEffect (RackEffect* effect, int instance = 1);

    /** The same with rows of the caller's own (test effects that stand in for a type). */
    RackEffect* addEffect (RackEffect* effect, const gvn::params::EffectTypeParams& rows, int instance = 1);

    /** The chain. */
    RackEffectSystem& getChain() noexcept { return *chain; }

    /** Sets a parameter of an effect by local number (host and editor told, as the GUI does). */
    void setEffectParam (RackEffect& effect, int local, float value);

    /** The position handed to the chain when no play head is attached. */
    void setPosition (const PlayPosition& p) { position = p; }

    /** Prepares as a host would (rate, max block) and builds an arena big enough for
        `maxBlock` frames plus `extraScratchBytes` for the effects. */
    void prepareHost (double rate, int maxBlock, size_t extraScratchBytes = 1 << 20);

    /** The arena the chain runs with. */
    AlignedScratchArena& getScratch() noexcept { return *scratch; }

    /** With true (the default) prepareHost also prepares the effects that are not in the chain,
        so that tests may render any registered effect on its own (renderStandalone); with false
        only the chain's effects are prepared, as in the plug-ins. */
    bool prepareEveryEffect = true;

    /** Bypass-all flag handed to the chain. */
    bool bypassAll = false;

    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }

    /** Runs one effect on its own over a stereo buffer in blocks of `blockSize` frames (no chain,
        no crossfade), with padded 16-byte aligned work buffers as the chain hands them. The
        effect must be prepared. */
    static void renderStandalone (RackEffect& effect, float* left, float* right, int numSamples,
                                  AlignedScratchArena& scratch, const PlayPosition& position,
                                  int blockSize = internalBlock);

protected:
    juce::AudioProcessorEditor* createPluginEditor() override { return nullptr; }
    void prepare (int samplesPerBlock, double sampleRate) override;
    void process (juce::AudioBuffer<float>& buffer, APlugEventQueue& queue) override;

private:
    std::unique_ptr<RackEffectSystem> chain;
    std::unique_ptr<AlignedScratchArena> scratch;
    PlayPosition position;
    size_t extraScratch = 1 << 20;
};
} // namespace EffectRack
