#include "HSampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qrm
{
namespace
{
constexpr double twoPi = 6.283185307179586476925;

/** The process-wide voice-id counter (shared by every sampler instance). */
std::atomic<std::int64_t> voiceIdCounter { 0 };

struct ToneLane
{
    double centreHz, q;
    float gain;
};
constexpr std::array<ToneLane, 4> toneLanes { { { 200.26, 3.002, 5.617331f }, { 1417.2, 3.07, -0.8f },
                                                 { 2241.0, 2.1, -1.0f }, { 3942.8, 2.16, 4.2513809f } } };

} // namespace

std::int64_t HSampler::nextVoiceId() noexcept
{
    return voiceIdCounter.fetch_add (1, std::memory_order_relaxed) + 1;
}

HSampler::HSampler (Voices which)
{
    for (auto& p : mixer)
        p = SmoothedParam (10.0, 44100.0);
    mixer[sustainLevel] = SmoothedParam (500.0, 44100.0);
    mixer[attenuationLevel] = SmoothedParam (300.0, 44100.0);

    // Neutral starting values, so a sampler plays before the engine has sent every control:
    // unity bus gains and tune ratio, no bend, full sustain, no vibrato, no attenuation.
    for (int b = 0; b < 7; ++b)
        mixer[(size_t) b].scheduleValue (0, 1.0f);
    mixer[pitchBendLevel].scheduleValue (0, 0.0f);
    mixer[tuneRatioLevel].scheduleValue (0, 1.0f);
    mixer[sustainLevel].scheduleValue (0, 1.0f);
    mixer[vibratoDepthLevel].scheduleValue (0, 0.0f);
    mixer[vibratoSpeedLevel].scheduleValue (0, 0.0f);
    mixer[attenuationLevel].scheduleValue (0, 0.0f);
    outputGain.scheduleValue (0, 1.0f);
    modeAmount.scheduleValue (0, modeTable[2]);
    modeGain.scheduleValue (0, modeTable[5]);

    busMemory = allocateAlignedFloats ((std::size_t) numBuses * 2 * busLength);
    for (int b = 0; b < numBuses; ++b)
    {
        busLeft[(size_t) b] = busMemory.get() + (std::size_t) (2 * b) * busLength;
        busRight[(size_t) b] = busMemory.get() + (std::size_t) (2 * b + 1) * busLength;
    }
    sideMemory = allocateAlignedFloats (2 * (std::size_t) internalBlockSize);
    side = { sideMemory.get(), sideMemory.get() + internalBlockSize };

    if (which == Voices::all)
        for (auto& v : voices)
        {
            v = std::make_unique<HVoice> (disk.get(), nextVoiceId());
            freeList.append (*v);
        }
}

HSampler::~HSampler()
{
    while (! activeList.isEmpty())
        freeList.append (*activeList.getNext());
    for (auto& v : voices)
        v.reset();
    for (int i = numMixerLevels - 1; i >= 0; --i)
        mixer[(size_t) i].clear();
    smoothingCoefficient.clear();
    shapedGain.clear();
    modeGain.clear();
    modeAmount.clear();
    outputGain.clear();
}

//==============================================================================
void HSampler::prepare (double rate)
{
    if (! (rate > 0.0) || ! std::isfinite (rate))
        rate = 44100.0;

    sampleRate = rate;
    currentTime = 0;
    renderTime = 0;
    while (! activeList.isEmpty())
        freeList.append (*activeList.getNext());

    if (voices[0] != nullptr)   // a sampler without voices never resamples
        kernels.prepareKernels (rate);
    for (auto& v : voices)
        if (v != nullptr)
            v->prepare (rate);

    for (int i = 8; i <= 12; ++i)
        mixer[(size_t) i].setSampleRate (rate);
    mixer[pitchBendLevel].setSampleRate (rate);

    for (size_t k = 0; k < 4; ++k)
    {
        const double f = std::min (toneLanes[k].centreHz, 0.9977324 * rate / 2.0);
        const double w = twoPi * f / rate;
        const double a = std::sin (w) / toneLanes[k].q;
        toneB0[k] = (float) (a / (1.0 + a));
        toneA1[k] = (float) (-2.0 * std::cos (w) / (1.0 + a));
        toneA2[k] = (float) ((1.0 - a) / (1.0 + a));
        toneLaneGain[k] = toneLanes[k].gain;
    }
    for (auto* s : { &toneX1, &toneX2, &toneY1, &toneY2 })
        for (auto& ch : *s)
            ch.fill (0.0f);

    modeAmount.setSampleRate (rate);
    modeGain.setSampleRate (rate);

    // The output stage starts open (unity shaped gain, unfiltered low-pass) until the engine sends
    // the volume and tone knobs; once sent, a new preparation keeps them, the low-pass
    // coefficient recomputed for the new rate.
    for (auto* p : { &shapedGain, &smoothingCoefficient })
    {
        p->setSampleRate (rate);
        p->setTimeConstant (30.0);
    }
    if (shapedGain.hasNeverBeenSet())
        shapedGain.scheduleValue (0, 1.0f);
    smoothingCoefficient.scheduleValue (0, toneKnob < 0.0f ? 0.0f : SamplerControls::smoothingCoefficient (toneKnob, rate));
    smoothingState.fill (0.0);

    outputGain.setSampleRate (rate);
    for (int i = 0; i < 7; ++i)
        mixer[(size_t) i].setSampleRate (rate);

    prepareFifo();
    std::fill (busMemory.get(), busMemory.get() + (std::size_t) numBuses * 2 * busLength, 0.0f);
    busExtent.fill (0);
}

void HSampler::setIdleShortcuts (bool on) noexcept
{
    idleShortcuts = on;
    for (auto& p : mixer)
        p.setSettledShortcut (on);
    for (auto* p : { &outputGain, &modeAmount, &modeGain, &shapedGain, &smoothingCoefficient })
        p->setSettledShortcut (on);
}

void HSampler::setOutputBuffer (float* const* channels, int length) noexcept
{
    outputChannels = channels;
    outputLength = length;
}

int HSampler::render (bool captureInput) noexcept
{
    const int n = outputLength;
    if (n <= 0 || currentTime < 0)
    {
        outputChannels = nullptr;
        outputLength = -1;
        return 0;
    }
    processHostBlock (outputChannels, 2, n, captureInput);
    currentTime += n;
    outputChannels = nullptr;
    outputLength = -1;
    return n;
}

void HSampler::processEffectRack (float* const*, float* const*, int, AlignedScratchArena&) noexcept {}
void HSampler::measureOutputLevel (const float* const*, int) noexcept {}

//==============================================================================
void HSampler::processBlock (bool captureInput, float* const* view, int count) noexcept
{
    std::fill (side[0], side[0] + count, 0.0f);
    std::fill (side[1], side[1] + count, 0.0f);

    if (captureInput)
    {
        // The view holds the host's input: straight to the chain and the meter.
        float* stereo[2] = { view[0], view[1] };
        processEffectRack (stereo, side.data(), count, arena);
        const float* meter[2] = { view[0], view[1] };
        measureOutputLevel (meter, count);
        renderTime += count;
        return;
    }

    {
        sortActiveVoices();
        renderVoices (count);
        for (int b = 0; b < 7; ++b)
        {
            ScopedArenaFloats gain (arena, count);
            if (! gain)
                continue;
            mixer[(size_t) b].render (renderTime, gain.get(), count);
            if (busExtent[(size_t) b] == 0)
                continue;   // a silent bus stays silent whatever its gain
            for (int i = 0; i < count; ++i)
            {
                busLeft[(size_t) b][i] *= gain.get()[i];
                busRight[(size_t) b][i] *= gain.get()[i];
            }
        }
    }

    // Stereo sum
    std::fill (view[0], view[0] + count, 0.0f);
    std::fill (view[1], view[1] + count, 0.0f);
    for (int b = 0; b < numBuses; ++b)
    {
        if (busExtent[(size_t) b] == 0)
            continue;
        for (int i = 0; i < count; ++i)
        {
            view[0][i] += busLeft[(size_t) b][i];
            view[1][i] += busRight[(size_t) b][i];
        }
    }

    renderToneStage (view, count);
    advanceBuses (count);

    float* stereo[2] = { view[0], view[1] };
    processEffectRack (stereo, side.data(), count, arena);

    {
        ScopedArenaFloats gain (arena, count);
        if (gain)
        {
            outputGain.render (renderTime, gain.get(), count);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < count; ++i)
                    view[c][i] *= gain.get()[i] * outputScale;
        }
    }

    const float* meter[2] = { view[0], view[1] };
    measureOutputLevel (meter, count);
    renderTime += count;
}

