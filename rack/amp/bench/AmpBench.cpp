// amp_bench (run by hand): cost of the AMP effect in ns per stereo sample at 48 kHz for the
// oversampling factors 1, 2, 4 and 8 and blocks of 16, 64 and 512 frames, against an open amplifier
// plug-in of this machine (the stereo amplifier of Debian's guitarix LV2 bundle) loaded through
// JUCE's LV2 hosting on the same blocks. Without that bundle the peer is skipped with a message.
//
//   amp_bench [repetitions, default 7] [seconds of audio per repetition, default 2] [factors, e.g. 4,8] [blocks, e.g. 16]
//   amp_bench profile <factor> <block> <seconds> [steady]   (the AMP alone, for a profiler; steady: no drive automation)
//   amp_bench stages [repetitions, default 9] [block, default 16]   (each wide loop's builds against its SSE2 form)
//
// The machine is shared, so each row runs the AMP and the peer in turns (repetition r runs the
// AMP first when r is even, the peer first when it is odd), both already prepared, on the same
// phrase; a row's ratio is the median of the repetitions' ratios. Both the calling thread's CPU
// time and the wall time are printed: CPU time leaves out preemption by other processes, wall
// time counts it (and any work the peer hands to threads of its own, which the "other threads"
// column shows as process CPU time beyond the calling thread's).
#include "BenchArguments.h"
#include "FrameworkTrace.h"
#include "Amp.h"
#include "BlockLock.h"
#include "dsp/WideLoops.h"
#include "RackTestHost.h"
#include "../tests/AmpTestTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace EffectRack;

namespace
{
constexpr double rate = 48000.0;

double clockNs (clockid_t clock)
{
    timespec ts {};
    clock_gettime (clock, &ts);
    return (double) ts.tv_sec * 1e9 + (double) ts.tv_nsec;
}

/** The three clocks of one measured run, in ns per stereo sample. */
struct Timing
{
    double cpu = 0, wall = 0, otherThreads = 0;
};

template <typename Fn>
Timing timeRun (int frames, Fn&& fn)
{
    const double t0 = clockNs (CLOCK_THREAD_CPUTIME_ID), w0 = clockNs (CLOCK_MONOTONIC), p0 = clockNs (CLOCK_PROCESS_CPUTIME_ID);
    fn();
    const double t1 = clockNs (CLOCK_THREAD_CPUTIME_ID), w1 = clockNs (CLOCK_MONOTONIC), p1 = clockNs (CLOCK_PROCESS_CPUTIME_ID);
    return { (t1 - t0) / frames, (w1 - w0) / frames, std::max (0.0, (p1 - p0) - (t1 - t0)) / frames };
}

double median (std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort (v.begin(), v.end());
    const size_t h = v.size() / 2;
    return v.size() % 2 == 1 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

/** Progress seen by the watchdog: a bench that stops moving is ended with a message instead of
    hanging (a plug-in waiting on its own threads). */
std::atomic<int> progress { 0 };
std::atomic<const char*> stage { "start" };

void startWatchdog (int limitSeconds)
{
    std::thread ([limitSeconds] {
        int last = -1, still = 0;
        for (;;)
        {
            std::this_thread::sleep_for (std::chrono::seconds (1));
            const int now = progress.load();
            still = now == last ? still + 1 : 0;
            last = now;
            if (still >= limitSeconds)
            {
                std::fprintf (stderr, "amp_bench: no progress for %d s (%s); stopping\n", limitSeconds, stage.load());
                std::fflush (stdout);
                std::_Exit (3);
            }
        }
    }).detach();
}

/** One prepared AMP on its own, rendering the phrase in blocks. */
class AmpRunner
{
public:
    AmpRunner (int factor, int blockSize, const std::vector<float>& phraseIn) : block (blockSize), phrase (phraseIn)
    {
        amp = host.addEffect (new AMP (factor), 1);
        host.prepareHost (rate, block);
        host.setEffectParam (*amp, 0, 1.0f);
        left = right = phrase;
        run (false);   // warm-up: past the model-change mute, response converted
    }

    /** automateDrive: the drive knob moves before every block, 1: by a quarter (a host's steps:
        the AMP crossfades between two settings all the time), 2: by 0.01 (a ramp, a controller
        turned: the stages' own smoothing). */
    Timing run (bool timed = true, int automateDrive = 0)
    {
        left = phrase;
        right = phrase;
        const int n = (int) phrase.size() / block * block;
        ScopedDenormalGuard guard;
        auto render = [&] {
            if (! automateDrive)
            {
                RackTestHost::renderStandalone (*amp, left.data(), right.data(), n, host.getScratch(), {}, block);
                return;
            }
            for (int pos = 0; pos < n; pos += block)
            {
                const int k = pos / block;
                host.setEffectParam (*amp, 2, automateDrive == 1 ? 0.5f + 0.25f * (float) (k % 3) : 0.5f + 0.01f * (float) std::abs (k % 80 - 40));
                RackTestHost::renderStandalone (*amp, left.data() + pos, right.data() + pos, block, host.getScratch(), {}, block);
            }
        };
        if (! timed)
        {
            render();
            return {};
        }
        return timeRun (n, render);
    }

private:
    RackTestHost host;
    RackEffect* amp = nullptr;
    int block;
    const std::vector<float>& phrase;
    std::vector<float> left, right;
};

const char* const peerUri = "http://guitarix.sourceforge.net/plugins/gx_amp_stereo#GUITARIX_ST";

/** The peer on one block size: an instance of its own, prepared once and kept prepared. (Preparing
    one instance again for every run made it wait on its own threads now and then, and handing it
    blocks of another size than it was prepared for makes it rebuild its convolution on a thread
    of its own while processing: it crashed.) */
class PeerRunner
{
public:
    PeerRunner (juce::LV2PluginFormat& format, const std::vector<float>& phraseIn, int blockSize, juce::String& why)
        : phrase (phraseIn), block (blockSize)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, peerUri);
        if (types.isEmpty())
        {
            why = "no LV2 plug-in " + juce::String (peerUri) + " on this machine (Debian package guitarix-lv2)";
            return;
        }
        plugin = format.createInstanceFromDescription (*types[0], rate, block, why);
        if (plugin == nullptr)
            return;
        plugin->enableAllBuses();
        plugin->prepareToPlay (rate, block);
        buffer.setSize (std::max (2, plugin->getTotalNumOutputChannels()), block);
        run (false);   // warm-up, then time for its own threads to settle
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        run (false);
    }

