// Cost of the sampler's voice DSP per voice and 1024-frame block, and a quality and speed
// comparison of the resampling kernels with libsamplerate on the same signals.
//
// Run by hand: build/sampler/sampler_dsp_bench

#include "BenchArguments.h"
#include "FrameworkTrace.h"
#include "dsp/HistoryReader.h"
#include "dsp/ResamplerKernel.h"
#include "dsp/VoiceSourceChain.h"

#include "AsyncFileReadManager.h"
#include "BestOfRounds.h"
#include "Writer/SampleFileWriter.h"

#include "../tests/ArrayWindow.h"
#include "../tests/SignalAnalysis.h"

#if GORVANTH_HAVE_SAMPLERATE
 #include <samplerate.h>
#endif

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int blockFrames = 1024;

/** Nanoseconds per call of fn, best of 5 rounds. */
double timeNs (int calls, const std::function<void()>& fn)
{
    return bestNsPerCall (5, calls, fn);
}

// The phase is computed from the index in double instead of being summed step by step, so no phase
// error builds up to disturb the distortion figures.
std::vector<float> sine (int frames, double hz, double rate, double amp = 0.5)
{
    std::vector<float> v ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        v[(size_t) i] = (float) (amp * std::sin (2.0 * pi * hz * i / rate));
    return v;
}

/** A window over a long array that wraps back to its start (for timing only). */
struct LoopWindow
{
    // Only a reference is held, so the vector must outlive the window.
    const std::vector<float>& data;
    std::int64_t base = 0;
    const float* getReadPointer (std::int64_t position) noexcept
    {
        // Rebases when 64 or fewer values would be left from the position to the end. With 1048576
        // values and base 0 this happens at position 1048512: base becomes 1048448 and the pointer
        // lands on index 64, keeping room on both sides for the kernel's taps. The sine jumps
        // there, which does not matter for timing.
        if (position - base + 64 >= (std::int64_t) data.size())
            base = position - 64;
        return data.data() + (position - base);
    }
};

using gvn::test::ArrayWindow;

const char* const levelNames[] = { "0 (7 taps, 8 phases)", "1 (7 taps, 64 phases)", "2 (15 taps, 64 phases)",
                                   "3 (19 taps, 64 phases)", "4 (31 taps, 64 phases)", "5 (31 taps, 128 phases)",
                                   "6 (31 taps, 256 phases)" };

