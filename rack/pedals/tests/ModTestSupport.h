#pragma once

// Small fixtures of the modulation pedal tests: hosting a pedal from its type row, sine probes
// and a Goertzel magnitude scan for spectral peaks.

#include "ModulationPedalTypes.h"
#include "PedalPropertySuite.h"
#include "RackTestHost.h"

#include <cmath>
#include <string>
#include <vector>

namespace EffectRack::modtest
{
inline const PedalTypeInfo& typeNamed (const std::string& name)
{
    for (const auto& t : modulationPedalTypes())
        if (name == t.name)
            return t;
    throw std::runtime_error ("no pedal " + name);
}

/** A prepared, switched-on pedal of the named type with its default settings. */
struct Pedal
{
    explicit Pedal (const std::string& name, double rate = 48000.0)
        : effect (host.addEffect (typeNamed (name).make(), 1))
    {
        host.prepareHost (rate, 512);
        host.setEffectParam (*effect, 0, 1.0f);
    }

    void set (int local, float v) { host.setEffectParam (*effect, local, v); }

    /** Runs left/right through the pedal in host blocks of `blockSize` frames, each block handed
        to the pedal whole (the effects-only plug-in's case), the position advanced per block. */
    void run (std::vector<float>& left, std::vector<float>& right, const PlayPosition& start, int blockSize = 16)
    {
        RackTestHost::renderStandalone (*effect, left.data(), right.data(), (int) left.size(), host.getScratch(), start, blockSize);
    }

    RackTestHost host;
    RackEffect* effect;
};

inline std::vector<float> sine (int n, double hz, double rate, float amplitude = 0.5f)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate);
    return v;
}

/** Magnitude of the component at hz in x[from..] (Hann window). */
inline double goertzel (const std::vector<float>& x, size_t from, double hz, double rate)
{
    const size_t n = x.size() - from;
    const double w = 2.0 * juce::MathConstants<double>::pi * hz / rate;
    const double c = 2.0 * std::cos (w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const double win = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (double) i / (double) n);
        const double s = x[from + i] * win + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return std::sqrt (std::max (0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) / (double) n;
}

/** The frequency of the strongest component between lo and hi Hz (log-spaced scan, then refined). */
inline double spectralPeak (const std::vector<float>& x, size_t from, double lo, double hi, double rate)
{
    double best = lo, bestMag = -1;
    for (double f = lo; f <= hi; f *= 1.005)
        if (const double m = goertzel (x, from, f, rate); m > bestMag)
            bestMag = m, best = f;
    for (double f = best * 0.994; f <= best * 1.006; f *= 1.0002)
        if (const double m = goertzel (x, from, f, rate); m > bestMag)
            bestMag = m, best = f;
    return best;
}

/** The steady-state gain of a pedal channel for a sine at hz (ratio of Goertzel magnitudes). */
inline double gainAt (Pedal& p, double hz, int channel = 0, int settle = 24000, int measure = 9600)
{
    const double rate = p.effect->getSampleRate();
    auto left = sine (settle + measure, hz, rate), right = left;
    const auto input = left;
    p.run (left, right, {});
    return goertzel (channel == 0 ? left : right, (size_t) settle, hz, rate) / goertzel (input, (size_t) settle, hz, rate);
}

inline PlayPosition playingAt (double ppq, double bpm = 120.0, int numerator = 4, int denominator = 4)
{
    PlayPosition p;
    p.isPlaying = true;
    p.bpm = bpm;
    p.timeSigNumerator = numerator;
    p.timeSigDenominator = denominator;
    p.ppqPosition = ppq;
    p.timeInSeconds = ppq * 60.0 / bpm;
    const double bar = 4.0 * numerator / denominator;
    p.ppqPositionOfLastBarStart = std::floor (ppq / bar) * bar;
    return p;
}
} // namespace EffectRack::modtest
