/*
 * Sets up and ends a single sampler voice: it turns the raw numbers of a note into bounded
 * settings, frame counts and cleared filter memories. Starting a voice fixes its start time, and
 * later release and steal requests are converted to frames counted from there. The release fade
 * and the steal fade are separate, both parked at a frame that never comes until they are
 * scheduled. A voice has to be prepared for a sample rate before it is started, since its times
 * and coefficients are worked out from that rate. Ending has two parts, telling the owner and
 * clearing the voice, and the telling must come first.
 */
#include "HVoice.h"

#include "dsp/FastPow.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qrm
{
//==============================================================================
double VoiceMath::sane (double v, double lo, double hi, double fallback) noexcept
{
    // NaN is caught first because std::clamp would return it unchanged. Infinities need no special
    // case: they end at lo or hi.
    if (std::isnan (v))
        return fallback;
    return std::clamp (v, lo, hi);
}

std::int64_t VoiceMath::msToFrames (double ms, double rate) noexcept
{
    constexpr double maxMs = 3.1536e11;   // ten years: far beyond any voice, far below int64
    // The cast drops the fraction: 1.5 ms at 44100 Hz is 66.15 and gives 66 frames. Negative and
    // NaN times give 0.
    return (std::int64_t) (sane (ms, 0.0, maxMs, 0.0) * rate / 1000.0);
}

namespace
{
// Clearing the low bits rounds towards minus infinity, so -3 gives -4, unlike division by 4.
// Callers that want the nearest multiple add half a step first.
constexpr std::int64_t down4 (std::int64_t x) noexcept { return x & ~std::int64_t (3); }
constexpr std::int64_t down16 (std::int64_t x) noexcept { return x & ~std::int64_t (15); }

float saneF (float v, float lo, float hi, float fallback) noexcept
{
    return (float) VoiceMath::sane ((double) v, (double) lo, (double) hi, (double) fallback);
}

/** Linear gain of a level in dB with the floor the accent uses: 0 at -100 dB or below. */
float accentGain (float db) noexcept
{
    // Written as a negated comparison so that NaN also gives silence.
    if (! (db > -100.0f))
        return 0.0f;
    return (float) std::pow (10.0, std::max (-143.0, (double) std::min (db, 60.0f)) / 20.0);
}

// Bounds the 16 bands one by one. A NaN falls back to 100 Hz, a Q of 9 or 0 dB for that value
// alone, and the rest of its band is kept.
VoiceFilterBankSettings bankSettings (const VoiceStartInfo::FilterBankArrays& a) noexcept
{
    VoiceFilterBankSettings s;
    for (size_t i = 0; i < 16; ++i)
    {
        s.frequency[i] = saneF (a.frequency[i], 10.0f, 23000.0f, 100.0f);
        s.q[i] = saneF (a.q[i], 0.05f, 100.0f, 9.0f);
        s.gainDb[i] = saneF (a.gainDb[i], -60.0f, 40.0f, 0.0f);
        s.enabled[i] = a.enabled[i] != 0;
    }
    return s;
}

VoiceEqSettings eqSettings (const VoiceStartInfo::PeakingArrays& a) noexcept
{
    VoiceEqSettings s;
    for (size_t i = 0; i < 8; ++i)
    {
        s.frequency[i] = saneF (a.frequency[i], 10.0f, 23000.0f, 100.0f);
        s.q[i] = saneF (a.q[i], 0.05f, 100.0f, 9.0f);
        s.gainDb[i] = saneF (a.gainDb[i], -60.0f, 40.0f, 0.0f);
    }
    return s;
}
} // namespace

//==============================================================================
HVoice::HVoice (AsyncFileReadManager& disk, std::int64_t newId)
    : id (newId), source (new MultiDFDSampleReaderWithRelease (disk)), history (*source)
{
    firstFade.clear();
    secondFade.clear();
    darkenFade.clear();
}

HVoice::~HVoice()
{
    // Destruction lets go of the owner without calling onVoiceStop.
    owner.reset();
}

void HVoice::setOfflineWaitFlag (const std::atomic<bool>* flag) noexcept
{
    for (int layer = 0; layer < 3; ++layer)
        source->getLayers().getLayerReader (layer).setWaitFlag (flag);
    source->getReleaseReader().setWaitFlag (flag);
}

void HVoice::notifyOwnerOfEnd() noexcept
{
    if (owner)
    {
        // The owner is cleared before the callback, so a second call, even one made from inside
        // onVoiceStop, finds none and does nothing. One start therefore gives at most one
        // notification from here.
        auto* reactor = owner.get();
        owner.reset();
        reactor->onVoiceStop();
    }
}

int HVoice::frames (double ms) const noexcept
{
    // Long times can exceed an int, so they stop at its maximum instead of wrapping.
    return (int) std::min<std::int64_t> (VoiceMath::msToFrames (ms, rate), std::numeric_limits<int>::max());
}

void HVoice::prepare (double sampleRate) noexcept
{
    rate = sampleRate;
    // The step is 1 at 48000 Hz and 0.5 at 96000 Hz.
    stepBase = 48000.0 / sampleRate;
    history.reset();
    position = {};
    vibGenerator.prepare (sampleRate);
    finished = true;
    framesThisBlock = -1;
}

void HVoice::start (const VoiceStartInfo& info, std::int64_t t, std::int64_t blockTime,
                    std::int64_t newId, AlignedScratchArena& arena) noexcept
{
    using VoiceMath::msToFrames;
    using VoiceMath::sane;

    startTime = t;
    plain = info.plain != 0;
    bus = std::clamp<int> (info.bus, 0, 7);
    pan = saneF (info.pan, -1.0f, 1.0f, 0.0f);
    useTuneRatio = info.useTuneRatio != 0;
    vibrato = info.vibrato != 0;
    followPitchBend = info.followPitchBend != 0;
    owner = info.owner.get();

    // Gives the distance from the next rendered frame, rounded to the nearest multiple of 16: 100
    // frames become 96 and 104 become 112. A start time already past gives 0, so a late voice
    // begins at once.
    startOffset = down16 ((t > blockTime ? std::min<std::int64_t> (t - blockTime, never) : 0) + 8);
    framesThisBlock = -1;
    renderedFrames = 0;
    position = {};
    pitchFrame = 0;
    envFrame = 0;

    releaseFrame = never;
    releaseStarted = false;
    pendingRelease = {};

    // Only the first layer decides whether there is anything to play. Without it the voice counts
    // as finished from the start, though the settings below are still filled in.
    if (info.layers.samples[0] != nullptr)
    {
        source->startReading (info.layers, bankSettings (info.filterBank), eqSettings (info.eq));
        history.start (arena);
        finished = false;
    }
    else
    {
        history.reset();
        finished = true;
    }

    // Gain envelope
    startDelay = down16 (msToFrames (info.startDelayMs, rate) + 8);
    fadeInLength = msToFrames (info.fadeInMs, rate);
    // The fallbacks differ on purpose: a NaN gain becomes -200 dB, which accentGain turns into
    // silence, while a NaN accent becomes 0 dB and changes nothing.
    const float gainDb = saneF (info.gainDb, -200.0f, 60.0f, -200.0f);
    const float accentDb = saneF (info.accentDb, -200.0f, 60.0f, 0.0f);
    accentPeak = accentGain (gainDb + accentDb);
    accentBase = accentGain (gainDb);
    // The hold includes the fade-in, so the accent cannot begin to fall before the fade-in is
    // over: 100 ms of hold and 10 ms of fade-in at 48000 Hz make 5280 frames.
    accentHold = msToFrames (info.accentHoldMs, rate) + fadeInLength;
    std::int64_t decay = msToFrames (info.accentDecayMs, rate);
    // A hold with no decay would divide by zero in the step below; ten frames make a very short
    // ramp instead.
    if (accentHold > 0 && decay == 0)
        decay = 10;
    if (accentHold == 0 && decay == 0)
    {
        accentLevel = accentPeak = accentBase;
        accentStep = 0.0f;
    }
    else
    {
        accentLevel = accentPeak;
        // The step is negative when the accent is louder than the base: from 2 down to 1 over 480
        // frames it is -1/480.
        accentStep = (accentBase - accentPeak) / (float) decay;
    }

    const std::int64_t fadeLength = roundTo4 (msToFrames (info.fadeOutMs, rate));
    firstFade.clear();
    // Scheduling at never stores the length and curve without starting the fade; release schedules
    // it again with a real frame.
    firstFade.schedule (never, fadeLength, saneF (info.fadeOutCurve, 0.05f, 20.0f, 1.0f));
    firstFade.holdEnd = firstFade.rampEnd = never;
    secondFade.clear();
    secondFade.schedule (never, fadeLength, 1.0f);
    secondFade.holdEnd = secondFade.rampEnd = never;

    dampOn = info.dampEnable == 1.0f;
    dampDelay = roundTo4 (msToFrames (info.dampDelayMs, rate));
    // At least one frame, because the next line divides by it. The step covers four frames: with
    // 4800 damping frames the level moves by 1/1200 a step.
    const std::int64_t dampFrames = std::max<std::int64_t> (msToFrames (info.dampMs, rate), 1);
    dampStep = 4.0f / (float) dampFrames;
    dampLevel = 1.0f;

    // Ten milliseconds are 480 frames at 48000 Hz. The slew step is then 1/120, and smoothK is a
    // one-pole coefficient with a time constant of 480 frames.
    const double smoothFrames = 10.0 * rate / 1000.0;
    slewStep = (float) (4.0 / smoothFrames);
    smoothK = (float) std::exp (-1.0 / smoothFrames);
    slew.fill (0.0f);
    smoothY = 0.0f;
    tail = (std::int64_t) (0.1 * rate);

    // Pitch: glide, vibrato, scoop, drift
    pitchRatio = sane (info.pitchRatio, 1.0 / 256.0, 16.0, 1.0);
    if (pitchRatio <= 0.0)
        pitchRatio = 1.0;
    glideStart = sane (info.glideStartFactor, 1.0 / 256.0, 16.0, 1.0);
    if (glideStart <= 0.0)
        glideStart = 1.0;
    glideDelay = roundTo4 (msToFrames (info.glideDelayMs, rate));
    glideLength = roundTo4 (msToFrames (info.glideMs, rate));

    vibSpeedEnv.setup (roundTo4 (msToFrames (info.vibratoSpeedDelayMs, rate)), roundTo4 (msToFrames (info.vibratoSpeedRiseMs, rate)), 1.0f);
    vibDepthEnv.setup (roundTo4 (msToFrames (info.vibratoDepthDelayMs, rate)), roundTo4 (msToFrames (info.vibratoDepthRiseMs, rate)), 1.0f);
    vibGenerator.setPhase (0.0f);
    vibratoRange = saneF (info.vibratoRange, -24.0f, 24.0f, 0.0f);

    scoop = info.scoop != 0;
    drift = info.drift != 0;
    // Cut down to multiples of 4: at 44100 Hz, 130 ms is 5733 frames and gives 5732, and 70 ms is
    // 3087 and gives 3084.
    scoopUp = down4 ((std::int64_t) (rate * 130.0 / 1000.0));
    scoopDown = down4 ((std::int64_t) (rate * 70.0 / 1000.0));
    driftFrames = down4 ((std::int64_t) rate);

    // Harmonic resonators: tracking is stored for harmonics 4, 3, 2, 1
    for (size_t h = 0; h < 4; ++h)
        resTracking[h] = saneF (info.resonatorTracking[3 - h], -48.0f, 48.0f, 0.0f);
    resQ = saneF (info.resonatorQ, 0.05f, 1000.0f, 8.0f);
    resonatorOnly = info.resonatorOnly != 0;
    // The pitch ratio is included so that the value matches the sounding note: 440 Hz at a ratio
    // of 1.5 gives 660 Hz.
    playedFundamental = (float) (sane (info.fundamentalHz, 1.0, 24000.0, 440.0) * pitchRatio);
    resGain.fill (1.0f);
    // Voices are reused, so these memories must be zeroed or the last note would ring into this
    // one.
    resX1.fill (0.0f); resX2.fill (0.0f); resY1.fill (0.0f); resY2.fill (0.0f);

    // Filters
    bypassFilters = info.bypassFilters != 0;
    // NaN is treated like a negative cut-off and leaves the tone filter off, while 0 switches it
    // on at the lowest allowed frequency.
    const double tone = std::isnan (info.toneCutoffHz) ? -1.0 : info.toneCutoffHz;
    hasTone = tone >= 0.0;
    if (hasTone)
        toneFilter.designLowPass (2, std::clamp (tone / rate, 1.0e-6, 0.49));
    // Cut-offs are given as a fraction of the sample rate and stay below half of it: at 48000 Hz
    // the highest is 23520 Hz.
    darkenFilter.designLowPass (3, std::clamp (sane (info.darkenCutoffHz, 0.0, 1.0e6, 10.0) / rate, 1.0e-6, 0.49));
    toneState.clear();
    darkenState.clear();
    darkenFade.start (roundTo16 (roundTo4 (msToFrames (std::min (sane (info.darkenDelayMs, 0.0, 1.0e5, 1.0e5), 100000.0), rate))),
                      roundTo4 (msToFrames (info.darkenMs, rate)));
    darkenFade.smoothing = (float) std::exp (-1.0 / (rate / 100.0));

    id = newId;
}

void HVoice::release (std::int64_t time, const VoiceReleaseInfo& info) noexcept
{
    const std::int64_t t = down4 (time);
    // Frames since the voice's start: started at 1000 and released at 5801, it gives 4800.
    const std::int64_t r = t > startTime ? std::min<std::int64_t> (t - startTime, never) : 0;

    const std::int64_t m = down4 (VoiceMath::msToFrames (info.fadeOutMs, rate) + 2);
    // Delay and release frame are added and rounded to the nearest 4: 4800 plus a 480-frame delay
    // gives 5280. The fade never starts before the position firstFade has already reached.
    const std::int64_t start = std::max (firstFade.position, down4 (VoiceMath::msToFrames (info.fadeDelayMs, rate) + r + 2));
    firstFade.schedule (start, m, 1.0f);

    pendingRelease.sample = info.releaseSample;
    pendingRelease.startFrame = std::max<std::int64_t> (info.releaseStart, 0);
    pendingRelease.gainDb = saneF (info.releaseGainDb, -200.0f, 40.0f, -200.0f);
    // Counted at 48 frames per millisecond whatever the output rate, so 10 ms is always 480. The
    // upper bound keeps the cast within 32 bits.
    const double xfade = VoiceMath::sane ((double) info.releaseCrossfadeMs * 48.0, 0.0, 2147483647.0, 0.0);
    pendingRelease.crossfadeLength = (std::int32_t) xfade;
    pendingRelease.crossfadeCurve = saneF (info.releaseCrossfadeCurve, 0.05f, 20.0f, 1.0f);
    // Kept without the fade delay, which moves only the fade.
    releaseFrame = r;
}

void HVoice::scheduleStealFade (std::int64_t now) noexcept
{
    // Uses secondFade, so a release fade already running in firstFade keeps its own timing.
    const std::int64_t own = down4 (std::max<std::int64_t> (now - startTime, 0) + 2);
    const std::int64_t start = std::max (own, secondFade.position);
    secondFade.schedule (start, 2000, 1.0f);
}

// Clears what marks the voice as playing, releasing or owned. Envelope, pitch and filter values
// keep their old contents until the next start overwrites them.
void HVoice::reset() noexcept
{
    finished = true;
    position = {};
    history.reset();
    releaseFrame = never;
    releaseStarted = false;
    pendingRelease = {};
    owner.reset();
    framesThisBlock = -1;
}
} // namespace qrm
