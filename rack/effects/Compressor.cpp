/*
 * Turns each channel down according to the level of a filtered copy of its own input. The raw
 * sample goes into a ring buffer while the copy passes low-cut, high-cut and a peaking filter into
 * an envelope follower; the resulting gain is applied to an older sample from the ring, which
 * gives the look-ahead. prepare must run before process, since it supplies the rate constants and
 * clears the ring, filters and counter.
 */
#include "Compressor.h"

namespace EffectRack
{
void Compressor::prepare (double sampleRate)
{
    rate = (float) sampleRate;
    fs = fx::workingRate (sampleRate, 192000.0);
    period = 1.0f / fs;
    piOverFs = juce::MathConstants<float>::pi / fs;
    twoPiOverFs = 2.0f * piOverFs;
    samplesPerMs = fs / 1000.0f;
    counter = 0;
    levelTarget = level = 0.0f;
    channel[0] = {};
    channel[1] = {};
}

void Compressor::handleInit()
{
    RackEffect::handleInit();
    using Map = float (*) (float);
    // A cut of 0 shows two full decimals; a positive cut keeps that many characters.
    auto text = [] (Map map, int cut, const char* unit) {
        return [map, cut, unit] (const ParamNormalizedValue& v) {
            return (cut > 0 ? fx::fixedCut (map (v.value), cut) : fx::fixed (map (v.value), 2)) + unit;
        };
    };
    param (1).textFunction = text (&lowCutHz, 0, " Hz");
    param (2).textFunction = text (&highCutHz, 5, " Hz");
    param (3).textFunction = text (&peakHz, 5, " Hz");
    param (4).textFunction = text (&peakQ, 0, "");
    param (5).textFunction = text (&peakGainDb, 5, " dB");
    param (6).textFunction = text (&lookaheadMs, 0, " ms");
    param (7).textFunction = text (&thresholdDb, 0, " dB");
    param (8).textFunction = text (&ratio, 0, "");
    param (9).textFunction = text (&attackMs, 0, " ms");
    param (10).textFunction = text (&releaseMs, 5, " ms");
    param (11).textFunction = text (&levelDb, 0, " dB");
}

float Compressor::reductionDb (float envelopeDb, float threshold, float ratioValue) noexcept
{
    // The knee begins kneeDb below the threshold and reaches the full ratio at about the
    // threshold. With threshold -20, ratio 4 and envelope -10, over is 12, u1 is 3 and the result
    // is -3 * 12 / 4 = -9 dB. At envelope -21, over is 1, u1 about 1.5 and the result about -0.6
    // dB.
    const float over = std::max (0.0f, envelopeDb + kneeDb - threshold);
    const float u1 = std::min (1.0f, std::max (0.0f, over / (kneeDb + 0.001f))) * (ratioValue - 1.0f);
    return -u1 * over / (u1 + 1.0f);
}

void Compressor::process (float** channels, int numSamples, AlignedScratchArena&, const PlayPosition&)
{
    clearBadSamples (channels, numSamples);
    if (numSamples <= 0)
        return;

    const float threshold = thresholdDb (paramValue (7));
    const float ratioValue = ratio (paramValue (8));
    const float attack = attackMs (paramValue (9)) * 0.001f, release = releaseMs (paramValue (10)) * 0.001f;
    // Holding the time at one sample period or more avoids dividing by zero: an attack of 0 ms
    // gives exp(-1), about 0.37, so the envelope still takes a few samples to rise.
    const float alphaA = std::exp (-period / std::max (attack, period));
    const float alphaR = std::exp (-period / std::max (release, period));
    levelTarget = fx::dbToGain (levelDb (paramValue (11)));

    const float kLow = fx::bilinearK (lowCutHz (paramValue (1)), piOverFs, fs);
    const float kHigh = fx::bilinearK (highCutHz (paramValue (2)), piOverFs, fs);

    // Peaking section of the side chain.
    const float f = fx::safeCorner (peakHz (paramValue (3)), fs);
    const float q = peakQ (paramValue (4));
    const float gainDb = peakGainDb (paramValue (5));
    const float bw = piOverFs * (f / q) / std::sin (twoPiOverFs * f);
    const float g = fx::dbToGain (std::abs (gainDb));
    // The gain at the centre is b / a. Putting g on the numerator for a boost and on the
    // denominator for a cut makes equal boosts and cuts exact inverses, and 0 dB gives a = b, a
    // flat response.
    const float b = gainDb > 0.0f ? g * bw : bw;
    const float a = gainDb > 0.0f ? bw : g * bw;
    const float k = 1.0f / std::tan (piOverFs * f), k2 = k * k;
    const float d = k2 + a * k + 1.0f;
    const float n0 = (k2 + b * k + 1.0f) / d, n1 = 2.0f * (1.0f - k2) / d, n2 = (k2 - b * k + 1.0f) / d;
    const float d1 = 2.0f * (1.0f - k2) / d, d2 = (k2 - a * k + 1.0f) / d;

    // Truncated to whole samples: 15 ms at 48000 Hz is 720.
    const auto delay = (juce::uint32) (int) (samplesPerMs * lookaheadMs (paramValue (6)));

    // An envelope at or below the start of the knee gets no reduction (gain exactly 1): no
    // logarithm or power for it.
    const float kneeStart = std::pow (10.0f, (threshold - kneeDb) * 0.05f);

    for (int i = 0; i < numSamples; ++i)
    {
        level = fx::smooth (level, levelTarget);
        const juce::uint32 write = counter & (lineLength - 1);
        // Unsigned wrap-around keeps this valid before the counter reaches the delay: 0 - 720
        // masks to 3376, a slot still zero after prepare. It needs lineLength to be a power of
        // two.
        const juce::uint32 read = (counter - delay) & (lineLength - 1);

        for (int ch = 0; ch < 2; ++ch)
        {
            auto& s = channel[ch];
            float* buffer = channels[ch];
            const float x = buffer[i];
            // Written before the read below, so a delay of 0 returns the current sample.
            s.line[write] = x;

            const float u0 = s.highCut.lowPass (s.lowCut.highPass (x, kLow), kHigh);
            const float w = u0 - (d1 * s.w1 + d2 * s.w2);
            const float u = n0 * w + n1 * s.w1 + n2 * s.w2;
            s.w2 = s.w1;
            s.w1 = w;

            const float e = std::abs (u);
            const float coefficient = e > s.envelope ? alphaA : alphaR;
            s.envelope = coefficient * s.envelope + (1.0f - coefficient) * e;

            // kneeStart is above zero, so a silent envelope takes the first branch and never
            // reaches log10(0).
            const float gain = s.envelope <= kneeStart ? 1.0f
                                                       : fx::dbToGain (reductionDb (20.0f * std::log10 (s.envelope), threshold, ratioValue));
            buffer[i] = gain * level * s.line[read];
        }
        ++counter;
    }
}
} // namespace EffectRack
