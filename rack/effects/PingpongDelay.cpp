/*
 * Runs a stereo echo with cross-feed, sample by sample, on four ring lines indexed by the running
 * counter n: two hold the inputs, two the unfiltered echoes. process turns the parameters into
 * targets once per block, then glides the controls, derives four delays, stores both echoes and
 * filters only the copy that goes to the output. prepare has to come first, as it allocates the
 * lines and sets the rate scales; without lines process leaves the buffers untouched.
 */
#include "PingpongDelay.h"

namespace EffectRack
{
namespace
{
/** (j + 1 - D) a[n - j - o] + (D - j) a[n - j - 1 - o] on a power-of-two line. */
inline float readLine (const float* line, juce::uint32 mask, juce::uint32 n, float delay, juce::uint32 offset = 0) noexcept
{
    // A delay of 2.25 gives 0.75 of the sample 2 back and 0.25 of the one 3 back. The unsigned
    // subtraction may wrap below 0, which the mask turns into the right slot.
    const auto j = (juce::uint32) delay;
    const float frac = delay - (float) j;
    return (1.0f - frac) * line[(n - j - offset) & mask] + frac * line[(n - j - 1 - offset) & mask];
}
}

PingpongDelay::PingpongDelay() = default;

void PingpongDelay::initialise (double rateValue)
{
    sampleRateUsed = (float) rateValue;
    fs = fx::workingRate (rateValue, 192000.0);
    piOverFs = juce::MathConstants<float>::pi / fs;
    twoPiOverFs = 2.0f * piOverFs;
    // These turn milliseconds into samples for half, full and double the time: at 48000 Hz, 500 ms
    // gives 12000, 24000 and 48000.
    halfScale = 0.0005f * fs;
    scale = 0.001f * fs;
    doubleScale = 0.002f * fs;
    n = 0;
    for (auto* line : { &leftInput, &rightInput, &leftEcho, &rightEcho })
        std::fill (line->begin(), line->end(), 0.0f);
    for (int c = 0; c < numControls; ++c)
        value[c] = target[c] = 0.0f;
    oscillator.restart();
    lowK = highK = {};
    for (int ch = 0; ch < 2; ++ch)
    {
        highCutFilter[ch] = {};
        lowCutFilter[ch] = {};
    }
}

void PingpongDelay::prepare (double sampleRate)
{
    // The four lines are made and freed together, so leftEcho speaks for all of them.
    if (leftEcho.empty())
    {
        leftInput.assign (inputLineLength, 0.0f);
        rightInput.assign (inputLineLength, 0.0f);
        leftEcho.assign (echoLineLength, 0.0f);
        rightEcho.assign (echoLineLength, 0.0f);
    }
    initialise (std::trunc (sampleRate));
    setSampleRate (sampleRate);
}

void PingpongDelay::reset() { initialise (std::trunc (getSampleRate())); }

void PingpongDelay::release()
{
    // Swapping with an empty vector gives the memory back, where clear would keep the capacity.
    for (auto* line : { &leftInput, &rightInput, &leftEcho, &rightEcho })
        std::vector<float>().swap (*line);
}

void PingpongDelay::handleInit()
{
    RackEffect::handleInit();
    param (2).textFunction = [this] (const ParamNormalizedValue& v) {
        return fx::timeText (param (1).value.load() >= 0.5f, storedTempo.load(), timeMs (v.value));
    };
    for (int k = 3; k <= 8; ++k)
        param (k).textFunction = &fx::percentText;
}

void PingpongDelay::process (float** channels, int numSamples, AlignedScratchArena&, const PlayPosition& position)
{
    if (leftEcho.empty())
        return;   // not prepared: no lines to run on
    clearBadSamples (channels, numSamples);
    float t = timeMs (paramValue (2));
    if (paramValue (1) >= 0.5f)
    {
        // Kept for the text of parameter 2, which has no play position to read the tempo from.
        storedTempo.store ((float) position.bpm);
        t = fx::syncedTimeMs ((float) position.bpm, t);
    }
    target[feedback] = paramValue (3);
    target[lowCut] = cornerHz (paramValue (4));
    target[highCut] = cornerHz (paramValue (5));
    target[rate] = 3.0f * paramValue (6);
    target[depth] = 8.0f * paramValue (7);
    target[mix] = std::pow (paramValue (8), 1.5f);
    target[time] = t;

    constexpr juce::uint32 inMask = inputLineLength - 1, echoMask = echoLineLength - 1;
    float* left = channels[0];
    float* right = channels[1];
    for (int i = 0; i < numSamples; ++i)
    {
        const float l = left[i], r = right[i];
        leftInput[n & inMask] = l;

        for (int c = 0; c < numControls; ++c)
            value[c] = fx::smooth (value[c], target[c]);
        const float kLow = lowK.get (value[lowCut], piOverFs, fs);
        const float kHigh = highK.get (value[highCut], piOverFs, fs);

        // The sine is lifted to 0 to 2, so m lengthens the delays by up to 16 ms at full depth;
        // while the sine stands at 0, m equals the depth.
        const float m = (oscillator.step (value[rate] * twoPiOverFs) + 1.0f) * value[depth];
        rightInput[n & inMask] = r;

        const float tt = value[time], f = value[feedback];
        const float d1 = fx::safeDelay ((tt + m) * halfScale);
        const float d2 = fx::safeDelay ((tt + 2.0f * m) * scale);
        const float d3 = fx::safeDelay ((2.0f * tt + m) * halfScale);
        const float d4 = fx::safeDelay ((tt + m) * doubleScale);

        // Offset 1 is needed because slot n of the echo line is written only after this read, so
        // repeats come every d2 + 1 samples. The input lines already hold sample n.
        const float echoL = readLine (leftInput.data(), inMask, n, d1)
                          + f * (readLine (leftEcho.data(), echoMask, n, d2, 1) + readLine (rightInput.data(), inMask, n, d2));
        leftEcho[n & echoMask] = echoL;
        // A feedback of 0.6 becomes 0.333 on this side.
        const float echoR = readLine (rightInput.data(), inMask, n, d3)
                          + 0.5555556f * f * (readLine (rightEcho.data(), echoMask, n, d4, 1) + readLine (leftInput.data(), inMask, n, d4));
        rightEcho[n & echoMask] = echoR;

        const float wetL = lowCutFilter[0].run (highCutFilter[0].run (echoL, kHigh), kLow);
        const float wetR = lowCutFilter[1].run (highCutFilter[1].run (echoR, kHigh), kLow);
        left[i] = value[mix] * wetL + (1.0f - value[mix]) * l;
        right[i] = value[mix] * wetR + (1.0f - value[mix]) * r;
        ++n;
    }
    oscillator.renormalise();
}
} // namespace EffectRack