void HSampler::renderControls (int count) noexcept
{
    // Five control buffers and the resonator offsets, taken in this order, given back in reverse.
    float* bend = arena.takeFloats (count);
    float* tune = arena.takeFloats (count);
    float* sustain = arena.takeFloats (count);
    float* depth = arena.takeFloats (count);
    float* speed = arena.takeFloats (count);
    float* attenuation = arena.takeFloats (count);
    float* offsets = arena.takeFloats (4 * count);

    // With no voice playing nothing reads the controls: the levels still render (their smoothing
    // moves on), the per-sample conversions are skipped.
    const bool voicesRead = ! (idleShortcuts && activeList.isEmpty());
    mixer[pitchBendLevel].render (renderTime, bend, count);
    if (voicesRead)
        for (int i = 0; i < count; ++i)
            bend[i] = VoiceMath::pitchRatio (bend[i]);
    mixer[vibratoDepthLevel].render (renderTime, depth, count);
    mixer[vibratoSpeedLevel].render (renderTime, speed, count);
    mixer[tuneRatioLevel].render (renderTime, tune, count);
    mixer[sustainLevel].render (renderTime, sustain, count);
    mixer[attenuationLevel].render (renderTime, attenuation, count);
    if (voicesRead)
        for (int i = 0; i < count; ++i)
            for (size_t k = 0; k < 4; ++k)
                offsets[4 * i + (int) k] = VoiceMath::resonatorOffsetDb (k, attenuation[i]);

    inputs.pitchBend = bend;
    inputs.tuneRatio = tune;
    inputs.sustain = sustain;
    inputs.vibratoDepth = depth;
    inputs.vibratoSpeed = speed;
    inputs.resonatorOffsets = offsets;
    inputs.busLeft = busLeft.data();
    inputs.busRight = busRight.data();
}

