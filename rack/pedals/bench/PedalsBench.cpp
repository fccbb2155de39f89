// pedals_bench: nanoseconds per sample (stereo frame) of every drive and modulation pedal at 48 kHz in 16-frame
// blocks, at its default settings with noise in, and beside each pedal the same figure for the open
// LV2 plug-in doing the most comparable work (`peerTable`), hosted through JUCE's LV2 hosting in the
// same run on the same noise, rate and block size at the peer's own defaults, its timed rounds
// alternating with the pedal's so that both see the same machine load. Ratios compare the cost per
// channel sample (a mono peer runs one channel per frame, the pedals two) and per frame. A peer that is not
// installed is skipped with a message. Times are the best of twelve rounds of one second of audio in
// thread CPU time (a loaded machine's descheduled time is not counted); `--quick` times one round,
// `--banks` stops after the filter-bank rows, `--only Name` times one pedal and its peer (for profiling),
// `--seconds N` makes each round N seconds of audio (long runs for a profiler), `--knobs-moved` turns
// every knob a little after the warm-up and plays on for a quarter second before timing.

#include "BenchArguments.h"
#include "FrameworkTrace.h"
#include "ModulationPedalTypes.h"
#include "PedalTypes.h"
#include "RackTestHost.h"

#include "dsp/PedalFilterBank.h"
#include "dsp/WideLoops.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

using namespace EffectRack;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 16;
constexpr int fullSeconds = 1;
constexpr int fullRounds = 12;

/** This thread's CPU time: on a loaded machine, time spent descheduled is not counted. */
double cpuNanoseconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1e9 + (double) t.tv_nsec;
}

std::vector<float> noise (int n, int seed)
{
    juce::Random random (seed);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = random.nextFloat() - 0.5f;
    return v;
}

/** A pedal in the rack's test host at its defaults, switched on, fed `seconds` of noise in
    16-frame blocks; round() times one pass, in ns per stereo frame of thread CPU time. */
class PedalRunner
{
public:
    PedalRunner (const PedalTypeInfo& type, int seconds, bool knobsMoved)
        : effect (host.addEffect (type.make(), 1)), n ((int) rate * seconds), left (noise (n, 1)), right (noise (n, 2))
    {
        host.prepareHost (rate, 512);
        host.setEffectParam (*effect, 0, 1.0f);
        RackTestHost::renderStandalone (*effect, left.data(), right.data(), (int) rate / 4, host.getScratch(), {}, block);
        if (knobsMoved)   // every other knob turned a little, as a player would, then played on
        {
            for (int k = 1; k < effect->getNumParams(); ++k)
                host.setEffectParam (*effect, k, std::min (1.0f, effect->paramValue (k) + 0.01f));
            RackTestHost::renderStandalone (*effect, left.data(), right.data(), (int) rate / 4, host.getScratch(), {}, block);
        }
    }

    double round()
    {
        const double start = cpuNanoseconds();
        RackTestHost::renderStandalone (*effect, left.data(), right.data(), n, host.getScratch(), {}, block);
        return (cpuNanoseconds() - start) / n;
    }

private:
    RackTestHost host;
    RackEffect* effect;
    int n;
    std::vector<float> left, right;
};

/** Pedal -> the LV2 plug-in doing the most comparable work (URIs from the bundles' manifest.ttl of
    Debian's guitarix-lv2, a bench-only peer). The amp-voiced drives without a like peer run against
    the tube-screamer; a nullptr URI prints the pedal without a peer. */
struct PeerPair
{
    const char* pedal;
    const char* peerUri;
};

#define GX "http://guitarix.sourceforge.net/plugins/"
constexpr PeerPair peerTable[] {
    { "Screamer", GX "gxts9#ts9sim" },
    { "Overdrive", GX "gx_scream_#_scream_" },
    { "HammerMetal", GX "gx_hornet_#_hornet_" },
    { "FullOD", GX "gxts9#ts9sim" },
    { "FuzzFuzz", GX "gx_fuzz_#fuzz_" },
    { "MainTank", GX "gx_mxrdist_#_mxrdist_" },
    { "DriveSound", GX "gx_scream_#_scream_" },
    { "SuperDrunk", GX "gx_muff_#_muff_" },
    { "BigBuff", GX "gx_muff_#_muff_" },
    { "Voc30", GX "gxts9#ts9sim" },
    { "TenderRev", GX "gxts9#ts9sim" },
    { "BassGuy", GX "gxts9#ts9sim" },
    { "Brit800", GX "gxts9#ts9sim" }, // the preamp peer's convolver does not run at 16 frames
    { "MetalBall", GX "gx_mxrdist_#_mxrdist_" },
    { "Tremolo", GX "gx_tremolo#_tremolo" },
    { "Flanger", GX "gx_flanger#_flanger" },
    { "Chorus", GX "gx_chorus_stereo#_chorus_stereo" },
    { "Phaser", GX "gx_phaser#_phaser" },
    { "Wahwah", GX "gxautowah#wah" },
    { "Talker", GX "gxautowah#autowah" },
    { "Stepper", GX "gx_tremolo#_tremolo" },
    { "WahX", GX "gx_colwah_#_colwah_" },
    { "PitchPedal", GX "gx_detune_#_detune_" },
    { "Octave", GX "gx_detune_#_detune_" },
};
#undef GX

