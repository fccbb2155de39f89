// Steps of gain-like parameters through the effects-only plug-in: a host automation step, a preset
// load or a fast controller moves a knob from one block to the next, and the output must never
// jump above what either setting plays at. For every effect type and each of its gain-like
// parameters (drive, gain, level, volume, mix, feedback, ...), and for every AMP model's drive, the
// peak after a step may not exceed the larger of the two settings' steady peaks by more than 1 dB.
#include "FxTestSupport.h"

#include "InstrumentParams.h"
#include "RackEffectTypes.h"
#include "VorlakPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <map>
#include <random>

using namespace gvn::fxtest;

namespace
{
namespace P = gvn::params::InstrumentParam;

constexpr int block = 64;
constexpr int period = 12000;             // the phrase repeats every quarter of a second
constexpr int stepAt = 4 * period;        // one second of the first setting
constexpr int window = 2 * period;        // peaks are taken over two periods before and after the step
constexpr int frames = stepAt + window;

/** A plucked chord every quarter of a second (decaying partials of a low E, B and E), about the
    level of a guitar's pickup: peaks near 0.4. */
const Signal& phrase()
{
    static const Signal signal = [] {
        std::vector<float> x ((size_t) frames);
        const double notes[] { 82.41, 123.47, 164.81 };
        for (int i = 0; i < frames; ++i)
        {
            const int n = i % period;
            const double t = n / rate;
            double v = 0.0;
            for (double f : notes)
                for (int k = 1; k <= 6; ++k)
                    v += std::sin (2.0 * juce::MathConstants<double>::pi * f * k * t) * std::exp (-t * (6.0 + 3.0 * k)) / (k * 1.5);
            v *= std::min (1.0, n / 48.0) * 0.16;
            x[(size_t) i] = (float) v;
        }
        return Signal { x, x };
    }();
    return signal;
}

float peakOf (const Signal& s, int from, int length)
{
    float peak = 0.0f;
    for (const auto& c : s)
        for (int i = from; i < from + length && i < (int) c.size(); ++i)
            peak = std::max (peak, std::fabs (c[(size_t) i]));
    return peak;
}

double dbOf (float peak) { return 20.0 * std::log10 (std::max (peak, 1.0e-9f)); }

struct Setting { int index; float value; };

/** Runs the phrase through a fresh plug-in holding one effect of `type` (with `fixed` set first),
    the parameter at `from` until stepAt, then at `to`. */
Signal runStep (int type, const std::vector<Setting>& fixed, int index, float from, float to)
{
    auto p = std::make_unique<VorlakPlugin>();
    p->prepareToPlay (rate, block);
    p->setParameterValue (P::doubling, false, false, 1.0f);
    EXPECT_TRUE (p->getRack().insertEffect (type, 0));
    for (const auto& s : fixed)
        p->setParameterValue (s.index, false, false, s.value);
    p->setParameterValue (index, false, false, from);
    return run (*p, phrase(), block, 2, [&] (int start) {
        if (start == stepAt)
            p->setParameterValue (index, false, false, to);
    });
}

struct StepResult { double steadyFrom, steadyTo, afterStep; };

/** Peaks over the window after the step time: of the steps between `values` (each pair of the
    list, both ways) and of each value held from the start. The same time window of a steady run is
    what that setting plays then (an LFO's phase, a reverb's tail), so effects that change over time
    are judged against themselves. */
std::vector<std::pair<std::pair<float, float>, StepResult>> measureSteps (int type, const std::vector<Setting>& fixed, int index,
                                                                         const std::vector<std::pair<float, float>>& steps)
{
    std::map<float, double> steady;
    for (const auto& [from, to] : steps)
        for (float v : { from, to })
            if (steady.count (v) == 0)
                steady[v] = dbOf (peakOf (runStep (type, fixed, index, v, v), stepAt, window));
    std::vector<std::pair<std::pair<float, float>, StepResult>> results;
    for (const auto& step : steps)
        results.push_back ({ step, { steady[step.first], steady[step.second],
                                     dbOf (peakOf (runStep (type, fixed, index, step.first, step.second), stepAt, window)) } });
    return results;
}

int indexOf (const VorlakPlugin& p, const juce::String& name)
{
    const int i = p.findParameter (name + " 1");
    EXPECT_GE (i, 0) << name;
    return i;
}

const VorlakPlugin& namesOnly()
{
    static const auto p = std::make_unique<VorlakPlugin>();
    return *p;
}

constexpr int ampType = 123481, cabinetsType = 123482;
} // namespace

//==============================================================================
struct GainParameters
{
    int type;
    std::vector<const char*> names;
    std::vector<const char*> switchedOn {};   ///< parameters set to 1 first (a cabinet slot)
};

void PrintTo (const GainParameters& c, std::ostream* os) { *os << "type " << c.type; }

