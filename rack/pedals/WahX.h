#pragma once

#include "shared/TempoSyncedLfo.h"
#include "filters/SimdBiquad.h"

#include <array>
#include <atomic>

namespace EffectRack
{
/** One voicing of the WahX: heel and toe settings of its band-pass and the taper of the manual
    pedal. The gains are ten times the linear input factor. */
struct WahModel
{
    const char* name;
    float heelGain, heelQ, heelFrequency, toeGain, toeQ, toeFrequency, pedalTaper;
};

/** Wah pedal with seven voicings: a resonant band-pass sweeps between the voicing's heel and toe
    settings, driven by the tapered Pedal knob, a sine LFO and an envelope follower that pushes
    the pedal forward when the playing gets louder than its recent level. The position is
    published for the panel. Locals: 1 Type, 2 Env. Peak, 3 Env. Depth, 4 LFO Sync, 5 LFO Speed
    (5 v + 0.2 Hz), 6 LFO Depth, 7 Min, 8 Max, 9 Q, 10 Pedal. */
class alignas (16) WahX : public RackEffect
{
public:
    static const std::array<WahModel, 7> models;

    WahX() : lfo (false) {}
    const char* getName() const override { return "WahX"; }
    int getTypeID() const override { return 123495; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void reset() override;
    void prepare (double sampleRate) override;
    void handleInit() override;

    /** The pedal position of the last sample processed (0..1); any thread. A block of no samples
        leaves it as it was. */
    float getWahXPedalModulationValue() const noexcept { return pedalModulationValue.load(); }

    static juce::StringArray typeLabels();

private:
    struct WahBandPass
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        float sampleRate = 48000.0f;

        float run (float s, float p, float fLo, float fHi, float qLo, float qHi, float gLo, float gHi) noexcept;
    };

    float wahSampleRate = -1.0f;
    float envelopeGate = 0;
    int holdCounter = 0, holdLength = 0;
    float shortPeak = 0, longPeak = 0;
    std::uint32_t sampleCounter = 0;
    std::uint32_t shortWindow = 1024, longWindow = 65536;
    SimdBiquad detectorFilter;
    pedals::TempoSyncedLfo lfo;
    pedals::ScratchBlocks<2> blocks;
    std::atomic<float> pedalModulationValue { 0.0f };
    WahBandPass wahFilterLeft, wahFilterRight;
    float smoothedPosition = 0;
};
} // namespace EffectRack
