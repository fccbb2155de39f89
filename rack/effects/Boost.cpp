/*
 * Filters a stereo block in place through a fixed bass shelf, an adjustable low shelf and an
 * adjustable high shelf in series, then applies an output gain. Each block turns the parameters
 * into targets; each sample moves the shared values towards them, derives constants through caches
 * and runs both channels on their own filter memories. initialise has to come first, because
 * process depends on the rate constants it sets.
 */
#include "Boost.h"

namespace EffectRack
{
void Boost::initialise (double sampleRate)
{
    rate = (float) sampleRate;
    fs = fx::workingRate (sampleRate, 1920000.0);
    piOverFs = juce::MathConstants<float>::pi / fs;
    // 263.89377 is pi times 84; at 48000 Hz the angle is about 0.0055 and k0 about 182. The cap of
    // 1.5 stays below pi/2, past which the tangent turns negative.
    k0 = 1.0f / std::tan (std::min (263.89377f / fs, 1.5f));   // 84 Hz; rates below ~176 Hz pinned
    for (auto& v : value) v = 0.0f;
    for (auto& t : target) t = 0.0f;
    channel[0] = {};
    channel[1] = {};
    // The caches compare only the control value, not the rate, so old entries must go or an
    // unchanged corner would keep the constant of the previous rate.
    highK = lowK = {};
    bottomGain = lowGainCache = highGainCache = {};
}

void Boost::prepare (double sampleRate) { initialise (std::trunc (sampleRate)); }

void Boost::reset() { initialise (std::isfinite (getSampleRate()) ? std::trunc (getSampleRate()) : 44100.0); }

void Boost::handleInit()
{
    RackEffect::handleInit();
    auto dbText = [] (float (*map) (float)) {
        return [map] (const ParamNormalizedValue& v) { return fx::fixed (map (v.value), 2) + " dB"; };
    };
    auto hzText = [] (float (*map) (float)) {
        return [map] (const ParamNormalizedValue& v) { return fx::fixedCut (map (v.value), 5) + " Hz"; };
    };
    param (1).textFunction = dbText (&Boost::bottomGainDb);
    param (2).textFunction = hzText (&Boost::lowCornerHz);
    param (3).textFunction = dbText (&Boost::shelfGainDb);
    param (4).textFunction = hzText (&Boost::highCornerHz);
    param (5).textFunction = dbText (&Boost::shelfGainDb);
    param (6).textFunction = dbText (&Boost::shelfGainDb);
}

void Boost::process (float** channels, int numSamples, AlignedScratchArena&, const PlayPosition&)
{
    clearBadSamples (channels, numSamples);
    // The output level glides as a linear gain and so starts from silence, while slots 3 to 5
    // glide in dB and start from 0 dB, which is unity.
    target[0] = fx::dbToGain (shelfGainDb (paramValue (6)));
    target[1] = highCornerHz (paramValue (4));
    target[2] = lowCornerHz (paramValue (2));
    target[3] = bottomGainDb (paramValue (1));
    target[4] = shelfGainDb (paramValue (3));
    target[5] = shelfGainDb (paramValue (5));
    if (numSamples <= 0)
        return;

    float* left = channels[0];
    float* right = channels[1];
    for (int i = 0; i < numSamples; ++i)
    {
        for (int c = 0; c < 6; ++c)
            value[c] = fx::smooth (value[c], target[c]);

        const float kHigh = highK.get (value[1], piOverFs, fs);
        const float kLow = lowK.get (value[2], piOverFs, fs);
        const float bottom = bottomGain.get (value[3]);
        const float lowGain = lowGainCache.get (value[4]);
        const float highGain = highGainCache.get (value[5]);

        for (int ch = 0; ch < 2; ++ch)
        {
            auto& s = channel[ch];
            float* buffer = ch == 0 ? left : right;
            const float x = buffer[i];
            const float hp3 = s.bottomHigh2.run (s.bottomHigh.highPass (x, k0), k0, true);
            const float lp3 = s.bottomLow2.run (s.bottomLow.lowPass (x, k0), k0, false);
            // The two third-order halves sum to an all-pass, so a bottom gain of 1 (0 dB) leaves
            // the magnitude flat.
            const float y1 = hp3 + bottom * lp3;
            // First-order low-pass and high-pass at one corner add back to the input, so a gain of
            // 1 makes the shelf transparent.
            const float y2 = lowGain * s.lowLp.lowPass (y1, kLow) + s.lowHp.highPass (y1, kLow);
            const float y3 = s.highLp.lowPass (y2, kHigh) + highGain * s.highHp.highPass (y2, kHigh);
            buffer[i] = y3 * value[0];
        }
    }
}
} // namespace EffectRack
