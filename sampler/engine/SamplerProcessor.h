#pragma once

#include "HSampler.h"

#include <juce_core/juce_core.h>

namespace qrm
{
/** What the plug-in processor provides around the sampler: the resample-level setting, the
    latency of its timing parameters, and the host's latency listener. The processor implements
    it; tests use a double. */
class SamplerProcessorContext
{
public:
    virtual ~SamplerProcessorContext() = default;

    /** Text of the per-user file "sampler_resample_level.txt" (empty when missing). Called by
        prepare, off the audio thread. */
    virtual juce::String readResampleLevelText() = 0;

    /** Frames of latency the performance engine adds in front of the sampler at a rate (the
        "sample start" and chord-detection waits), at least 0. */
    virtual int getEngineLatencyFrames (double sampleRate) = 0;

    /** Tells the host the total latency changed. */
    virtual void latencyChanged (int frames) = 0;
};

/** The sampler's side of the processor: the preparation steps, the output layout of a host
    block and the latency report.

    Output layout of the six-channel bus: 0 and 1 the sampler's left and right, 2 a copy of 0,
    5 a copy of 1, 3 and 4 silent. Channels the host does not give (mono, fewer buses, null
    pointers) are skipped. */
class SamplerOutputStage
{
public:
    SamplerOutputStage (HSampler& sampler, SamplerProcessorContext& context) noexcept
        : sampler (sampler), context (context) {}

    /** Prepares the sampler for the rate, sets the resample level from the settings file and
        updates the latency. Not on the audio thread. */
    void prepare (double sampleRate);

    /** Renders one host block of `frames` into the given channels (audio thread). */
    void renderBlock (float* const* channels, int numChannels, int frames) noexcept;

    /** Latency = engine latency + the sampler's 16 frames; reports it when it changed. Returns
        true when it changed. */
    bool updateLatency();

    int getLatency() const noexcept { return latency; }

private:
    HSampler& sampler;
    SamplerProcessorContext& context;
    int latency = -1;
};
} // namespace qrm
