// pedals_bench: nanoseconds per sample (stereo frame) of every drive and modulation pedal at 48 kHz in 16-frame
// blocks, at its default settings with noise in, and the same figure for an open LV2 overdrive
// of this machine hosted through JUCE's LV2 hosting when one is installed; ratios are printed
// against that peer (or against the Overdrive pedal when no peer is installed).

#include "ModulationPedalTypes.h"
#include "PedalTypes.h"
#include "RackTestHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace EffectRack;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 16;
constexpr int seconds = 4;

std::vector<float> noise (int n, int seed)
{
    juce::Random random (seed);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = random.nextFloat() - 0.5f;
    return v;
}

std::vector<RackParamSpec> tableOf (const PedalTypeInfo& type)
{
    std::vector<RackParamSpec> table;
    for (const auto& p : type.params)
        table.push_back ({ p.baseName, p.labels(), p.defaultValue, p.hostVisible });
    return table;
}

double pedalNsPerSample (const PedalTypeInfo& type)
{
    RackTestHost host;
    auto* effect = host.addEffect (type.make(), tableOf (type), 1);
    host.prepareHost (rate, 512);
    host.setEffectParam (*effect, 0, 1.0f);

    const int n = (int) rate * seconds;
    auto left = noise (n, 1), right = noise (n, 2);
    RackTestHost::renderStandalone (*effect, left.data(), right.data(), (int) rate / 4, host.getScratch(), {}, block);

    double best = 1e30;
    for (int round = 0; round < 3; ++round)
    {
        const auto start = std::chrono::steady_clock::now();
        RackTestHost::renderStandalone (*effect, left.data(), right.data(), n, host.getScratch(), {}, block);
        const auto ns = std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
        best = std::min (best, ns / n);
    }
    return best;
}

/** The installed LV2 plug-in that is most like an open overdrive: the first whose name holds
    "overdrive", else "screamer", else "drive", else "distortion". */
std::unique_ptr<juce::PluginDescription> findPeer (juce::AudioPluginFormatManager& formats)
{
    juce::OwnedArray<juce::PluginDescription> all;
    for (auto* format : formats.getFormats())
        if (format->getName() == "LV2")
            for (const auto& id : format->searchPathsForPlugins (format->getDefaultLocationsToSearch(), true, false))
                format->findAllTypesForFile (all, id);

    for (const char* word : { "overdrive", "screamer", "drive", "distortion" })
        for (auto* d : all)
            if (d->name.toLowerCase().contains (word))
                return std::make_unique<juce::PluginDescription> (*d);
    return nullptr;
}

/** The peer hosted through JUCE's LV2 hosting in 16-frame blocks of noise; 0 when none. */
double peerNsPerSample (juce::String& name, int& peerChannels)
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    const auto d = findPeer (formats);
    if (d == nullptr)
        return 0.0;

    juce::String error;
    auto instance = formats.createPluginInstance (*d, rate, block, error);
    if (instance == nullptr)
        return 0.0;
    instance->prepareToPlay (rate, block);
    const int channels = std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (std::max (2, channels), block);
    juce::MidiBuffer midi;
    juce::Random random (3);
    const int blocks = (int) rate * seconds / block;
    double best = 1e30;
    for (int round = 0; round < 3; ++round)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (ch, i, random.nextFloat() - 0.5f);
            instance->processBlock (buffer, midi);
        }
        const auto ns = std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
        best = std::min (best, ns / ((double) blocks * block));
    }
    instance->releaseResources();
    peerChannels = channels;
    name = d->name + " (" + juce::String (channels) + " ch, " + d->fileOrIdentifier + ")";
    return best;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::String peerName;
    int peerChannels = 2;
    const double peer = peerNsPerSample (peerName, peerChannels);

    std::vector<std::pair<const PedalTypeInfo*, double>> figures;
    for (const auto* types : { &drivePedalTypes(), &modulationPedalTypes() })
        for (const auto& type : *types)
            figures.emplace_back (&type, pedalNsPerSample (type));

    // Ratios compare the cost per channel sample: the pedals run two channels per frame.
    double reference = peer / std::max (1, peerChannels) * 2.0;
    juce::String referenceName = peerName;
    if (peer <= 0.0)
    {
        std::printf ("no LV2 overdrive installed: ratios against the Overdrive pedal\n");
        for (const auto& [type, ns] : figures)
            if (juce::String (type->name) == "Overdrive")
                reference = ns;
        referenceName = "Overdrive pedal";
    }
    else
    {
        std::printf ("peer: %s %.2f ns per frame, %.2f ns per channel sample\n", peerName.toRawUTF8(), peer, peer / std::max (1, peerChannels));
    }

    std::printf ("%-12s %10s %10s   (48 kHz, 16-frame blocks, stereo frames; ratio per channel sample against %s)\n",
                 "pedal", "ns/frame", "ratio", referenceName.toRawUTF8());
    for (const auto& [type, ns] : figures)
        std::printf ("%-12s %10.2f %10.2f\n", type->name, ns, ns / reference);
    return 0;
}
