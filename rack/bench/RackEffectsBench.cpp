// Cost of the rack's EQ, dynamics, delay and reverb effects: nanoseconds per stereo sample at
// 48 kHz in 16-frame blocks, each next to a comparable open effect run on the same noise in the
// same program where one exists (juce::dsp::Compressor, juce::dsp::DelayLine with feedback,
// juce::Reverb, and LV2 plug-ins of the Debian guitarix package through JUCE's LV2 hosting; a
// peer that is not installed is skipped). Ratios are ours / peer.
//
// Run by hand: build/rack/rack_effects_bench

#include "BenchArguments.h"
#include "FrameworkTrace.h"
#include "../effects/tests/EffectTables.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <chrono>
#include <cstdio>
#include <functional>

using namespace EffectRack;
using namespace EffectRack::testing;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 16;
constexpr int blocksPerRound = 3000;   // one second of audio

/** Nanoseconds per sample of fn (one call = one 16-frame block), best of several rounds. */
double nsPerSample (const std::function<void()>& fn)
{
    juce::ScopedNoDenormals noDenormals;
    double best = 1e300;
    for (int round = 0; round < 5; ++round)
    {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < blocksPerRound; ++i)
            fn();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min (best, std::chrono::duration<double, std::nano> (t1 - t0).count() / (blocksPerRound * block));
    }
    return best;
}

struct Noise
{
    std::vector<float> left = gvn::test::uniformNoise (block * 64, 1, 0.3f), right = gvn::test::uniformNoise (block * 64, 2, 0.3f);
    int at = 0;
    const float* nextLeft() { return left.data() + at; }
    const float* nextRight() { const float* p = right.data() + at; at = (at + block) % (int) left.size(); return p; }
};

double ours (const checks::EffectUnderTest& e)
{
    Rig rig (e, {}, rate);
    alignas (16) float l[block], r[block];
    float* channels[4] { l, r, nullptr, nullptr };
    Noise noise;
    PlayPosition position;
    position.bpm = 120.0;
    return nsPerSample ([&] {
        std::copy_n (noise.nextLeft(), block, l);
        std::copy_n (noise.nextRight(), block, r);
        rig.effect->process (channels, block, rig.host.getScratch(), position);
    });
}

double juceCompressor()
{
    juce::dsp::Compressor<float> c;
    c.prepare ({ rate, (juce::uint32) block, 2 });
    c.setThreshold (-20.0f); c.setRatio (4.0f); c.setAttack (5.0f); c.setRelease (100.0f);
    juce::AudioBuffer<float> buffer (2, block);
    Noise noise;
    return nsPerSample ([&] {
        buffer.copyFrom (0, 0, noise.nextLeft(), block);
        buffer.copyFrom (1, 0, noise.nextRight(), block);
        juce::dsp::AudioBlock<float> b (buffer);
        c.process (juce::dsp::ProcessContextReplacing<float> (b));
    });
}

double juceDelay()
{
    // Two modulated, interpolated delay lines with feedback and a mix: the work of a stereo echo.
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> line (96000);
    line.prepare ({ rate, (juce::uint32) block, 2 });
    juce::AudioBuffer<float> buffer (2, block);
    Noise noise;
    float phase = 0.0f;
    return nsPerSample ([&] {
        buffer.copyFrom (0, 0, noise.nextLeft(), block);
        buffer.copyFrom (1, 0, noise.nextRight(), block);
        for (int i = 0; i < block; ++i)
        {
            phase += 0.0001f;
            const float d = 24000.0f + 100.0f * std::sin (phase);
            for (int ch = 0; ch < 2; ++ch)
            {
                const float x = buffer.getSample (ch, i);
                const float y = line.popSample (ch, d);
                line.pushSample (ch, x + 0.5f * y);
                buffer.setSample (ch, i, 0.6f * x + 0.4f * y);
            }
        }
    });
}