/** One peer hosted through JUCE's LV2 hosting at its own defaults, fed the pedals' noise in
    16-frame blocks (channel 0 the left noise, every other channel the right); round() times one
    pass in ns per frame of thread CPU time. A peer that cannot be loaded says why in `problem`. */
class PeerRunner
{
public:
    PeerRunner (juce::AudioPluginFormatManager& formats, juce::AudioPluginFormat& lv2, const juce::StringArray& installed,
                const juce::String& uri, int seconds)
        : left (noise ((int) rate * seconds, 1)), right (noise ((int) rate * seconds, 2))
    {
        if (! installed.contains (uri))
        {
            problem = "not installed";
            return;
        }
        juce::OwnedArray<juce::PluginDescription> found;
        lv2.findAllTypesForFile (found, uri);
        if (found.isEmpty())
        {
            problem = "not loadable";
            return;
        }
        juce::String error;
        instance = formats.createPluginInstance (*found[0], rate, block, error);
        if (instance == nullptr)
        {
            problem = "failed to load: " + error;
            return;
        }
        for (auto* param : instance->getParameters())
            param->setValue (param->getDefaultValue());
        instance->prepareToPlay (rate, block);
        name = found[0]->name;
        channels = std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
        buffer.setSize (std::max (1, channels), block);
        run ((int) rate / 4);
    }

    ~PeerRunner()
    {
        if (instance != nullptr)
            instance->releaseResources();
    }

    bool loaded() const noexcept { return instance != nullptr; }

    double round()
    {
        const int frames = (int) left.size() / block * block;
        const double start = cpuNanoseconds();
        run (frames);
        return (cpuNanoseconds() - start) / frames;
    }

    juce::String name, problem;
    int channels = 0;

private:
    void run (int frames)
    {
        for (int pos = 0; pos + block <= frames; pos += block)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.copyFrom (ch, 0, (ch == 0 ? left : right).data() + pos, block);
            instance->processBlock (buffer, midi);
        }
    }

    std::vector<float> left, right;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};
} // namespace

struct BankDeleter
{
    void operator() (PedalFilterBank* b) const noexcept { PedalFilterBank::destroy (b); }
};

/** How the bank rows run the two channels: each bank on its own with a kernel, both channels at
    once through processPair with a pair kernel, two such stereo banks (four channels) at once
    through processTwoPairs, or the same sections through juce::dsp::IIR::Filter; with or without
    the lane caches the pedals keep. */
struct BankRun
{
    enum { single, pair, twoPairs, juceFilter } how = juceFilter;
    PedalFilterBank::Kernel kernel = PedalFilterBank::Kernel::inRegisters;
    PedalFilterBank::PairKernel pairKernel = PedalFilterBank::PairKernel::automatic;
    bool laneCache = false;
};

/** ns per biquad-sample of a 27-section stereo bank (four banks per channel: 8 + 8 + 8 + 3 sections
    on) run as `run` says, in 16-frame blocks (twoPairs: two such banks on four channels). */
