// amp_bench (run by hand): cost of the AMP effect in ns per stereo sample at 48 kHz for the
// oversampling factors 1, 2, 4 and 8 and blocks of 16, 64 and 512 frames, against an open amplifier
// plug-in of this machine (the stereo amplifier of Debian's guitarix LV2 bundle) loaded through
// JUCE's LV2 hosting on the same blocks. Without that bundle the peer is skipped with a message.
#include "Amp.h"
#include "BlockLock.h"
#include "RackTestHost.h"
#include "../tests/AmpTestTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <memory>

using namespace EffectRack;

namespace
{
constexpr double rate = 48000.0;
constexpr double seconds = 4.0;
/** CPU time of the calling thread in ns: a shared, loaded machine preempts the bench, and wall
    time would count that. Both the AMP and the peer process in the calling thread. */
double threadCpuNs()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec * 1e9 + (double) ts.tv_nsec;
}

const char* const peerUri = "http://guitarix.sourceforge.net/plugins/gx_amp_stereo#GUITARIX_ST";

double ampNsPerSample (int factor, int block)
{
    RackTestHost host;
    auto* amp = host.addEffect (new AMP (factor), 1);
    host.prepareHost (rate, block);
    host.setEffectParam (*amp, 0, 1.0f);
    auto left = amptest::guitarPhrase (rate, seconds), right = left;
    const int n = (int) left.size();

    ScopedDenormalGuard guard;
    RackTestHost::renderStandalone (*amp, left.data(), right.data(), n / 4, host.getScratch(), {}, block);   // warm-up
    double best = 1.0e300;   // the best of three runs: the machine is shared
    for (int run = 0; run < 3; ++run)
    {
        const double start = threadCpuNs();
        RackTestHost::renderStandalone (*amp, left.data(), right.data(), n, host.getScratch(), {}, block);
        best = std::min (best, threadCpuNs() - start);
    }
    return best / n;
}

std::unique_ptr<juce::AudioPluginInstance> loadPeer (juce::LV2PluginFormat& format, juce::String& why)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, peerUri);
    if (types.isEmpty())
    {
        why = "no LV2 plug-in " + juce::String (peerUri) + " on this machine (Debian package guitarix-lv2)";
        return nullptr;
    }
    auto plugin = format.createInstanceFromDescription (*types[0], rate, 512, why);
    return plugin;
}

double peerNsPerSample (juce::AudioPluginInstance& plugin, int block)
{
    plugin.enableAllBuses();
    plugin.prepareToPlay (rate, block);
    const auto phrase = amptest::guitarPhrase (rate, seconds);
    const int n = (int) phrase.size() / block * block;
    juce::AudioBuffer<float> buffer (std::max (2, plugin.getTotalNumOutputChannels()), block);
    juce::MidiBuffer midi;

    ScopedDenormalGuard guard;
    auto run = [&] (int frames) {
        for (int pos = 0; pos + block <= frames; pos += block)
        {
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.copyFrom (c, 0, phrase.data() + pos, block);
            plugin.processBlock (buffer, midi);
        }
    };
    run (n / 4);
    double best = 1.0e300;
    for (int r = 0; r < 3; ++r)
    {
        const double start = threadCpuNs();
        run (n);
        best = std::min (best, threadCpuNs() - start);
    }
    plugin.releaseResources();
    return best / n;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::LV2PluginFormat format;
    juce::String why;
    auto peer = loadPeer (format, why);
    if (peer == nullptr)
        std::printf ("peer skipped: %s\n", why.toRawUTF8());
    else
        std::printf ("peer: %s (LV2, through JUCE's hosting)\n", peer->getName().toRawUTF8());

    // The machine is shared: the peer is measured three times (before, between and after the
    // AMP rows) and each AMP row three times; medians are printed, ratios of the medians.
    const int blocks[] = { 16, 64, 512 };
    double peerRuns[3][3] {};
    auto measurePeer = [&] (int run) {
        for (int b = 0; b < 3; ++b)
            peerRuns[b][run] = peer != nullptr ? peerNsPerSample (*peer, blocks[b]) : 0.0;
    };
    auto median = [] (double a, double b, double c) { return std::max (std::min (a, b), std::min (std::max (a, b), c)); };
    measurePeer (0);
    double ampRuns[4][3] {};
    for (int f = 0; f < 4; ++f)
    {
        if (f == 2)
            measurePeer (1);
        for (int b = 0; b < 3; ++b)
        {
            double r[3];
            for (auto& v : r)
                v = ampNsPerSample (1 << f, blocks[b]);
            ampRuns[f][b] = median (r[0], r[1], r[2]);
        }
    }
    measurePeer (2);

    std::printf ("AMP at 48 kHz, ns per stereo sample (ratio = AMP / peer on the same blocks, medians of 3)\n");
    std::printf ("%-8s %-7s %10s %10s %8s\n", "factor", "block", "AMP ns", "peer ns", "ratio");
    for (int f = 0; f < 4; ++f)
        for (int b = 0; b < 3; ++b)
        {
            const double ns = ampRuns[f][b], p = median (peerRuns[b][0], peerRuns[b][1], peerRuns[b][2]);
            if (peer != nullptr)
                std::printf ("%-8d %-7d %10.1f %10.1f %8.2f\n", 1 << f, blocks[b], ns, p, ns / p);
            else
                std::printf ("%-8d %-7d %10.1f %10s %8s\n", 1 << f, blocks[b], ns, "-", "-");
        }
    return 0;
}
