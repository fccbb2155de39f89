#pragma once

#include "shared/TempoSyncedLfo.h"

#include <array>
#include <cstdint>
#include <memory>

namespace EffectRack
{
/** Stereo feedback flanger: each delay line holds feedback x last wet - mix x dry, a sine LFO
    sweeps the read delay (0.18..6 ms base plus 0.1..6.1 ms depth; the right channel in opposite
    phase with Stereo on) and the output is (wet + dry) / 2. Locals: 1 Sync, 2 Stereo, 3 Speed
    (3 v^2 Hz), 4 Depth, 5 Delay, 6 Feedback (0.7..0.99), 7 Mix, 8 Level (12 v - 6 dB); all glide. */
class Flanger : public RackEffect
{
public:
    const char* getName() const override { return "Flanger"; }
    int getTypeID() const override { return 123484; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void reset() override { initialise (getSampleRate()); }
    void prepare (double sampleRate) override;
    void release() override { lines.reset(); }
    void handleInit() override;

private:
    void initialise (double sampleRate) noexcept;

    static constexpr std::uint32_t mask = 65535;
    pedals::TempoSyncedLfo lfo;
    pedals::ScratchBlocks<1> blocks;
    std::uint32_t writePosition = 0;
    float delayStep = 0.000001f;
    float smoothedGain = 0, smoothedFeedback = 0, smoothedMix = 0, smoothedDelay = 0, smoothedDepth = 0;
    float lastWetLeft = 0, lastWetRight = 0;
    /** The delay lines, from prepare to release. */
    struct Lines
    {
        std::array<float, 65536> left {}, right {};
    };
    std::unique_ptr<Lines> lines;
};
} // namespace EffectRack
