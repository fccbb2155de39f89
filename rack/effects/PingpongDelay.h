#pragma once

#include "DelayParts.h"

#include <vector>

namespace EffectRack
{
/** Stereo echo: the left echo after half the time, the right after the full time; each side
    recirculates its own echoes with the other side's input (the right at 5/9 of the feedback),
    a sine modulates the times, and a third-order high-cut and low-cut shape what is heard. The
    time may follow the host tempo (Sync). Controls glide per sample from 0 after each
    initialisation (prepare, reset). The lines (6 MB) exist from prepare to release. */
class PingpongDelay : public RackEffect
{
public:
    static constexpr int inputLineLength = 262144;
    static constexpr int echoLineLength = 524288;

    PingpongDelay();

    const char* getName() const override { return "Ping Pong Delay"; }
    int getTypeID() const override { return 123490; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void reset() override;
    void prepare (double sampleRate) override;
    void release() override;
    void handleInit() override;

    static float timeMs (float v) noexcept { return 997.0f * v + 3.0f; }
    static float cornerHz (float v) noexcept { return 19980.0f * v * v * v * v + 20.0f; }

    /** The tempo of the last block with Sync on (120 before any). */
    float getStoredTempo() const noexcept { return storedTempo.load(); }

private:
    void initialise (double rate);

    enum Control { mix, lowCut, highCut, time, depth, rate, feedback, numControls };

    float sampleRateUsed = 0.0f, fs = 1.0f, piOverFs = 0.0f, twoPiOverFs = 0.0f;
    float halfScale = 0.0f, scale = 0.0f, doubleScale = 0.0f;
    juce::uint32 n = 0;
    std::vector<float> leftInput, rightInput, leftEcho, rightEcho;
    float value[numControls] {}, target[numControls] {};
    fx::RotatingSine oscillator;
    fx::ThirdOrderLowPass highCutFilter[2];
    fx::ThirdOrderHighPass lowCutFilter[2];
    fx::StoredTempo storedTempo { 120.0f };
    fx::CachedK lowK, highK;
};
} // namespace EffectRack
