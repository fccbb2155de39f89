/*
 * Plays the part of a sound card for the standalone tests: a thread asks the audio callback for
 * blocks and measures them instead of sounding them. The device type creates a device for a name
 * on its list and passes on its OfflineOutput, so all its devices report into the same object.
 * There the rate and channel count are set at start, and the thread adds the peak and the block
 * count. A device has to be opened before start() has any effect, and reopening or closing it ends
 * the running thread first.
 */
#include "OfflineAudioDevice.h"

#include <cmath>

namespace gvn::standalonetest
{
namespace
{
class OfflineDevice : public juce::AudioIODevice, private juce::Thread
{
public:
    OfflineDevice (const juce::String& name, OfflineOutput& o)
        : juce::AudioIODevice (name, "Offline"), juce::Thread ("offline audio"), output (o) {}

    // Ends the thread while the members it uses still exist.
    ~OfflineDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override
    {
        juce::StringArray s;
        for (int i = 0; i < 8; ++i)
            s.add ("out " + juce::String (i + 1));
        return s;
    }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 64, 256, 512 }; }
    int getDefaultBufferSize() override { return 256; }

    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputChannels, double sampleRate, int bufferSize) override
    {
        close();
        outs = outputChannels;
        // Drops channels beyond the eight on offer. The second argument is a count, so with
        // highest bit 9 it clears ten bits from bit 8; an empty mask gives a count of 0.
        outs.setRange (8, outs.getHighestBit() + 1, false);
        rate = sampleRate > 0 ? sampleRate : 48000.0;
        block = bufferSize > 0 ? bufferSize : 256;
        isOpenFlag = true;
        return {};
    }
    void close() override
    {
        stop();
        isOpenFlag = false;
    }
    bool isOpen() override { return isOpenFlag; }

    void start (juce::AudioIODeviceCallback* cb) override
    {
        if (cb == nullptr || ! isOpenFlag)
            return;
        stop();
        // The callback prepares itself before run() can see it, so no block arrives ahead of the
        // preparation.
        cb->audioDeviceAboutToStart (this);
        {
            const juce::ScopedLock sl (lock);
            callback = cb;
        }
        output.rate = rate;
        output.channels = outs.countNumberOfSetBits();
        startThread();
    }
    void stop() override
    {
        // The thread ends before the callback is taken away and told. A second stop() finds null
        // and tells nobody.
        stopThread (5000);
        juce::AudioIODeviceCallback* old = nullptr;
        {
            const juce::ScopedLock sl (lock);
            std::swap (old, callback);
        }
        if (old != nullptr)
            old->audioDeviceStopped();
    }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return block; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return outs; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    void run() override
    {
        const int channels = outs.countNumberOfSetBits();
        // With no active outputs the buffer still has one channel, but the callback is told 0.
        juce::AudioBuffer<float> buffer (juce::jmax (1, channels), block);
        // Four times faster than real time: MIDI time stamps stay meaningful, tests stay short.
        const double blockMs = 1000.0 * block / rate / 4.0;
        auto next = juce::Time::getMillisecondCounterHiRes();
        while (! threadShouldExit())
        {
            buffer.clear();
            {
                // Held for the whole callback, so stop() cannot swap the pointer in mid-block.
                const juce::ScopedLock sl (lock);
                if (callback != nullptr)
                    callback->audioDeviceIOCallbackWithContext (nullptr, 0, buffer.getArrayOfWritePointers(), channels, block, {});
            }
            float peak = 0.0f;
            for (int c = 0; c < channels; ++c)
                peak = juce::jmax (peak, buffer.getMagnitude (c, 0, block));
            if (peak > output.peak.load())
                output.peak = peak;
            ++output.blocks;

            // Deadlines add up from the start, so rounded waits do not accumulate: 256 samples at
            // 48000 give 1.33 ms, waited as 2 ms, and the next wait is shorter. A late thread
            // skips waiting until it has caught up.
            next += blockMs;
            const auto wait = next - juce::Time::getMillisecondCounterHiRes();
            if (wait > 0)
                wait_ms (wait);
        }
    }

    // Rounds up, so a remainder of 0.3 ms waits 1 ms instead of spinning with 0.
    void wait_ms (double ms) { juce::Thread::wait ((int) std::ceil (ms)); }

    OfflineOutput& output;
    juce::CriticalSection lock;
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::BigInteger outs;
    double rate = 48000.0;
    int block = 256;
    bool isOpenFlag = false;
};
} // namespace

OfflineDeviceType::OfflineDeviceType (OfflineOutput& o, juce::StringArray deviceNames)
    : juce::AudioIODeviceType ("Offline"), output (o), names (std::move (deviceNames))
{
}

juce::StringArray OfflineDeviceType::getDeviceNames (bool wantInputNames) const
{
    return wantInputNames ? juce::StringArray() : names;
}

int OfflineDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    return device == nullptr || asInput ? -1 : names.indexOf (device->getName());
}

// The caller owns the device; an unlisted output name gives null, and the input name is ignored.
juce::AudioIODevice* OfflineDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String&)
{
    return names.contains (outputDeviceName) ? new OfflineDevice (outputDeviceName, output) : nullptr;
}
} // namespace gvn::standalonetest