double bankNsPerBiquadSample (const BankRun& run, int seconds, int rounds)
{
    constexpr int sections = 27;
    std::vector<std::unique_ptr<PedalFilterBank, BankDeleter>> banks;
    for (int side = 0; side < 4; ++side)
        for (int b = 0; b < 4; ++b)
        {
            banks.emplace_back (PedalFilterBank::create());
            for (int k = 0; k < PedalFilterBank::numSections; ++k)
            {
                auto& s = banks.back()->section (k);
                const int i = 8 * b + k;
                s.type = i % 6;
                s.frequency = 60.0 * std::pow (1.25, i);
                s.Q = 0.6 + 0.05 * i;
                s.gain = (i % 3 - 1) * 6.0;
                s.enabled = i < sections;
            }
            banks.back()->prepare (rate);
            banks.back()->reset();
        }
    std::vector<juce::dsp::IIR::Filter<float>> filters;
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < sections; ++i)
        {
            const auto r = PedalFilterBank::designRecord (banks[(size_t) (i / 8)]->section (i % 8));
            filters.emplace_back (new juce::dsp::IIR::Coefficients<float> (r.g, r.g * r.m1, r.g * r.m2, 1.0f, r.d1, r.d2));
        }

    const int n = (int) rate * seconds;
    std::vector<float> signal[4] { noise (n, 1), noise (n, 2), noise (n, 3), noise (n, 4) };
    alignas (16) float buffer[4][block];
    const int channels = run.how == BankRun::twoPairs ? 4 : 2;
    auto caches = std::make_unique<PedalFilterBank::LaneCache[]> (4);
    double best = 1e30;
    for (int round = 0; round < rounds; ++round)
    {
        const double start = cpuNanoseconds();
        for (int pos = 0; pos + block <= n; pos += block)
        {
            for (int c = 0; c < channels; ++c)
                std::copy_n (signal[c].data() + pos, block, buffer[c]);
            if (run.how == BankRun::pair)
            {
                for (int b = 0; b < 4; ++b)
                    PedalFilterBank::processPair (*banks[(size_t) b], *banks[(size_t) (4 + b)], buffer[0], buffer[1], block,
                                                  run.pairKernel, run.laneCache ? &caches[(size_t) b] : nullptr);
            }
            else if (run.how == BankRun::twoPairs)
            {
                float* x[2] { buffer[0], buffer[1] };
                float* y[2] { buffer[2], buffer[3] };
                for (int b = 0; b < 4; ++b)
                    PedalFilterBank::processTwoPairs (*banks[(size_t) b], *banks[(size_t) (4 + b)], x, *banks[(size_t) (8 + b)],
                                                      *banks[(size_t) (12 + b)], y, block, run.pairKernel,
                                                      run.laneCache ? &caches[(size_t) b] : nullptr);
            }
            else
            {
                for (int side = 0; side < 2; ++side)
                {
                    float* x = buffer[side];
                    if (run.how == BankRun::single)
                    {
                        for (int b = 0; b < 4; ++b)
                            banks[(size_t) (4 * side + b)]->process (x, block, run.kernel);
                    }
                    else
                    {
                        juce::dsp::AudioBlock<float> audio (&x, 1, (size_t) block);
                        juce::dsp::ProcessContextReplacing<float> context (audio);
                        for (int i = 0; i < sections; ++i)
                            filters[(size_t) (side * sections + i)].process (context);
                    }
                }
            }
            for (int c = 0; c < channels; ++c)
                std::copy_n (buffer[c], block, signal[c].data() + pos);
        }
        const double ns = cpuNanoseconds() - start;
        best = std::min (best, ns / ((double) n * channels * sections));
    }
    return best;
}

