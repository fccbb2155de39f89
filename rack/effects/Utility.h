#pragma once

#include "EffectMath.h"
#include "RackEffect.h"

#include <vector>

namespace EffectRack
{
/** Channel tool: a delay of up to 50 ms per channel, a stereo width matrix (L - wR, R - wL), a
    gain per channel and a common level. Gains and width glide with 4 ms one-pole smoothers that
    step once per group of four samples; the delay times glide per sample (0.999/0.001). */
class Utility : public RackEffect
{
public:
    static constexpr int lineLength = 65536;

    Utility();

    const char* getName() const override { return "Utility"; }
    int getTypeID() const override { return 123494; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void reset() override;
    void prepare (double sampleRate) override;
    void release() override;
    void handleInit() override;

    static float delayMs (float v) noexcept { return 50.0f * v; }
    static float gainDb (float v) noexcept { return 24.0f * v - 12.0f; }
    static float width (float v) noexcept { return 2.0f * v - 1.0f; }

private:
    struct Smoother
    {
        float value = 0.0f, target = 0.0f, b = 0.0f, oneMinusB = 1.0f, timeMs = 4.0f, rate = 44100.0f;
        void setup (float sampleRate) noexcept;
        float step() noexcept { return value = b * value + oneMinusB * target; }
    };

    Smoother gainLeft, gainRight, widthSmoother;
    float rate = 0.0f, samplesPerMs = 44.1f;
    std::vector<float> lines[2];   // from prepare to release
    float delayTarget[2] {}, delayValue[2] {};
    juce::uint32 writePosition = 0;
};
} // namespace EffectRack
