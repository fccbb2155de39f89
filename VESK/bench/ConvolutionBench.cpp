// Convolves 2048-, 8192- and 65536-tap impulse responses with the kit's zero-latency convolver at
// the system's own setting (16-sample chunks, whatever the host block), zita-convolver and JUCE's
// dsp::Convolution on the same input, at host block sizes 16 to 1024, and prints the cost per
// sample, the worst single call against the block's time budget and the ratios against the kit.
//
//   convolution_bench [seconds of audio per run, default 2] [only this response length]
//
// "call ns/smp" is the time spent inside the processing calls on the calling thread; "cpu ns/smp"
// is the process CPU time over the run (it includes helper threads, which zita-convolver uses for
// its longer partitions). Ratios are the other engine's figure over the 16-sample-chunk kit's:
// above 1 means the kit is cheaper. "worst/blk" is the slowest call (best of the repeats per call
// position) as a share of the block's duration at 48 kHz. Latency is measured with an impulse; a
// latency other than 0 is flagged with "!" (the kit's is always 0). Each output is checked
// against the kit fed one 16-sample chunk per call (after that latency): "max diff" shows that all
// compute the same convolution, and that the kit's larger steps for larger host blocks change
// its output only within float rounding.
//
// FFTs: the kit and zita-convolver run on FFTW (zita with measured plans). JUCE's convolution runs
// on the FFT JUCE was built with; the tree builds JUCE once, without its FFTW option, so JUCE's
// rows use JUCE's own fallback FFT and are marked "(other FFT)": their ratios compare engines on
// different FFTs.

#include "BenchArguments.h"
#include <vesk/SingleThreadAccumulatingConvolver.h>
#include <vesk/SpreadConvolver.h>

#include <juce_dsp/juce_dsp.h>
#include <zita-convolver.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <random>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
unsigned int irLength = 8192;   // the response of the current table

// One engine behind one interface: process one host block in place.
struct Engine
{
    virtual ~Engine() = default;
    virtual void process (float* block, unsigned int n) = 0;
};

struct KitEngine : Engine
{
    vesk::SingleThreadAccumulatingConvolver conv;
    unsigned int chunk;

    KitEngine (const std::vector<float>& ir, unsigned int procSize) : chunk (procSize)
    {
        conv.init (procSize, irLength);
        conv.set_kernel (ir.data(), irLength);
    }

    void process (float* block, unsigned int n) override { conv.process (block, block, n); }
};

// The spread convolver (the Cabinets slots'): every long block's work spread over its period.
struct SpreadEngine : Engine
{
    vesk::SpreadConvolver conv;

    explicit SpreadEngine (const std::vector<float>& ir)
    {
        conv.init (16, irLength);
        conv.set_kernel (ir.data(), irLength);
    }

    void process (float* block, unsigned int n) override { conv.process (block, block, n); }
};

struct ZitaEngine : Engine
{
    Convproc proc;
    unsigned int quantum;

    ZitaEngine (const std::vector<float>& ir, unsigned int block) : quantum (block)
    {
        const unsigned int minpart = std::max (block, unsigned (Convproc::MINPART));
        proc.set_options (Convproc::OPT_FFTW_MEASURE);
        if (proc.configure (1, 1, irLength, block, minpart, Convproc::MAXPART, 0.0f) != 0)
            throw std::runtime_error ("zita-convolver configure failed");
        proc.impdata_create (0, 0, 1, const_cast<float*> (ir.data()), 0, int (irLength));
        proc.start_process (0, SCHED_OTHER);
        // Its partition threads must reach their wait before the engine may be stopped again: a
        // stop that overtakes a thread still starting leaves it on a destroyed semaphore.
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
    }

    ~ZitaEngine() override
    {
        proc.stop_process();
        while (! proc.check_stop())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        proc.cleanup();
    }

    void process (float* block, unsigned int n) override
    {
        std::copy (block, block + n, proc.inpdata (0));
        proc.process (true); // wait for late partitions instead of dropping them
        std::copy (proc.outdata (0), proc.outdata (0) + n, block);
    }
};

struct JuceEngine : Engine
{
    std::unique_ptr<juce::dsp::Convolution> conv;

    JuceEngine (const std::vector<float>& ir, unsigned int block, int headSize)
    {
        conv = headSize > 0 ? std::make_unique<juce::dsp::Convolution> (juce::dsp::Convolution::NonUniform { headSize })
                            : std::make_unique<juce::dsp::Convolution>();
        juce::AudioBuffer<float> buffer (1, int (irLength));
        buffer.copyFrom (0, 0, ir.data(), int (irLength));
        conv->loadImpulseResponse (std::move (buffer), sampleRate, juce::dsp::Convolution::Stereo::no,
                                   juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
        conv->prepare ({ sampleRate, juce::uint32 (block), 1 });
    }

    void process (float* block, unsigned int n) override
    {
        float* channels[] = { block };
        juce::dsp::AudioBlock<float> audio (channels, 1, n);
        conv->process (juce::dsp::ProcessContextReplacing<float> (audio));
    }
};

struct Contender
{
    std::string name;
    std::function<std::unique_ptr<Engine>()> make;
};

struct Result
{
    double callNsPerSample = 0, cpuNsPerSample = 0, worstCallUs = 0, maxDiff = 0;
    int latency = -1;
};

double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return double (t.tv_sec) + double (t.tv_nsec) * 1e-9;
}