void HSampler::renderVoices (int count) noexcept
{
    renderControls (count);

    for (auto& v : activeList)
        if (v.prepareControls (inputs, count, arena))
            busExtent[(size_t) v.getBus()] = std::max (busExtent[(size_t) v.getBus()], count);
    for (auto& v : activeList)
        v.resample (kernels, arena);

    // Finishing pass, last voice first (the arena gives back in reverse order of taking).
    for (auto* node = activeList.getPrev(); node != &activeList;)
    {
        auto* before = node->getPrev();
        auto* voice = node->object();
        if (! voice->finishBlock (arena))
            freeList.prepend (*voice);
        node = before;
    }

    arena.giveBackFloats (4 * count);
    for (int i = 0; i < 6; ++i)
        arena.giveBackFloats (count);
}

void HSampler::renderToneStage (float* const* view, int count) noexcept
{
    ScopedArenaFloats amountBuf (arena, count), gainBuf (arena, count);
    ScopedArenaFloats kBuf (arena, count), shapeBuf (arena, count);
    if (! amountBuf || ! gainBuf || ! kBuf || ! shapeBuf)
        return;

    float* m = amountBuf.get();
    float* g = gainBuf.get();
    modeAmount.render (renderTime, m, count);
    modeGain.render (renderTime, g, count);
    float* k = kBuf.get();
    float* s = shapeBuf.get();
    smoothingCoefficient.render (renderTime, k, count);
    shapedGain.render (renderTime, s, count);

    // Silence in, every filter memory at zero: the stage would write zeros and keep its memories
    // at zero, so it is skipped (the levels above still rendered, as their smoothing moves on).
    if (idleShortcuts && toneStageIsSilent (view, count))
        return;

    for (size_t c = 0; c < 2; ++c)
    {
        float* x = view[c];
        auto& x1 = toneX1[c];
        auto& x2 = toneX2[c];
        auto& y1 = toneY1[c];
        auto& y2 = toneY2[c];
        for (int i = 0; i < count; ++i)
        {
            const float in = x[i];
            float sum = 0.0f;
            for (size_t k = 0; k < 4; ++k)
            {
                const float y = toneB0[k] * (in - x2[k]) - toneA1[k] * y1[k] - toneA2[k] * y2[k];
                x2[k] = x1[k];
                x1[k] = in;
                y2[k] = y1[k];
                y1[k] = y;
                sum += toneLaneGain[k] * y;
            }
            x[i] = (in + m[i] * sum) * g[i];
        }
    }

    // Output low-pass. The coefficient is capped below 1 so the state always follows its input.
    const float maxK = (float) std::exp (-twoPi * minimumToneCutoffHz / sampleRate);
    for (size_t c = 0; c < 2; ++c)
    {
        float* x = view[c];
        double state = smoothingState[c];
        for (int i = 0; i < count; ++i)
        {
            const double kk = std::clamp (k[i], 0.0f, maxK);
            state = kk * state + (1.0 - kk) * (double) x[i];
            x[i] = (float) (s[i] * state);
        }
        smoothingState[c] = state;
    }
}

