#include "Cabinets.h"

#include "dsp/LagrangeRateConverter.h"
#include "AudioPlugin.h"
#include "TSVSerializer.h"

#include <algorithm>
#include <cmath>

namespace EffectRack
{
namespace
{
/** Samples of the largest delay (10 ms) at rate. */
unsigned maxDelaySamples (double rate) noexcept { return (unsigned) (long long) (rate * 10.0 / 1000.0); }

/** Rates the effect sizes itself for: anything else is taken at the nearest end. */
double usableRate (double rate) noexcept
{
    return std::isfinite (rate) ? std::clamp (rate, 8000.0, 384000.0) : 48000.0;
}

juce::String twoDecimals (float v) { return juce::String (v, 2); }
} // namespace

Cabinets::Cabinets (int instance, std::shared_ptr<const CabinetEffectModelSharedData> lib)
    : instanceNumber (instance), library (std::move (lib))
{
}

Cabinets::~Cabinets() = default;

void Cabinets::ensureLibrary()
{
    if (library == nullptr)
        library = CabinetEffectModelSharedData::getInstance();
}

void Cabinets::handleInit()
{
    for (int k : delayParam)
        param (k).textFunction = [] (const ParamNormalizedValue& v) { return twoDecimals (10.0f * v.value) + " ms"; };
    for (int k : levelParam)
        param (k).textFunction = [] (const ParamNormalizedValue& v)
        { return juce::String::formatted ("%.01f", (double) (30.0f * v.value - 24.0f)) + " db"; };
    for (int k : panParam)
        param (k).textFunction = [] (const ParamNormalizedValue& v)
        { return juce::String::formatted ("%.01f", (double) (2.0f * v.value - 1.0f)); };
}

void Cabinets::prepare (double sampleRate)
{
    ensureLibrary();
    const double R = usableRate (sampleRate);
    auto& m = model;
    m.runningRate = R;
    m.processSize = 16;

    // The longest response at R, capped so that the whole slot kernel stays within what the
    // convolver serves in real time.
    const unsigned delay = maxDelaySamples (R);
    const unsigned cap = maxKernelSize - delay - 15;
    unsigned longest = 0;
    for (int i = 0; i < library->size(); ++i)
    {
        const auto& e = library->entry (i);
        const double n = std::ceil ((double) e.samples.size() * R / e.rate);
        longest = std::max (longest, (unsigned) std::min (n, (double) cap));
    }
    m.kernelLength = longest;
    m.bufferLength = delay + longest + 15;
    m.kernelSize = 1;
    while (m.kernelSize < m.bufferLength)
        m.kernelSize *= 2;

    m.scratch.allocate (m.bufferLength);
    for (auto& k : m.slotKernels)
        k.init (16, m.kernelSize, 0);
    m.mixKernelLeft.init (16, m.kernelSize, 0);
    m.mixKernelRight.init (16, m.kernelSize, 0);
    m.convolverLeft.init (16, m.kernelSize, 0, 0, 0, 0);
    m.convolverRight.init (16, m.kernelSize, 0, 0, 0, 0);
    for (auto& s : m.slots)
        s = CabinetSlot {};
}

void Cabinets::reset()
{
    model.convolverLeft.clear_buffer();
    model.convolverRight.clear_buffer();
}

void Cabinets::buildSlotKernel (int type, float delayMs, float* out) const noexcept
{
    const auto& m = model;
    const auto& e = library->entry (type);
    std::fill (out, out + m.bufferLength, 0.0f);
    const auto offset = std::min ((unsigned) (long long) ((double) delayMs * m.runningRate / 1000.0), maxDelaySamples (m.runningRate));
    convertLagrange (e.samples.data(), (unsigned) e.samples.size(), e.rate, m.runningRate, out + offset, m.kernelLength);

    // Unit RMS over the stored samples, corrected by the rate ratio, then 1/128. Every library
    // entry has energy; a slot kernel that would not be finite stays silent.
    const float scale = (1.0f / std::sqrt (e.meanSquare)) * (float) (e.rate / m.runningRate) * 0.0078125f;
    const float s = std::isfinite (scale) ? scale : 0.0f;
    for (unsigned i = 0; i < m.bufferLength; ++i)
        out[i] *= s;
}

void Cabinets::process (float** channels, int numSamples, AlignedScratchArena&, const PlayPosition&)
{
    clearBadSamples (channels, numSamples);
    auto& m = model;
    if (m.processSize == 0 || numSamples <= 0)
        return;

    const int N = library->size();
    bool allOff = true, remix = false;
    for (int k = 0; k < 4; ++k)
    {
        const bool on = paramSwitch (onParam[k]);
        const bool phase = paramSwitch (phaseParam[k]);
        const auto type = (int16_t) std::clamp (paramChoice (typeParam[k]), 0, N - 1);
        const float delayMs = std::clamp (10.0f * paramValue (delayParam[k]), 0.0f, 10.0f);
        const float dB = 30.0f * paramValue (levelParam[k]) - 24.0f;
        const float gain = dB > -100.0f ? (float) std::pow (10.0, (double) dB * 0.05) : 0.0f;
        const float pan = paramValue (panParam[k]);

        auto& slot = m.slots[(size_t) k];
        if (! (phase == slot.phaseInverted && type == slot.type && delayMs == slot.delayMs && gain == slot.gain && pan == slot.pan))
        {
            if (! (delayMs == slot.delayMs && type == slot.type))
            {
                buildSlotKernel (type, delayMs, m.scratch.get());
                m.slotKernels[(size_t) k].set_kernel_data (m.scratch.get(), m.bufferLength);
                ++m.kernelBuilds;
            }
            remix = true;
        }
        if (on)
            allOff = false;
        if (on != slot.on)
            remix = true;
        slot = { on, phase, type, delayMs, gain, pan };
    }

    if (allOff)
    {
        m.convolverLeft.clear_buffer();
        m.convolverRight.clear_buffer();
    }
    if (remix)
    {
        // Sum each side in its mix kernel (scaled spectra added in one pass between equal plans:
        // nothing allocated), then hand the convolvers one kernel each, so that they derive their
        // step spectra once per side rather than once per slot.
        m.mixKernelLeft.set_zero_kernel();
        m.mixKernelRight.set_zero_kernel();
        for (int k = 0; k < 4; ++k)
        {
            const auto& slot = m.slots[(size_t) k];
            if (! slot.on)
                continue;
            float gainLeft = (2.0f - 2.0f * slot.pan) * slot.gain;
            float gainRight = 2.0f * slot.gain * slot.pan;
            if (slot.phaseInverted)
            {
                gainLeft = -gainLeft;
                gainRight = -gainRight;
            }
            m.mixKernelLeft.add_scaled (m.slotKernels[(size_t) k], gainLeft);
            m.mixKernelRight.add_scaled (m.slotKernels[(size_t) k], gainRight);
        }
        m.convolverLeft.zero_kernel();
        m.convolverRight.zero_kernel();
        m.convolverLeft.add_kernel (m.mixKernelLeft);
        m.convolverRight.add_kernel (m.mixKernelRight);
        ++m.remixes;
    }

    if (! allOff)
    {
        // Zero latency at any block length (whole 16-sample chunks inside).
        m.convolverLeft.process (channels[0], channels[0], (unsigned) numSamples);
        m.convolverRight.process (channels[1], channels[1], (unsigned) numSamples);
    }
}

juce::String Cabinets::legacyKey (int slot)
{
    return "GVNAmpCabinetPresetType" + juce::String (slot);
}

juce::String Cabinets::instanceKey (int slot) const
{
    return "GVNAmpCabinet" + juce::String (instanceNumber) + "PresetType" + juce::String (slot);
}

void Cabinets::saveExtraState (TSVSerializer& state)
{
    ensureLibrary();
    const int N = library->size();
    for (int k = 0; k < 4; ++k)
    {
        const int s = std::clamp (paramChoice (typeParam[k]), 0, N - 1);
        const juce::String& name = library->entry (s).name;
        state.setString (instanceKey (k + 1), name);
        state.setString (legacyKey (k + 1), name);   // what earlier versions read (the last instance wins)
    }
}

void Cabinets::loadExtraState (const TSVSerializer& state)
{
    ensureLibrary();
    for (int k = 0; k < 4; ++k)
    {
        int index = 0;
        const juce::String key = state.contains (instanceKey (k + 1)) ? instanceKey (k + 1) : legacyKey (k + 1);
        if (state.contains (key))
            index = std::max (0, library->indexOf (state.getString (key)));

        auto& record = param (typeParam[k]);
        const int n = std::max (1, record.numChoices());
        const float e = 1.0f - (1.0f / (float) n) * (float) n;
        getParamHost()->setParameterValue (getParamIndex (typeParam[k]), true, false, ((float) index + e) / (float) n);
    }
}
} // namespace EffectRack
