#pragma once

// The eight effects as the tests build them (their parameters are the plug-ins' own rows), and
// small helpers to render an effect alone in 16-frame blocks.

#include "Boost.h"
#include "Compressor.h"
#include "EQ12.h"
#include "HReverb.h"
#include "PEQ.h"
#include "PingpongDelay.h"
#include "RackEffectChecks.h"
#include "TapDelay.h"
#include "Utility.h"

#include <complex>
#include <memory>
#include <utility>

namespace EffectRack::testing
{
// Each effect declares its type's rows of the plug-ins' effect parameter table.
inline const checks::EffectUnderTest boostFx { [] { return new Boost(); } };
inline const checks::EffectUnderTest compressorFx { [] { return new Compressor(); } };
inline const checks::EffectUnderTest eq12Fx { [] { return new EQ12(); } };
inline const checks::EffectUnderTest peqFx { [] { return new PEQ(); } };
inline const checks::EffectUnderTest utilityFx { [] { return new Utility(); } };
inline const checks::EffectUnderTest tapDelayFx { [] { return new TapDelay(); } };
inline const checks::EffectUnderTest pingpongFx { [] { return new PingpongDelay(); } };
inline const checks::EffectUnderTest reverbFx { [] { return new HReverb(); } };

/** The table rows an effect declares (those of its type). */
inline const gvn::params::EffectTypeParams& rowsOf (const checks::EffectUnderTest& e)
{
    const std::unique_ptr<RackEffect> probe (e.make());
    return *gvn::params::findEffectTypeParams (probe->getTypeID());
}

using Settings = std::vector<std::pair<int, float>>;

/** A prepared, switched-on instance with the given parameter values. */
struct Rig : checks::HostedEffect
{
    Rig (const checks::EffectUnderTest& e, const Settings& settings, double rate = 48000.0)
        : checks::HostedEffect (e, rate), sampleRate (rate)
    {
        set (settings);
    }

    void set (const Settings& settings)
    {
        for (auto [k, v] : settings)
            host.setEffectParam (*effect, k, v);
    }

    /** Renders left/right in place in 16-frame blocks. */
    void run (std::vector<float>& left, std::vector<float>& right, const PlayPosition& position = {})
    {
        juce::ScopedNoDenormals noDenormals;
        RackTestHost::renderStandalone (*effect, left.data(), right.data(), (int) left.size(), host.getScratch(), position);
    }

    double sampleRate;
};

/** The steady-state gain of a sine at `hz` (both channels fed, left measured): renders two
    seconds and projects the second onto sine and cosine. */
inline double measuredGain (Rig& rig, double hz, double amplitude = 0.25)
{
    const int n = (int) rig.sampleRate;
    std::vector<float> left (2 * (size_t) n), right;
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / rig.sampleRate));
    right = left;
    rig.run (left, right);
    double s = 0, c = 0;
    for (int i = n; i < 2 * n; ++i)
    {
        const double ph = 2.0 * juce::MathConstants<double>::pi * hz * i / rig.sampleRate;
        s += left[(size_t) i] * std::sin (ph);
        c += left[(size_t) i] * std::cos (ph);
    }
    return 2.0 * std::hypot (s, c) / n / amplitude;
}

inline double toDb (double g) { return 20.0 * std::log10 (g); }

using cplx = std::complex<double>;

/** s = k (1 - 1/z) / (1 + 1/z) on the unit circle at hz, with k = 1 / tan(pi corner / fs). */
inline cplx bilinearS (double hz, double corner, double fs)
{
    const double k = 1.0 / std::tan (juce::MathConstants<double>::pi * corner / fs);
    const cplx zi = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz / fs);
    return k * (1.0 - zi) / (1.0 + zi);
}
} // namespace EffectRack::testing
