/*
 * Measures audio held as float vectors: spectra and their peaks, band energies, RMS and true peak
 * levels, onsets, level jumps and non-harmonic content. The Hann-windowed measurements all take
 * their bins from one zero-padding power spectrum helper, and the peak functions work on the dB
 * spectrum made from it. The time-based searches are built on the RMS function instead. Nothing is
 * kept between calls, and -400 dB stands for silence or for nothing measured. Spectral levels are
 * not scaled for window or transform size, so compare them only between spectra of equal length
 * and order.
 */
#include "SoundAnalysis.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace SoundAnalysis
{
namespace
{
// The cut at 1e-40 is exactly -400 dB, so the scale meets its floor without a step and log10 never
// sees zero.
double toDb (double power) { return power > 1.0e-40 ? 10.0 * std::log10 (power) : -400.0; }

/** Power spectrum (|X|^2) of a Hann-windowed frame zero padded to 2^order. */
std::vector<double> powerSpectrum (const std::vector<float>& x, std::int64_t start, int length, int order)
{
    const int n = 1 << order;
    // A frame longer than the transform is cut to its first n samples, and the window below then
    // spans the cut length.
    length = std::min (length, n);
    juce::dsp::FFT fft (order);
    // JUCE's real transform works in place and needs twice its size: n real samples go in,
    // interleaved real and imaginary parts come out.
    std::vector<float> buffer ((size_t) (2 * n), 0.0f);
    for (int i = 0; i < length; ++i)
    {
        const std::int64_t k = start + i;
        // Positions before or after the recording read as silence, so a frame may overhang either
        // end.
        const float v = k >= 0 && k < (std::int64_t) x.size() ? x[(size_t) k] : 0.0f;
        buffer[(size_t) i] = v * (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / length));
    }
    fft.performRealOnlyForwardTransform (buffer.data(), true);
    std::vector<double> power ((size_t) (n / 2 + 1));
    for (int b = 0; b <= n / 2; ++b)
    {
        const double re = buffer[(size_t) (2 * b)], im = buffer[(size_t) (2 * b + 1)];
        power[(size_t) b] = re * re + im * im;
    }
    return power;
}
} // namespace

double Spectrum::levelNear (double hz, double cents) const
{
    // The edges round outwards, so even a narrow range covers the bins on both sides of it. With
    // bins of 1.4648 Hz, 440 Hz and 10 cents give 437.5 to 442.5 Hz, hence bins 298 to 303.
    const double lo = hz * std::pow (2.0, -cents / 1200.0), hi = hz * std::pow (2.0, cents / 1200.0);
    const int a = std::max (0, (int) std::floor (lo / binHz)), b = std::min ((int) db.size() - 1, (int) std::ceil (hi / binHz));
    double best = -400.0;
    for (int i = a; i <= b; ++i)
        best = std::max (best, db[(size_t) i]);
    return best;
}

Spectrum spectrum (const std::vector<float>& x, std::int64_t start, int length, double rate, int order)
{
    Spectrum s;
    const auto power = powerSpectrum (x, start, length, order);
    s.binHz = rate / (double) (1 << order);
    s.db.resize (power.size());
    for (size_t i = 0; i < power.size(); ++i)
        s.db[i] = toDb (power[i]);
    return s;
}

namespace
{
// Fits a parabola through the bin and its two neighbours in dB to place a peak between bins.
// Levels of -6, 0 and -2 dB give d = -8, a shift of +0.25 bin and a top of 0.25 dB.
Peak refine (const Spectrum& s, int i)
{
    Peak p;
    p.db = s.db[(size_t) i];
    p.hz = i * s.binHz;
    if (i > 0 && i + 1 < (int) s.db.size())
    {
        const double a = s.db[(size_t) (i - 1)], b = s.db[(size_t) i], c = s.db[(size_t) (i + 1)];
        const double d = a - 2 * b + c;
        // Only a downward curve has a top; a flat or hollow one keeps the bin's own centre and
        // level, which also avoids dividing by zero.
        if (d < 0)
        {
            const double shift = 0.5 * (a - c) / d;
            p.hz = (i + shift) * s.binHz;
            p.db = b - 0.25 * (a - c) * shift;
        }
    }
    return p;
}
} // namespace

