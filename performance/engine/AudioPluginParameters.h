#pragma once

#include "EngineParameters.h"

#include "../../framework/plugin/AudioPlugin.h"

#include <atomic>

/** The engine's view of a plug-in's parameters: reads each value after a full fence (the editor
    and the host write from other threads) and writes through the base's one write path with host
    and editor notification. Indices are declaration indices; they must exist. */
class AudioPluginParameters final : public EngineParameterSource
{
public:
    explicit AudioPluginParameters (AudioPlugin& p) noexcept : plugin (p) {}

    ParamSnapshot read (int index) const noexcept override
    {
        std::atomic_thread_fence (std::memory_order_seq_cst);
        return plugin.parameter (index).snapshot();
    }

    void write (int index, float normalised) noexcept override { plugin.setParameterValue (index, true, true, normalised); }

private:
    AudioPlugin& plugin;
};
