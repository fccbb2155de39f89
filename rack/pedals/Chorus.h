#pragma once

#include "shared/TempoSyncedLfo.h"

#include <array>
#include <cstdint>
#include <memory>

namespace EffectRack
{
/** Stereo chorus: each channel reads its own delay line at base delay + depth x sine LFO
    (the right channel in opposite phase with Stereo on) and adds the delayed copy by Mix onto the
    dry signal, then the Level gain. Locals: 1 Sync, 2 Stereo, 3 Speed (3 v^2 Hz), 4 Depth
    (50 v ms), 5 Delay (30 v ms), 6 Mix, 7 Level (12 v - 6 dB). Delay and depth glide per sample. */
class Chorus : public RackEffect
{
public:
    const char* getName() const override { return "Chorus"; }
    int getTypeID() const override { return 123485; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void reset() override { initialise (getSampleRate()); }
    void prepare (double sampleRate) override;
    void release() override { lines.reset(); }
    void handleInit() override;

    /** 0xff373042 (nothing calls it). */
    std::uint32_t getColour() const noexcept { return 0xff373042u; }

    const pedals::TempoSyncedLfo& getLfo() const noexcept { return lfo; }

private:
    void initialise (double sampleRate) noexcept;

    static constexpr std::uint32_t mask = 65535;
    pedals::TempoSyncedLfo lfo;
    pedals::ScratchBlocks<1> blocks;
    std::uint32_t writePosition = 0;
    float samplesPerMs = 0.001f;
    float smoothedDelayMs = 0.0f, smoothedDepthMs = 0.0f;
    /** The delay lines, from prepare to release. */
    struct Lines
    {
        std::array<float, 65536> left {}, right {};
    };
    std::unique_ptr<Lines> lines;
};
} // namespace EffectRack