Peak strongestPeak (const Spectrum& s, double loHz, double hiHz)
{
    // Leaving out the first and last bins gives every candidate two neighbours, which refine and
    // the comparisons in peaks rely on.
    const int a = std::max (1, (int) (loHz / s.binHz)), b = std::min ((int) s.db.size() - 2, (int) (hiHz / s.binHz));
    int best = -1;
    for (int i = a; i <= b; ++i)
        if (best < 0 || s.db[(size_t) i] > s.db[(size_t) best])
            best = i;
    return best < 0 ? Peak() : refine (s, best);
}

std::vector<Peak> peaks (const Spectrum& s, double loHz, double hiHz, double belowDb)
{
    const auto top = strongestPeak (s, loHz, hiHz);
    std::vector<Peak> out;
    const int a = std::max (1, (int) (loHz / s.binHz)), b = std::min ((int) s.db.size() - 2, (int) (hiHz / s.binHz));
    // Strict on the left but not on the right, so two equal neighbouring bins give one peak, not
    // two or none. The threshold hangs from the interpolated top, which can lie slightly above the
    // strongest bin itself.
    for (int i = a; i <= b; ++i)
        if (s.db[(size_t) i] >= top.db - belowDb && s.db[(size_t) i] > s.db[(size_t) (i - 1)] && s.db[(size_t) i] >= s.db[(size_t) (i + 1)])
            out.push_back (refine (s, i));
    return out;
}

double centsFromHarmonic (double hz, double f0, int& harmonic)
{
    // At least 1, so a frequency far below f0 is measured against the fundamental rather than
    // dividing by zero. For 445 Hz over 110 Hz the harmonic is 4 and the result about +19.6 cents.
    harmonic = std::max (1, (int) std::lround (hz / f0));
    return 1200.0 * std::log2 (hz / (harmonic * f0));
}

std::vector<std::vector<double>> bandLevels (const std::vector<float>& x, double rate,
                                             const std::vector<std::pair<double, double>>& bands, int hop, int window)
{
    // Finds the smallest power of two that holds the window: 3000 samples take order 12 (4096),
    // the rest being zeros.
    int order = 1;
    while ((1 << order) < window)
        ++order;
    const double binHz = rate / (double) (1 << order);
    std::vector<std::vector<double>> out;
    // Only whole windows are measured, one row per start and one column per band; hop must be
    // positive or the loop never ends.
    for (std::int64_t start = 0; start + window <= (std::int64_t) x.size(); start += hop)
    {
        const auto power = powerSpectrum (x, start, window, order);
        std::vector<double> row;
        for (const auto& [lo, hi] : bands)
        {
            double e = 0;
            // Both edges are inclusive, so a bin exactly on an edge shared by two bands counts in
            // both. A band that falls between two bins sums nothing and reads -400 dB.
            for (int b = (int) std::ceil (lo / binHz); b <= (int) std::floor (hi / binHz) && b < (int) power.size(); ++b)
                e += power[(size_t) b];
            row.push_back (toDb (e));
        }
        out.push_back (std::move (row));
    }
    return out;
}

double rmsDb (const std::vector<float>& x, std::int64_t from, std::int64_t count)
{
    double s = 0;
    std::int64_t n = 0;
    // Only samples inside the recording enter the mean: from = -100 with count = 300 averages the
    // first 200 samples.
    for (std::int64_t i = std::max<std::int64_t> (0, from); i < from + count && i < (std::int64_t) x.size(); ++i, ++n)
        s += (double) x[(size_t) i] * x[(size_t) i];
    return n > 0 ? toDb (s / (double) n) : -400.0;
}

