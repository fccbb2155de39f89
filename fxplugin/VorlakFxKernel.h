#pragma once

// Included through VorlakPluginKernel.h in the effects-only build only.

#include "../performance/strings/StrPluck.h"

/** The effects-only sampler side: the sampler engine as the stage that carries the host's input
    in 16-frame blocks through the rack (render with input capture), and the stubs of the
    performance engine's output interface. The engine never runs in this build, so nothing calls
    the stubs at run time; they keep the instrument's display bookkeeping and start no voice. The
    sampler is built without voices (no stream rings).

    Construction and prepare run off the audio thread; everything else on it, without allocating
    or locking. */
class VorlakPlugin::Kernel final : public qrm::HSampler, public EngineOutput
{
public:
    explicit Kernel (VorlakPlugin& p) : qrm::HSampler (qrm::HSampler::Voices::none), plugin (p) {}

    /** The display bookkeeping of a pluck, then no voice (the pluck is marked -2). */
    HPerf playPluck (StrPluck* previous, StrPluck& pluck) override;
    void stopPluck (StrPluck&, HPerf, HPerf, EngineTime, StrPluck*) override {}

    std::int64_t playNoise (int, int, EngineTime, bool, bool) override { return -1; }
    void stopNoise (int, std::int64_t, EngineTime, int, bool) override {}
    void stopAllNoises (EngineTime) override {}

    // The sampler controls, as in the instrument.
    void setPitchBend (EngineTime t, int bend, float down, float up) override { HSampler::setPitchBend (t, bend, down, up); }
    void setOutputBuffer (float* const* channels, int n) override { HSampler::setOutputBuffer (channels, n); }
    void renderSampler() override { render (false); }
    void setMixerLevel (int stringIndex, EngineTime t, float v) override
    {
        if (stringIndex >= 0 && stringIndex < 7)
            HSampler::setMixerLevel (stringIndex, t, v);
    }
    void setResonance (EngineTime, float) override {}
    void setSmoothingCutoff (EngineTime t, float v) override { HSampler::setSmoothingCutoff (t, v); }
    void setAttenuation (EngineTime t, float v) override { HSampler::setAttenuation (t, v); }
    void setSustainKnob (EngineTime t, float v) override { HSampler::setMixerLevel (sustainLevel, t, v); }
    void setOutputGain (EngineTime t, float v) override { HSampler::setOutputGain (t, v); }
    void setShapedAmount (EngineTime t, float v) override { HSampler::setShapedAmount (t, v); }
    void setModeFromTable (EngineTime t, int mode) override { HSampler::setModeFromTable (t, mode); }
    void setVibratoSpeed (EngineTime t, float v) override { HSampler::setMixerLevel (vibratoSpeedLevel, t, v); }
    void setTuneRatio (EngineTime t, float v) override { HSampler::setMixerLevel (tuneRatioLevel, t, v); }
    void setVibratoDepth (EngineTime t, float v) override { HSampler::setMixerLevel (vibratoDepthLevel, t, v); }

    void updateLatency() override { plugin.updateLatency(); }
    std::int64_t postDisplayText (const char* text) override { return plugin.postDisplayText (text); }
    void clearDisplayText (std::int64_t token) override { plugin.clearDisplayText (token); }

    /** The stereo-input rule ("doubling" off: the left input feeds both sides), then the chain
        with the "bypass all effects" crossfade. */
    void processEffectRack (float* const* channels, float* const* sideChannels, int frames,
                            AlignedScratchArena& arena) noexcept override;
    void measureOutputLevel (const float* const* channels, int frames) noexcept override { plugin.measureOutputLevel (channels, frames); }

private:
    VorlakPlugin& plugin;
};
