// Resampler quality and speed against libsamplerate's best converter, on the same input in one
// run: the system's set-up (128 taps, 16384 points, cut-off 20 kHz scaled with the source rate)
// converting a two-second tone mix between common rates. Quality: worst error against the exact
// tones in the middle, and the level of a tone above the target's Nyquist frequency that must be
// removed. Speed: ns per output sample. Run by hand.

#include "BenchArguments.h"

#include <vesk/Resampler.h>

#include <samplerate.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

double seconds (const std::chrono::steady_clock::time_point& since)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - since).count();
}

/** Amplitude of the tone at f in x (sampled at rate) over [from, to). */
double toneLevel (const float* x, int from, int to, double f, double rate)
{
    double c = 0.0, s = 0.0;
    for (int i = from; i < to; ++i)
    {
        c += x[i] * std::cos (2.0 * pi * f * i / rate);
        s += x[i] * std::sin (2.0 * pi * f * i / rate);
    }
    return 2.0 * std::sqrt (c * c + s * s) / (to - from);
}
} // namespace

int main (int argc, char** argv)
{
    if (const int r = benchargs::check (argc, argv, "usage: resampler_bench\nThe resampler against libsamplerate: quality and speed per conversion.\n"); r >= 0)
        return r;
    struct Pair { double from, to; };
    std::printf ("%-16s %12s %12s %10s %12s %12s %8s\n", "conversion", "kit ns/out", "src ns/out", "src/kit",
                 "kit alias dB", "src alias dB", "kit err");
    for (const Pair p : { Pair { 44100, 48000 }, Pair { 96000, 48000 }, Pair { 96000, 44100 }, Pair { 44100, 96000 }, Pair { 48000, 192000 } })
    {
        const int count = (int) (2 * p.from);
        const double step = p.from / p.to;
        // A 1 kHz tone and, when downsampling, a tone 10 % above the target's Nyquist frequency.
        const double high = p.to < p.from ? p.to * 0.55 : 0.0;
        std::vector<float> in ((size_t) count);
        for (int i = 0; i < count; ++i)
            in[(size_t) i] = (float) (0.5 * std::sin (2.0 * pi * 1000.0 * i / p.from)
                                      + (high > 0.0 ? 0.4 * std::sin (2.0 * pi * high * i / p.from) : 0.0));

        vesk::Resampler r;
        r.init (p.from, p.from * 20000.0 / 44100.0, 128, 16384);
        auto t0 = std::chrono::steady_clock::now();
        const auto ours = r.resample (in.data(), (float) step, count);
        const double kitTime = seconds (t0);

        std::vector<float> ref ((size_t) (count / step) + 64);
        SRC_DATA d {};
        d.data_in = in.data();
        d.input_frames = count;
        d.data_out = ref.data();
        d.output_frames = (long) ref.size();
        d.src_ratio = 1.0 / step;
        t0 = std::chrono::steady_clock::now();
        src_simple (&d, SRC_SINC_BEST_QUALITY, 1);
        const double srcTime = seconds (t0);

        const int n = (int) d.output_frames_gen;
        const int from = n / 4, to = 3 * n / 4;
        // Where the alias of the high tone would land at the target rate.
        const double alias = high > 0.0 ? p.to - high : 0.0;
        double err = 0.0;
        for (int k = from; k < to; ++k)
        {
            const double truth = 0.5 * std::sin (2.0 * pi * 1000.0 * (k + 1) * step / p.from);
            err = std::max (err, std::abs (ours[k] - truth));   // the high tone must be gone too
        }
        const double kitAlias = alias > 0.0 ? 20.0 * std::log10 (toneLevel (ours.begin() + 1, from, to, alias, p.to) / 0.4 + 1e-12) : -999.0;
        const double srcAlias = alias > 0.0 ? 20.0 * std::log10 (toneLevel (ref.data(), from, to, alias, p.to) / 0.4 + 1e-12) : -999.0;

        char name[32];
        std::snprintf (name, sizeof name, "%.1f->%.1f k", p.from / 1000.0, p.to / 1000.0);
        std::printf ("%-16s %12.1f %12.1f %10.2f %12.1f %12.1f %8.1e\n", name, 1e9 * kitTime / ours.size(), 1e9 * srcTime / n,
                     (1e9 * srcTime / n) / (1e9 * kitTime / ours.size()), kitAlias, srcAlias, err);
    }
    std::printf ("(kit err: worst distance from the exact 1 kHz tone in the middle half; alias dB: level of the removed tone's alias relative to the tone; -999 = no such tone; "
                 "src/kit above 1: the kit is faster)\n");
    return 0;
}
