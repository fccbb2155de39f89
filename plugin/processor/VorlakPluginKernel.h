#pragma once

#include "VorlakPlugin.h"

#if GORVANTH_EFFECTS_ONLY
 #include "VorlakFxKernel.h"
#else
/** The plug-in's sampler object: the engine's output interface forwarded to the sampler, with
    the display bookkeeping of plucks and chord names, the latency report, and the sampler's two
    hooks (level meter, effect chain). Audio thread, like its base. */
class VorlakPlugin::Kernel final : public SamplerKernel
{
public:
    Kernel (VorlakPlugin& p, SamplePatch::User::Ptr user) : SamplerKernel (std::move (user)), plugin (p) {}

    HPerf playPluck (StrPluck* previous, StrPluck& pluck) override;
    void stopPluck (StrPluck& pluck, HPerf release, HPerf following, EngineTime time, StrPluck* next) override;
    void updateLatency() override { plugin.updateLatency(); }
    std::int64_t postDisplayText (const char* text) override { return plugin.postDisplayText (text); }
    void clearDisplayText (std::int64_t token) override { plugin.clearDisplayText (token); }

    void processEffectRack (float* const* channels, float* const* sideChannels, int frames,
                            AlignedScratchArena& arena) noexcept override;
    void measureOutputLevel (const float* const* channels, int frames) noexcept override;

private:
    VorlakPlugin& plugin;
};
#endif