// Measures speed and quality separately for the seven kernel levels, then does the same with the
// libsamplerate converters. The level timings are kept so that a converter can be set against the
// level paired with it.
void benchResampling (double rate, double ratio)
{
    qrm::Resampler::KernelGroup group;
    group.prepareKernels (rate);
    const auto source = sine (1 << 20, 997.0, 48000.0);
    std::vector<float> pitch ((size_t) blockFrames, (float) ratio), out ((size_t) blockFrames);

    std::printf ("\nResampling, 48000 Hz source to %.0f Hz at pitch ratio %.4f\n", rate, ratio);
    std::printf ("%-26s %14s %14s %12s\n", "level", "ns / block", "voices @ 1%", "THD+N dB");

    std::vector<double> ours (7), ourThd (7);
    for (int lvl = 0; lvl < 7; ++lvl)
    {
        LoopWindow window { source };
        qrm::Resampler::ReadPosition pos;
        const double ns = timeNs (2000, [&] {
            qrm::Resampler::resample (group.getKernel (lvl), window, pos, pitch.data(), 48000.0 / rate, out.data(), blockFrames);
        });

        // Quality: a 4 kHz sine through the same kernel.
        const int n = 32768;
        // Enough source for n output frames plus 512 spare: at 44100 Hz and ratio 1 that is 35665
        // + 512 = 36177. The window below starts 64 values in, which leaves 64 before the first
        // position and about 448 past the last.
        const auto src = sine ((int) (n * ratio * 48000.0 / rate) + 512, 4000.0, 48000.0);
        std::vector<float> p ((size_t) n, (float) ratio), res ((size_t) n);
        ArrayWindow w { src.data() + 64 };
        qrm::Resampler::ReadPosition rp;
        qrm::Resampler::resample (group.getKernel (lvl), w, rp, p.data(), 48000.0 / rate, res.data(), n);
        // The tone comes out at 4000 Hz times the pitch ratio, for example about 4238 Hz at
        // 1.0594631, so the analysis is given only the rate and the samples.
        const double thd = gvn::test::analyseSine (res, rate).thdNDb;

        // The time a block lasts when played. At 44100 Hz it is about 23.2 ms, so 1% is 232200 ns,
        // and a kernel taking 10000 ns would show 23 voices.
        const double blockNs = blockFrames / rate * 1e9;
        std::printf ("%-26s %14.0f %14.0f %12.1f\n", levelNames[lvl], ns, 0.01 * blockNs / ns, thd);
        ours[(size_t) lvl] = ns;
        ourThd[(size_t) lvl] = thd;
    }

#if GORVANTH_HAVE_SAMPLERATE
    // compareLevel indexes the timings gathered above, so it must stay within 0 to 6.
    struct Converter { int type; const char* name; int compareLevel; };
    const Converter converters[] = { { SRC_SINC_BEST_QUALITY, "libsamplerate best", 6 },
                                     { SRC_SINC_MEDIUM_QUALITY, "libsamplerate medium", 4 },
                                     { SRC_SINC_FASTEST, "libsamplerate fastest", 2 },
                                     { SRC_LINEAR, "libsamplerate linear", 0 } };
    // The inverse of the step through the source. At 48000 Hz and pitch ratio 1.0594631 it is
    // about 0.9439: raising the pitch uses up more input than it gives output.
    const double srcRatio = rate / 48000.0 / ratio;     // output frames per input frame
    std::printf ("%-26s %14s %14s %12s %18s\n", "reference", "ns / block", "", "THD+N dB", "time ratio (ours)");
    for (const auto& c : converters)
    {
        int err = 0;
        SRC_STATE* state = src_new (c.type, 1, &err);
        if (state == nullptr)
            continue;
        const auto in = sine (1 << 20, 997.0, 48000.0);
        long inPos = 0;
        const double ns = timeNs (300, [&] {
            SRC_DATA d {};
            d.data_in = in.data() + inPos;
            // Offers 64 frames more than the block needs, 1085 + 64 = 1149 at ratio 0.9439. Only
            // the frames reported as used are stepped over, so the spare ones are offered again
            // next time.
            d.input_frames = (long) std::ceil (blockFrames / srcRatio) + 64;
            d.data_out = out.data();
            d.output_frames = blockFrames;
            d.src_ratio = srcRatio;
            src_process (state, &d);
            inPos += d.input_frames_used;
            // The margin is far larger than the input of one call, so data_in never runs past the
            // end. Jumping back breaks the signal, hence the reset of the converter's state.
            if (inPos + 200000 > (long) in.size())
            {
                inPos = 0;
                src_reset (state);
            }
        });
        src_delete (state);

        const int n = 32768;
        const auto src = sine ((int) (n / srcRatio) + 4096, 4000.0, 48000.0);
        // The analysis below needs 2048 + 32768 = 34816 output frames; the buffer holds 36864, and
        // output_frames caps what is written to that.
        std::vector<float> res ((size_t) n + 4096);
        SRC_DATA d {};
        d.data_in = src.data();
        d.input_frames = (long) src.size();
        d.data_out = res.data();
        d.output_frames = (long) res.size();
        d.src_ratio = srcRatio;
        d.end_of_input = 1;
        src_simple (&d, c.type, 1);
        // Skip the converter's start-up latency before analysing.
        std::vector<float> tail (res.begin() + 2048, res.begin() + 2048 + n);
        const double thd = gvn::test::analyseSine (tail, rate).thdNDb;
        // Our time divided by the converter's: 5000 ns against 20000 ns prints 0.25x, so values
        // below 1 mean our kernel is faster.
        std::printf ("%-26s %14.0f %14s %12.1f %11.2fx (lvl %d)\n", c.name, ns, "", thd,
                     ours[(size_t) c.compareLevel] / ns, c.compareLevel);
    }
#else
    std::printf ("(libsamplerate not found: no comparison)\n");
#endif
}

