// Cost of the whole sampler voice engine, in nanoseconds of render-thread CPU time per voice and
// output frame, with 1, 4, 16 and 64 voices at each resample level (48 kHz, host block 64),
// samples resident in memory and streamed from disk; and 44.1 and 96 kHz at level 4.
//
// Peer on the same work: a plain voice built on libsamplerate (its sinc converters, the mature
// open-source resampler), resampling the same resident sample at the same ratio and mixing it
// panned into a stereo pair, block by block. The ratio column is engine / peer (below 1: faster).
//
// Run by hand: build/sampler/sampler_engine_bench [seconds of audio per row, default 2] [idle|voices [N]|held]
// ("idle": stop after the idle line; "voices": after the default level's 1-, 4-, 16- and 64-voice
// rows, or only the N-voice row; "held": after the 64-held-voices rows)

#include "BenchArguments.h"
#include "FrameworkTrace.h"
#include "engine/HSampler.h"

#include "Writer/SampleFileWriter.h"

#if GORVANTH_HAVE_SAMPLERATE
 #include <samplerate.h>
#endif

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int hostBlock = 64;
constexpr int sampleFrames = 48000 * 12;
constexpr int numSamples = 8;

double threadCpuNs()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec * 1e9 + (double) ts.tv_nsec;
}

/** A guitar-like test tone: a decaying harmonic series with a little noise. */
std::vector<int32_t> makeTone (int index)
{
    std::mt19937 rng ((unsigned) index + 1);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    const double f0 = 82.41 * std::pow (2.0, index / 4.0);
    std::vector<int32_t> data ((size_t) sampleFrames);
    for (int i = 0; i < sampleFrames; ++i)
    {
        const double t = i / 48000.0;
        double x = 0.0;
        for (int h = 1; h <= 8; ++h)
            x += std::sin (2.0 * M_PI * f0 * h * t) / h;
        x = 0.3 * x * std::exp (-0.15 * t) + 0.003 * noise (rng);
        data[(size_t) i] = (int32_t) std::lround (std::clamp (x, -0.99, 0.99) * 8388607.0);
    }
    return data;
}

struct Library
{
    juce::TemporaryFile folder { ".bench" };
    std::vector<juce::File> files;
    std::vector<std::vector<float>> floats;

    Library()
    {
        folder.getFile().createDirectory();
        for (int i = 0; i < numSamples; ++i)
        {
            const auto data = makeTone (i);
            const auto f = folder.getFile().getChildFile ("tone" + juce::String (i) + ".wav");
            qrm::SampleFileWriter::writeFile (f, qrm::SampleFileFormat::riff, data);
            files.push_back (f);
            std::vector<float> fl (data.size());
            for (size_t k = 0; k < data.size(); ++k)
                fl[k] = (float) data[k] / 8388608.0f;
            floats.push_back (std::move (fl));
        }
    }
    ~Library() { folder.getFile().deleteRecursively(); }
};

double ratioOf (int v) { return std::pow (2.0, ((v * 7) % 25 - 12) / 24.0); }   // within +-6 semitones

/** The held-voices row: 64 voices spread geometrically over ratios 0.707 .. 1.335. */
double spreadRatioOf (int v) { return 0.707 * std::pow (1.335 / 0.707, (double) ((v * 37) % 64) / 63.0); }

using RatioFn = double (*) (int);

/** Engine cost per voice and frame. Streamed rows pace the render at four times real time so
    the disk thread keeps up; only the render thread's CPU time is counted. */