double truePeakDb (const std::vector<float>& x)
{
    // Phases 1/4, 2/4 and 3/4 between each pair of samples, from 16 samples either side
    // (Hann-windowed sinc, each phase's taps scaled to sum to 1 so a constant stays itself).
    constexpr int half = 16, phases = 4;
    std::array<std::array<double, 2 * half>, phases - 1> taps {};
    for (int p = 1; p < phases; ++p)
    {
        double sum = 0.0;
        for (int k = 0; k < 2 * half; ++k)
        {
            // The fraction p / phases keeps t away from zero, so the sinc needs no special case; t
            // stays within 15.75 either side, inside the window's 16.
            const double t = (double) (k - half + 1) - (double) p / phases;   // tap k sits at sample i - half + 1 + k
            const double sinc = std::sin (juce::MathConstants<double>::pi * t) / (juce::MathConstants<double>::pi * t);
            const double window = 0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * t / (double) half);
            taps[(size_t) p - 1][(size_t) k] = sinc * window;
            sum += sinc * window;
        }
        for (auto& tap : taps[(size_t) p - 1])
            tap /= sum;
    }
    const auto n = (std::int64_t) x.size();
    double peak = 0.0;
    for (std::int64_t i = 0; i < n; ++i)
    {
        peak = std::max (peak, (double) std::fabs (x[(size_t) i]));
        for (const auto& phase : taps)
        {
            double v = 0.0;
            for (int k = 0; k < 2 * half; ++k)
                if (const auto j = i - half + 1 + k; j >= 0 && j < n)
                    v += phase[(size_t) k] * x[(size_t) j];
            peak = std::max (peak, std::fabs (v));
        }
    }
    return peak > 0.0 ? 20.0 * std::log10 (peak) : -400.0;
}

double loudestDb (const std::vector<float>& x, std::int64_t from, std::int64_t count, double rate)
{
    // Frames of 10 ms overlap by half (480 samples stepping by 240 at 48 kHz). The rate must give
    // at least two samples per frame, or the step becomes zero.
    const auto frame = (std::int64_t) (0.01 * rate);
    double best = -400.0;
    for (std::int64_t i = from; i + frame <= from + count; i += frame / 2)
        best = std::max (best, rmsDb (x, i, frame));
    return best;
}

double centroidHz (const std::vector<float>& x, std::int64_t from, int count, double rate)
{
    int order = 1;
    while ((1 << order) < count)
        ++order;
    const auto power = powerSpectrum (x, from, count, order);
    const double binHz = rate / (double) (1 << order);
    double num = 0, den = 0;
    // Bin 0 is left out so that a constant offset does not pull the power-weighted mean down.
    for (size_t b = 1; b < power.size(); ++b)
        num += (double) b * binHz * power[b], den += power[b];
    return den > 0 ? num / den : 0.0;
}

std::vector<std::int64_t> onsets (const std::vector<float>& x, double rate, double riseDb, double floorDb, double minGapMs)
{
    const auto frame = (std::int64_t) (0.005 * rate);
    std::vector<double> levels;
    for (std::int64_t i = 0; i + frame <= (std::int64_t) x.size(); i += frame)
        levels.push_back (rmsDb (x, i, frame));
    double top = -400.0;
    for (double l : levels)
        top = std::max (top, l);
    std::vector<std::int64_t> out;
    // Far enough back that the gap test does not reject an onset near the start.
    std::int64_t last = -1000000;
    for (size_t k = 2; k < levels.size(); ++k)
    {
        const std::int64_t at = (std::int64_t) k * frame;
        // Comparing with the level two frames (10 ms) earlier catches an attack that straddles a
        // frame border. The reported position is the start of the louder frame, so it is exact
        // only to 5 ms.
        if (levels[k] >= top - floorDb && levels[k] - levels[k - 2] >= riseDb && (double) (at - last) >= minGapMs * rate / 1000.0)
        {
            out.push_back (at);
            last = at;
        }
    }
    return out;
}

