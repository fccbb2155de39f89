// pedals_bench: nanoseconds per sample (stereo frame) of every drive and modulation pedal at 48 kHz in 16-frame
// blocks, at its default settings with noise in, and the same figure for an open LV2 overdrive
// of this machine hosted through JUCE's LV2 hosting when one is installed; ratios are printed
// against that peer (or against the Overdrive pedal when no peer is installed).

#include "DrivePedalTypes.h"
#include "ModulationPedalTypes.h"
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

/** An installed LV2 overdrive or distortion plug-in, hosted in 16-frame blocks; 0 when none. */
double peerNsPerSample (juce::String& name)
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    for (auto* format : formats.getFormats())
    {
        if (format->getName() != "LV2")
            continue;
        const auto ids = format->searchPathsForPlugins (format->getDefaultLocationsToSearch(), true, false);
        for (const auto& id : ids)
        {
            juce::OwnedArray<juce::PluginDescription> found;
            format->findAllTypesForFile (found, id);
            for (auto* d : found)
            {
                const auto lower = d->name.toLowerCase();
                if (! (lower.contains ("overdrive") || lower.contains ("distortion") || lower.contains ("drive")))
                    continue;
                juce::String error;
                auto instance = formats.createPluginInstance (*d, rate, block, error);
                if (instance == nullptr)
                    continue;
                instance->setPlayConfigDetails (2, 2, rate, block);
                instance->prepareToPlay (rate, block);
                juce::AudioBuffer<float> buffer (std::max (2, instance->getTotalNumOutputChannels()), block);
                juce::MidiBuffer midi;
                juce::Random random (3);
                const int blocks = (int) rate * seconds / block;
                const auto start = std::chrono::steady_clock::now();
                for (int b = 0; b < blocks; ++b)
                {
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < block; ++i)
                            buffer.setSample (ch, i, random.nextFloat() - 0.5f);
                    instance->processBlock (buffer, midi);
                }
                const auto ns = std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
                name = d->name + " (" + d->fileOrIdentifier + ")";
                return ns / ((double) blocks * block);
            }
        }
    }
    return 0.0;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::String peerName;
    const double peer = peerNsPerSample (peerName);

    std::vector<std::pair<const PedalTypeInfo*, double>> figures;
    for (const auto* types : { &drivePedalTypes(), &modulationPedalTypes() })
        for (const auto& type : *types)
            figures.emplace_back (&type, pedalNsPerSample (type));

    double reference = peer;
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
        std::printf ("peer: %s %.2f ns/sample\n", peerName.toRawUTF8(), peer);
    }

    std::printf ("%-12s %10s %10s   (48 kHz, 16-frame blocks, stereo frames; ratio against %s)\n",
                 "pedal", "ns/sample", "ratio", referenceName.toRawUTF8());
    for (const auto& [type, ns] : figures)
        std::printf ("%-12s %10.2f %10.2f\n", type->name, ns, ns / reference);
    return 0;
}
