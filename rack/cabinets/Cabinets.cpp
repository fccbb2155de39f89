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
    m.processSize = 0;   // processing stays off until everything below is ready
    m.runningRate = R;

    // The longest response at R, capped so that a delayed slot kernel stays within what the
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
    m.kernelLength = std::max (1u, longest);
    m.bufferLength = delay + m.kernelLength + 15;
    m.kernelSize = 16;
    while (m.kernelSize < m.kernelLength)
        m.kernelSize *= 2;
    unsigned ring = 1;
    while (ring < delay + (unsigned) CabinetEffectModel::subBlock + 1)
        ring *= 2;
    m.ringMask = ring - 1;
    m.ringWrite = 0;

    m.scratch.allocate (m.bufferLength);
    for (auto& side : m.input)
        side.allocate (CabinetEffectModel::subBlock);
    m.convolved.allocate (4 * CabinetEffectModel::subBlock);
    // The two sides' banks share one block plan, whose transforms longer than 256 samples fall on
    // chunks 4, 8, 12 and 24 of every 16 or 32 and none on chunks 0 and 16: the right side runs 8
    // chunks later, so each side's busiest chunks (the 1024-sample transforms on 8 and 24) meet the
    // other's quietest. The output is unchanged by the phases.
    for (int c = 0; c < 2; ++c)
    {
        m.banks[(size_t) c].init (16, m.kernelSize, 4);
        m.banks[(size_t) c].set_schedule_phase (c == 0 ? 0 : 8 * 16);
    }
    for (auto& v : m.voices)
    {
        for (auto& r : v.rings)
            r.allocate (ring);
        v.gainLeft = v.gainRight = 0.0f;
        v.delay = 0;
        v.builtType = -1;
        v.running = false;
    }
    for (auto& s : m.slots)
        s = CabinetSlot {};
    m.dryGain = 1.0f;
    m.jump = true;
    m.processSize = 16;
}

void Cabinets::reset()
{
    for (auto& b : model.banks)
        b.clear_buffer();
    for (auto& v : model.voices)
    {
        for (auto& r : v.rings)
            if (r.get() != nullptr)
                std::fill (r.get(), r.get() + r.size(), 0.0f);
    }
    model.jump = true;
}

