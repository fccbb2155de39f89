/*
 * Sweeps four cascaded all-pass stages per channel with an LFO and blends the result with the dry
 * input. For each block, process turns the knobs into targets; for each sample it smooths them,
 * derives pole radius and stage cosines and runs both chains. The chains keep their history
 * between blocks, and initialise clears it on prepare and reset.
 */
#include "Phaser.h"

#include "shared/PedalSupport.h"

#include <cmath>

namespace EffectRack
{
namespace
{
constexpr float twoPi = 6.2831853f;
// Slot 0 is a filler, so that stages can be indexed 1 to 4 as in the filter arrays.
constexpr std::array<float, 5> stageFactor { 0.0f, 1.6f, 2.56f, 4.096f, 6.5536f };
} // namespace

float Phaser::stageFrequency (int j, float sweptHz) noexcept
{
    return stageFactor[(size_t) std::clamp (j, 1, 4)] * sweptHz;
}

void Phaser::initialise (double sampleRate) noexcept
{
    inverseRate = 1.0f / (float) pedals::clampedRate (sampleRate, 1.0, 1920000.0);
    // The smoothers start at zero, so after a reset the sweep glides up to its knob settings. The
    // LFO is not touched here.
    smoothedWidth = smoothedLow = smoothedHigh = 0.0f;
    left = {};
    right = {};
}

void Phaser::handleInit()
{
    pedals::installPercentTexts (*this, 4, 8);
    // Uses the same 3 v^2 law as process, so the text shows the rate in use: 0.5 gives 0.75 Hz.
    param (3).textFunction = [this] (const ParamNormalizedValue& v) { return lfo.speedText (3.0f * v.value * v.value, paramSwitch (1)); };
    param (9).textFunction = [] (const ParamNormalizedValue& v) { return pedals::decibelText (12.0f * v.value - 6.0f); };
}

// Each stage keeps one recursive value s and derives its all-pass output from it, with the
// feedback coefficients in reverse order, which leaves the magnitude at 1. From a cleared state, u
// = 1 gives s[1] = 1, s[2] = r2, s[3] = r2^2, s[4] = r2^3 and an output of r2^4.
float Phaser::Chain::run (float u, float r, float r2, const std::array<float, 5>& c) noexcept
{
    std::array<float, 5> s {};
    s[1] = u + 2.0f * r * c[1] * s1[1] - r2 * s2[1];
    for (int j = 2; j <= 4; ++j)
    {
        const float allPass = r2 * s[(size_t) j - 1] - 2.0f * r * c[(size_t) j - 1] * s1[(size_t) j - 1] + s2[(size_t) j - 1];
        s[(size_t) j] = allPass + 2.0f * r * c[(size_t) j] * s1[(size_t) j] - r2 * s2[(size_t) j];
    }
    const float out = r2 * s[4] - 2.0f * r * c[4] * s1[4] + s2[4];
    // The older history has to be saved first, or both copies would hold the current sample.
    s2 = s1;
    s1 = s;
    lastOut = out;
    return out;
}

void Phaser::process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position)
{
    clearBadSamples (channels, numSamples);
    const float speed = paramValue (3);
    const float rate = lfo.beginBlock (3.0f * speed * speed, paramSwitch (1), position);
    const float lowHz = 200.0f * paramValue (6);
    // Depth sets a span of 60 to 600 Hz above the low end; at 0.5 it is 330 Hz.
    const float highHz = (0.9f * paramValue (4) + 0.1f) * 600.0f + lowHz;
    // Feedback stops at 0.9, which keeps the loop gain around the all-pass chain below 1.
    const float feedback = 0.9f * paramValue (5);
    const float widthHz = 800.0f * paramValue (7) + 200.0f;
    const float mix = paramValue (8);
    const bool stereo = paramSwitch (2);
    const float gain = pedals::gainOfDecibels (12.0f * paramValue (9) - 6.0f);
    std::array<float, 5> k {};
    for (int j = 1; j <= 4; ++j)
        k[(size_t) j] = stageFactor[(size_t) j] * inverseRate;
    // Only the dry part takes the gain here, because the wet part already got it at the chain's
    // input. Full Mix is an equal blend of 0.5 each.
    const float wetGain = mix * 0.5f, dryGain = (1.0f - mix * 0.5f) * gain;
    const double sampleRate = getSampleRate();

    blocks.run (channels, numSamples, scratch, [&] (float* l, float* r, int n, float* const* buf)
    {
        float* lfoValues = buf[0];
        lfo.render (lfoValues, n, 1, rate, sampleRate);
        std::array<float, 5> cosL {}, cosR {};
        for (int i = 0; i < n; ++i)
        {
            // Moves 0.1 % of the remaining distance per sample, so about 63 % of a knob step is
            // covered after 1000 samples.
            smoothedWidth = smoothedWidth * 0.999f + widthHz * 0.001f;
            const float radius = std::exp (-3.14159265f * smoothedWidth * inverseRate);
            const float r2 = radius * radius;
            smoothedLow = smoothedLow * 0.999f + lowHz * 0.001f;
            smoothedHigh = smoothedHigh * 0.999f + highHz * 0.001f;
            const float base = twoPi * smoothedLow;
            const float span = twoPi * std::max (smoothedHigh, smoothedLow) - base;

            const float u = lfoValues[i];
            const float wL = base + u * span;
            // Stereo mirrors the LFO: at u = 0.25 the left channel is a quarter up the span and
            // the right three quarters.
            const float wR = base + (stereo ? 1.0f - u : u) * span;
            for (int j = 1; j <= 4; ++j)
            {
                cosL[(size_t) j] = std::cos (k[(size_t) j] * wL);
                cosR[(size_t) j] = std::cos (k[(size_t) j] * wR);
            }
            const float inL = l[i], inR = r[i];
            // The feedback is the chain's output from the previous sample, since the current one
            // is not known yet.
            const float outL = left.run (gain * inL + feedback * left.lastOut, radius, r2, cosL);
            const float outR = right.run (gain * inR + feedback * right.lastOut, radius, r2, cosR);
            l[i] = outL * wetGain + inL * dryGain;
            r[i] = outR * wetGain + inR * dryGain;
        }
    });
}
} // namespace EffectRack
