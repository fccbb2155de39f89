/*
 * Applies twelve fixed bands to a stereo block in place, then an output gain. prepare designs one
 * second-order section per band and packs four into each group; process runs the three groups in
 * series, and within a group four bands filter the same input in parallel SIMD lanes. Band gains
 * never touch the coefficients: they only weight how much of each band is added, so they can
 * change from block to block without a redesign.
 */
#include "EQ12.h"

#include <juce_dsp/juce_dsp.h>

namespace EffectRack
{
double EQ12::bandCentre (int band, double sampleRate) noexcept
{
    // The outer maximum wins over the Nyquist limit. At 8000 Hz the 6000 Hz band moves to 3960; at
    // 30 Hz the limit of 14.85 is lifted back to 20, which prepare then lowers.
    return std::max (20.0, std::min (bandHz[band], std::min (20000.0, 0.5 * 0.99 * sampleRate)));
}

void EQ12::prepare (double sampleRate)
{
    const double fs = std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 44100.0;
    for (int b = 0; b < numBands; ++b)
    {
        // A centre pinned to 20 Hz at a rate below 40 Hz would lie past Nyquist: keep it below.
        double f = bandCentre (b, fs);
        if (f >= 0.5 * fs)
            f = 0.49 * fs;
        // The section's gain is h * qh = 2 at its centre and 1 far away from it, so subtracting
        // the input in process leaves a band-pass that peaks at 1.
        const double qh = bandQ[b] / 2.0, h = 2.0 / qh;
        const double k = std::tan (juce::MathConstants<double>::pi * f / fs), m = k * k;
        const double d = 1.0 / (m + k / qh + 1.0);
        // Band 6, for example, lands in group 1, lane 2; process must build its weights in the
        // same order.
        auto& g = groups[b / 4];
        const int lane = b % 4;
        g.a1[lane] = g.b1[lane] = (float) (2.0 * (m - 1.0) * d);
        g.a2[lane] = (float) ((m - k / qh + 1.0) * d);
        g.b0[lane] = (float) ((m + h * k + 1.0) * d);
        g.b2[lane] = (float) ((m - h * k + 1.0) * d);
    }
}

void EQ12::reset()
{
    for (auto& channel : memory)
        for (auto& m : channel)
            m = {};
}

void EQ12::handleInit()
{
    RackEffect::handleInit();
    for (int k = 1; k <= 13; ++k)
        param (k).textFunction = [] (const ParamNormalizedValue& v) { return fx::fixed (gainDb (v.value), 2) + " dB"; };
}

void EQ12::process (float** channels, int numSamples, AlignedScratchArena&, const PlayPosition&)
{
    clearBadSamples (channels, numSamples);
    float weight[numBands];
    // Subtracting 1 makes 0 dB a weight of 0, so a flat band adds nothing; +9 dB gives about 0.68
    // and -9 dB about -0.40.
    for (int b = 0; b < numBands; ++b)
        weight[b] = std::pow (10.0f, gainDb (paramValue (b + 1)) / 40.0f) - 1.0f;
    const float level = fx::dbToGain (gainDb (paramValue (13)));

    using Lanes = juce::dsp::SIMDRegister<float>;
    // The raw arrays hold four floats, so a wider register would read past their ends.
    static_assert (Lanes::size() == 4, "the bands of a stage are four lanes");
    for (int ch = 0; ch < 2; ++ch)
    {
        float* buffer = channels[ch];
        for (int stage = 0; stage < 3; ++stage)
        {
            const auto& g = groups[stage];
            auto& m = memory[ch][stage];
            const auto b0 = Lanes::fromRawArray (g.b0), b1 = Lanes::fromRawArray (g.b1), b2 = Lanes::fromRawArray (g.b2);
            const auto a1 = Lanes::fromRawArray (g.a1), a2 = Lanes::fromRawArray (g.a2);
            alignas (16) float wLanes[4] { weight[4 * stage], weight[4 * stage + 1], weight[4 * stage + 2], weight[4 * stage + 3] };
            const auto w = Lanes::fromRawArray (wLanes);
            auto y1 = Lanes::fromRawArray (m.y1), y2 = Lanes::fromRawArray (m.y2);
            float x1 = m.x1, x2 = m.x2;
            for (int i = 0; i < numSamples; ++i)
            {
                const float s = buffer[i];
                const auto sv = Lanes::expand (s);
                const auto y = b0 * sv + b1 * Lanes::expand (x1) + b2 * Lanes::expand (x2) - a1 * y1 - a2 * y2;
                y2 = y1;
                y1 = y;
                x2 = x1;
                x1 = s;
                // Written in place, so the next stage filters this stage's sum.
                buffer[i] = s + (w * (y - sv)).sum();
            }
            y1.copyToRawArray (m.y1);
            y2.copyToRawArray (m.y2);
            m.x1 = x1;
            m.x2 = x2;
        }
        for (int i = 0; i < numSamples; ++i)
            buffer[i] *= level;
    }
}
} // namespace EffectRack
