/*
 * Keeps impulse responses at their own rates and turns them into equally long, zero-padded kernels
 * at the running rate. Responses go in first, prepare then sizes and clears a kernel for each, and
 * getKernel converts one on its first request and returns the stored result afterwards. An entry's
 * prepared flag tells whether its kernel is already filled for the current rate.
 */
#include "IRKernelData.h"

#include "dsp/LagrangeRateConverter.h"

#include <algorithm>
#include <cmath>

namespace EffectRack
{
IRKernelData::IRKernelData() : data (std::make_unique<Record>()) {}

IRKernelData::~IRKernelData() = default;

namespace
{
/** The mean square of a response; 0 for an empty one (no energy, rather than 0 / 0). */
float meanSquareOf (const float* samples, unsigned length) noexcept
{
    double sum = 0.0;
    for (unsigned i = 0; i < length; ++i)
        sum += (double) samples[i] * (double) samples[i];
    return length > 0 ? (float) (sum / length) : 0.0f;
}
} // namespace

void IRKernelData::addIR (const juce::String& name, const float* samples, unsigned length, double rate)
{
    IREntry e;
    e.name = name;
    e.rate = rate;
    e.length = length;
    if (length > 0)
        e.samples.assign (samples, samples + length);
    e.meanSquare = meanSquareOf (e.samples.data(), length);
    data->entries.push_back (std::move (e));
}

void IRKernelData::addSharedIR (const juce::String& name, const float* samples, unsigned length, double rate)
{
    IREntry e;
    e.name = name;
    e.rate = rate;
    // A null pointer becomes an empty entry, so the mean square reads nothing and convert leaves
    // the kernel at zero.
    e.length = samples != nullptr ? length : 0;
    e.shared = e.length > 0 ? samples : nullptr;
    e.meanSquare = meanSquareOf (samples, e.length);
    data->entries.push_back (std::move (e));
}

void IRKernelData::prepare (double sampleRate)
{
    // The rate starts as NaN, which equals nothing, so the first call gets past this test.
    if (sampleRate == data->runningRate)
        return;
    data->runningRate = sampleRate;
    data->maxKernelLength = 0;
    for (const auto& e : data->entries)
    {
        // A rate that is not a positive number (or a response without one) gives no kernel.
        const double n = std::ceil ((double) e.length * sampleRate / e.rate);
        // The finite check and the cap keep the cast to unsigned in range. 1000 samples at 44100
        // Hz, run at 48000 Hz, give ceil (1088.4) = 1089.
        if (std::isfinite (n) && n > 0.0)
            data->maxKernelLength = std::max (data->maxKernelLength, (unsigned) std::min (n, 16777216.0));
    }
    // A second pass, because each kernel needs the final maximum.
    for (auto& e : data->entries)
    {
        e.kernel.assign (data->maxKernelLength, 0.0f);
        e.prepared = false;
    }
}

const float* IRKernelData::getKernel (int index)
{
    auto& e = data->entries[(size_t) index];
    if (! e.prepared)
        convert (e);
    return e.kernel.data();
}

float IRKernelData::lagrange (float w0, float w1, float w2, float w3, float w4, float f) noexcept
{
    return lagrangeAt (w0, w1, w2, w3, w4, f);
}

void IRKernelData::convert (IREntry& e)
{
    const double R = data->runningRate;
    const unsigned L = data->maxKernelLength;
    std::fill (e.kernel.begin(), e.kernel.end(), 0.0f);

    if (e.length == 0 || L == 0)
    {
        e.prepared = true;
        return;
    }
    if (e.rate == R)
    {
        // Equal rates need no interpolation; past the response's end the kernel keeps the zeros
        // filled in above.
        std::copy_n (e.source(), std::min (L, e.length), e.kernel.begin());
        e.prepared = true;
        return;
    }

    // The response reads as zeros past what L outputs can reach (floor (L r + 1) samples).
    const double r = e.rate / R;
    const auto reach = (unsigned) std::min<double> (e.length, std::floor (L * r + 1.0));
    convertLagrange (e.source(), reach, e.rate, R, e.kernel.data(), L);
    e.prepared = true;
}

AMP_IR::AMP_IR()
    : left (new vesk::SingleThreadAccumulatingConvolver()),
      right (new vesk::SingleThreadAccumulatingConvolver())
{
}
} // namespace EffectRack