// Times three set-ups in turn on one chain: everything switched on, a single plain layer, and the
// chain read through the history window and the resampler.
void benchSourceChain()
{
    const juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getNonexistentChildFile ("gorvanth-dsp-bench", "");
    dir.createDirectory();

    auto makeSample = [&] (const char* name, double hz) {
        std::vector<int32_t> data (200000);
        // 8388607 is the largest 24-bit sample value, so the sine peaks at 3355443. The 200000
        // frames last a little over four seconds.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = (int32_t) std::lround (0.4 * 8388607.0 * std::sin (2.0 * pi * hz * (double) i / 48000.0));
        const auto file = dir.getChildFile (name);
        qrm::SampleFileWriter::writeFile (file, qrm::SampleFileFormat::riff, data);
        return qrm::DFDSample::Ptr (new qrm::DFDSample (file, 0, -1, 1000000, -1));   // all in memory
    };

    {
        // Declared first in this block so that it is destroyed last, after the samples and the
        // chain whose readers use its manager.
        qrm::AsyncFileReadManager::User disk;
        // A 1024-frame read needs two buffers of 4096 bytes, so the arena is never short and the
        // piecewise fallback is not what gets timed.
        AlignedScratchArena arena (1 << 20);
        const auto a = makeSample ("a.wav", 110.0), b = makeSample ("b.wav", 220.0), c = makeSample ("c.wav", 330.0);

        // The chain lives on the stack although it is reference counted, so it must not be put
        // into a Ptr: releasing the last one would delete it.
        qrm::MultiDFDSampleReaderWithRelease chain (disk.get());
        qrm::LayerStartInfo info;
        info.samples = { a, b, c };
        info.layer2FadeLength = 2000;
        info.gainsDb = { -3.0f, -6.0f, -9.0f };
        qrm::VoiceFilterBankSettings bank;
        qrm::VoiceEqSettings eq;
        for (int i = 0; i < 8; ++i)
        {
            // Eight flags fill the eight lanes of the bank, and the non-zero serial gains keep
            // those filters from being skipped, so this is the full filter load.
            bank.enabled[(size_t) i] = true;
            bank.frequency[(size_t) i] = 100.0f * (float) (i + 1);
            bank.gainDb[(size_t) i] = 3.0f;
            eq.gainDb[(size_t) i] = -2.0f;
            eq.frequency[(size_t) i] = 300.0f * (float) (i + 1);
        }
        qrm::ReleaseStartInfo release;
        release.sample = c;
        release.crossfadeLength = 100000;

        std::vector<float> out ((size_t) blockFrames);
        int blocks = 0;
        auto restartIfNeeded = [&] {
            // 150 blocks are 153600 frames, short of the samples' 200000, so the readers do not
            // run out and the timing covers real reading. The restart's own cost is included,
            // spread over 150 calls.
            if (++blocks % 150 == 0)
            {
                chain.startReading (info, bank, eq);
                chain.startRelease (release);
            }
        };
        chain.startReading (info, bank, eq);
        chain.startRelease (release);
        const double full = timeNs (1500, [&] { chain.read (out.data(), blockFrames, arena); restartIfNeeded(); });

        qrm::LayerStartInfo one;
        one.samples[0] = a;
        // With default settings the bank returns at once and the serial filters are skipped, which
        // leaves just the cost of reading and the cross-fade call.
        chain.startReading (one, qrm::VoiceFilterBankSettings(), qrm::VoiceEqSettings());
        blocks = 0;
        const double single = timeNs (1500, [&] {
            chain.read (out.data(), blockFrames, arena);
            if (++blocks % 150 == 0)
                chain.startReading (one, qrm::VoiceFilterBankSettings(), qrm::VoiceEqSettings());
        });

        // The whole source path of a voice: chain -> history window -> resampling (level 4).
        qrm::HistoryReader history (chain);
        qrm::Resampler::KernelGroup group;
        group.prepareKernels (44100.0);
        std::vector<float> pitch ((size_t) blockFrames, 1.0f);
        qrm::Resampler::ReadPosition pos;
        qrm::HistoryWindow win { history, arena };
        chain.startReading (info, bank, eq);
        // The chain must be started first, because the history takes its frames from it.
        history.start (arena);
        blocks = 0;
        const double voice = timeNs (1500, [&] {
            qrm::Resampler::resample (group.currentKernel(), win, pos, pitch.data(), 48000.0 / 44100.0, out.data(), blockFrames);
            // At 44100 Hz 150 blocks use about 167184 source frames, still within the 200000. The
            // read position has to go back to its start together with the chain and the history,
            // or it would point far beyond the new history.
            if (++blocks % 150 == 0)
            {
                chain.startReading (info, bank, eq);
                history.start (arena);
                pos = {};
            }
        });

        // The first two rows count source frames at 48000 Hz, so 1% of a block is about 213333 ns.
        // The last row counts output frames at 44100 Hz and therefore works out its own block
        // time.
        const double blockNs = blockFrames / 48000.0 * 1e9;
        std::printf ("\nVoice source chain, per voice and %d-frame block (source frames at 48000 Hz)\n", blockFrames);
        std::printf ("%-56s %10.0f ns  (%5.1f voices per 1%% of a core)\n", "3 layers + release + 8-lane bank + 8 serial filters", full, 0.01 * blockNs / full);
        std::printf ("%-56s %10.0f ns  (%5.1f voices per 1%% of a core)\n", "1 layer, no filters", single, 0.01 * blockNs / single);
        std::printf ("%-56s %10.0f ns  (%5.1f voices per 1%% of a core)\n", "full chain + history window + resampling (level 4, 44.1k)", voice,
                     0.01 * (blockFrames / 44100.0 * 1e9) / voice);
    }
    // Comes after the inner block has closed, when the chain, the samples and the disk user are
    // gone and no longer need the files.
    dir.deleteRecursively();
}
} // namespace

int main (int argc, char** argv)
{
    pellum::FrameworkTrace::takeVerboseFlag (argc, argv);   // the framework's trace lines only with --verbose
    // A result of 0 or more is the exit code; a negative one lets the benchmarks run.
    if (const int r = benchargs::check (argc, argv, "usage: sampler_dsp_bench [--verbose]\nThe voice DSP's cost and the resampling kernels against libsamplerate.\n"); r >= 0)
        return r;
    benchSourceChain();
    // The three runs step through the source by about 1.088, 1.059 and 0.445 frames per output
    // frame, so both reading faster and reading slower than the source are covered. The last two
    // ratios are one semitone up and two semitones down.
    benchResampling (44100.0, 1.0);
    benchResampling (48000.0, 1.0594631);
    benchResampling (96000.0, 0.8908987);
    return 0;
}
