#pragma once

#include "EffectMath.h"
#include "RackEffect.h"

namespace EffectRack
{
/** The Booster: a fixed third-order low shelf at 84 Hz that only lifts ("Bottom"), a first-order
    low shelf and a first-order high shelf with adjustable corners (+-16 dB), and an output level.
    Both channels share the smoothed controls; every control glides per sample (0.999/0.001),
    from 0 after each prepare or reset, so the output fades in. */
class Boost : public RackEffect
{
public:
    const char* getName() const override { return "Booster"; }
    int getTypeID() const override { return 123476; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void reset() override;
    void prepare (double sampleRate) override;
    void handleInit() override;

    virtual juce::uint32 getColour() const { return 0xff5f0314; }

    /** The corners and gains of a normalised value (the parameter table). */
    static float bottomGainDb (float v) noexcept { return 9.0f * v; }
    static float lowCornerHz (float v) noexcept { return 2920.0f * v * v * v * v + 80.0f; }
    static float highCornerHz (float v) noexcept { return 9500.0f * v * v * v * v + 500.0f; }
    static float shelfGainDb (float v) noexcept { return 32.0f * v - 16.0f; }

private:
    void initialise (double rate);

    struct Channel
    {
        fx::FirstOrder bottomHigh, bottomLow, lowLp, lowHp, highLp, highHp;
        fx::SecondOrder bottomHigh2, bottomLow2;
    };

    float rate = 0.0f, fs = 1.0f, piOverFs = 0.0f, k0 = 0.0f;
    // Smoothed controls in this order: output gain, high corner, low corner, bottom, low, high gain.
    float value[6] {}, target[6] {};
    Channel channel[2];
    fx::CachedK highK, lowK;
    fx::CachedGain bottomGain, lowGainCache, highGainCache;
};
} // namespace EffectRack
