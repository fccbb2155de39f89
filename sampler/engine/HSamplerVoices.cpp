// Voice start, stealing and release of HSampler.
#include "HSampler.h"

#include <algorithm>
#include <cmath>

namespace qrm
{
// Linear walk of the circular active list: the list object itself is the end marker, so an empty
// list gives null at once. The const_cast lets one const lookup serve both the read-only queries
// and releaseVoice, which changes the voice it finds.
HVoice* HSampler::findActive (std::int64_t voiceId) const noexcept
{
    for (auto* node = activeList.getNext(); node != &activeList; node = node->getNext())
        if (node->object()->getId() == voiceId)
            return const_cast<HVoice*> (node->object());
    return nullptr;
}

bool HSampler::isVoiceActive (std::int64_t voiceId) const noexcept { return findActive (voiceId) != nullptr; }
const HVoice* HSampler::findVoice (std::int64_t voiceId) const noexcept { return findActive (voiceId); }

void HSampler::setOfflineWaitFlag (const std::atomic<bool>* flag) noexcept
{
    // Slots are null in a sampler built without voices, so each one is tested before use.
    for (auto& voice : voices)
        if (voice != nullptr)
            voice->setOfflineWaitFlag (flag);
}

// Gives the voice at the front of the free list, first making one free by stealing if every voice
// is busy. The voice is still on the free list when it is returned; startVoice puts it on the
// active list.
HVoice* HSampler::takeFreeVoice (std::int64_t now) noexcept
{
    if (freeList.isEmpty() && activeList.isEmpty())
        return nullptr;   // a sampler without voices
    if (freeList.isEmpty())
    {
        // Steal the voice that started first (the active list is kept in start order): fade it
        // out over 2000 frames and render that tail at once, ahead into its bus buffers, with the
        // controls' current values; then free it without waiting.
        HVoice* stolen = activeList.getNext()->object();
        // This must come before prepareControls below, so that the tail rendered here already
        // contains the fade.
        stolen->scheduleStealFade (now);

        constexpr int n = busLength;
        float* bend = arena.takeFloats (n);
        float* tune = arena.takeFloats (n);
        float* sustain = arena.takeFloats (n);
        float* depth = arena.takeFloats (n);
        float* speed = arena.takeFloats (n);
        float* offsets = arena.takeFloats (4 * n);
        float* tailLeft = arena.takeFloats (n);
        float* tailRight = arena.takeFloats (n);
        if (tailRight != nullptr)
        {
            // The bend level is kept in semitones and has to become a ratio here; the four levels
            // after it are copied as they are.
            std::fill (bend, bend + n, VoiceMath::pitchRatio (mixer[pitchBendLevel].getValue()));
            std::fill (tune, tune + n, mixer[tuneRatioLevel].getValue());
            std::fill (sustain, sustain + n, mixer[sustainLevel].getValue());
            std::fill (depth, depth + n, mixer[vibratoDepthLevel].getValue());
            std::fill (speed, speed + n, mixer[vibratoSpeedLevel].getValue());
            const float attenuation = mixer[attenuationLevel].getValue();
            // Offsets are interleaved by frame, four values each: the value of resonator 2 at
            // frame 10 is at index 42.
            for (int k = 0; k < 4; ++k)
            {
                const float db = VoiceMath::resonatorOffsetDb ((size_t) k, attenuation);
                for (int i = 0; i < n; ++i)
                    offsets[4 * i + k] = db;
            }

            // The tail is rendered into scratch first: the fade's 2000 frames reach the output
            // through the voice's 10 ms gain smoothing, which still lags behind at the 2048th
            // frame; the last stealTaper frames are tapered to zero so the cut never clicks.
            std::fill (tailLeft, tailLeft + n, 0.0f);
            std::fill (tailRight, tailRight + n, 0.0f);
            std::array<float*, numBuses> scratchLeft, scratchRight;
            // Every bus entry points at the same scratch pair, so the tail lands there whichever
            // bus the voice plays on. Its real bus is applied in the mixing loop below.
            scratchLeft.fill (tailLeft);
            scratchRight.fill (tailRight);
            VoiceBlockInputs in { bend, tune, sustain, depth, speed, offsets, scratchLeft.data(), scratchRight.data() };
            if (stolen->prepareControls (in, n, arena))
            {
                stolen->resample (kernels, arena);
                stolen->finishBlock (arena);

                const int bus = stolen->getBus();
                for (int i = 0; i < n; ++i)
                {
                    // The weight runs on from 1 without a step: frame 1792 gets 256/256, frame
                    // 1920 gets 128/256 and the last frame, 2047, gets 1/256.
                    const float w = i < n - stealTaper ? 1.0f : (float) (n - i) / (float) stealTaper;
                    // Added, not assigned, because the bus may already hold the tail of another
                    // voice stolen earlier.
                    busLeft[(size_t) bus][i] += tailLeft[i] * w;
                    busRight[(size_t) bus][i] += tailRight[i] * w;
                }
                // The tail reaches the end of the bus buffer, so the whole length now counts as
                // possibly non-zero.
                busExtent[(size_t) bus] = busLength;
            }
        }
        // Sizes go back in the reverse order of the takes: the two tail buffers, the offsets of 4
        // * n, then the five control buffers. A buffer added above needs its matching line here.
        arena.giveBackFloats (n);
        arena.giveBackFloats (n);
        arena.giveBackFloats (4 * n);
        for (int i = 0; i < 5; ++i)
            arena.giveBackFloats (n);

        // The owner hears of the end like any other: a stolen pluck must not stay "playing".
        stolen->notifyOwnerOfEnd();
        // Has to follow the notification, because reset drops the owner and the callback would
        // then have nobody to reach.
        stolen->reset();
        freeList.prepend (*stolen);
    }
    return freeList.getNext()->object();
}

std::int64_t HSampler::startVoice (const VoiceStartInfo& info, std::int64_t time) noexcept
{
    // Rounds towards zero to a multiple of 4: 1003 becomes 1000 and -3 becomes 0.
    const std::int64_t t = (saneTime (time) / 4) * 4;
    // A steal fades from the next frame to be rendered, not from the new voice's start time, which
    // may lie later.
    HVoice* voice = takeFreeVoice (renderTime);
    if (voice == nullptr)
        return -1;
    activeList.append (*voice);
    // Appending follows the order of calls, not of times: a voice for time 2000 started after one
    // for time 4000 sits behind it until the list is sorted.
    voiceOrderMayHaveChanged = true;
    const std::int64_t id = nextVoiceId();
    voice->start (info, t, renderTime, id, arena);
    return id;
}

void HSampler::releaseVoice (std::int64_t voiceId, std::int64_t time, const VoiceReleaseInfo& info) noexcept
{
    // The voice converts this clock time to frames since its own start; a time before that start
    // counts as frame 0.
    if (auto* voice = findActive (voiceId))
        voice->release (saneTime (time), info);
}

//==============================================================================
void HSampler::setPitchBend (std::int64_t time, int bend, float downRange, float upRange) noexcept
{
    // std::clamp passes NaN through unchanged, so bad ranges must be turned away before anything
    // is scheduled.
    if (! std::isfinite (downRange) || ! std::isfinite (upRange))
        return;
    const float semitones = SamplerControls::pitchBendSemitones (std::clamp (bend, 0, 16383), downRange, upRange);
    mixer[pitchBendLevel].scheduleValue (stamp (time), std::clamp (semitones, -48.0f, 48.0f));
}

void HSampler::setMixerLevel (int index, std::int64_t time, float value) noexcept
{
    if (index < 0 || index >= numMixerLevels || ! std::isfinite (value))
        return;
    // This range stays in force for indices 0 to 6, which fall through to the default case.
    float lo = 0.0f, hi = 16.0f;             // bus gains
    switch (index)
    {
        case pitchBendLevel:   lo = -48.0f; hi = 48.0f; break;
        case tuneRatioLevel:   lo = 0.25f;  hi = 4.0f;  break;
        case sustainLevel:
        case vibratoDepthLevel:
        case vibratoSpeedLevel:
        case attenuationLevel: lo = 0.0f;   hi = 1.0f;  break;
        default: break;
    }
    mixer[(size_t) index].scheduleValue (stamp (time), std::clamp (value, lo, hi));
}

void HSampler::setAttenuation (std::int64_t time, float amount) noexcept
{
    if (! std::isfinite (amount))
        return;
    amount = std::clamp (amount, 0.0f, 1.0f);
    // The gain is remembered so that setOutputGain can combine it with a new master gain later.
    // With a master gain of 2 and an attenuation gain of 0.5, the scheduled output gain is 1.
    attenuationGain = SamplerControls::attenuationGain (amount);
    outputGain.scheduleValue (saneTime (time), masterGain * attenuationGain);
    // The amount itself, not the gain made from it, goes to the mixer level, from which the
    // resonator offsets in dB are worked out.
    mixer[attenuationLevel].scheduleValue (saneTime (time), amount);
}

void HSampler::setOutputGain (std::int64_t time, float gain) noexcept
{
    if (! std::isfinite (gain))
        return;
    masterGain = std::clamp (gain, 0.0f, 16.0f);
    outputGain.scheduleValue (saneTime (time), masterGain * attenuationGain);
}

void HSampler::setSmoothingCutoff (std::int64_t time, float v) noexcept
{
    if (! std::isfinite (v))
        return;
    toneKnob = std::clamp (v, 0.0f, 1.0f);
    smoothingCoefficient.scheduleValue (stamp (time), SamplerControls::smoothingCoefficient (toneKnob, sampleRate));
}

void HSampler::setShapedAmount (std::int64_t time, float v) noexcept
{
    if (! std::isfinite (v))
        return;
    shapedGain.scheduleValue (stamp (time), SamplerControls::shapedGain (std::clamp (v, 0.0f, 1.0f)));
}

void HSampler::setModeFromTable (std::int64_t time, int index) noexcept
{
    index = std::clamp (index, 0, 2);
    // The table holds three amounts followed by three gains, hence the + 3 below: index 0 gives
    // 1.0 and 0.4, index 1 gives 0.3 and 0.7, index 2 gives 0.0 and 1.0.
    modeAmount.scheduleValue (stamp (time), modeTable[(size_t) index]);
    modeGain.scheduleValue (stamp (time), modeTable[(size_t) index + 3]);
}
} // namespace qrm