std::vector<float> runBlocks (Engine& e, const std::vector<float>& x, unsigned int block)
{
    std::vector<float> y (x);
    for (size_t pos = 0; pos + block <= y.size(); pos += block)
        e.process (y.data() + pos, block);
    return y;
}

int measureLatency (Engine& e, unsigned int block)
{
    std::vector<float> x (irLength + 4096, 0.0f);
    x[0] = 1.0f;
    const auto y = runBlocks (e, x, block);
    for (size_t n = 0; n < y.size(); ++n)
        if (std::abs (y[n]) > 1e-4f)
            return int (n);
    return -1;
}

// The machine may be shared: each engine runs the same input several times in a row (the input
// is a whole number of impulse-response lengths, so call i of every repeat meets the same phase of
// every engine), and each figure takes the best repeat, or for the worst call the best of the
// repeats per call position, so that a call preempted in one repeat does not count.
Result measure (const Contender& c, const std::vector<float>& input, unsigned int block, const std::vector<float>& expected)
{
    constexpr int repeats = 5;
    Result r;
    {
        auto probe = c.make();
        r.latency = measureLatency (*probe, block);
    }

    auto engine = c.make();
    // Warm-up: one second of audio (also lets JUCE finish any crossfade).
    std::vector<float> warm (size_t (sampleRate), 0.0f);
    runBlocks (*engine, warm, block);

    const size_t calls = input.size() / block;
    const double samples = double (calls * block);
    std::vector<double> bestCallNs (calls, 1e300);
    std::vector<float> first;
    double bestTotal = 1e300, bestCpu = 1e300;
    std::vector<float> y (input.size());

    for (int rep = 0; rep < repeats; ++rep)
    {
        std::copy (input.begin(), input.end(), y.begin());
        double total = 0.0;
        const double cpuStart = processCpuSeconds();
        for (size_t i = 0; i < calls; ++i)
        {
            const auto t0 = std::chrono::steady_clock::now();
            engine->process (y.data() + i * block, block);
            const double ns = double (std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now() - t0).count());
            total += ns;
            bestCallNs[i] = std::min (bestCallNs[i], ns);
        }
        bestCpu = std::min (bestCpu, processCpuSeconds() - cpuStart);
        bestTotal = std::min (bestTotal, total);
        if (rep == 0)
            first = y;
    }

    r.callNsPerSample = bestTotal / samples;
    r.cpuNsPerSample = bestCpu * 1e9 / samples;
    r.worstCallUs = *std::max_element (bestCallNs.begin(), bestCallNs.end()) * 1e-3;

    // Same convolution? Compare with the kit's output, shifted by this engine's latency.
    const size_t shift = size_t (std::max (r.latency, 0));
    for (size_t n = shift + irLength; n < size_t (samples); ++n)
        r.maxDiff = std::max (r.maxDiff, double (std::abs (first[n] - expected[n - shift])));
    return r;
}

std::vector<float> makeImpulseResponse()
{
    std::mt19937 rng (2024);
    std::normal_distribution<float> dist (0.0f, 1.0f);
    std::vector<float> h (irLength);
    for (unsigned int i = 0; i < irLength; ++i)
        h[i] = dist (rng) * 0.1f * float (std::exp (-7.0 * double (i) / irLength));
    h[0] = 1.0f; // a clear onset, so latency shows as the first output above the noise
    return h;
}
} // namespace

