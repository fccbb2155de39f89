/*
 * Delays, widens and scales a stereo block in place. process sets targets from the parameters,
 * runs each channel through its own ring line, then applies the width matrix and gains, so the
 * matrix mixes samples that the two delays have already shifted. prepare makes the lines, and
 * process does nothing without them; prepare and reset both restart the delays from 0.
 */
#include "Utility.h"

namespace EffectRack
{
void Utility::Smoother::setup (float sampleRate) noexcept
{
    rate = sampleRate;
    // At 44100 Hz the exponent is -1 / 176.4, so b is 0.99435 and a step closes 0.565 % of the gap
    // to the target.
    b = std::exp (-1.0f / (timeMs * sampleRate / 1000.0f));
    oneMinusB = 1.0f - b;
}

Utility::Utility()
{
    for (auto* s : { &gainLeft, &gainRight, &widthSmoother })
        s->setup (44100.0f);
}

void Utility::prepare (double sampleRate)
{
    const double usable = std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 44100.0;
    for (auto* s : { &gainLeft, &gainRight, &widthSmoother })
        s->setup ((float) usable);
    rate = (float) sampleRate;
    samplesPerMs = fx::workingRate (sampleRate, 192000.0) * 0.001f;
    for (auto& line : lines)
        line.assign (lineLength, 0.0f);
    writePosition = 0;
    delayTarget[0] = delayTarget[1] = delayValue[0] = delayValue[1] = 0.0f;
}

void Utility::reset()
{
    samplesPerMs = fx::workingRate (rate, 192000.0) * 0.001f;
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);
    writePosition = 0;
    delayValue[0] = delayValue[1] = 0.0f;
    // Gains and width jump to their targets here, while prepare leaves their values alone; on a
    // new object they rise from 0.
    for (auto* s : { &gainLeft, &gainRight, &widthSmoother })
        s->value = s->target;
}

void Utility::release()
{
    for (auto& line : lines)
        std::vector<float>().swap (line);
}

void Utility::handleInit()
{
    RackEffect::handleInit();
    auto ms = [] (const ParamNormalizedValue& v) { return fx::fixed (delayMs (v.value), 2) + " ms"; };
    auto db = [] (const ParamNormalizedValue& v) { return fx::fixed (gainDb (v.value), 2) + " dB"; };
    param (1).textFunction = ms;
    param (2).textFunction = db;
    param (3).textFunction = ms;
    param (4).textFunction = db;
    param (5).textFunction = [] (const ParamNormalizedValue& v) { return fx::fixed (200.0f * v.value - 100.0f, 1) + " %"; };
    param (6).textFunction = db;
}

void Utility::process (float** channels, int numSamples, AlignedScratchArena&, const PlayPosition&)
{
    if (lines[0].empty())
        return;   // not prepared: no delay lines to run on
    clearBadSamples (channels, numSamples);
    const float levelDb = gainDb (paramValue (6));
    gainLeft.target = fx::dbToGain (gainDb (paramValue (2)) + levelDb);
    gainRight.target = fx::dbToGain (gainDb (paramValue (4)) + levelDb);
    widthSmoother.target = width (paramValue (5));
    delayTarget[0] = delayMs (paramValue (1));
    delayTarget[1] = delayMs (paramValue (3));
    // Tested after the targets are set, so even an empty block updates what reset jumps to.
    if (numSamples <= 0)
        return;

    for (int ch = 0; ch < 2; ++ch)
    {
        float* buffer = channels[ch];
        float* line = lines[ch].data();
        for (int i = 0; i < numSamples; ++i)
        {
            const juce::uint32 p = (writePosition + (juce::uint32) i) & (lineLength - 1);
            line[p] = buffer[i];
            delayValue[ch] = fx::smooth (delayValue[ch], delayTarget[ch]);
            // Cut to whole samples, without interpolation: 10.01 ms at 44100 Hz is 441.4 and reads
            // 441 back. The write comes before the read, so a delay of 0 returns the current
            // sample.
            const auto d = (juce::uint32) (int) (delayValue[ch] * samplesPerMs);
            buffer[i] = line[(p - d) & (lineLength - 1)];
        }
    }
    // Moved on only after the loop, since both channels start from the same position.
    writePosition += (juce::uint32) numSamples;

    // Width and gains, one smoother step per group of four (a last short group steps once too).
    float* left = channels[0];
    float* right = channels[1];
    for (int start = 0; start < numSamples; start += 4)
    {
        const float w = widthSmoother.step(), gl = gainLeft.step(), gr = gainRight.step();
        const int end = std::min (start + 4, numSamples);
        for (int i = start; i < end; ++i)
        {
            // Both inputs are copied first because left[i] is overwritten before right[i] needs
            // it. w = 0 leaves the channels apart, -1 puts L + R on both, and 1 gives L - R and R
            // - L.
            const float l = left[i], r = right[i];
            left[i] = gl * (l - w * r);
            right[i] = gr * (r - w * l);
        }
    }
}
} // namespace EffectRack
