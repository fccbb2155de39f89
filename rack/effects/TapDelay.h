#pragma once

#include "DelayParts.h"

#include <vector>

namespace EffectRack
{
/** Three-tap echo: tap 1 repeats the left input, tap 2 the sum, tap 3 the right input, each with
    its own time, feedback, input low-cut and high-cut, pan and level; one sine modulates all three
    times and a mix blends the taps with the dry signal. Times may follow the host tempo (Sync).
    Controls glide per sample from 0 after each initialisation (prepare, reset). The lines (3 MB)
    exist from prepare to release. */
class TapDelay : public RackEffect
{
public:
    static constexpr int lineLength = 262144;
    static constexpr int numTaps = 3;
    /** The effect-local number of each tap's Time parameter (Feedback, Low-cut, High-cut, Pan and
        Level follow it). */
    static constexpr int tapBase[numTaps] { 3, 10, 17 };

    TapDelay();

    const char* getName() const override { return "Tap Delay"; }
    int getTypeID() const override { return 123491; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void reset() override;
    void prepare (double sampleRate) override;
    void release() override;
    void handleInit() override;

    static float timeMs (float v) noexcept { return 980.0f * v + 20.0f; }
    static float cornerHz (float v) noexcept { return 19980.0f * v * v * v * v + 20.0f; }

    float getStoredTempo() const noexcept { return storedTempo.load(); }

private:
    void initialise (double rate);

    enum TapControl { pan, level, lowCut, highCut, feedback, time, numTapControls };
    enum SharedControl { rate, depth, mix, numShared };

    struct Tap
    {
        std::vector<float> line;
        fx::ThirdOrderLowPass highCutFilter;
        fx::ThirdOrderHighPass lowCutFilter;
        float previousOutput = 0.0f;
        fx::CachedK lowK, highK;
        float value[numTapControls] {}, target[numTapControls] {};
    };

    float sampleRateUsed = 0.0f, fs = 1.0f, piOverFs = 0.0f, twoPiOverFs = 0.0f;
    juce::uint32 n = 0;
    Tap taps[numTaps];
    float shared[numShared] {}, sharedTarget[numShared] {};
    fx::RotatingSine oscillator;
    fx::StoredTempo storedTempo { 120.0f };
};
} // namespace EffectRack