void Cabinets::release()
{
    // The convolvers and rings are the large part (about 9 MB at 48 kHz); the next prepare sizes
    // everything again. Process passes the audio through until then.
    auto& m = model;
    m.processSize = 0;
    for (auto& b : m.banks)
        b.init (16, 16, 4);
    for (auto& v : m.voices)
    {
        for (auto& r : v.rings)
            r.reset();
        v.builtType = -1;
        v.running = false;
    }
    m.scratch.reset();
    for (auto& side : m.input)
        side.reset();
    m.convolved.reset();
    m.runningRate = 0.0;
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

void Cabinets::buildVoice (int k, int16_t type) noexcept
{
    auto& m = model;
    auto& v = m.voices[(size_t) k];
    buildSlotKernel (type, 0.0f, m.scratch.get());
    for (auto& b : m.banks)
        b.set_kernel ((unsigned) k, m.scratch.get(), m.kernelLength);
    v.builtType = type;
    ++m.kernelBuilds;
}

void Cabinets::render (float** channels, int offset, int count, int total, int done, const std::array<float, 4>& targetLeft,
                       const std::array<float, 4>& targetRight, const std::array<unsigned, 4>& targetDelay, float targetDry) noexcept
{
    auto& m = model;
    const unsigned mask = m.ringMask, w = m.ringWrite;
    const float step = 1.0f / (float) total;   // ramps run over the whole call: sample i of it at (i + 1) / total

    for (int c = 0; c < 2; ++c)
    {
        float* in = m.input[(size_t) c].get();
        float* out = channels[c] + offset;
        std::copy (out, out + count, in);   // out is the input's buffer

        // Every running slot's convolution of this side's input, in one pass of the bank.
        float* convolved[4];
        for (int k = 0; k < 4; ++k)
            convolved[k] = m.convolved.get() + k * CabinetEffectModel::subBlock;
        m.banks[(size_t) c].process (in, convolved, (unsigned) count);

        const float d0 = m.dryGain;
        if (d0 == targetDry)
        {
            if (d0 == 0.0f)
                std::fill (out, out + count, 0.0f);
        }
        else
        {
            for (int i = 0; i < count; ++i)
                out[i] = (d0 + (targetDry - d0) * (float) (done + i + 1) * step) * in[i];
        }

        for (int k = 0; k < 4; ++k)
        {
            auto& v = m.voices[(size_t) k];
            if (! v.running)
                continue;
            float* ring = v.rings[(size_t) c].get();
            const float* y = convolved[k];
            for (int i = 0; i < count; ++i)
                ring[(w + (unsigned) i) & mask] = y[i];

            const float g0 = c == 0 ? v.gainLeft : v.gainRight;
            const float g1 = c == 0 ? targetLeft[(size_t) k] : targetRight[(size_t) k];
            const unsigned r0 = w - v.delay, r1 = w - targetDelay[(size_t) k];
            if (g0 == g1 && r0 == r1)
            {
                for (int i = 0; i < count; ++i)
                    out[i] += g1 * ring[(r1 + (unsigned) i) & mask];
            }
            else
            {
                // Gains move linearly; a new delay is cross-faded from the old read position.
                for (int i = 0; i < count; ++i)
                {
                    const float f = (float) (done + i + 1) * step;
                    const float g = g0 + (g1 - g0) * f;
                    const float a = ring[(r0 + (unsigned) i) & mask], b = ring[(r1 + (unsigned) i) & mask];
                    out[i] += g * (a + (b - a) * f);
                }
            }
        }
    }
    m.ringWrite = (w + (unsigned) count) & mask;
}

void Cabinets::process (float** channels, int numSamples, AlignedScratchArena&, const PlayPosition&)
{
    clearBadSamples (channels, numSamples);
    auto& m = model;
    if (m.processSize == 0 || numSamples <= 0)
        return;

    const int N = library->size();
    std::array<float, 4> targetLeft {}, targetRight {};
    std::array<unsigned, 4> targetDelay {};
    bool anyOn = false, changed = m.jump;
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
        auto& v = m.voices[(size_t) k];
        if (! (on == slot.on && phase == slot.phaseInverted && type == slot.type && delayMs == slot.delayMs && gain == slot.gain
               && pan == slot.pan))
            changed = true;
        slot = { on, phase, type, delayMs, gain, pan };

        targetDelay[(size_t) k] = std::min ((unsigned) (long long) ((double) delayMs * m.runningRate / 1000.0), maxDelaySamples (m.runningRate));
        if (! on)
            continue;

        anyOn = true;
        float gainLeft = (2.0f - 2.0f * pan) * gain;
        float gainRight = 2.0f * gain * pan;
        if (phase)
        {
            gainLeft = -gainLeft;
            gainRight = -gainRight;
        }
        targetLeft[(size_t) k] = gainLeft;
        targetRight[(size_t) k] = gainRight;

        if (type != v.builtType)
            buildVoice (k, type);
        if (! v.running)
        {
            // Switched on: starts from silence (nothing of an old signal comes back) and fades in.
            for (auto& b : m.banks)
                b.start ((unsigned) k);
            for (auto& r : v.rings)
                std::fill (r.get(), r.get() + r.size(), 0.0f);
            v.gainLeft = v.gainRight = 0.0f;
            v.delay = targetDelay[(size_t) k];
            v.running = true;
        }
    }

    const float targetDry = anyOn ? 0.0f : 1.0f;
    if (m.jump)
    {
        // After prepare or reset every setting holds from the first sample.
        for (int k = 0; k < 4; ++k)
        {
            auto& v = m.voices[(size_t) k];
            v.gainLeft = targetLeft[(size_t) k];
            v.gainRight = targetRight[(size_t) k];
            v.delay = targetDelay[(size_t) k];
        }
        m.dryGain = targetDry;
        m.jump = false;
    }

    bool anyRunning = false;
    for (const auto& v : m.voices)
        anyRunning = anyRunning || v.running;
    if (! anyRunning && m.dryGain == 1.0f)
        return;   // all off: the audio passes untouched
    if (changed)
        ++m.remixes;

    for (int done = 0; done < numSamples; done += CabinetEffectModel::subBlock)
    {
        const int count = std::min (CabinetEffectModel::subBlock, numSamples - done);
        render (channels, done, count, numSamples, done, targetLeft, targetRight, targetDelay, targetDry);
    }

    for (int k = 0; k < 4; ++k)
    {
        auto& v = m.voices[(size_t) k];
        v.gainLeft = targetLeft[(size_t) k];
        v.gainRight = targetRight[(size_t) k];
        v.delay = targetDelay[(size_t) k];
        if (! m.slots[(size_t) k].on && v.running)
        {
            v.running = false;   // faded out over this call
            for (auto& b : m.banks)
                b.stop ((unsigned) k);
        }
    }
    m.dryGain = targetDry;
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
