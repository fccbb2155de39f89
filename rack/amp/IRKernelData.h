#pragma once

#include <vesk/SingleThreadAccumulatingConvolver.h>
#include <ostrel/RefCountObject.h>

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace EffectRack
{
/** A list of impulse responses, each at its own rate, turned on request into kernels at the
    running rate. All kernels have one length (the longest converted response), so one convolver
    size serves every response. Conversion is a fourth-order Lagrange interpolation, computed on
    the first getKernel after a rate change and kept until the next one.

    No lock: the owner never runs prepare and getKernel at the same time. addIR and prepare
    allocate (not on the audio thread); getKernel converts in place (dsp/LagrangeRateConverter.h)
    and allocates nothing. */
class IRKernelData
{
public:
    struct IREntry
    {
        juce::String name;
        double rate = std::numeric_limits<double>::quiet_NaN();
        unsigned length = 0;
        float meanSquare = std::numeric_limits<float>::quiet_NaN(); ///< 0 for an empty response
        std::vector<float> samples;      ///< the copy addIR makes (empty for addSharedIR)
        const float* shared = nullptr;   ///< addSharedIR's samples, owned elsewhere
        std::vector<float> kernel;

        /** The response's `length` samples, wherever they are kept. */
        const float* source() const noexcept { return shared != nullptr ? shared : samples.data(); }
        bool prepared = false;
    };

    IRKernelData();
    virtual ~IRKernelData();

    /** Appends a copy of `length` samples at `rate` with its mean square. */
    void addIR (const juce::String& name, const float* samples, unsigned length, double rate);

    /** Appends `length` samples at `rate` with its mean square, without copying them: they are
        read-only and outlive this object (the process-wide built-in responses). */
    void addSharedIR (const juce::String& name, const float* samples, unsigned length, double rate);

    /** A new running rate: new kernel length, every kernel zeroed and unprepared. Same rate: nothing. */
    void prepare (double sampleRate);

    /** The kernel of entry `index` (maxKernelLength floats), converted first when needed. */
    const float* getKernel (int index);

    int getNumEntries() const noexcept { return (int) data->entries.size(); }
    const IREntry& getEntry (int index) const noexcept { return data->entries[(size_t) index]; }
    double getRunningRate() const noexcept { return data->runningRate; }
    unsigned getMaxKernelLength() const noexcept { return data->maxKernelLength; }

    /** Fourth-order Lagrange interpolation through (-2, w4), (-1, w3), (0, w2), (1, w1), (2, w0) at f. */
    static float lagrange (float w0, float w1, float w2, float w3, float w4, float f) noexcept;

private:
    struct Record
    {
        unsigned maxKernelLength = 0;
        double runningRate = std::numeric_limits<double>::quiet_NaN();
        std::vector<IREntry> entries;
    };

    void convert (IREntry& entry);

    std::unique_ptr<Record> data;
};

/** The AMP's responses and its two convolvers (left, right). */
class AMP_IR : public IRKernelData
{
public:
    AMP_IR();

    ostrel::RefCountHolder<vesk::SingleThreadAccumulatingConvolver> left;
    ostrel::RefCountHolder<vesk::SingleThreadAccumulatingConvolver> right; // released first
};
} // namespace EffectRack
