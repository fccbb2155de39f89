#include "StringModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>

namespace StringModel
{
namespace
{
constexpr double pi = 3.14159265358979323846;

/** Small deterministic generator (xorshift32) for excitations. */
struct Noise
{
    std::uint32_t s;
    explicit Noise (std::uint32_t seed) : s (seed * 2654435761u + 12345u) { if (s == 0) s = 1; }
    double next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return (double) s / 2147483648.0 - 1.0;
    }
};

/** A resonant band-pass (RBJ, constant peak gain). */
struct BandPass
{
    double b0 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    BandPass (double hz, double q) { tune (hz, q); }
    /** New coefficients, same state (a sweeping band). */
    void tune (double hz, double q)
    {
        const double w = 2 * pi * hz / sampleRate, alpha = std::sin (w) / (2 * q), a0 = 1 + alpha;
        b0 = alpha / a0;
        b2 = -alpha / a0;
        a1 = -2 * std::cos (w) / a0;
        a2 = (1 - alpha) / a0;
    }
    double process (double x)
    {
        const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

/** Phase delay in samples of a first-order allpass (a + z^-1) / (1 + a z^-1) at w. */
double allpassDelay (double a, double w)
{
    const std::complex<double> z = std::polar (1.0, -w);
    const auto h = (a + z) / (1.0 + a * z);
    return -std::arg (h) / w;
}

void normalise (std::vector<float>& x)
{
    float peak = 0;
    for (float v : x)
        peak = std::max (peak, std::abs (v));
    if (peak > 0)
        for (float& v : x)
            v /= peak;
}
} // namespace

namespace
{
constexpr int dispersionSections = 4;
constexpr double inharmonicityPerStiffness = 2.0e-4;

/** Resonance of the loop near partial n: the frequency w (radians per sample) where the loop's
    phase is 2 pi n, with `lineDelay` samples of plain delay plus the dispersion sections. */
double loopResonance (double lineDelay, double a, int n, double guess)
{
    auto phase = [&] (double w) { return w * (lineDelay + dispersionSections * allpassDelay (a, w)); };
    double lo = guess * 0.7, hi = std::min (pi * 0.999, guess * 1.3);
    for (int i = 0; i < 60; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        (phase (mid) < 2 * pi * n ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

/** Partial checked when solving the dispersion: the 10th, or the highest below 0.4 x the rate. */
int dispersionPartial (double frequency) { return std::clamp ((int) (0.4 * sampleRate / frequency), 2, 10); }

/** Plain delay (line plus one-zero filter) that tunes the loop to f with the allpasses at a. */
double lineDelayFor (double frequency, double a)
{
    const double w0 = 2 * pi * frequency / sampleRate;
    return sampleRate / frequency - dispersionSections * allpassDelay (a, w0);
}
} // namespace

double dispersionCoefficient (double frequency, double inharmonicity)
{
    if (inharmonicity <= 0.0)
        return 0.0;
    const int n = dispersionPartial (frequency);
    const double target = std::sqrt (1.0 + inharmonicity * n * n);
    const double w0 = 2 * pi * frequency / sampleRate;
    // More negative coefficients delay low frequencies more than high ones: partials go sharp.
    double lo = -0.95, hi = 0.0;
    for (int i = 0; i < 40; ++i)
    {
        const double a = 0.5 * (lo + hi);
        const double line = lineDelayFor (frequency, a);
        const double ratio = line < 2.0 ? 10.0 : loopResonance (line, a, n, n * w0) / (n * w0);
        (ratio > target ? lo : hi) = a;
    }
    return 0.5 * (lo + hi);
}

double partialFrequency (const Pluck& p, int n)
{
    const double a = dispersionCoefficient (p.frequency, std::clamp (p.stiffness, 0.0, 0.5) * inharmonicityPerStiffness);
    const double w0 = 2 * pi * p.frequency / sampleRate;
    return loopResonance (lineDelayFor (p.frequency, a), a, n, n * w0) * sampleRate / (2 * pi);
}

std::vector<float> pluck (const Pluck& p)
{
    const int length = std::max (1, (int) (p.seconds * sampleRate));
    std::vector<float> out ((size_t) length);
    Noise rng (p.seed);

    const double f0 = p.frequency;
    const double w0 = 2 * pi * f0 / sampleRate;
    const double period = sampleRate / f0;

    // Loop filter: a one-pole low-pass whose loss per second grows with frequency like a real
    // string's (about 4 dB/s per kHz above the fundamental's loss, matched at 4 kHz), whatever the
    // note: a chord keeps its highs for seconds (with 12 dB/s per kHz its spectral centroid fell to
    // a third within half a second, where recorded guitars lose a quarter to a third). It is the same for every pluck of a note, so a pluck and the tail under it have the
    // same partials and never beat (brightness only shapes the excitation); a loss gain per round trip that gives the wanted T60 of the
    // fundamental (the low-pass's own loss there is made up for); stiffness: four equal dispersion
    // allpasses tuned to the inharmonicity, whose delay at the fundamental comes off the line.
    const double refW = 2 * pi * std::min (4000.0, 0.35 * sampleRate) / sampleRate;
    const double perKhz = std::max (0.0, p.highLossPerKhz);
    const double a = dispersionCoefficient (f0, std::clamp (p.stiffness, 0.0, 0.5) * inharmonicityPerStiffness);
    // The loop filter for a high-frequency loss of `k` dB/s per kHz, with the fundamental's decay
    // and the tuning kept: its pole, loss gain and the delay it adds at the fundamental.
    double pole = 0.0, loss = 0.0, loopFilterDelay = 0.0;
    const auto tuneLoop = [&] (double k) {
        const double excess = k * (refW * sampleRate / (2 * pi) / 1000.0) / 8.685889638 / f0;   // nepers per trip at refW
        const double c = std::exp (-2.0 * excess);
        const double q = 1.0 - c * std::cos (refW);
        pole = c < 1.0 ? std::clamp ((q - std::sqrt (std::max (0.0, q * q - (1 - c) * (1 - c)))) / (1 - c), 0.0, 0.95) : 0.0;
        const auto lowpassAt = [&] (double w) { return (1.0 - pole) / (1.0 - pole * std::polar (1.0, -w)); };
        loss = std::min (0.99999, std::pow (10.0, -3.0 / (p.decaySeconds * f0)) / std::abs (lowpassAt (w0)));
        loopFilterDelay = -std::arg (lowpassAt (w0)) / w0 + dispersionSections * allpassDelay (a, w0);
    };
    // Right after the pick the highs die faster (a plucked string turns mellow within a few tens of
    // milliseconds); the loop is retuned every 32 frames until the extra loss has gone.
    // The extra loss is a multiple of a plain string's (4 dB/s per kHz), more on a string that
    // loses its highs faster (a wound string's pick turns dull sooner).
    const double plainPerKhz = 4.0 * std::sqrt (std::max (1.0, perKhz / 4.0));
    double early = std::max (0.0, p.earlyDamping);
    const double earlyFall = std::exp (-32.0 / (std::max (1.0e-3, p.earlyDampingSeconds) * sampleRate));
    tuneLoop (perKhz + plainPerKhz * early);

    const int bufferSize = (int) (period * 2.5) + 16;
    std::vector<double> line ((size_t) bufferSize, 0.0);
    int write = 0;

    // Excitation: one period of noise, low-passed above a few partials (more with brightness) so
    // the partials fall off like a plucked string's, notched at the pick position.
    const int exciteLength = std::max (2, (int) period);
    std::vector<double> excite ((size_t) exciteLength);
    double lp = 0;
    const double exciteCoeff = 1.0 - std::exp (-2 * pi * std::min (0.45 * sampleRate, f0 * (1.5 + 10.0 * std::clamp (p.brightness, 0.0, 1.0))) / sampleRate);
    for (auto& e : excite)
        e = lp += exciteCoeff * (rng.next() - lp);
    const int pickOffset = std::max (1, (int) std::lround (p.pickPosition * period));
    for (int i = exciteLength - 1; i >= pickOffset; --i)
        excite[(size_t) i] -= excite[(size_t) (i - pickOffset)];
    double mean = 0;
    for (double e : excite)
        mean += e;
    mean /= exciteLength;
    // The pick lets go of the string over a few samples: the excitation rises from zero.
    const int ramp = std::min (exciteLength, (int) (std::max (0.0, p.pickRampSeconds) * sampleRate));
    for (int i = 0; i < ramp; ++i)
        excite[(size_t) i] = mean + (excite[(size_t) i] - mean) * 0.5 * (1.0 - std::cos (pi * (i + 0.5) / ramp));

    double zPrev = 0;
    std::array<double, dispersionSections> apx {}, apy {};
    BandPass body1 (98.0, 6.0), body2 (204.0, 8.0), body3 (390.0, 5.0);
    // A touched node: a comb that keeps only the harmonic's multiples.
    const int touchDelay = p.touchHarmonic >= 2 ? std::max (1, (int) std::lround (period / p.touchHarmonic)) : 0;
    std::vector<double> history ((size_t) std::max (1, touchDelay * (int) std::max (1.0, p.touchHarmonic) + 1), 0.0);
    int historyPos = 0;

    // Output low-pass (two one-pole stages).
    const double lpCoeff = p.lowpassHz > 0 ? 1.0 - std::exp (-2 * pi * p.lowpassHz / sampleRate) : 1.0;
    double lp1 = 0, lp2 = 0;

    // End fade: short ones linear; longer ones fall exponentially by 60 dB, like a damped string.
    const int fadeOut = std::clamp ((int) (p.fadeSeconds * sampleRate), 1, std::max (1, length / 2));
    const bool exponentialFade = p.fadeSeconds >= 0.1;

    for (int n = 0; n < length; ++n)
    {
        if (early > 0.0 && n % 32 == 0 && n > 0)
        {
            early = early * earlyFall < 0.001 ? 0.0 : early * earlyFall;
            tuneLoop (perKhz + plainPerKhz * early);
        }
        double pitch = 1.0;
        if (p.glideSemitones != 0.0)
        {
            const double t = std::min (1.0, n / (p.glideSeconds * sampleRate));
            pitch = std::pow (2.0, p.glideSemitones * (1.0 - t) * (1.0 - t) / 12.0);
        }
        const double delay = std::clamp (period / pitch - loopFilterDelay, 2.0, (double) bufferSize - 4);

        // Fractional read with cubic (Hermite) interpolation.
        const double readPos = write - delay;
        const int i1 = (int) std::floor (readPos);
        const double f = readPos - i1;
        auto at = [&] (int i) { return line[(size_t) (((i % bufferSize) + bufferSize) % bufferSize)]; };
        const double y0 = at (i1 - 1), y1 = at (i1), y2 = at (i1 + 1), y3 = at (i1 + 2);
        const double c1 = 0.5 * (y2 - y0), c2 = y0 - 2.5 * y1 + 2 * y2 - 0.5 * y3, c3 = 0.5 * (y3 - y0) + 1.5 * (y1 - y2);
        const double delayed = ((c3 * f + c2) * f + c1) * f + y1;

        zPrev = (1.0 - pole) * delayed + pole * zPrev;
        double d = zPrev;
        for (int k = 0; k < dispersionSections; ++k)
        {
            const double y = a * d + apx[(size_t) k] - a * apy[(size_t) k];
            apx[(size_t) k] = d, apy[(size_t) k] = y;
            d = y;
        }

        const double input = n < exciteLength ? excite[(size_t) n] - mean : 0.0;
        const double v = input + loss * d;
        line[(size_t) write] = v;
        write = (write + 1) % bufferSize;

        double y = v;
        if (touchDelay > 0)
        {
            // Summing h copies spaced period / h apart keeps only multiples of harmonic h.
            history[(size_t) historyPos] = v;
            const int h = (int) p.touchHarmonic;
            for (int k = 1; k < h; ++k)
                y += history[(size_t) (((historyPos - k * touchDelay) % (int) history.size() + (int) history.size()) % (int) history.size())];
            historyPos = (historyPos + 1) % (int) history.size();
        }
        y += p.body * (0.6 * body1.process (y) + 0.4 * body2.process (y) + 0.25 * body3.process (y));
        if (p.lowpassHz > 0)
        {
            lp1 += lpCoeff * (y - lp1);
            lp2 += lpCoeff * (lp1 - lp2);
            y = lp2;
        }

        double envelope = 1.0;
        if (p.attackSeconds > 0)
            envelope = std::min (1.0, n / (p.attackSeconds * sampleRate));
        if (n >= length - fadeOut)
        {
            const double t = (double) (n - (length - fadeOut)) / fadeOut;
            envelope *= exponentialFade ? std::pow (10.0, -3.0 * t) * (t > 0.98 ? (1.0 - t) / 0.02 : 1.0) : 1.0 - t;
        }
        out[(size_t) n] = (float) (y * envelope);
    }
    if (p.pickupHz > 0.0)
        pickup (out, p.pickupHz, p.pickupQ);
    normalise (out);
    return out;
}

void pickup (std::vector<float>& x, double hz, double q)
{
    lowPass (x, hz, q);
    // The cable's and the amplifier input's own roll-off above the resonance.
    lowPass (x, 1.6 * hz, 0.6);
}

void lowPass (std::vector<float>& x, double hz, double q)
{
    const double w = 2 * pi * std::min (hz, 0.45 * sampleRate) / sampleRate, alpha = std::sin (w) / (2 * std::max (0.1, q));
    const double a0 = 1 + alpha, b0 = (1 - std::cos (w)) / 2 / a0, b1 = (1 - std::cos (w)) / a0, a1 = -2 * std::cos (w) / a0,
                 a2 = (1 - alpha) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (float& v : x)
    {
        const double y = b0 * v + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = v, y2 = y1, y1 = y;
        v = (float) y;
    }
}

std::vector<float> noise (NoiseKind kind, double seconds, double centreHz, std::uint32_t seed)
{
    const int length = std::max (1, (int) (seconds * sampleRate));
    std::vector<float> out ((size_t) length);
    Noise rng (seed);
    BandPass band (centreHz, kind == NoiseKind::bodyKnock ? 4.0 : 1.2);
    BandPass thump (110.0 + 20.0 * (seed % 5), 3.0);
    double hp = 0;
    for (int n = 0; n < length; ++n)
    {
        const double t = n / sampleRate;
        double x = rng.next();
        double y = 0;
        switch (kind)
        {
            case NoiseKind::pickClick:   // a few ms of bright click
                hp = 0.3 * hp + 0.7 * x;
                y = (x - hp) * std::exp (-t / 0.004) + 0.3 * thump.process (x) * std::exp (-t / 0.02);
                break;
            case NoiseKind::strumScrape:   // pick dragged over wound strings: a rough band that fades
                y = band.process (x) * std::exp (-t / (seconds * 0.35)) * (0.7 + 0.3 * std::sin (2 * pi * 180 * t));
                break;
            case NoiseKind::bodyKnock:   // hand on the body: resonant thump
                y = band.process (x * std::exp (-t / 0.003)) * 6.0 + thump.process (x) * std::exp (-t / 0.05);
                break;
            case NoiseKind::fretSqueak:   // finger sliding along a wound string: a sweeping band
            {
                if (n % 32 == 0)
                    band.tune (std::min (centreHz * (1.0 + 0.8 * t / seconds), 18000.0), 8.0);
                y = band.process (x) * std::sin (pi * std::min (1.0, t / seconds));
                break;
            }
            case NoiseKind::releaseSqueak:   // finger leaving the string: short squeak and damp thump
                y = band.process (x) * std::exp (-t / 0.025) + 0.5 * thump.process (x) * std::exp (-t / 0.04);
                break;
        }
        out[(size_t) n] = (float) y;
    }
    normalise (out);
    return out;
}

std::vector<std::int32_t> to24Bit (const std::vector<float>& x, double peak)
{
    std::vector<std::int32_t> out (x.size());
    const double scale = 8388607.0 * std::clamp (peak, 0.0, 1.0);
    for (size_t i = 0; i < x.size(); ++i)
        out[i] = (std::int32_t) std::lround (std::clamp ((double) x[i], -1.0, 1.0) * scale);
    return out;
}
} // namespace StringModel
