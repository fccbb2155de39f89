#pragma once

// The parameter tables of the eight effects as the plug-in declares them (names, labels,
// defaults, visibility), and small helpers to render an effect alone in 16-frame blocks.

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
#include <utility>

namespace EffectRack::testing
{
inline RackParamSpec cont (const juce::String& name, const char* unit, float def, bool visible = true)
{
    return { name, { unit }, def, visible };
}

inline const std::vector<RackParamSpec> boostTable {
    RackTestHost::onOffSwitch ("Boost On"),
    cont ("Boost Bottom Gain", "dB", 0.0f), cont ("Boost Low Freq.", "Hz", 0.5f), cont ("Boost Low Gain", "dB", 0.5f),
    cont ("Boost High Freq.", "Hz", 0.5f), cont ("Boost High Gain", "dB", 0.5f), cont ("Boost Level", "dB", 0.5f),
};

inline const std::vector<RackParamSpec> compressorTable {
    RackTestHost::onOffSwitch ("Compressor On"),
    cont ("Compressor SC Low-cut", "Hz", 0.793751f), cont ("Compressor SC High-cut", "Hz", 0.712499f),
    cont ("Compressor SC Peak-freq", "Hz", 0.6f), cont ("Compressor SC Peak-Q", "", 0.175f),
    cont ("Compressor SC Peak-gain", "dB", 0.768751f), cont ("Compressor Lookahead", "ms", 0.01875f, false),
    cont ("Compressor Thr.", "dB", 0.468748f), cont ("Compressor Ratio", ":1", 0.406249f),
    cont ("Compressor Attack", "ms", 0.762501f), cont ("Compressor Release", "ms", 0.7625f),
    cont ("Compressor Level", "dB", 0.18125f),
};

inline std::vector<RackParamSpec> makeEq12Table()
{
    std::vector<RackParamSpec> t { RackTestHost::onOffSwitch ("EQ12 On") };
    for (int b = 1; b <= 12; ++b)
        t.push_back (cont ("EQ12 Band " + juce::String (b) + " Gain", "dB", 0.5f));
    t.push_back (cont ("EQ12 Level", "dB", 0.5f));
    return t;
}
inline const std::vector<RackParamSpec> eq12Table = makeEq12Table();

inline const std::vector<RackParamSpec> peqTable {
    RackTestHost::onOffSwitch ("PEQ On"),
    cont ("PEQ Band 1 Freq.", "Hz", 0.26875f), cont ("PEQ Band 1 Gain.", "dB", 0.5f), cont ("PEQ Band 1 Q", "", 0.7375f),
    cont ("PEQ Band 2 Freq.", "Hz", 0.39375f), cont ("PEQ Band 2 Gain", "dB", 0.5f), cont ("PEQ Band 2 Q", "", 0.55625f),
    cont ("PEQ Band 3 Freq.", "Hz", 0.51875f), cont ("PEQ Band 3 Gain", "dB", 0.5f), cont ("PEQ Band 3 Q", "", 0.69375f),
    cont ("PEQ Band 4 Freq.", "Hz", 0.6875f), cont ("PEQ Band 4 Gain", "dB", 0.5f), cont ("PEQ Band 4 Q", "", 0.7f),
    cont ("PEQ Level", "dB", 0.5f),
};

inline const std::vector<RackParamSpec> utilityTable {
    RackTestHost::onOffSwitch ("Utility On"),
    cont ("Utility Left Delay", "ms", 0.0f, false), cont ("Utility Left Vol.", "dB", 0.5f),
    cont ("Utility Right Delay", "ms", 0.0f, false), cont ("Utility Right Vol.", "dB", 0.5f),
    cont ("Utility Width", "%", 0.5f), cont ("Utility Level", "dB", 0.5f),
};

inline const std::vector<RackParamSpec> tapDelayTable {
    RackTestHost::onOffSwitch ("Tap Delay On"), { "Tap Delay Sync", { "off", "on" }, 0.0f, true },
    cont ("Tap Delay Mix", "%", 0.324999f),
    cont ("Tap Delay Tap1 Time", "ms", 0.3625f), cont ("Tap Delay Tap1 Feedback", "%", 0.46875f),
    cont ("Tap Delay Tap1 Low-cut", "Hz", 0.0f), cont ("Tap Delay Tap1 High-cut", "Hz", 0.487499f),
    cont ("Tap Delay Tap1 Pan", "%", 0.0f), cont ("Tap Delay Tap1 Level", "%", 0.8625f),
    cont ("Tap Delay Rate", "%", 0.225f),
    cont ("Tap Delay Tap2 Time", "ms", 0.10625f), cont ("Tap Delay Tap2 Feedback", "%", 0.575f),
    cont ("Tap Delay Tap2 Low-cut", "Hz", 0.0f), cont ("Tap Delay Tap2 High-cut", "Hz", 0.356249f),
    cont ("Tap Delay Tap2 Pan", "%", 0.49375f), cont ("Tap Delay Tap2 Level", "%", 0.73125f),
    cont ("Tap Delay Depth", "%", 0.15f),
    cont ("Tap Delay Tap3 Time", "ms", 0.53125f), cont ("Tap Delay Tap3 Feedback", "%", 0.34375f),
    cont ("Tap Delay Tap3 Low-cut", "Hz", 0.0f), cont ("Tap Delay Tap3 High-cut", "Hz", 0.54375f),
    cont ("Tap Delay Tap3 Pan", "%", 1.0f), cont ("Tap Delay Tap3 Level", "%", 0.81875f),
};

inline const std::vector<RackParamSpec> pingpongTable {
    RackTestHost::onOffSwitch ("Pingpong Delay On"), { "Pingpong Delay Sync", { "off", "on" }, 0.0f, true },
    cont ("Pingpong Delay Time", "ms", 0.525f), cont ("Pingpong Delay Feedback", "%", 0.5875f),
    cont ("Pingpong Delay Low-cut", "Hz", 0.1625f), cont ("Pingpong Delay High-cut", "Hz", 0.637499f),
    cont ("Pingpong Delay Rate", "%", 0.275f), cont ("Pingpong Delay Depth", "%", 0.0687491f),
    cont ("Pingpong Delay Mix", "%", 0.418749f),
};

inline const std::vector<RackParamSpec> reverbTable {
    RackTestHost::onOffSwitch ("Reverb On"),
    cont ("Reverb Room Size", "%", 0.9f), cont ("Reverb Damping", "%", 0.7375f),
    cont ("Reverb Width", "%", 0.85625f), cont ("Reverb Mix", "%", 0.35f),
};

inline const checks::EffectUnderTest boostFx { [] { return new Boost(); }, boostTable };
inline const checks::EffectUnderTest compressorFx { [] { return new Compressor(); }, compressorTable };
inline const checks::EffectUnderTest eq12Fx { [] { return new EQ12(); }, eq12Table };
inline const checks::EffectUnderTest peqFx { [] { return new PEQ(); }, peqTable };
inline const checks::EffectUnderTest utilityFx { [] { return new Utility(); }, utilityTable };
inline const checks::EffectUnderTest tapDelayFx { [] { return new TapDelay(); }, tapDelayTable };
inline const checks::EffectUnderTest pingpongFx { [] { return new PingpongDelay(); }, pingpongTable };
inline const checks::EffectUnderTest reverbFx { [] { return new HReverb(); }, reverbTable };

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
