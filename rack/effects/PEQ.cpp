/*
 * Equalises a stereo block in place by adding weighted band-passes of the input to the input.
 * handleInit installs the maps from knob position to real units; per block, processBands gathers
 * the mapped values into a Bands::Settings and Bands::process filters each channel with them.
 * Coefficients are recomputed only when settings or rate change, while the filter memories run on
 * across blocks until reset.
 */
#include "PEQ.h"

#include <cstring>

#include <juce_dsp/juce_dsp.h>

namespace EffectRack
{
float PEQ::gainDb (float v) noexcept
{
    const float m = std::pow (std::abs (2.0f * v - 1.0f), 1.5f) * 12.0f;
    return v < 0.5f ? -m : m;
}

juce::String PEQ::frequencyText (float f)
{
    if (f >= 10000.0f)
        return juce::String ((int) (f / 1000.0f)) + "kHz";
    if (f >= 1000.0f)
        return fx::fixed (f / 1000.0f, 1) + "kHz";
    if (f >= 100.0f)
        return juce::String ((int) f) + "Hz";
    return fx::fixedCut (f, 4) + "Hz";
}

// For -0.5 the fraction t is 0.5, the cubic gives 1.41406 for 2^t and ldexp halves it to 0.70703.
// x must not be NaN, which the clamp lets through.
float PEQ::fastExp2 (float x) noexcept
{
    x = std::clamp (x, -127.0f, 127.0f);
    const float fl = std::floor (x), t = x - fl;
    return std::ldexp (1.0f + t * (0.6959693f + t * (0.224564f + t * 0.07948817f)), (int) fl);
}

void PEQ::handleInit()
{
    RackEffect::handleInit();
    using Map = float (*) (float);
    auto install = [this] (int k, Map map, juce::String (*text) (float)) {
        param (k).converter = [map] (const ParamValueUnion& v) { return ParamValueUnion::ofFloat (map (v.f)); };
        // Text functions get the unmapped knob value, so the map is applied here too.
        param (k).textFunction = [map, text] (const ParamNormalizedValue& v) { return text (map (v.value)); };
    };
    auto qText = [] (float q) { return fx::fixed (q, 2); };
    for (int band = 0; band < 4; ++band)
    {
        install (1 + 3 * band, &frequencyHz, &frequencyText);
        install (2 + 3 * band, &gainDb, &gainText);
        install (3 + 3 * band, &quality, +qText);
    }
    install (13, &gainDb, &gainText);
}

void PEQ::processBands (float** channels, int numSamples)
{
    // Parameter 13 goes to slot 0; the others keep their numbers, so band 2 reads slots 7 to 9.
    controls[0] = paramMapped (13).f;
    for (int k = 1; k <= 12; ++k)
        controls[k] = paramMapped (k).f;

    Bands::Settings s;
    s.levelDb = controls[0];
    for (int band = 0; band < 4; ++band)
    {
        s.frequencyHz[band] = controls[1 + 3 * band];
        s.gainDb[band] = controls[2 + 3 * band];
        s.q[band] = controls[3 + 3 * band];
    }
    bands.process (channels[0], channels[1], numSamples, getSampleRate(), s);
}

void PEQ::process (float** channels, int numSamples, AlignedScratchArena&, const PlayPosition&)
{
    // Has to precede the filters: a NaN that reached y1 or y2 would recirculate from sample to
    // sample.
    clearBadSamples (channels, numSamples);
    processBands (channels, numSamples);
}

void PEQ::Bands::reset() noexcept
{
    memory[0] = {};
    memory[1] = {};
}

void PEQ::Bands::process (float* left, float* right, int numSamples, double sampleRate, const Settings& settings) noexcept
{
    const float fs = std::isfinite (sampleRate) && sampleRate > 0.0 ? (float) sampleRate : 44100.0f;
    constexpr float log2TenOver20 = 0.1660964f;

    auto& k = coefficients;
    // Settings holds only floats, so no padding can upset memcmp. The bitwise test also takes an
    // unchanged NaN as equal, where == would recompute every block.
    if (! (fs == lastRate && std::memcmp (&settings, &lastSettings, sizeof (Settings)) == 0))
    {
        lastRate = fs;
        lastSettings = settings;
        for (int l = 0; l < 4; ++l)
        {
            const float f = std::isfinite (settings.frequencyHz[l]) ? settings.frequencyHz[l] : 1000.0f;
            // Held just short of pi: 20000 Hz at a rate of 32000 would be 1.25 pi and becomes 0.99
            // pi.
            const float w = juce::MathConstants<float>::pi * std::clamp (2.0f * f / fs, 0.0001f, 0.99f);
            const float g = std::isfinite (settings.gainDb[l]) ? settings.gainDb[l] : 0.0f;
            // a is the square root of the linear gain, so a * a - 1 below is what the band adds at
            // its centre: 3.98 - 1 = 2.98 for 12 dB.
            const float a = fastExp2 (g * 0.5f * log2TenOver20);
            const float q = std::isfinite (settings.q[l]) ? std::max (settings.q[l], 0.01f) : 1.0f;
            // A cut widens its band-pass: -12 dB gives a = 0.5, which doubles v. Boosts keep sin
            // (w) / q.
            const float v = std::sin (w) / (q * std::min (a, 1.0f));
            const float inv = 1.0f / (1.0f + v);
            k.b0[l] = v * inv;
            k.b2[l] = -v * inv;
            k.a1[l] = -2.0f * std::cos (w) * inv;
            k.a2[l] = (1.0f - v) * inv;
            k.weight[l] = a * a - 1.0f;
        }
        const float levelDb = std::isfinite (settings.levelDb) ? settings.levelDb : 0.0f;
        k.level = fastExp2 (levelDb * log2TenOver20);
    }
    const float level = k.level;

    using Lanes = juce::dsp::SIMDRegister<float>;
    static_assert (Lanes::size() == 4, "the four bands are four lanes");
    const auto vb0 = Lanes::fromRawArray (k.b0), vb2 = Lanes::fromRawArray (k.b2);
    const auto va1 = Lanes::fromRawArray (k.a1), va2 = Lanes::fromRawArray (k.a2), vw = Lanes::fromRawArray (k.weight);

    float* buffers[2] { left, right };
    for (int ch = 0; ch < 2; ++ch)
    {
        float* buffer = buffers[ch];
        if (buffer == nullptr)
            continue;
        auto& m = memory[ch];
        auto y1 = Lanes::fromRawArray (m.y1), y2 = Lanes::fromRawArray (m.y2);
        float x1 = m.x1, x2 = m.x2;
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = buffer[i];
            // There is no x1 term because the band-pass has b1 = 0. y is kept unweighted, so the
            // gains stay out of the recursion.
            const auto y = vb0 * Lanes::expand (x) + vb2 * Lanes::expand (x2) - va1 * y1 - va2 * y2;
            y2 = y1;
            y1 = y;
            x2 = x1;
            x1 = x;
            buffer[i] = (x + (vw * y).sum()) * level;
        }
        y1.copyToRawArray (m.y1);
        y2.copyToRawArray (m.y2);
        m.x1 = x1;
        m.x2 = x2;
    }
}
} // namespace EffectRack