bool HSampler::toneStageIsSilent (const float* const* view, int count) const noexcept
{
    if (smoothingState[0] != 0.0 || smoothingState[1] != 0.0)
        return false;
    for (const auto* memory : { &toneX1, &toneX2, &toneY1, &toneY2 })
        for (const auto& lane : *memory)
            for (float v : lane)
                if (v != 0.0f)
                    return false;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < count; ++i)
            if (view[c][i] != 0.0f)
                return false;
    return true;
}

void HSampler::advanceBuses (int count) noexcept
{
    for (int b = 0; b < numBuses; ++b)
    {
        int& extent = busExtent[(size_t) b];
        if (extent == 0)
            continue;
        const int keep = std::max (extent - count, 0);
        for (float* ch : { busLeft[(size_t) b], busRight[(size_t) b] })
        {
            std::memmove (ch, ch + count, sizeof (float) * (std::size_t) keep);
            std::fill (ch + keep, ch + extent, 0.0f);
        }
        extent = keep;
    }
}

void HSampler::sortActiveVoices() noexcept
{
    // Stable insertion sort by start time over at most 64 nodes (the list is nearly sorted:
    // voices are appended in time order), then the list is rebuilt in that order.
    std::array<HVoice*, numVoices> order {};
    int n = 0;
    for (auto& v : activeList)
        order[(size_t) n++] = &v;
    bool sorted = true;
    for (int i = 1; i < n; ++i)
    {
        HVoice* v = order[(size_t) i];
        int j = i;
        while (j > 0 && order[(size_t) j - 1]->getStartTime() > v->getStartTime())
        {
            order[(size_t) j] = order[(size_t) j - 1];
            --j;
            sorted = false;
        }
        order[(size_t) j] = v;
    }
    if (sorted)
        return;
    for (int i = 0; i < n; ++i)
        activeList.append (*order[(size_t) i]);
}
} // namespace qrm