BandChange largestBandChange (const std::vector<std::vector<double>>& levels, int fromFrame, int toFrame, int spanFrames,
                              double rangeDb)
{
    BandChange worst;
    fromFrame = std::max (0, fromFrame);
    toFrame = std::min ((int) levels.size(), toFrame);
    if (toFrame - fromFrame <= spanFrames || levels.empty())
        return worst;
    const size_t bands = levels[0].size();
    double top = -400.0;
    for (int f = fromFrame; f < toFrame; ++f)
        for (size_t b = 0; b < bands; ++b)
            top = std::max (top, levels[(size_t) f][b]);
    for (size_t b = 0; b < bands; ++b)
    {
        for (int f = fromFrame; f + spanFrames < toFrame; ++f)
        {
            const double u = levels[(size_t) f][b], v = levels[(size_t) (f + spanFrames)][b];
            if (std::max (u, v) < top - rangeDb)
                continue;
            // Levels are raised to 10 dB below the range before subtracting, so a fall into
            // silence does not count in full. With a top of -20 and a range of 40, going from -120
            // to -50 dB counts as +20, not +70.
            const double floor = top - rangeDb - 10.0;
            const double change = std::max (v, floor) - std::max (u, floor);
            if (std::abs (change) > std::abs (worst.db))
                worst = { change, f, (int) b };
        }
    }
    return worst;
}
double bandShareDb (const std::vector<float>& x, double rate, double loHz, double hiHz)
{
    constexpr int order = 13, n = 1 << order;
    const double binHz = rate / n;
    double band = 0.0, all = 0.0;
    // Frames of 8192 samples overlap by half, the last ones padded with silence; a recording of
    // 4096 samples or fewer yields no frame and returns -400 dB.
    for (std::int64_t start = 0; start + n / 2 < (std::int64_t) x.size(); start += n / 2)
    {
        const auto power = powerSpectrum (x, start, n, order);
        for (size_t b = 1; b < power.size(); ++b)
        {
            const double f = (double) b * binHz;
            if (f >= 20.0 && f <= 20000.0)
                all += power[b];
            // The upper edge is exclusive so adjoining bands share no bin. The band is not clipped
            // to the 20 Hz to 20 kHz total, so one reaching outside it can exceed 0 dB.
            if (f >= loHz && f < hiHz)
                band += power[b];
        }
    }
    return all > 0.0 ? toDb (band / all) : -400.0;
}

NonHarmonic nonHarmonic (const std::vector<float>& x, std::int64_t start, double f0, double rate)
{
    constexpr int order = 15, n = 1 << order;
    std::vector<float> buffer ((size_t) (2 * n), 0.0f);
    for (int i = 0; i < n; ++i)
    {
        const std::int64_t k = start + i;
        const double t = 2.0 * juce::MathConstants<double>::pi * i / (n - 1);
        // A four-term Blackman-Harris window: its very low side lobes keep strong harmonics from
        // leaking into the gaps measured between them.
        const double w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
        buffer[(size_t) i] = k >= 0 && k < (std::int64_t) x.size() ? (float) (x[(size_t) k] * w) : 0.0f;
    }
    juce::dsp::FFT (order).performFrequencyOnlyForwardTransform (buffer.data(), true);
    const double binHz = rate / n;
    // Five bins cover the window's main lobe, while 5 % of f0 takes over for higher notes. At 48
    // kHz that is 7.3 Hz for an 82.4 Hz note and 16.5 Hz for a 330 Hz one.
    const double tolerance = std::max (5.0 * binHz, 0.05 * f0);
    const auto harmonicBin = [&] (int b) {
        const double f = b * binHz, h = std::round (f / f0);
        return h >= 1.0 && std::abs (f - h * f0) <= tolerance;
    };
    const auto power = [&] (int b) { return (double) buffer[(size_t) b] * buffer[(size_t) b]; };
    NonHarmonic r;
    double harmonic = 0.0, other = 0.0, strongest = 0.0;
    // The upper limit keeps b + 2 within the spectrum for the five-bin sum below.
    const int lo = (int) (60.0 / binHz), hi = std::min (n / 2 - 3, (int) (16000.0 / binHz));
    for (int b = lo; b < hi; ++b)
    {
        (harmonicBin (b) ? harmonic : other) += power (b);
        if (! harmonicBin (b) && power (b) >= power (b - 1) && power (b) >= power (b + 1))
        {
            // The window spreads a steady tone over several bins, so a line's power is the sum of
            // five around its top; its frequency stays that of the centre bin.
            const double line = power (b - 2) + power (b - 1) + power (b) + power (b + 1) + power (b + 2);
            if (line > strongest)
                strongest = line, r.lineHz = b * binHz;
        }
    }
    if (harmonic > 0.0)
    {
        r.sumDb = toDb (other / harmonic);
        r.lineDb = toDb (strongest / harmonic);
    }
    return r;
}
} // namespace SoundAnalysis