int main (int argc, char** argv)
{
    pellum::FrameworkTrace::takeVerboseFlag (argc, argv);   // the framework's trace lines only with --verbose
    if (const int r = benchargs::check (argc, argv, "usage: pedals_bench [--quick] [--banks] [--knobs-moved] [--only NAME] [--seconds S] [--verbose]\n", { "--quick", "--banks", "--knobs-moved", "--only", "--seconds" }); r >= 0)
        return r;
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::StringArray args (argv + 1, argc - 1);
    const bool quick = args.contains ("--quick"), banksOnly = args.contains ("--banks"), knobsMoved = args.contains ("--knobs-moved");
    const int onlyAt = args.indexOf ("--only");
    const juce::String only = onlyAt >= 0 ? args[onlyAt + 1] : juce::String();
    const int secondsAt = args.indexOf ("--seconds");
    const int seconds = secondsAt >= 0 ? std::max (1, args[secondsAt + 1].getIntValue()) : quick ? 1 : fullSeconds;
    const int rounds = quick ? 1 : fullRounds;

    if (only.isEmpty())
    {
        using Kernel = PedalFilterBank::Kernel;
        using PairKernel = PedalFilterBank::PairKernel;
        const double peer = bankNsPerBiquadSample ({}, seconds, rounds);
        std::printf ("27-section stereo filter bank, ns per biquad-sample (ratio to juce::dsp::IIR::Filter on the same sections):\n");
        std::printf ("  %-36s %8.3f\n", "juce::dsp::IIR::Filter", peer);
        const std::pair<const char*, BankRun> rows[] {
            { "stage by stage, per channel", { BankRun::single, Kernel::stageByStage } },
            { "in registers, per channel (SSE)", { BankRun::single, Kernel::inRegisters } },
            { "channel pair, AVX", { BankRun::pair, Kernel::inRegisters, PairKernel::avx } },
            { "channel pair, AVX, lane cache", { BankRun::pair, Kernel::inRegisters, PairKernel::avx, true } },
            { "two pairs, AVX-512, lane cache", { BankRun::twoPairs, Kernel::inRegisters, PairKernel::avx512, true } },
        };
        for (const auto& [name, run] : rows)
        {
            if (! PedalFilterBank::hasPairKernel (run.pairKernel))
            {
                std::printf ("  %-36s (this processor has no %s)\n", name, run.pairKernel == PairKernel::avx ? "AVX" : "AVX-512");
                continue;
            }
            const double ns = bankNsPerBiquadSample (run, seconds, rounds);
            std::printf ("  %-36s %8.3f  %6.2fx\n", name, ns, ns / peer);
        }
    }

    if (banksOnly)
        return 0;

    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    juce::AudioPluginFormat* lv2 = nullptr;
    for (auto* format : formats.getFormats())
        if (format->getName() == "LV2")
            lv2 = format;
    juce::StringArray installed;
    if (lv2 != nullptr)
        installed = lv2->searchPathsForPlugins (lv2->getDefaultLocationsToSearch(), true, false);
    else
        std::printf ("this build hosts no LV2: no peers\n");

    std::map<juce::String, std::unique_ptr<PeerRunner>> peers;
    for (const auto& row : peerTable)
        if (row.peerUri != nullptr && lv2 != nullptr && peers.count (row.peerUri) == 0 && (only.isEmpty() || only == row.pedal))
            peers[row.peerUri] = std::make_unique<PeerRunner> (formats, *lv2, installed, row.peerUri, seconds);

    std::printf ("48 kHz, 16-frame blocks, %d s of noise, best of %d in thread CPU time, each pedal's rounds alternating\n"
                 "with its peer's; ns per frame (pedals: stereo frames); ratio/ch = pedal ns per channel sample / peer ns\n"
                 "per channel sample; ratio/frame = pedal ns per stereo frame / peer ns per frame\n"
                 "Screamer's oversampled loop: %s (GORVANTH_LOOPS=sse2 or avx2 holds it lower)\n",
                 seconds, rounds, WideLoops::name());
    std::printf ("%-12s %10s  %-26s %-6s %10s %8s %11s\n", "pedal", "ns/frame", "peer", "peer", "ns/frame", "ratio/ch", "ratio/frame");
    for (const auto* types : { &drivePedalTypes(), &modulationPedalTypes() })
        for (const auto& type : *types)
        {
            if (only.isNotEmpty() && only != type.name)
                continue;
            const PeerPair* pair = nullptr;
            for (const auto& row : peerTable)
                if (juce::String (row.pedal) == type.name)
                    pair = &row;
            PeerRunner* peer = pair != nullptr && pair->peerUri != nullptr && lv2 != nullptr ? peers[pair->peerUri].get() : nullptr;
            const bool withPeer = peer != nullptr && peer->loaded();

            PedalRunner pedal (type, seconds, knobsMoved);
            double ns = 1e30, peerNs = 1e30;
            for (int round = 0; round < rounds; ++round)
            {
                ns = std::min (ns, pedal.round());
                if (withPeer)
                    peerNs = std::min (peerNs, peer->round());
            }

            if (peer == nullptr)
                std::printf ("%-12s %10.2f  (no comparable peer)\n", type.name, ns);
            else if (! withPeer)
                std::printf ("%-12s %10.2f  peer %s skipped: %s\n", type.name, ns, pair->peerUri, peer->problem.toRawUTF8());
            else
                std::printf ("%-12s %10.2f  %-26s %-6s %10.2f %8.3f %11.3f\n", type.name, ns, peer->name.toRawUTF8(),
                             peer->channels == 1 ? "mono" : peer->channels == 2 ? "stereo" : (juce::String (peer->channels) + " ch").toRawUTF8(),
                             peerNs, (ns / 2.0) / (peerNs / peer->channels), ns / peerNs);
        }
    return 0;
}