double engineNs (Library& lib, double rate, int level, int voices, bool streamed, double seconds, RatioFn ratio = ratioOf)
{
    std::vector<qrm::DFDSample::Ptr> samples;
    for (auto& f : lib.files)
        samples.push_back (new qrm::DFDSample (f, 0, -1, streamed ? 31 * 1024 : sampleFrames * 3 + 1024, -1));

    qrm::HSampler sampler;
    sampler.prepare (rate);
    sampler.setResampleLevel (level);
    qrm::AsyncFileReadManager::User disk;
    disk->setPassInterval (5);

    for (int v = 0; v < voices; ++v)
    {
        qrm::VoiceStartInfo info;
        info.layers.samples[0] = samples[(size_t) (v % numSamples)];
        info.pitchRatio = ratio (v);
        info.pan = (float) ((v % 3) - 1);
        info.bus = v % 7;
        info.gainDb = -12.0f;
        sampler.startVoice (info, 0);
    }

    float left[hostBlock], right[hostBlock];
    float* ch[2] = { left, right };
    const int blocks = (int) (seconds * rate / hostBlock);
    const int warmUp = (int) (0.05 * rate / hostBlock);
    double cpu = 0.0;
    const auto wallStart = std::chrono::steady_clock::now();
    if (streamed)
    {
        // Paced: each block is timed on its own, the sleeps between them left out.
        for (int b = 0; b < warmUp + blocks; ++b)
        {
            const double t0 = threadCpuNs();
            sampler.setOutputBuffer (ch, hostBlock);
            sampler.render();
            if (b >= warmUp)
                cpu += threadCpuNs() - t0;
            const auto due = wallStart + std::chrono::duration<double> ((b + 1) * hostBlock / rate / 4.0);
            std::this_thread::sleep_until (due);
        }
    }
    else
    {
        // Resident: the whole run is timed at once (reading the thread's CPU clock is a system call
        // here, as dear as a 1-voice block's work, so it stays out of the loop, as in the peer).
        for (int b = 0; b < warmUp; ++b)
        {
            sampler.setOutputBuffer (ch, hostBlock);
            sampler.render();
        }
        const double t0 = threadCpuNs();
        for (int b = 0; b < blocks; ++b)
        {
            sampler.setOutputBuffer (ch, hostBlock);
            sampler.render();
        }
        cpu = threadCpuNs() - t0;
    }
    if (sampler.getNumActiveVoices() != voices)
        std::printf ("  (warning: %d of %d voices still playing)\n", sampler.getNumActiveVoices(), voices);
    return cpu / ((double) blocks * hostBlock * voices);
}

#if GORVANTH_HAVE_SAMPLERATE
/** The peer: libsamplerate voices over the same resident samples, mixed panned. */
double peerNs (Library& lib, double rate, int converter, int voices, double seconds, RatioFn ratio = ratioOf)
{
    struct Voice { SRC_STATE* state; const std::vector<float>* src; long pos; double ratio; float gl, gr; };
    std::vector<Voice> vs;
    for (int v = 0; v < voices; ++v)
    {
        int err = 0;
        const float t = (float) ((v % 3) - 1 + 1) * 0.5f;
        vs.push_back ({ src_new (converter, 1, &err), &lib.floats[(size_t) (v % numSamples)], 0,
                        rate / 48000.0 / ratio (v), t < 0.5f ? 1.0f : 2.0f - 2.0f * t, t < 0.5f ? 2.0f * t : 1.0f });
    }
    float mono[hostBlock], left[hostBlock], right[hostBlock];
    const int blocks = (int) (seconds * rate / hostBlock);
    const double t0 = threadCpuNs();
    for (int b = 0; b < blocks; ++b)
    {
        std::fill (left, left + hostBlock, 0.0f);
        std::fill (right, right + hostBlock, 0.0f);
        for (auto& v : vs)
        {
            SRC_DATA d {};
            d.data_in = v.src->data() + v.pos;
            d.input_frames = std::min<long> ((long) v.src->size() - v.pos, 4096);
            d.data_out = mono;
            d.output_frames = hostBlock;
            d.src_ratio = v.ratio;
            src_process (v.state, &d);
            v.pos += d.input_frames_used;
            for (int i = 0; i < (int) d.output_frames_gen; ++i)
            {
                left[i] += mono[i] * v.gl;
                right[i] += mono[i] * v.gr;
            }
        }
    }
    const double cpu = threadCpuNs() - t0;
    for (auto& v : vs)
        src_delete (v.state);
    volatile float sink = left[0] + right[0];
    (void) sink;
    return cpu / ((double) blocks * hostBlock * voices);
}
#endif
} // namespace