    ~PeerRunner()
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    bool isLoaded() const noexcept { return plugin != nullptr; }
    juce::String getName() const { return plugin->getName(); }

    Timing run (bool timed = true)
    {
        const int n = (int) phrase.size() / block * block;
        ScopedDenormalGuard guard;
        auto render = [&] {
            for (int pos = 0; pos + block <= n; pos += block)
            {
                for (int c = 0; c < buffer.getNumChannels(); ++c)
                    buffer.copyFrom (c, 0, phrase.data() + pos, block);
                plugin->processBlock (buffer, midi);
            }
        };
        if (! timed)
        {
            render();
            return {};
        }
        return timeRun (n, render);
    }

private:
    const std::vector<float>& phrase;
    int block;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

/** Each wide loop on its own against its SSE2 form, in turns (model Armageddon, drive 0.75,
    48 kHz, factor 4, blocks of `block` host frames, both stages at the oversampled rate): ns per stereo host sample, medians. */
int stagesOnly (int repetitions, int block)
{
    const auto phrase = amptest::guitarPhrase (rate, 2.0);
    const int frames = (int) phrase.size() / 512 * 512;
    const int over4 = 4 * block;
    std::vector<double> host (2 * (size_t) frames), over (8 * (size_t) frames);
    for (int i = 0; i < frames; ++i)
        host[2 * (size_t) i] = host[2 * (size_t) i + 1] = phrase[(size_t) i];
    CrossUpSampleProcessor::upSample (4, over.data(), host.data(), 2 * frames);

    auto tube = makeAmpTubeStage (0);
    auto dist = makeAmpDistStage (0);
    tube->prepare (4 * rate);
    dist->prepare (4 * rate);
    tube->setGain (0.75f);
    dist->setGain (0.75f);
    CrossFixedIIR4X up, down;
    up.init (4, true);
    down.init (4, false);
    up.allowWideLoop (true);
    down.allowWideLoop (true);

    // Each run processes a fresh copy of the oversampled phrase; the copy is made before the clock
    // starts, so the figures are the loops' own.
    struct Loop { const char* name; std::function<void()> run; };
    std::vector<double> work (over.size());
    const Loop loops[] = {
        { "tube stage (x4)", [&] { for (int p = 0; p < 4 * frames; p += over4) { double* b = work.data() + 2 * p; tube->process (&b, &b, over4); } } },
        { "distortion stage (x4)", [&] { for (int p = 0; p < 4 * frames; p += over4) { double* b = work.data() + 2 * p; dist->process (&b, &b, over4); } } },
        { "oversampling filters (up and down)", [&] { for (int p = 0; p < 4 * frames; p += over4) { up.process (work.data() + 2 * p, over4); down.process (work.data() + 2 * p, over4); } } },
    };
    // The loop sets in turns: 0 = SSE2, 1 = AVX2/FMA, 2 = its AVX-512VL build (those this processor has).
    const int sets = WideLoops::avx512InUse() ? 3 : WideLoops::inUse() ? 2 : 1;
    auto choose = [] (int set) {
        WideLoops::allow (set > 0);
        WideLoops::allowAvx512 (set > 1);
    };
    std::printf ("loops on their own, ns per stereo host sample (medians of %d, the loop sets in turns): %s\n", repetitions,
                 sets == 3 ? "AVX2/FMA and AVX-512VL available" : sets == 2 ? "AVX2/FMA available" : "no AVX2/FMA: SSE2 only");
    ScopedDenormalGuard guard;
    for (const auto& loop : loops)
    {
        std::vector<double> times[3];
        for (int r = 0; r < repetitions; ++r)
        {
            for (int j = 0; j < sets; ++j)
            {
                const int set = (r + j) % sets;
                choose (set);
                std::copy (over.begin(), over.end(), work.begin());
                const double t0 = clockNs (CLOCK_THREAD_CPUTIME_ID);
                loop.run();
                times[set].push_back ((clockNs (CLOCK_THREAD_CPUTIME_ID) - t0) / frames);
            }
        }
        choose (2);
        const double sse2 = median (times[0]);
        std::printf ("  %-36s SSE2 %7.1f", loop.name, sse2);
        if (sets > 1)
            std::printf ("  AVX2 %7.1f (%.2f)", median (times[1]), median (times[1]) / sse2);
        if (sets > 2)
            std::printf ("  AVX-512VL %7.1f (%.2f)", median (times[2]), median (times[2]) / sse2);
        auto least = [] (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); };
        std::printf ("  fastest:");
        for (int set = 0; set < sets; ++set)
            std::printf (" %.1f", least (times[set]));
        std::printf ("\n");
    }
    return 0;
}

