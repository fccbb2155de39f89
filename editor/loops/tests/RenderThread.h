#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace gvn::looptest
{
/** Renders blocks of `block` frames through a prepared processor on its own thread for as long as
    it lives (as a host's audio thread does), recording the output's peak. */
class RenderThread
{
public:
    RenderThread (juce::AudioProcessor& p, int blockSize) : plugin (p), block (blockSize), thread ([this] { run(); }) {}

    ~RenderThread()
    {
        running = false;
        thread.join();
    }

    /** Waits until `n` more blocks were rendered; returns the peak over them. */
    float peakOverNextBlocks (int n)
    {
        peak = 0.0f;
        const auto target = blocks.load() + n;
        while (blocks.load() < target)
            std::this_thread::yield();
        return peak.load();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (plugin.getTotalNumOutputChannels(), block);
        juce::MidiBuffer midi;
        while (running)
        {
            buffer.clear();
            midi.clear();
            plugin.processBlock (buffer, midi);
            float m = 0.0f;
            for (int c = 0; c < std::min (2, buffer.getNumChannels()); ++c)
                m = std::max (m, buffer.getMagnitude (c, 0, block));
            if (m > peak.load())
                peak = m;
            ++blocks;
        }
    }

    juce::AudioProcessor& plugin;
    const int block;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<float> peak { 0.0f };
    std::thread thread;
};
} // namespace gvn::looptest