/** CPU ns per 64-frame block with no voice playing: with the idle shortcuts ("now"), and without
    them (every block's full work, as before the shortcuts: the reference). The two samplers take
    turns, round after round, and each keeps its best round, so a burst of load elsewhere on the
    machine falls on both alike instead of on whichever happened to run during it. */
struct IdleCost { double now = 1e30, reference = 1e30; };

IdleCost idleNsPerBlock (double seconds)
{
    qrm::HSampler fast, full;
    fast.setIdleShortcuts (true);
    full.setIdleShortcuts (false);
    fast.prepare (48000.0);
    full.prepare (48000.0);
    float left[hostBlock], right[hostBlock];
    float* ch[2] = { left, right };
    constexpr int rounds = 8;
    const int blocks = std::max (1, (int) (seconds * 48000.0 / hostBlock / (rounds / 2)));
    auto round = [&] (qrm::HSampler& sampler) {
        const double t0 = threadCpuNs();
        for (int b = 0; b < blocks; ++b)
        {
            sampler.setOutputBuffer (ch, hostBlock);
            sampler.render();
        }
        return (threadCpuNs() - t0) / blocks;
    };
    IdleCost best;
    for (int r = 0; r < rounds; ++r)
    {
        best.reference = std::min (best.reference, round (full));
        best.now = std::min (best.now, round (fast));
    }
    return best;
}

