// Convolves one 8192-tap impulse response with the kit's zero-latency convolver, zita-convolver and
// JUCE's dsp::Convolution on the same input, at host block sizes 16, 64, 128 and 512, and prints
// ns per sample and the worst single call of each, with ratios against the kit.
//
//   convolution_bench [seconds of audio per run, default 4]
//
// "call ns/smp" is the time spent inside the processing calls on the calling thread; "cpu ns/smp"
// is the process CPU time over the run (it includes helper threads, which zita-convolver uses for
// its longer partitions). Ratios are the other engine's figure over the kit's: above 1 means the
// kit is faster. Each engine's latency is measured with an impulse, and each output is checked
// against the kit's (after that latency) so that all compute the same convolution.

#include <vesk/SingleThreadAccumulatingConvolver.h>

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
constexpr unsigned int irLength = 8192;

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
    const double seconds = argc > 1 ? std::max (1.0, std::atof (argv[1])) : 4.0;
    const auto ir = makeImpulseResponse();

    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> input (size_t (seconds * sampleRate) / irLength * irLength);
    for (auto& v : input)
        v = dist (rng);

    std::printf ("8192-tap impulse response, %.1f s of noise at 48 kHz, best of 5 runs\n", double (input.size()) / sampleRate);

    for (unsigned int block : { 16u, 64u, 128u, 512u })
    {
        const std::vector<Contender> contenders {
            { "kit, chunk = block", [&] { return std::make_unique<KitEngine> (ir, block); } },
            { "kit, 16-sample chunks", [&] { return std::make_unique<KitEngine> (ir, 16u); } },
            { "zita-convolver", [&] { return std::make_unique<ZitaEngine> (ir, block); } },
            { "JUCE Convolution", [&] { return std::make_unique<JuceEngine> (ir, block, 0); } },
            { "JUCE Convolution non-uniform", [&] { return std::make_unique<JuceEngine> (ir, block, int (std::max (block, 256u))); } },
        };

        KitEngine reference (ir, block);
        const auto expected = runBlocks (reference, input, block);

        std::vector<Result> results;
        for (const auto& c : contenders)
        {
            std::fprintf (stderr, "  measuring %s at block %u\n", c.name.c_str(), block);
            results.push_back (measure (c, input, block, expected));
        }

        const double blockUs = block / sampleRate * 1e6;
        std::printf ("\nblock %u (%.0f us of audio per call)\n", block, blockUs);
        std::printf ("%-30s %7s %11s %10s %12s %10s %12s %12s %9s\n", "engine", "latency", "call ns/smp", "cpu ns/smp", "worst call us",
                     "worst/blk", "call ratio", "cpu ratio", "max diff");
        for (size_t i = 0; i < contenders.size(); ++i)
        {
            const Result& r = results[i];
            std::printf ("%-30s %7d %11.1f %10.1f %12.1f %9.1f%% %12.2f %12.2f %9.1e\n", contenders[i].name.c_str(), r.latency,
                         r.callNsPerSample, r.cpuNsPerSample, r.worstCallUs, 100.0 * r.worstCallUs / blockUs,
                         r.callNsPerSample / results[0].callNsPerSample, r.cpuNsPerSample / results[0].cpuNsPerSample, r.maxDiff);
        }
    }
    return 0;
}