int profileOnly (int factor, int block, double seconds, bool steadyOnly)
{
    const auto phrase = amptest::guitarPhrase (rate, seconds);
    AmpRunner amp (factor, block, phrase);
    const Timing t = amp.run();
    std::printf ("AMP alone, factor %d, block %d: %.1f ns per stereo sample (thread CPU), %.1f wall\n", factor, block, t.cpu, t.wall);
    for (int mode : { 1, 2 })
    {
        if (steadyOnly)
            break;
        const Timing automated = amp.run (true, mode);
        std::printf ("  the drive moved by %s before every block: %.1f ns per stereo sample (thread CPU), %.1f wall (%.2f x)\n",
                     mode == 1 ? "0.25" : "0.01", automated.cpu, automated.wall, automated.cpu / t.cpu);
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    pellum::FrameworkTrace::takeVerboseFlag (argc, argv);   // the framework's trace lines only with --verbose
    if (const int r = benchargs::check (argc, argv, "usage: amp_bench [repetitions, default 7] [seconds of audio per repetition, default 2] [factors, e.g. 4,8] [blocks, e.g. 16]\n"
        "       amp_bench profile <factor> <block> <seconds> [steady]\n"
        "       amp_bench stages [repetitions, default 9] [block, default 16]\n"); r >= 0)
        return r;
    if (argc > 1 && std::string (argv[1]) == "stages")
        return stagesOnly (argc > 2 ? std::max (1, std::atoi (argv[2])) : 9, argc > 3 ? std::clamp (std::atoi (argv[3]), 1, 512) : 16);
    if (argc > 1 && std::string (argv[1]) == "profile")
        return profileOnly (argc > 2 ? std::atoi (argv[2]) : 4, argc > 3 ? std::max (16, std::atoi (argv[3])) : 64,
                            argc > 4 ? std::max (0.5, std::atof (argv[4])) : 20.0, argc > 5 && std::string (argv[5]) == "steady");

    const int reps = argc > 1 ? std::clamp (std::atoi (argv[1]), 1, 99) : 7;
    const double seconds = argc > 2 ? std::max (0.25, std::atof (argv[2])) : 2.0;
    startWatchdog (120);

    juce::ScopedJuceInitialiser_GUI juce;
    juce::LV2PluginFormat format;
    const auto phrase = amptest::guitarPhrase (rate, seconds);
    juce::String why;
    stage = "loading the peer";
    const int blocks[] = { 16, 64, 512 };
    std::vector<std::unique_ptr<PeerRunner>> peers;
    for (int block : blocks)
        peers.push_back (std::make_unique<PeerRunner> (format, phrase, block, why));
    ++progress;
    if (! peers[0]->isLoaded())
        std::printf ("peer skipped: %s\n", why.toRawUTF8());
    else
        std::printf ("peer: %s (LV2, through JUCE's hosting, one instance per block size)\n", peers[0]->getName().toRawUTF8());

    // Where the processor has AVX2/FMA, every repetition also runs the AMP with the wide loops
    // switched off after the prepare: the stages and oversampling filters on their SSE2 forms,
    // while the response keeps the form chosen at the prepare (the direct form on its AVX2 loop).
    // So the "SSE2" columns are not what a processor without AVX2 runs (GORVANTH_LOOPS=sse2 is).
    // Where it also has AVX-512VL, the "AVX2" columns give what a processor without it runs.
    const bool wide = WideLoops::inUse(), wide512 = WideLoops::avx512InUse();
    std::printf ("AMP at 48 kHz, ns per stereo sample; %d repetitions of %.1f s, AMP%s and peer in turns;\n"
                 "figures are medians, ratios the median of the repetitions' AMP / peer; loops in use: %s\n",
                 reps, seconds, wide ? " (wide loops, then SSE2 loops)" : "", WideLoops::name());
    std::printf ("%-6s %-5s | %8s %8s %7s | %8s %8s %7s | %8s %7s | %8s %7s | %s\n", "factor", "block", "AMP cpu", "peer cpu",
                 "ratio", "AMP wall", "peer wall", "ratio", "AVX2 cpu", "ratio", "SSE2 cpu", "ratio", "peer other threads");
    // Optional rows: "amp_bench reps seconds 4,8 16" times factors 4 and 8 at 16-frame calls only.
    const auto listed = [&] (int at, int value) {
        if (argc <= at)
            return true;
        for (const auto& item : juce::StringArray::fromTokens (argv[at], ",", ""))
            if (item.getIntValue() == value)
                return true;
        return false;
    };
    for (int factor : { 1, 2, 4, 8 })
        for (int b = 0; b < 3; ++b)
        {
            const int block = blocks[b];
            if (! listed (3, factor) || ! listed (4, block))
                continue;
            auto& peer = *peers[(size_t) b];
            stage = "an AMP row";
            AmpRunner amp (factor, block, phrase);
            std::vector<double> ampCpu, ampWall, avx2Cpu, sseCpu, peerCpu, peerWall, peerOther, ratioCpu, ratioWall, ratioAvx2, ratioSse;
            for (int r = 0; r < reps; ++r)
            {
                Timing a, a2, o, p;
                auto runAmp = [&] {
                    a = amp.run();
                    if (wide512)
                    {
                        WideLoops::allowAvx512 (false);
                        a2 = amp.run();
                        WideLoops::allowAvx512 (true);
                    }
                    if (wide)
                    {
                        WideLoops::allow (false);
                        o = amp.run();
                        WideLoops::allow (true);
                    }
                };
                if (r % 2 == 0)
                {
                    runAmp();
                    if (peer.isLoaded())
                        p = peer.run();
                }
                else
                {
                    if (peer.isLoaded())
                        p = peer.run();
                    runAmp();
                }
                ++progress;
                ampCpu.push_back (a.cpu);
                ampWall.push_back (a.wall);
                avx2Cpu.push_back (a2.cpu);
                sseCpu.push_back (o.cpu);
                peerCpu.push_back (p.cpu);
                peerWall.push_back (p.wall);
                peerOther.push_back (p.otherThreads);
                if (peer.isLoaded())
                {
                    ratioCpu.push_back (a.cpu / p.cpu);
                    ratioWall.push_back (a.wall / p.wall);
                    ratioAvx2.push_back (a2.cpu / p.cpu);
                    ratioSse.push_back (o.cpu / p.cpu);
                }
            }
            if (peer.isLoaded())
                std::printf ("%-6d %-5d | %8.1f %8.1f %7.3f | %8.1f %8.1f %7.3f | %8.1f %7.3f | %8.1f %7.3f | %.1f\n", factor, block,
                             median (ampCpu), median (peerCpu), median (ratioCpu), median (ampWall), median (peerWall),
                             median (ratioWall), median (avx2Cpu), median (ratioAvx2), median (sseCpu), median (ratioSse),
                             median (peerOther));
            else
                std::printf ("%-6d %-5d | %8.1f %8s %7s | %8.1f %8s %7s | %8.1f %7s | %8.1f %7s |\n", factor, block, median (ampCpu),
                             "-", "-", median (ampWall), "-", "-", median (avx2Cpu), "-", median (sseCpu), "-");
            std::fflush (stdout);
        }
    return 0;
}