int main (int argc, char** argv)
{
    if (const int r = benchargs::check (argc, argv, "usage: convolution_bench [seconds of audio per run, default 2] [only this response length]\n"); r >= 0)
        return r;
    const double seconds = argc > 1 ? std::max (0.5, std::atof (argv[1])) : 2.0;
    constexpr unsigned int kitChunk = 16;   // what every convolver of the system runs with

    const unsigned int only = argc > 2 ? unsigned (std::atoi (argv[2])) : 0u;
    for (unsigned int length : { 2048u, 8192u, 65536u })
    {
        if (only != 0 && length != only)
            continue;
        irLength = length;
        const auto ir = makeImpulseResponse();

        std::mt19937 rng (7);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        const size_t samples = std::max<size_t> (size_t (seconds * sampleRate) / irLength, 2) * irLength;
        std::vector<float> input (samples);
        for (auto& v : input)
            v = dist (rng);

        std::printf ("\n=== %u-tap impulse response, %.1f s of noise at 48 kHz, best of 5 runs ===\n", length,
                     double (input.size()) / sampleRate);

        for (unsigned int block : { 16u, 32u, 64u, 128u, 256u, 512u, 1024u })
        {
            std::vector<Contender> contenders {
                { "kit, 16-sample chunks", [&] { return std::make_unique<KitEngine> (ir, kitChunk); } },
                { "kit, chunk = block", [&] { return std::make_unique<KitEngine> (ir, block); } },
                { "zita-convolver", [&] { return std::make_unique<ZitaEngine> (ir, block); } },
                { "JUCE non-uniform (other FFT)", [&] { return std::make_unique<JuceEngine> (ir, block, int (std::max (block, 256u))); } },
            };
            // JUCE's uniform engine needs one partition per host block of response: left out where
            // that would take minutes.
            if (length / block <= 512)
                contenders.push_back ({ "JUCE uniform (other FFT)", [&] { return std::make_unique<JuceEngine> (ir, block, 0); } });

            // The reference: the kit fed one 16-sample chunk per call (its doubling plan alone).
            KitEngine reference (ir, kitChunk);
            const auto expected = runBlocks (reference, input, kitChunk);

            std::vector<Result> results;
            for (const auto& c : contenders)
            {
                std::fprintf (stderr, "  %u taps, block %u: %s\n", length, block, c.name.c_str());
                results.push_back (measure (c, input, block, expected));
            }

            const double blockUs = block / sampleRate * 1e6;
            std::printf ("\n%u taps, block %u (%.0f us of audio per call)\n", length, block, blockUs);
            std::printf ("%-30s %8s %11s %10s %12s %10s %11s %10s %9s\n", "engine", "latency", "call ns/smp", "cpu ns/smp",
                         "worst call us", "worst/blk", "call ratio", "cpu ratio", "max diff");
            for (size_t i = 0; i < contenders.size(); ++i)
            {
                const Result& r = results[i];
                char latency[16];
                std::snprintf (latency, sizeof (latency), r.latency == 0 ? "%d" : "%d !", r.latency);
                std::printf ("%-30s %8s %11.1f %10.1f %12.1f %9.1f%% %11.2f %10.2f %9.1e\n", contenders[i].name.c_str(), latency,
                             r.callNsPerSample, r.cpuNsPerSample, r.worstCallUs, 100.0 * r.worstCallUs / blockUs,
                             r.callNsPerSample / results[0].callNsPerSample, r.cpuNsPerSample / results[0].cpuNsPerSample, r.maxDiff);
            }
        }
    }

    // The kit's worst call per response length at the system's setting, against a 64-sample host
    // block at 48 kHz and at 96 kHz.
    std::printf ("\n=== kit at 16-sample chunks, host block 64: worst call per response length ===\n");
    std::printf ("%8s %14s %14s %14s\n", "taps", "worst call us", "of 64 @ 48k", "of 64 @ 96k");
    for (unsigned int length : { 2048u, 4096u, 8192u, 16384u, 32768u, 65536u, 131072u })
    {
        if (only != 0 && length != only)
            continue;
        irLength = length;
        const auto ir = makeImpulseResponse();
        std::vector<float> input (size_t (length) * 2, 0.25f);
        const Contender kit { "kit", [&] { return std::make_unique<KitEngine> (ir, kitChunk); } };
        const Result r = measure (kit, input, 64, runBlocks (*kit.make(), input, 64));
        std::printf ("%8u %14.1f %13.1f%% %13.1f%%\n", length, r.worstCallUs, 100.0 * r.worstCallUs / (64.0 / 48000.0 * 1e6),
                     100.0 * r.worstCallUs / (64.0 / 96000.0 * 1e6));
    }

    // Doubling against spread plan in the rack's 16-frame calls: the worst call (best of the
    // repeats per call position), the average call, both against a 16-frame block.
    std::printf ("\n=== 16-frame calls: doubling plan vs spread plan, worst and average call ===\n");
    std::printf ("%8s %10s %10s %10s %10s %13s %13s\n", "taps", "dbl worst", "dbl avg", "spr worst", "spr avg",
                 "spr worst@48k", "spr worst@96k");
    for (unsigned int length : { 2048u, 4096u, 8192u, 16384u, 32768u })
    {
        if (only != 0 && length != only)
            continue;
        irLength = length;
        const auto ir = makeImpulseResponse();
        std::vector<float> input (size_t (length) * 4, 0.25f);
        const Contender kit { "kit", [&] { return std::make_unique<KitEngine> (ir, kitChunk); } };
        const Contender spread { "spread", [&] { return std::make_unique<SpreadEngine> (ir); } };
        const auto expected = runBlocks (*kit.make(), input, 16);
        const Result d = measure (kit, input, 16, expected), sp = measure (spread, input, 16, expected);
        std::printf ("%8u %8.1fus %8.2fus %8.1fus %8.2fus %12.1f%% %12.1f%%\n", length, d.worstCallUs, d.callNsPerSample * 16e-3,
                     sp.worstCallUs, sp.callNsPerSample * 16e-3, 100.0 * sp.worstCallUs / (16.0 / 48000.0 * 1e6),
                     100.0 * sp.worstCallUs / (16.0 / 96000.0 * 1e6));
    }
    return 0;
}