double juceReverb()
{
    juce::Reverb reverb;
    reverb.setSampleRate (rate);
    alignas (16) float l[block], r[block];
    Noise noise;
    return nsPerSample ([&] {
        std::copy_n (noise.nextLeft(), block, l);
        std::copy_n (noise.nextRight(), block, r);
        reverb.processStereo (l, r, block);
    });
}

/** An LV2 plug-in of the guitarix package, or a negative value when it is not installed. Prints
    its channel count (a mono plug-in does half the work of our stereo effects). */
double lv2Peer (const char* uri)
{
    static juce::LV2PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, uri);
    if (types.isEmpty())
        return -1.0;
    juce::String error;
    auto plugin = format.createInstanceFromDescription (*types[0], rate, block, error);
    if (plugin == nullptr)
        return -1.0;
    plugin->prepareToPlay (rate, block);
    std::printf ("  (%s: %d in, %d out)\n", types[0]->name.toRawUTF8(), plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
    const int channels = std::max ({ 2, plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels() });
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    Noise noise;
    const double ns = nsPerSample ([&] {
        buffer.clear();
        buffer.copyFrom (0, 0, noise.nextLeft(), block);
        buffer.copyFrom (1, 0, noise.nextRight(), block);
        plugin->processBlock (buffer, midi);
    });
    plugin->releaseResources();
    return ns;
}

void row (const char* name, double ns, const char* peerName, double peerNs)
{
    if (peerNs > 0.0)
        std::printf ("%-16s %8.2f ns/sample   %-34s %8.2f ns/sample   ratio %.2f\n", name, ns, peerName, peerNs, ns / peerNs);
    else if (peerName != nullptr && *peerName != 0)
        std::printf ("%-16s %8.2f ns/sample   %-34s (not installed: skipped)\n", name, ns, peerName);
    else
        std::printf ("%-16s %8.2f ns/sample   (no comparable open effect)\n", name, ns);
}
} // namespace

int main (int argc, char** argv)
{
    pellum::FrameworkTrace::takeVerboseFlag (argc, argv);   // the framework's trace lines only with --verbose
    if (const int r = benchargs::check (argc, argv, "usage: rack_effects_bench [--verbose]\nThe rack's EQ, dynamics, delay and reverb effects against open peers.\n"); r >= 0)
        return r;
    juce::ScopedJuceInitialiser_GUI juce;
    std::printf ("Rack effects at 48 kHz in 16-frame blocks, stereo; ratio = ours / peer\n");

    const double boost = ours (boostFx), eq12 = ours (eq12Fx), peq = ours (peqFx), utility = ours (utilityFx);
    const double compressor = ours (compressorFx), pingpong = ours (pingpongFx), tap = ours (tapDelayFx), reverb = ours (reverbFx);

    row ("Booster", boost, "", 0.0);
    row ("EQ12", eq12, "", 0.0);
    row ("PEQ", peq, "", 0.0);
    row ("Utility", utility, "", 0.0);
    row ("Compressor", compressor, "juce::dsp::Compressor", juceCompressor());
    row ("Compressor", compressor, "LV2 gx_compressor", lv2Peer ("http://guitarix.sourceforge.net/plugins/gx_compressor#_compressor"));
    row ("Ping Pong Delay", pingpong, "juce::dsp::DelayLine (2 ch, fb)", juceDelay());
    row ("Ping Pong Delay", pingpong, "LV2 gx_digital_delay_st", lv2Peer ("http://guitarix.sourceforge.net/plugins/gx_digital_delay_st_#_digital_delay_st_"));
    row ("Tap Delay", tap, "juce::dsp::DelayLine (2 ch, fb)", juceDelay());
    row ("Reverb", reverb, "juce::Reverb (bare)", juceReverb());
    row ("Reverb", reverb, "LV2 gx_zita_rev1", lv2Peer ("http://guitarix.sourceforge.net/plugins/gx_zita_rev1_stereo#_zita_rev1_stereo"));
    return 0;
}
