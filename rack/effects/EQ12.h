#pragma once

#include "EffectMath.h"
#include "RackEffect.h"

namespace EffectRack
{
/** Twelve-band graphic equaliser with fixed bands (each adds a scaled band-pass to the signal)
    and an output level. The bands run as three stages of four parallel lanes; coefficients are
    designed in prepare, memories cleared in reset; nothing is smoothed. */
class EQ12 : public RackEffect
{
public:
    static constexpr int numBands = 12;
    static constexpr double bandHz[numBands] { 81, 132, 217, 324, 445, 534, 647, 798, 1000, 2000, 2900, 6000 };
    static constexpr double bandQ[numBands] { 4.51, 4.95, 4.28, 2.98, 2.68, 1.67, 2.83, 1.67, 1.03, 1.34, 0.75, 1.38 };

    const char* getName() const override { return "EQ12"; }
    int getTypeID() const override { return 123479; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void reset() override;
    void prepare (double sampleRate) override;
    void handleInit() override;

    /** The displayed gain of a band (and the level) for a normalised value. */
    static float gainDb (float v) noexcept { return 18.0f * v - 9.0f; }

    /** The centre actually used for band b at a sample rate (pulled below Nyquist, never below 20). */
    static double bandCentre (int band, double sampleRate) noexcept;

private:
    struct alignas (16) Group
    {
        float b0[4] {}, b1[4] {}, b2[4] {}, a1[4] {}, a2[4] {};
    };
    struct alignas (16) Memory
    {
        float y1[4] {}, y2[4] {};   // first: loaded as aligned four-lane vectors
        float x1 = 0.0f, x2 = 0.0f;
    };

    Group groups[3];
    Memory memory[2][3];
};
} // namespace EffectRack
