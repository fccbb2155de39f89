#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

namespace gvn::standalonetest
{
/** What the offline devices of a test have played: the largest output magnitude since the last
    reset and the number of blocks run. */
struct OfflineOutput
{
    std::atomic<float> peak { 0.0f };
    std::atomic<int> blocks { 0 };
    std::atomic<int> channels { 0 };
    std::atomic<double> rate { 0.0 };
};

/** A device type "Offline" of audio outputs with no sound hardware behind them: its devices run
    the callback from a thread of their own, block by block, a few times faster than real time,
    and record the output's peak into `output`. `deviceNames` lists the devices it offers; with
    none, the type has no device at all (a machine without sound hardware). */
class OfflineDeviceType : public juce::AudioIODeviceType
{
public:
    OfflineDeviceType (OfflineOutput& output, juce::StringArray deviceNames);

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override { return forInput || names.isEmpty() ? -1 : 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

private:
    OfflineOutput& output;
    juce::StringArray names;
};
} // namespace gvn::standalonetest