class GainParameterSteps : public ::testing::TestWithParam<GainParameters> {};

TEST_P (GainParameterSteps, NoStepRaisesThePeakAboveEitherSettingsSteadyPeak)
{
    const auto& c = GetParam();
    std::vector<Setting> fixed;
    for (const char* name : c.switchedOn)
        fixed.push_back ({ indexOf (namesOnly(), name), 1.0f });
    for (const char* name : c.names)
    {
        const int index = indexOf (namesOnly(), name);
        if (index < 0)
            continue;
        for (const auto& [step, r] : measureSteps (c.type, fixed, index, { { 0.0f, 1.0f }, { 1.0f, 0.0f } }))
        {
            EXPECT_LE (r.afterStep, std::max (r.steadyFrom, r.steadyTo) + 1.0)
                << name << " " << step.first << " -> " << step.second << ": steady " << r.steadyFrom << " / " << r.steadyTo
                << " dBFS, after the step " << r.afterStep << " dBFS";
        }
    }
}

namespace
{
std::string typeName (const ::testing::TestParamInfo<GainParameters>& info)
{
    for (const auto& row : EffectRack::rackEffectTypes)
        if (row.typeID == info.param.type)
            return row.className;
    return std::to_string (info.param.type);
}
} // namespace

INSTANTIATE_TEST_SUITE_P (EveryEffectType, GainParameterSteps, ::testing::Values (
    GainParameters { 123476, { "Boost Bottom Gain", "Boost Low Gain", "Boost High Gain", "Boost Level" } },
    GainParameters { 123477, { "Screamer Drive", "Screamer Level" } },
    GainParameters { 123478, { "Overdrive Drive", "Overdrive Level" } },
    GainParameters { 123479, { "EQ12 Band 1 Gain", "EQ12 Band 6 Gain", "EQ12 Band 12 Gain", "EQ12 Level" } },
    GainParameters { 123480, { "PEQ Band 1 Gain.", "PEQ Band 3 Gain", "PEQ Level" } },
    GainParameters { ampType, { "AMP Drive", "AMP Low Gain", "AMP Mid Gain", "AMP High Gain", "AMP Persence", "AMP Level" } },
    GainParameters { cabinetsType, { "Cabinets 1 Vol" }, { "Cabinets 1 On" } },
    GainParameters { 123483, { "Tremolo Depth", "Tremolo Level" } },
    GainParameters { 123484, { "Flanger Feedback", "Flanger Mix", "Flanger Level" } },
    GainParameters { 123485, { "Chorus Mix", "Chorus Level" } },
    GainParameters { 123486, { "Phaser Feedback", "Phaser Mix", "Phaser Level" } },
    GainParameters { 123487, { "Wah-wah Mix", "Wah-wah Level" } },
    GainParameters { 123488, { "Talker Mix", "Talker Level" } },
    GainParameters { 123489, { "Compressor Thr.", "Compressor Ratio", "Compressor SC Peak-gain", "Compressor Level" } },
    GainParameters { 123490, { "Pingpong Delay Feedback", "Pingpong Delay Mix" } },
    GainParameters { 123491, { "Tap Delay Mix", "Tap Delay Tap1 Feedback", "Tap Delay Tap1 Level" } },
    GainParameters { 123492, { "Reverb Mix", "Reverb Room Size" } },
    GainParameters { 123493, { "Stepper Vol Depth" }, { "Stepper Vol On" } },
    GainParameters { 123494, { "Utility Left Vol.", "Utility Right Vol.", "Utility Level" } },
    GainParameters { 123495, { "Wah X Env. Depth.", "Wah X Q" } },
    GainParameters { 123496, { "PitchPedal Level" } },
    GainParameters { 123497, { "Octave Mix1", "Octave Mix2", "Octave Level" } },
    GainParameters { 123498, { "HammerMetal Dist", "HammerMetal Level" } },
    GainParameters { 123499, { "FullOD Drive", "FullOD Level" } },
    GainParameters { 123500, { "FuzzFuzz Fuzz", "FuzzFuzz Volume" } },
    GainParameters { 123501, { "MainTank Dist", "MainTank Level" } },
    GainParameters { 123502, { "DriveSound Drive", "DriveSound Level" } },
    GainParameters { 123503, { "SuperDrunk Drive", "SuperDrunk Level" } },
    GainParameters { 123504, { "BigBuff Sustain", "BigBuff Level" } },
    GainParameters { 123505, { "Voc30 Normal", "Voc30 Brilliant", "Voc30 Level" } },
    GainParameters { 123506, { "TenderRev Volume" } },
    GainParameters { 123507, { "BassGuy Volume" } },
    GainParameters { 123508, { "Brit800 Gain", "Brit800 Lead Gain", "Brit800 Level" } },
    GainParameters { 123509, { "MetalBall Drive", "MetalBall Low Gain", "MetalBall Mid Gain", "MetalBall High Gain",
                               "MetalBall Boom", "MetalBall Level" } }), typeName);

