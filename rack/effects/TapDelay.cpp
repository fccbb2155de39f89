/*
 * Runs three echo loops and mixes their panned outputs with the dry signal. Per block, process
 * turns parameters into targets, per tap and shared; per sample it glides them, then each tap
 * filters its input, adds its previous output, writes its ring line and reads it back at the
 * modulated delay. The taps use the same counter n and the same modulation. prepare must run
 * first: without lines process returns at once.
 */
#include "TapDelay.h"

namespace EffectRack
{
TapDelay::TapDelay() = default;

void TapDelay::initialise (double rateValue)
{
    sampleRateUsed = (float) rateValue;
    fs = fx::workingRate (rateValue, 192000.0);
    piOverFs = juce::MathConstants<float>::pi / fs;
    twoPiOverFs = 2.0f * piOverFs;
    n = 0;
    for (auto& tap : taps)
    {
        std::fill (tap.line.begin(), tap.line.end(), 0.0f);
        tap.highCutFilter = {};
        tap.lowCutFilter = {};
        // Left as it was, this would feed an old echo into the cleared line through the feedback.
        tap.previousOutput = 0.0f;
        tap.lowK = tap.highK = {};
        for (int c = 0; c < numTapControls; ++c)
            tap.value[c] = tap.target[c] = 0.0f;
    }
    for (int c = 0; c < numShared; ++c)
        shared[c] = sharedTarget[c] = 0.0f;
    oscillator.restart();
}

void TapDelay::prepare (double sampleRate)
{
    for (auto& tap : taps)
        if (tap.line.empty())
            tap.line.assign (lineLength, 0.0f);
    initialise (std::trunc (sampleRate));
}

void TapDelay::reset() { initialise (std::trunc (getSampleRate())); }

void TapDelay::release()
{
    for (auto& tap : taps)
        std::vector<float>().swap (tap.line);
}

void TapDelay::handleInit()
{
    RackEffect::handleInit();
    // The shared mix, rate and depth sit just before each tap's six parameters, at 2, 9 and 16.
    for (int k : { 2, 9, 16 })
        param (k).textFunction = &fx::percentText;
    for (int base : tapBase)
    {
        param (base).textFunction = [this] (const ParamNormalizedValue& v) {
            return fx::timeText (param (1).value.load() >= 0.5f, storedTempo.load(), 1000.0f * v.value);
        };
        for (int k = base + 1; k <= base + 3; ++k)
            param (k).textFunction = &fx::percentText;
        // Pan 0 (left) shows as -100, 0.5 as 0 and 1 (right) as 100.
        param (base + 4).textFunction = [] (const ParamNormalizedValue& v) { return fx::fixed (200.0f * v.value - 100.0f, 2) + "%"; };
        param (base + 5).textFunction = [] (const ParamNormalizedValue& v) { return fx::fixed (12.0f * v.value - 6.0f, 2) + " dB"; };
    }
}

void TapDelay::process (float** channels, int numSamples, AlignedScratchArena&, const PlayPosition& position)
{
    if (taps[0].line.empty())
        return;   // not prepared: no lines to run on
    clearBadSamples (channels, numSamples);
    const bool sync = paramValue (1) >= 0.5f;
    if (sync)
        storedTempo.store ((float) position.bpm);
    for (int t = 0; t < numTaps; ++t)
    {
        auto& tap = taps[t];
        const int base = tapBase[t];
        float ms = timeMs (paramValue (base));
        if (sync)
            ms = fx::syncedTimeMs ((float) position.bpm, ms);
        tap.target[time] = ms;
        tap.target[feedback] = paramValue (base + 1);
        tap.target[lowCut] = cornerHz (paramValue (base + 2));
        tap.target[highCut] = cornerHz (paramValue (base + 3));
        tap.target[pan] = paramValue (base + 4);
        const float a = paramValue (base + 5);
        tap.target[level] = a * a * a;
    }
    sharedTarget[rate] = 3.0f * paramValue (9);
    sharedTarget[depth] = 8.0f * paramValue (16);
    sharedTarget[mix] = std::pow (paramValue (2), 1.5f);

    constexpr juce::uint32 mask = lineLength - 1;
    float* left = channels[0];
    float* right = channels[1];
    for (int i = 0; i < numSamples; ++i)
    {
        const float l = left[i], r = right[i];
        const float inputs[numTaps] { l, l + r, r };

        // Delay times glide too, so after a restart the taps sweep out from 0 and echoes reach
        // their set times only once the controls have settled.
        for (auto& tap : taps)
            for (int c = 0; c < numTapControls; ++c)
                tap.value[c] = fx::smooth (tap.value[c], tap.target[c]);
        for (int c = 0; c < numShared; ++c)
            shared[c] = fx::smooth (shared[c], sharedTarget[c]);

        // In seconds: the lifted sine (0 to 2) times a depth of 8 gives 0 to 8 ms.
        const float m = (oscillator.step (shared[rate] * twoPiOverFs) + 1.0f) * shared[depth] * 0.0005f;

        float outLeft = 0.0f, outRight = 0.0f;
        for (int t = 0; t < numTaps; ++t)
        {
            auto& tap = taps[t];
            const float kHigh = tap.highK.get (tap.value[highCut], piOverFs, fs);
            const float kLow = tap.lowK.get (tap.value[lowCut], piOverFs, fs);
            const float filtered = tap.lowCutFilter.run (tap.highCutFilter.run (inputs[t], kHigh), kLow);
            // The feedback joins after the filters, so repeats are not filtered again. It is the
            // output of the sample before, which makes the repeat period d + 1: 12001 samples for
            // 250 ms at 48000 Hz.
            tap.line[n & mask] = filtered + tap.value[feedback] * tap.previousOutput;

            // Without Sync the longest delay at 192000 Hz is (1 + 0.008) * 192000 = 193536
            // samples, inside the 262144 of the line.
            const float d = fx::safeDelay ((tap.value[time] * 0.001f + m) * fs);
            const auto j = (juce::uint32) d;
            const float frac = d - (float) j;
            const float out = (1.0f - frac) * tap.line[(n - j) & mask] + frac * tap.line[(n - j - 1) & mask];
            tap.previousOutput = out;

            // Level and pan act outside the feedback loop, so a tap at level 0 goes on
            // recirculating unheard and its echoes return when it is raised.
            const float weighted = tap.value[level] * out;
            outLeft += (1.0f - tap.value[pan]) * weighted;
            outRight += tap.value[pan] * weighted;
        }
        left[i] = shared[mix] * outLeft + (1.0f - shared[mix]) * l;
        right[i] = shared[mix] * outRight + (1.0f - shared[mix]) * r;
        ++n;
    }
    oscillator.renormalise();
}
} // namespace EffectRack
