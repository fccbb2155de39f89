#include "StringModel.h"

#include <algorithm>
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

std::vector<float> pluck (const Pluck& p)
{
    const int length = std::max (1, (int) (p.seconds * sampleRate));
    std::vector<float> out ((size_t) length);
    Noise rng (p.seed);

    const double f0 = p.frequency;
    const double w0 = 2 * pi * f0 / sampleRate;
    const double period = sampleRate / f0;

    // Loop filter: one-zero low-pass (1 - s) + s z^-1 (delay s at low frequencies) and a loss gain
    // per round trip that gives the wanted T60; stiffness: two dispersion allpasses.
    const double s = 0.5 - 0.35 * std::clamp (p.brightness, 0.0, 1.0);
    const double loss = std::pow (10.0, -3.0 / (p.decaySeconds * f0));
    const double a = -std::clamp (p.stiffness, 0.0, 0.5);
    const double loopFilterDelay = s + 2 * allpassDelay (a, w0);

    const int bufferSize = (int) (period * 2.5) + 16;
    std::vector<double> line ((size_t) bufferSize, 0.0);
    int write = 0;

    // Excitation: one period of noise, low-passed by brightness, notched at the pick position.
    const int exciteLength = std::max (2, (int) period);
    std::vector<double> excite ((size_t) exciteLength);
    double lp = 0;
    const double exciteCoeff = 0.15 + 0.8 * std::clamp (p.brightness, 0.0, 1.0);
    for (auto& e : excite)
        e = lp += exciteCoeff * (rng.next() - lp);
    const int pickOffset = std::max (1, (int) std::lround (p.pickPosition * period));
    for (int i = exciteLength - 1; i >= pickOffset; --i)
        excite[(size_t) i] -= excite[(size_t) (i - pickOffset)];
    double mean = 0;
    for (double e : excite)
        mean += e;
    mean /= exciteLength;

    double zPrev = 0, ap1x = 0, ap1y = 0, ap2x = 0, ap2y = 0;
    BandPass body1 (98.0, 6.0), body2 (204.0, 8.0), body3 (390.0, 5.0);
    // A touched node: a comb that keeps only the harmonic's multiples.
    const int touchDelay = p.touchHarmonic >= 2 ? std::max (1, (int) std::lround (period / p.touchHarmonic)) : 0;
    std::vector<double> history ((size_t) std::max (1, touchDelay * (int) std::max (1.0, p.touchHarmonic) + 1), 0.0);
    int historyPos = 0;

    for (int n = 0; n < length; ++n)
    {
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

        double z = (1 - s) * delayed + s * zPrev;
        zPrev = delayed;
        double d1 = a * z + ap1x - a * ap1y;
        ap1x = z, ap1y = d1;
        double d2 = a * d1 + ap2x - a * ap2y;
        ap2x = d1, ap2y = d2;

        const double input = n < exciteLength ? excite[(size_t) n] - mean : 0.0;
        const double v = input + loss * d2;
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

        double envelope = 1.0;
        if (p.attackSeconds > 0)
            envelope = std::min (1.0, n / (p.attackSeconds * sampleRate));
        const int fadeOut = std::min (length / 4, (int) (0.02 * sampleRate));
        if (n >= length - fadeOut)
            envelope *= (double) (length - n) / fadeOut;
        out[(size_t) n] = (float) (y * envelope);
    }
    normalise (out);
    return out;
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

std::vector<float> loopTone (double frequency, int attackFrames, int minLoopFrames, double darkness, bool fifth,
                             std::uint32_t seed, int& loopStart, int& loopLength)
{
    // A whole number of samples per period keeps every partial exactly periodic in the loop.
    const int period = std::max (2, (int) std::lround (sampleRate / frequency));
    const int periods = std::max (1, (minLoopFrames + period - 1) / period);
    loopStart = attackFrames;
    loopLength = period * periods;
    const int length = loopStart + loopLength;
    std::vector<float> out ((size_t) length, 0.0f);
    Noise rng (seed);

    struct Partial { double multiple, amplitude, phase; };
    std::vector<Partial> partials;
    const double base = 1.0 / period;   // cycles per sample of the looped fundamental
    for (int k = 1; k * base * sampleRate < 8000.0 && k <= 24; ++k)
        partials.push_back ({ (double) k, std::pow ((double) k, -1.0 - darkness), pi * rng.next() });
    if (fifth)   // a fifth above (three halves: exact on 2 periods) and the octave, for chord tails
        for (int k = 1; k <= 6; ++k)
            partials.push_back ({ 1.5 * k, 0.5 * std::pow ((double) k, -1.5 - darkness), pi * rng.next() });
    if (fifth && periods % 2 != 0)
        loopLength = period * (periods + 1);   // keep the halves periodic inside the loop

    out.assign ((size_t) (loopStart + loopLength), 0.0f);
    for (size_t n = 0; n < out.size(); ++n)
    {
        double y = 0;
        for (const auto& p : partials)
            y += p.amplitude * std::sin (2 * pi * p.multiple * base * (double) n + p.phase);
        const double attack = n < (size_t) attackFrames ? std::sin (0.5 * pi * (double) n / attackFrames) : 1.0;
        out[n] = (float) (y * attack);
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
