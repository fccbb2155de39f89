#include "HSampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include <emmintrin.h>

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

    // Only voices write the buses: a sampler without voices keeps every bus silent (extent 0,
    // never read) and holds no bus memory.
    if (which == Voices::all)
    {
        busMemory = allocateAlignedFloats ((std::size_t) numBuses * 2 * busLength);
        for (int b = 0; b < numBuses; ++b)
        {
            busLeft[(size_t) b] = busMemory.get() + (std::size_t) (2 * b) * busLength;
            busRight[(size_t) b] = busMemory.get() + (std::size_t) (2 * b + 1) * busLength;
        }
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
    if (busMemory != nullptr)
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

    sortActiveVoices();
    renderVoices (count);

    // Bus gains and the stereo sum in one pass: each frame of a bus times its gain (bus 7 has
    // none), added to the sum in bus order, the first bus added to zero.
    bool first = true;
    for (int b = 0; b < numBuses; ++b)
    {
        ScopedArenaFloats gain (arena, count);
        if (! gain)
            continue;
        float held = 1.0f;
        const bool isHeld = b == numBuses - 1 || mixer[(size_t) b].renderOrHold (renderTime, gain.get(), count, held);
        if (busExtent[(size_t) b] == 0)
            continue;   // a silent bus stays silent whatever its gain
        const float* l = busLeft[(size_t) b];
        const float* r = busRight[(size_t) b];
        const float* g = gain.get();
        float* outL = view[0];
        float* outR = view[1];
        if (first)
        {
            if (isHeld)
                for (int i = 0; i < count; ++i)
                {
                    outL[i] = 0.0f + l[i] * held;
                    outR[i] = 0.0f + r[i] * held;
                }
            else
                for (int i = 0; i < count; ++i)
                {
                    outL[i] = 0.0f + l[i] * g[i];
                    outR[i] = 0.0f + r[i] * g[i];
                }
        }
        else
        {
            if (isHeld)
                for (int i = 0; i < count; ++i)
                {
                    outL[i] += l[i] * held;
                    outR[i] += r[i] * held;
                }
            else
                for (int i = 0; i < count; ++i)
                {
                    outL[i] += l[i] * g[i];
                    outR[i] += r[i] * g[i];
                }
        }
        first = false;
    }
    if (first)
    {
        std::fill (view[0], view[0] + count, 0.0f);
        std::fill (view[1], view[1] + count, 0.0f);
    }

    renderToneStage (view, count);
    advanceBuses (count);

    float* stereo[2] = { view[0], view[1] };
    processEffectRack (stereo, side.data(), count, arena);

    {
        ScopedArenaFloats gain (arena, count);
        float held = 0.0f;
        if (gain && outputGain.renderOrHold (renderTime, gain.get(), count, held))
        {
            const float scale = held * outputScale;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < count; ++i)
                    view[c][i] *= scale;
        }
        else if (gain)
        {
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
    // moves on), the per-sample conversions are skipped. A level held at one value for the whole
    // block is converted once.
    const bool voicesRead = ! (idleShortcuts && activeList.isEmpty());
    const auto level = [this, count] (int index, float* out, float& held)
    {
        return mixer[(size_t) index].renderOrHold (renderTime, out, count, held);
    };
    float held = 0.0f;

    inputs.pitchBendIsUnity = false;
    if (level (pitchBendLevel, bend, held))
    {
        const float ratio = VoiceMath::pitchRatio (held);
        if (voicesRead)
            std::fill (bend, bend + count, ratio);
        inputs.pitchBendIsUnity = ratio == 1.0f;
    }
    else if (voicesRead)
        for (int i = 0; i < count; ++i)
            bend[i] = VoiceMath::pitchRatio (bend[i]);

    inputs.vibratoDepthIsZero = false;
    inputs.sustainIsOne = false;
    for (auto [index, out] : { std::pair { vibratoDepthLevel, depth }, std::pair { vibratoSpeedLevel, speed },
                               std::pair { sustainLevel, sustain } })
        if (level (index, out, held))
        {
            if (voicesRead)
                std::fill (out, out + count, held);
            if (index == vibratoDepthLevel)
                inputs.vibratoDepthIsZero = held == 0.0f;
            else if (index == sustainLevel)
                inputs.sustainIsOne = held == 1.0f;
        }

    inputs.tuneRatioIsUnity = false;
    if (level (tuneRatioLevel, tune, held))
    {
        if (voicesRead)
            std::fill (tune, tune + count, held);
        inputs.tuneRatioIsUnity = held == 1.0f;
    }

    inputs.resonatorOffsetsAreZero = false;
    if (level (attenuationLevel, attenuation, held))
    {
        float lanes[4];
        for (size_t k = 0; k < 4; ++k)
            lanes[k] = VoiceMath::resonatorOffsetDb (k, held);
        if (voicesRead)
            for (int i = 0; i < count; ++i)
                std::copy (lanes, lanes + 4, offsets + 4 * i);
        inputs.resonatorOffsetsAreZero = lanes[0] == 0.0f && lanes[1] == 0.0f && lanes[2] == 0.0f && lanes[3] == 0.0f;
    }
    else if (voicesRead)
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

    // A level held at one value is filled in only when the stage runs.
    float* m = amountBuf.get();
    float* g = gainBuf.get();
    float* k = kBuf.get();
    float* s = shapeBuf.get();
    float heldValue[4] {};
    bool held[4] {};
    int index = 0;
    for (auto [param, out] : { std::pair { &modeAmount, m }, std::pair { &modeGain, g },
                               std::pair { &smoothingCoefficient, k }, std::pair { &shapedGain, s } })
    {
        held[index] = param->renderOrHold (renderTime, out, count, heldValue[index]);
        ++index;
    }

    // Silence in, every filter memory at zero: the stage would write zeros and keep its memories
    // at zero, so it is skipped (the levels above still rendered, as their smoothing moves on).
    if (idleShortcuts && toneStageIsSilent (view, count))
        return;

    index = 0;
    for (float* out : { m, g, k, s })
    {
        if (held[index])
            std::fill (out, out + count, heldValue[index]);
        ++index;
    }

    // Four band-passes per channel in the four lanes of a vector, both channels side by side
    // (independent recursions); each lane computes exactly what a scalar lane would.
    {
        float* x[2] = { view[0], view[1] };
        const __m128 b0 = _mm_load_ps (toneB0.data()), a1 = _mm_load_ps (toneA1.data());
        const __m128 a2 = _mm_load_ps (toneA2.data()), laneGain = _mm_load_ps (toneLaneGain.data());
        __m128 x1[2], x2[2], y1[2], y2[2];
        for (size_t c = 0; c < 2; ++c)
        {
            x1[c] = _mm_loadu_ps (toneX1[c].data());
            x2[c] = _mm_loadu_ps (toneX2[c].data());
            y1[c] = _mm_loadu_ps (toneY1[c].data());
            y2[c] = _mm_loadu_ps (toneY2[c].data());
        }
        const auto step = [&] (size_t c, float in)
        {
            const __m128 v = _mm_set1_ps (in);
            const __m128 y = _mm_sub_ps (_mm_sub_ps (_mm_mul_ps (b0, _mm_sub_ps (v, x2[c])), _mm_mul_ps (a1, y1[c])),
                                         _mm_mul_ps (a2, y2[c]));
            x2[c] = x1[c];
            x1[c] = v;
            y2[c] = y1[c];
            y1[c] = y;
            return y;
        };
        const auto mixed = [&] (__m128 y, float in, int i)
        {
            alignas (16) float weighted[4];
            _mm_store_ps (weighted, _mm_mul_ps (laneGain, y));
            float sum = 0.0f;
            for (size_t lane = 0; lane < 4; ++lane)
                sum += weighted[lane];
            return (in + m[i] * sum) * g[i];
        };
        // Then the output low-pass on each frame as it leaves the band-passes, so its recursion
        // runs beside theirs. Its coefficient is capped below 1 so the state always follows its
        // input.
        const float maxK = (float) std::exp (-twoPi * minimumToneCutoffHz / sampleRate);
        double state[2] = { smoothingState[0], smoothingState[1] };
        const auto run = [&] (auto modeOff)
        {
            for (int i = 0; i < count; ++i)
            {
                const double kk = std::clamp (k[i], 0.0f, maxK);
                const double rest = 1.0 - kk;
                for (size_t c = 0; c < 2; ++c)
                {
                    const float in = x[c][i];
                    const __m128 y = step (c, in);
                    float out;
                    if constexpr (decltype (modeOff)::value)
                        // Mode amount 0: in + 0 * sum is in for every finite in but -0 (whose sum
                        // with 0 * sum takes the sign of the sum); the filters still run, as their
                        // memories carry on. -0 and non-finite input take the whole formula.
                        out = std::isfinite (in) && ! (in == 0.0f && std::signbit (in)) ? in * g[i] : mixed (y, in, i);
                    else
                        out = mixed (y, in, i);
                    state[c] = kk * state[c] + rest * (double) out;
                    x[c][i] = (float) (s[i] * state[c]);
                }
            }
        };
        if (held[0] && heldValue[0] == 0.0f)
            run (std::true_type {});
        else
            run (std::false_type {});
        smoothingState = { state[0], state[1] };
        for (size_t c = 0; c < 2; ++c)
        {
            _mm_storeu_ps (toneX1[c].data(), x1[c]);
            _mm_storeu_ps (toneX2[c].data(), x2[c]);
            _mm_storeu_ps (toneY1[c].data(), y1[c]);
            _mm_storeu_ps (toneY2[c].data(), y2[c]);
        }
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
    // Only a start can put the list out of order: a voice leaving keeps the others' order.
    if (! voiceOrderMayHaveChanged)
        return;
    voiceOrderMayHaveChanged = false;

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