//==============================================================================
class AmpDriveSteps : public ::testing::TestWithParam<int> {};

TEST_P (AmpDriveSteps, NoDriveStepRaisesThePeakOfAnyModel)
{
    const int model = GetParam();
    const std::vector<Setting> fixed { { indexOf (namesOnly(), "AMP Type"), (model + 0.5f) / 16.0f } };
    const int drive = indexOf (namesOnly(), "AMP Drive");
    for (const auto& [step, r] : measureSteps (ampType, fixed, drive, { { 0.75f, 0.0f }, { 0.75f, 0.05f }, { 1.0f, 0.0f }, { 0.0f, 1.0f }, { 0.75f, 0.73f }, { 0.0f, 0.02f } }))
    {
        EXPECT_LE (r.afterStep, std::max (r.steadyFrom, r.steadyTo) + 1.0)
            << "model " << model << ", drive " << step.first << " -> " << step.second << ": steady " << r.steadyFrom << " / "
            << r.steadyTo << " dBFS, after the step " << r.afterStep << " dBFS";
    }
}

INSTANTIATE_TEST_SUITE_P (EveryModel, AmpDriveSteps, ::testing::Range (0, 16));

//==============================================================================
namespace
{
/** A plug-in with the typical chain: AMP, Cabinets (first slot on), Compressor, Reverb. */
std::unique_ptr<VorlakPlugin> typicalChain()
{
    auto p = std::make_unique<VorlakPlugin>();
    p->prepareToPlay (rate, block);
    p->setParameterValue (P::doubling, false, false, 1.0f);
    for (int type : { ampType, cabinetsType, 123489, 123492 })
        p->getRack().insertEffect (type, p->getRack().readChain().count);
    p->setParameterValue (p->findParameter ("Cabinets 1 On 1"), false, false, 1.0f);
    return p;
}
} // namespace

TEST (TypicalChainAutomation, RandomStepsOfItsParametersNeverExplode)
{
    // Every quarter of a second (one period of the phrase, from a pluck on) six of the chain's 50
    // parameters jump to random values. No period may play far above what the settings of it and
    // of the two periods before it play when held. Several parameters change at once here, so a
    // period may pass through mixtures no single setting plays (one effect's switch crossfading
    // while another's knob moved at once, the compressor catching up with a louder input over its
    // attack): up to about 5 dB above the held settings. A drive step of the AMP before its
    // crossfade gave 13-14 dB on this sequence.
    auto p = typicalChain();
    std::vector<int> params;
    for (int i = 0; i < p->getNumParams(); ++i)
        for (const char* prefix : { "AMP ", "Cabinets ", "Compressor ", "Reverb " })
            if (p->parameter (i).name.startsWith (prefix) && p->parameter (i).name.endsWith (" 1"))
                params.push_back (i);
    ASSERT_EQ (params.size(), 50u);

    constexpr int warm = 4, periods = 28;
    std::mt19937 random (7);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::vector<std::vector<float>> settings;   // per period
    const auto periodic = [] (int count) {
        Signal x (2, std::vector<float> ((size_t) count * period));
        for (size_t i = 0; i < x[0].size(); ++i)
            x[0][i] = x[1][i] = phrase()[0][i % (size_t) period];
        return x;
    };
    const auto out = run (*p, periodic (periods), block, 2, [&] (int start) {
        if (start / period < (int) settings.size())
            return;   // the first block from a period's start on
        if (start / period >= warm)
            for (int k = 0; k < 6; ++k)
                p->setParameterValue (params[(size_t) std::uniform_int_distribution<int> (0, (int) params.size() - 1) (random)], false,
                                      false, unit (random));
        std::vector<float> v;
        for (int i : params)
            v.push_back (p->parameter (i).value.load());
        settings.push_back (v);
    });
    ASSERT_EQ ((int) settings.size(), periods);

    // A setting held: the peak over the second half of two seconds (the reverb's tail built up).
    std::map<int, double> held;
    const auto steady = [&] (int k) {
        if (held.count (k) == 0)
        {
            auto q = typicalChain();
            for (size_t j = 0; j < params.size(); ++j)
                q->setParameterValue (params[j], false, false, settings[(size_t) k][j]);
            held[k] = dbOf (peakOf (run (*q, periodic (8), block, 2), 4 * period, 4 * period));
        }
        return held[k];
    };
    for (int k = warm; k < periods; ++k)
    {
        const double played = dbOf (peakOf (out, k * period, period));
        const double settingsPlay = std::max ({ steady (k), steady (k - 1), steady (k - 2) });
        EXPECT_LE (played, settingsPlay + 6.0) << "period " << k << ": " << played << " dBFS, its settings held " << settingsPlay << " dBFS";
    }
}