int main (int argc, char** argv)
{
    pellum::FrameworkTrace::takeVerboseFlag (argc, argv);   // the framework's trace lines only with --verbose
    if (const int r = benchargs::check (argc, argv, "usage: sampler_engine_bench [seconds of audio per row, default 2] [idle|voices [N]|held] [--verbose]\n"); r >= 0)
        return r;
    const double seconds = argc > 1 ? std::max (0.2, std::atof (argv[1])) : 2.0;
    Library lib;
    qrm::AsyncFileReadManager::User disk;   // one disk thread for the whole run
    const int counts[] { 1, 4, 16, 64 };

    std::printf ("sampler_engine_bench: ns of render-thread CPU per voice per output frame, host block %d\n", hostBlock);
#if GORVANTH_HAVE_SAMPLERATE
    std::printf ("peer: libsamplerate voice (SRC_SINC_FASTEST / SRC_SINC_MEDIUM_QUALITY), resident, same ratios and mix\n\n");
#else
    std::printf ("peer: libsamplerate not found at build time; engine figures only\n\n");
#endif

    const bool oneRow = argc > 3 && std::string (argv[2]) == "voices";   // profiling one row: no idle line
    if (! oneRow)
    {
        const IdleCost idle = idleNsPerBlock (seconds);
        std::printf ("idle (no voice), 48 kHz, ns per %d-frame block: %.0f, full work (reference) %.0f, ratio %.2f\n\n",
                     hostBlock, idle.now, idle.reference, idle.now / idle.reference);
    }
    if (argc > 2 && std::string (argv[2]) == "idle")
        return 0;

    // The default level at 1, 4, 16 and 64 voices (a guitar mostly plays one to six): resident
    // voices at ratios 0.707 .. 1.335, default parameters, against libsamplerate's fastest sinc
    // converter on the same voices. Few voices show the engine's fixed cost per block (controls,
    // tone stage, bus sum, output gain) next to the voices' own. Engine and peer alternate five
    // times; medians are printed.
    {
        std::printf ("default level (%d), resident, ratios 0.707-1.335, default parameters, 48 kHz, block %d (median of 5)\n",
                     qrm::Resampler::defaultLevel, hostBlock);
        std::printf ("%6s | %9s %9s | %8s\n", "voices", "engine", "peerFast", "eng/fast");
        const int only = argc > 3 ? std::atoi (argv[3]) : 0;   // "voices N": that row only (for profiling)
        for (const int n : counts)
        {
            if (only > 0 && n != only)
                continue;
            double e[5], f[5];
            for (int r = 0; r < 5; ++r)
            {
                e[r] = engineNs (lib, 48000.0, qrm::Resampler::defaultLevel, n, false, seconds, spreadRatioOf);
#if GORVANTH_HAVE_SAMPLERATE
                f[r] = peerNs (lib, 48000.0, SRC_SINC_FASTEST, n, seconds, spreadRatioOf);
#else
                f[r] = NAN;
#endif
            }
            std::sort (e, e + 5);
            std::sort (f, f + 5);
            std::printf ("%6d | %9.1f %9.1f | %8.3f\n", n, e[2], f[2], e[2] / f[2]);
            std::fflush (stdout);
        }
        std::printf ("\n");
    }
    if (argc > 2 && std::string (argv[2]) == "voices")
        return 0;

    // The held-voices row: 64 resident voices at ratios 0.707 .. 1.335, default parameters (the
    // vibrato on, as every voice has it), 48 kHz, host block 64, against libsamplerate's fastest
    // sinc converter on the same voices. Engine and peer alternate three times; medians are printed.
    {
        std::printf ("64 held voices, resident, ratios 0.707-1.335, default parameters, 48 kHz, block %d (median of 3)\n", hostBlock);
        std::printf ("%5s | %9s %9s | %8s\n", "level", "engine", "peerFast", "eng/fast");
        for (int level = 0; level <= 6; ++level)
        {
            double e[3], f[3];
            for (int r = 0; r < 3; ++r)
            {
                e[r] = engineNs (lib, 48000.0, level, 64, false, seconds, spreadRatioOf);
#if GORVANTH_HAVE_SAMPLERATE
                f[r] = peerNs (lib, 48000.0, SRC_SINC_FASTEST, 64, seconds, spreadRatioOf);
#else
                f[r] = NAN;
#endif
            }
            std::sort (e, e + 3);
            std::sort (f, f + 3);
            std::printf ("%5d | %9.1f %9.1f | %8.3f%s\n", level, e[1], f[1], e[1] / f[1],
                         level == qrm::Resampler::defaultLevel ? "   (default level)" : "");
            std::fflush (stdout);
        }
        std::printf ("\n");
    }
    if (argc > 2 && std::string (argv[2]) == "held")
        return 0;

    struct Row { double rate; int level; };
    std::vector<Row> rows;
    for (int level = 0; level <= 6; ++level)
        rows.push_back ({ 48000.0, level });
    rows.push_back ({ 44100.0, 4 });
    rows.push_back ({ 96000.0, 4 });

    std::printf ("%7s %5s %7s | %9s %9s | %9s %9s | %8s %8s\n", "rate", "level", "voices", "resident", "streamed",
                 "peerFast", "peerMed", "res/fast", "res/med");
    for (const auto& row : rows)
    {
        for (const int n : counts)
        {
            const double resident = engineNs (lib, row.rate, row.level, n, false, seconds);
            const double streamed = engineNs (lib, row.rate, row.level, n, true, std::min (seconds, 1.0));
#if GORVANTH_HAVE_SAMPLERATE
            const double fast = peerNs (lib, row.rate, SRC_SINC_FASTEST, n, seconds);
            const double medium = peerNs (lib, row.rate, SRC_SINC_MEDIUM_QUALITY, n, seconds);
#else
            const double fast = NAN, medium = NAN;
#endif
            std::printf ("%7.0f %5d %7d | %9.1f %9.1f | %9.1f %9.1f | %8.2f %8.2f\n", row.rate, row.level, n,
                         resident, streamed, fast, medium, resident / fast, resident / medium);
            std::fflush (stdout);
        }
    }
    return 0;
}
