/*
 * Drives an audio processor block by block as a host would and measures what comes out. A test
 * builds its input with sine, sends it through run, and then either compares the result sample by
 * sample with the delayed input or reads its overtones through harmonics, which calls powerAt for
 * each one. The functions keep no state between calls; the sines and the spectrum figures hold
 * only at the fixed rate.
 */
#include "FxTestSupport.h"

#include <algorithm>
#include <cmath>

namespace gvn::fxtest
{
std::vector<float> sine (double hz, float amplitude, int frames, double phase)
{
    std::vector<float> x ((size_t) frames);
    for (int i = 0; i < frames; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (phase + 2.0 * juce::MathConstants<double>::pi * hz * i / rate);
    return x;
}

Signal run (juce::AudioProcessor& p, const Signal& input, int block, int bufferChannels,
            const std::function<void (int)>& beforeBlock, const juce::MidiBuffer* midiAtStart, int bypassFrom)
{
    const int frames = input.empty() ? 0 : (int) input[0].size();
    Signal out ((size_t) bufferChannels, std::vector<float> ((size_t) frames));
    juce::AudioBuffer<float> buffer (bufferChannels, block);
    juce::MidiBuffer midi;
    for (int start = 0; start < frames; start += block)
    {
        const int n = std::min (block, frames - start);
        if (beforeBlock)
            beforeBlock (start);
        // The last block may be shorter: 9000 frames in blocks of 2048 end with one of 808. The
        // final true lets the buffer shrink without reallocating.
        buffer.setSize (bufferChannels, n, false, false, true);
        for (int c = 0; c < bufferChannels; ++c)
        {
            if (c < (int) input.size())
                buffer.copyFrom (c, 0, input[(size_t) c].data() + start, n);
            else
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.7f, n);
        }
        midi.clear();
        if (midiAtStart != nullptr && start == 0)
            midi = *midiAtStart;
        // Tested against the block's first frame, so with blocks of 256 and bypassFrom 300 the
        // first bypassed block starts at 512.
        if (bypassFrom >= 0 && start >= bypassFrom)
            p.processBlockBypassed (buffer, midi);
        else
            p.processBlock (buffer, midi);
        for (int c = 0; c < bufferChannels; ++c)
            std::copy (buffer.getReadPointer (c), buffer.getReadPointer (c) + n, out[(size_t) c].begin() + start);
    }
    return out;
}

std::vector<float> delayed (const std::vector<float>& x, int frames)
{
    std::vector<float> y (x.size(), 0.0f);
    for (size_t i = (size_t) frames; i < x.size(); ++i)
        y[i] = x[i - (size_t) frames];
    return y;
}

float maxDifference (const std::vector<float>& a, const std::vector<float>& b, int from)
{
    float worst = 0.0f;
    for (size_t i = (size_t) std::max (from, 0); i < std::min (a.size(), b.size()); ++i)
        worst = std::max (worst, std::fabs (a[i] - b[i]));
    return worst;
}

double powerAt (const std::vector<float>& x, double hz, int from, int length)
{
    const double w = 2.0 * juce::MathConstants<double>::pi * hz / rate;
    const double k = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double hann = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (length - 1));
        const double s = hann * x[(size_t) (from + i)] + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // Dividing by the squared length makes the result independent of the window's length: a sine
    // of amplitude A at hz reads about A * A / 16, so 0.5 gives about 0.0156.
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / ((double) length * length);
}

std::vector<double> harmonics (const std::vector<float>& x, double hz, int count, int from, int length)
{
    std::vector<double> h ((size_t) count + 1, 0.0);
    // Entry 0 stays zero, as do harmonics at or above half the rate: for 440 Hz the last one
    // measured is k = 54 (23760 Hz).
    for (int k = 1; k <= count && k * hz < rate / 2.0; ++k)
        h[(size_t) k] = powerAt (x, k * hz, from, length);
    return h;
}
} // namespace gvn::fxtest
