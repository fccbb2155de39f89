// The sampler object: pluck voice start (articulation key, layers, pitch, identity, timing),
// releases and noises. Tone and level shaping of a pluck is in PluckShaping.cpp.
#include "SamplerKernel.h"

#include "../../performance/GuitarNeckInfo.h"
#include "../../performance/HPerfMaps.h"
#include "../../performance/dyna/DynaShaping.h"
#include "MidiController.h"

#include <algorithm>
#include <cmath>

namespace
{
const ParamPackage& defaultPackage() noexcept
{
    // Built once on the first call and kept until the program ends, so the returned reference
    // stays valid for plucks without a package of their own.
    static const ParamPackage package;
    return package;
}

bool isOpen (HPerf v) noexcept { return OpnMap::contains (v); }

/** Frames at 48000 per second converted to host frames, truncated. */
std::int64_t toHost (double frames48k, double sr) noexcept { return (std::int64_t) (frames48k * sr / 48000.0); }

// Covers grid motions 14 to 17 unless another class claims the performance. preparePluck() gives
// these an extra timing adjustment and, when open, a lead time.
bool isLegatoTransition (HPerf pos) noexcept
{
    return pos.isGrid() && pos.motion() >= 14 && pos.motion() <= 17 && ! PknMap::contains (pos)
        && ! HmrOnPlOffMap::contains (pos) && ! IdeaMap::contains (pos);
}
} // namespace

SamplerKernel::SamplerKernel (SamplePatch::User::Ptr patchUser) : patch (std::move (patchUser))
{
    // playNoise() ends whatever voice a slot holds, so the slots have to be marked empty before
    // the first noise.
    for (auto& table : noiseSlots)
        table.fill (noNoise);
}

SamplerKernel::~SamplerKernel() = default;

//==============================================================================
int SamplerKernel::timingGroupOf (int k) noexcept
{
    if ((k >= 0 && k <= 7) || k == 9 || k == 10 || k == 23 || k == 25 || (k >= 27 && k <= 32))
        return 0;
    if ((k >= 11 && k <= 17) || k == 24 || k == 26)
        return 1;
    return -1;
}

// Picks the class k that indexes the timing, gain and fade tables, and works out the extra frames
// and fade of shifted plucks. The maps are tested in order and the first hit decides, so a
// performance found in several maps depends on that order.
SamplerKernel::AttackClass SamplerKernel::attackClassOf (HPerf pos, int string, bool samePosition, bool firstShift,
                                                         bool secondShift) noexcept
{
    const auto& perf = DynaPerfData::getInstance();
    const bool open = isOpen (pos);
    const bool shift = firstShift && ! (secondShift && open);
    // -1 matches none of the motion tests below, so a performance outside the grid ends in their
    // default class.
    const int motion = pos.isGrid() ? pos.motion() : -1;
    AttackClass c;

    // Adds nothing unless the pluck is shifted. The frames are cut to a whole number, the fade is
    // not.
    const auto extras = [&] (bool same) {
        if (! shift)
            return;
        const auto& frames = perf.extraFrames.pick (open);
        const auto& ms = perf.extraMs.pick (open);
        c.extraFrames = (float) (int) (same ? frames.samePosition : frames.plain);
        c.extraFadeInMs = same ? ms.samePosition : ms.plain;
    };

    // Changes between open and muted come first, because their class holds whichever side the
    // performance itself is on.
    if (O2MMap::contains (pos))
        c.k = 11;
    else if (M2OMap::contains (pos))
        c.k = 9;
    else if (open)
    {
        // Tested ahead of the glides, since only class 5 gets the glide timing in preparePluck().
        if (PowerGlissMap::contains (pos))
            c.k = 6;
        else if (GlissMap::contains (pos))
            c.k = 5;
        else if (TappingMap::contains (pos))
            c.k = 19;
        else if (HmrOnPlOffMap::contains (pos))
            c.k = ! pos.isGrid() ? 31 : motion == 18 ? 27 : motion == 13 ? 29 : motion == 12 ? 7 : 31;
        else if (FirstMap::contains (pos))
            c.k = 23;
        else if (samePosition)
        {
            c.k = 2;
            extras (true);
        }
        else
        {
            // Motions 14 and 15 have their own class. They still get the plain extras, as class 0
            // does.
            c.k = pos.isGrid() && (motion == 14 || motion == 15) ? 25 : 0;
            extras (false);
        }
    }
    else
    {
        // Adds up to 20 for a plain pick noise, 21 if it is in one of the two other maps and 22 if
        // it is in both.
        if (PknMap::contains (pos))
            c.k = (PknHarmMap::contains (pos) ? 21 : 20) + (PknSuperMap::contains (pos) ? 1 : 0);
        else if (HmrOnPlOffMap::contains (pos))
            c.k = ! pos.isGrid() ? 32 : motion == 18 ? 28 : motion == 13 ? 30 : motion == 12 ? 17 : 32;
        else if (string < 4)
            c.k = 16;
        else if (FirstMap::contains (pos))
            c.k = 24;
        else if (samePosition)
        {
            // Reached only from string 4 upwards: lower string numbers have taken class 16,
            // without extras, whatever their position.
            c.k = 14;
            extras (true);
        }
        else
        {
            c.k = pos.isGrid() && (motion == 16 || motion == 17 || motion == 30) ? 12 : 26;
            extras (false);
        }
    }

    // For an open pluck the second shift cancels the first, so extras() has added nothing and
    // these amounts stand alone. Classes 9 and 11 take no extras.
    if (open && secondShift && c.k != 11 && c.k != 9)
    {
        c.extraFrames = (float) (int) (c.extraFrames + perf.secondShiftExtraFrames);
        c.extraFadeInMs += perf.secondShiftExtraMs;
    }
    return c;
}

//==============================================================================
bool SamplerKernel::preparePluck (StrPluck* previous, StrPluck& p, PluckStart& out) noexcept
{
    if (p.voiceId == -2)
        return false;

    const ParamPackage& pp = p.package != nullptr ? *p.package : defaultPackage();
    const bool doubling = pp.has (PackageSwitch::doubling);
    if (p.guitarFlag != 1 && ! doubling)
    {
        // The second guitar sounds only with doubling. The mark makes prepareRelease() skip this
        // pluck later on.
        p.voiceId = -2;
        return false;
    }

    const auto& perf = DynaPerfData::getInstance();
    const auto& other = DynaOtherData::getInstance();
    const double sr = getSampleRate();
    const int s = p.position.string;
    const int fret = p.position.fret;
    const int layer = s - 1;
    const bool drop = pp.has (PackageSwitch::dropTuning);
    const int note = GuitarNeckInfo::noteOf (p.position, drop);

    // Same position as the pluck before on the string.
    bool samePosition = false;
    // With no pluck before it at hand, the pluck's own note of the previous position is compared
    // instead.
    if (previous != nullptr)
        samePosition = previous->position.string == p.position.string && previous->position.fret == p.position.fret;
    else
        samePosition = p.position.string == p.previousPosition.string && p.position.fret == p.previousPosition.fret;

    // Key and main pick.
    const HPerf key = HPerf::grid (std::max (p.technique, 0), p.solo == 1, std::max (p.motion, 0), p.slow == 1);
    const HPerf preferred = HPerf::special (p.special);
    // The search may settle on another performance or key than the one asked for. From here on pos
    // and keyNote describe the sample that was found, and the classes, shaping and pitch follow
    // them.
    patch->pickSample (pick, key.value, preferred.value, layer, note, 100);
    // Kept in a variable of its own, because the layer searches below write into the same pick.
    qrm::DFDSample::Ptr mainSample = pick.sample;
    const HPerf pos (pick.perf);
    const int keyNote = pick.keyNote;

    auto& info = out.info;
    info = qrm::VoiceStartInfo();
    info.layers.offsets[0] = 0;
    // Only the first guitar's voice reports back to the pluck. The owner is a plain pointer, so
    // the pluck has to outlive its use by the voice.
    if (p.guitarFlag == 1)
        info.owner = static_cast<qrm::VoiceStopReactor*> (&p);

    // P.M. mix.
    const bool open = isOpen (pos);
    {
        // 0.5 is neutral. Towards 1 muted plucks rise by up to 8 dB and open ones drop by up to 4
        // dB; towards 0 muted ones drop by up to 6 dB and open ones rise by up to 8 dB.
        const float x = pp.pmMix * 2.0f - 1.0f;
        const float j = open ? (x < 0.0f ? -8.0f : -4.0f) : (x > 0.0f ? 8.0f : 6.0f);
        info.gainDb += x * j;
    }

    // Second and third layers: resonance (or none) and the tail.
    std::int32_t resonanceChoice = HPerf::emptyValue;
    // With the first shift no resonance is asked for, since shapePluck() may put a pick or strum
    // noise into the same layer.
    if (pos.isEmpty())
        resonanceChoice = p.firstShift == 1 ? HPerf::emptyValue : resonanceSet;
    else if (! pos.isSpecial() && ! PknMap::contains (pos))
        resonanceChoice = p.firstShift == 1 ? HPerf::emptyValue : resonanceSet;
    // Only open plucks that are neither special nor pinch harmonics ask for a tail.
    const std::int32_t tailChoice = pos.isSpecial() ? HPerf::emptyValue
                                  : (open && ! PinchHarmMap::contains (pos) ? tailSet : HPerf::emptyValue);

    patch->pickSample (pick, resonanceChoice, HPerf::emptyValue, layer, note, 100);
    if (open)
        info.layers.samples[1] = pick.sample;
    qrm::DFDSample::Ptr tailSample;
    if (! pos.isSpecial())
    {
        patch->pickSample (pick, tailChoice, HPerf::emptyValue, layer, note, 100);
        tailSample = pick.sample;
    }

    // A missing resonance or tail is tolerated, but without a main sample there is no voice.
    if (mainSample == nullptr)
    {
        p.voiceId = -2;
        return false;
    }

    // Pitch.
    info.fundamentalHz = MIDIImp::noteToFrequency (keyNote);
    // The semitones by which the sample has to be shifted: note 43 played from a sample of key 41
    // without transposition gives 2, a ratio of about 1.122.
    const int d = note - keyNote + pp.transpose;
    info.pitchRatio = std::pow (2.0, (double) d / 12.0);
    info.layers.samples[0] = mainSample;
    info.layers.samples[2] = tailSample;

    // Identity.
    info.bus = s - 1;
    // With doubling the two guitars go hard left and hard right; a single guitar stays in the
    // middle.
    info.pan = ! doubling ? 0.0f : (p.guitarFlag == 1 ? -1.0f : 1.0f);
    info.useTuneRatio = p.strumFlag == 1 ? 1 : 0;
    info.vibrato = open && HPerfMaps::isCompoundPerf (pos) ? 1 : 0;
    info.followPitchBend = p.itemFlag == 1 ? 1 : 0;

    // Tail.
    info.layers.layer2FadeLength = 144000;
    info.layers.layer2FadeExponent = 0.5f;
    info.dampMs = 1000.0;
    {
        // A looped sample has no natural end, so it counts as 2 to the power of 44 minus 1 frames,
        // which puts the tail far beyond the length of a note.
        const std::int64_t n = mainSample->getLoopStartFrame() == -1 ? mainSample->getLengthFrames()
                                                                     : (std::int64_t (1) << 44) - 1;
        const float w = std::pow (std::max (0.0f, (float) fret / 24.0f), other.tailStartExponent);
        // Moves from the first fraction at fret 0 to the second at fret 24, and the tail starts
        // after that share of the sample's length.
        const float fraction = other.tailStartFraction[0] + (other.tailStartFraction[1] - other.tailStartFraction[0]) * w;
        info.layers.layer2Delay = (std::int64_t) ((float) n * fraction);
        info.dampDelayMs = 4000.0;
        info.dampMs = 1000.0;
        info.layers.layer2FadeLength = (std::int32_t) other.tailFadeFrames;
        info.layers.gainsDb[2] = other.tailGainDb;
        info.layers.layer2FadeExponent = other.tailFadeExponent;
    }
    if (LegSlideMap::contains (pos))
        info.gainDb += other.legatoSlideGainDb;

    // Tone and level shaping (envelopes, second layer, picking, velocity, humanisation, tension,
    // attack, resonators, filters, speed, output stage).
    float speedDelayMs = 0.0f;
    // Has to follow the pitch, because the filters are tuned from the fundamental, and precede the
    // timing, which carries on from the sample start changed here. The 0 stays if the speed step
    // does not apply.
    shapePluck (p, pp, pos, note, d, info, speedDelayMs);

    // Sample-start skip.
    const int z = GlissMap::contains (pos) || HmrOnPlOffMap::contains (pos) ? 0 : (int) (pp.sampleStart * 30.0f);

    // Attack class.
    const auto cls = attackClassOf (pos, s, samePosition, p.firstShift == 1, p.secondShift == 1);
    const int k = cls.k;
    const int group = timingGroupOf (k);
    const int f = std::clamp (fret, 0, 24);
    const int si = std::clamp (s, 0, 7);

    // Timing.
    float v = 0.0f;
    if (k == 5)
    {
        const int m = pos.isGrid() ? pos.motion() : 0;
        // Semitones for motions 2 to 11: motion 2 is one down, motion 6 seven down, motion 7 one
        // up and motion 11 seven up. Other motions count as no interval.
        static constexpr int intervals[] { -1, -2, -3, -5, -7, 1, 2, 3, 5, 7 };
        const int interval = m >= 2 && m <= 11 ? intervals[m - 2] : 0;
        v = dyna::glideTimingFrames (s, f, interval);
    }
    std::int64_t l = 0;
    // Most classes hold only their difference from a base class, 2 for group 0 and 14 for group 1.
    // Those two are left out here because their own row is added below and would count twice.
    // Glides, hammer-ons, tapping and the IdeaMap performances use their own row alone.
    if (k != 2 && k != 14 && group >= 0 && ! HmrOnPlOffMap::contains (pos) && ! IdeaMap::contains (pos)
        && ! TappingMap::contains (pos) && ! GlissMap::contains (pos))
    {
        const auto& row = perf.classTiming[group == 0 ? 2 : 14][(size_t) si];
        l = (std::int64_t) ((float) (std::int64_t) row[(size_t) f] + row[dyna::perf::baseEntry]);
    }
    const auto& classRow = perf.classTiming[(size_t) k][(size_t) si];
    // Each row has an entry per fret plus one added for the whole string. The partial sums are cut
    // to whole frames, so regrouping them could shift the result by a frame.
    std::int64_t h = (std::int64_t) ((float) (std::int64_t) ((float) l + classRow[(size_t) f]) + classRow[dyna::perf::baseEntry]);
    if (isLegatoTransition (pos))
        h += (std::int64_t) perf.legatoAdjustFrames.pick (open);
    v += cls.extraFrames + (float) h;
    if (group >= 0)
        v += (float) toHost (perf.groupDelayFrames[group != 0 ? 1 : 0][(size_t) si], sr);

    // Adds the delay that shapePluck() has already balanced by moving the sample start.
    std::int64_t t = p.startTime + (std::int64_t) (sr * speedDelayMs / 1000.0);
    if (! PknMap::contains (pos))
    {
        const auto& fd = perf.fretDelay.pick (open);
        // Grows from 0 at the open string to the full time at fret 24; with an exponent of 1, fret
        // 12 gets half of it.
        t += (std::int64_t) (fd.msAtFret24 * std::pow ((double) std::max (fret, 0) / 24.0, (double) fd.exponent) * sr / 1000.0);
    }
    // In host frames, for use with the start time: a skip of 15 ms is 720 frames at 48000 Hz and
    // 1440 at 96000 Hz.
    const std::int64_t w = (std::int64_t) (z * sr / 1000.0);
    // The skip into the sample in the sample's own frames (48 kHz): the same time at every host
    // rate, as the latency's lead-in term assumes (in host frames it skipped twice as far at 96 kHz).
    const std::int64_t w48 = (std::int64_t) (z * 48000.0 / 1000.0);
    auto& start = info.layers.start;
    // v is the signed offset of the attack in frames. A positive one delays the voice; a negative
    // one cannot move it into the past, so that much of the sample is skipped instead. The three
    // branches differ in the offsets they mix in.
    if (open)
    {
        std::int64_t g2 = isLegatoTransition (pos) ? (std::int64_t) (perf.legatoLeadFrames * sr / 48000.0) : 0;
        g2 -= w;
        if (v < 0.0f)
            start = std::max<std::int64_t> (0, (std::int64_t) ((float) start - v + perf.negativeDelayOffsetFrames));
        else
            t += toHost (v, sr);
        // The lead time less the skip goes to one side only. A skip of 15 ms without lead gives
        // -1440 host frames at 96000 Hz, which turns into 720 sample frames; a remaining lead
        // delays the voice.
        start += g2 < 0 ? (std::int64_t) ((double) -g2 * 48000.0 / sr) : 0;
        t += std::max<std::int64_t> (g2, 0);
    }
    else if (PknMap::contains (pos))
    {
        // Pick noises take their own offset and ignore the sample-start skip.
        v += perf.pickNoiseOffsetFrames;
        if (v < 0.0f)
            start -= (std::int64_t) v;
        else
            t += toHost (v, sr);
    }
    else
    {
        // The skip first uses up the delay and only the rest moves the start: a delay of 500
        // frames with a skip of 720 gives -220, so the sample starts 220 frames in.
        const double y = (double) v + (double) (std::int64_t) perf.mutedOffsetFrames - (double) w48;
        if (y < 0.0)
            start -= (std::int64_t) y;
        else
            t += toHost (y, sr);
    }
    // Earlier steps may have pushed the start below 0, which would add silence. The tremolo case
    // further down wants exactly that, so it has to come after this line.
    start = std::max<std::int64_t> (start, 0);

    info.gainDb += perf.classGainDb[(size_t) k];
    info.fadeInMs += cls.extraFadeInMs + perf.classFadeInMs[(size_t) k];

    // Palm-mute damping.
    {
        const float P = pp.pmPressure;
        // Speed over 200, limited to 0 to 1: a playing speed of 100 gives 0.5, and 200 or more
        // gives 1, before the exponent. When the option is off the factor is 1.
        const float A = std::pow (pp.pmPressureBySpeed ? std::clamp (1.0f - (200.0f - p.playingSpeed) / 200.0f, 0.0f, 1.0f) : 1.0f,
                                  other.pressureExponent[0]);
        // A pluck without a velocity amount (-1) counts as amount 1: a negative base would make the
        // power not a number.
        const float amount = p.velocityAmount >= 0.0f ? std::min (p.velocityAmount, 1.0f) : 1.0f;
        const float V = std::pow (pp.pmPressureByVelocity ? amount : 1.0f, other.pressureExponent[1]);
        // Works the other way round: more muting means less pressure, so an amount of 0.25 gives
        // 0.75 before the exponent.
        const float M = pp.pmPressureByMutingCc ? std::pow (std::clamp (1.0f - pp.mutingAmount, 0.0f, 1.0f), other.pressureExponent[2]) : 1.0f;
        // The factors lie between 0 and 1 with positive exponents, so speed, velocity and the
        // controller can only lower the pressure that was set.
        const float pressure = P * M * V * A;
        info.bypassFilters = open || PknMap::contains (pos) || other.filterSwitch > 0.2f ? 1 : 0;
        info.darkenDelayMs = other.darkenDelayScaleMs * pressure;
        info.darkenMs = other.darkenTimeMs;
        const double g = info.fundamentalHz * info.pitchRatio;
        const auto& c = other.darkenCutoffMultiple;
        const auto& tm = other.toneCutoffMultiple;
        // The cutoff is a multiple of the sounding pitch, moving from the first table value at
        // pressure 0 to the second at pressure 1. The tone cutoff works the same way.
        info.darkenCutoffHz = g * (c[0] + (c[1] - c[0]) * pressure);
        info.toneCutoffHz = g * (tm[0] + (tm[1] - tm[0]) * pressure);
        // Above this pressure the tone cutoff becomes a negative marker and no random values are
        // drawn, so the variation below has to stay in the other branch.
        if (pressure > 0.78f)
            info.toneCutoffHz = -100.0;
        else
        {
            // Varies around 1: a jitter of 0.1 gives factors from 0.95 to 1.05.
            info.toneCutoffHz *= 1.0 + (rnd() - 0.5) * other.cutoffJitter;
            info.darkenDelayMs *= 1.0 + (rnd() - 0.5) * other.darkenJitter;
            info.darkenMs *= 2.0 + (rnd() - 0.5) * other.darkenJitter;
        }
        // Up to 9 dB quieter for soft plucks, for example -4.5 dB when V is 0.5. Without the
        // velocity option V is 1 and nothing changes.
        info.gainDb += (1.0f - V) * -9.0f;
    }

    // Comes after shapePluck(), which can fill this layer for muted plucks too; only open ones
    // keep it.
    if (! open)
        info.layers.samples[1] = nullptr;

    // Tremolo picking on the second guitar: a short silence (in source frames at 48000 Hz, the
    // same length whatever the host rate) and a slight detune.
    if (p.special == 27 && p.guitarFlag != 1)
    {
        const double r = random.nextDouble();
        // A negative start stands for silence before the sample: -480 frames, or 10 ms, up to
        // almost -1200, or 25 ms. It replaces the start worked out above.
        start = (std::int64_t) ((r * 15.0 + 10.0) * 48000.0 / -1000.0);
        info.fadeInMs = 2.0;
        // The same random value sets the detune, between 0.2 and 0.1 semitones flat, so a longer
        // silence goes with a smaller detune.
        info.pitchRatio *= std::pow (2.0, (r * 0.1 - 0.2) / 12.0);
    }

    // Reports the performance that was found, which may differ from the one asked for.
    out.played = pos;
    out.time = t;
    out.attackClass = k;
    return true;
}

// Starts the pluck and keeps the voice id in it, which stopPluck() needs later. Returns the
// performance that sounds, or an empty one if no voice was started. Only the first guitar is
// counted, so doubling does not count a pluck twice.
HPerf SamplerKernel::playPluck (StrPluck* previous, StrPluck& p)
{
    PluckStart start;
    if (! preparePluck (previous, p, start))
        return HPerf::empty();

    p.voiceId = launchVoice (start.info, start.time);
    if (p.guitarFlag == 1)
        countPlay (p.position.string, p.position.fret);
    return start.played;
}

// Ignores frets outside 0 to 24 and strings outside 0 to 7. For string 0 the fret is counted as
// one of the other sounds, with the same call playNoise() uses. Without a collector nothing is
// counted.
void SamplerKernel::countPlay (int string, int fret) noexcept
{
    if (fret < 0 || fret > 24 || string < 0 || string > 7)
        return;
    if (auto* collector = GlbPerfCounter::get())
    {
        if (string == 0)
            collector->countOther (fret);
        else
            collector->countPluck (string, fret);
    }
}

//==============================================================================
// Sampler controls.

void SamplerKernel::setPitchBend (EngineTime t, int bend, float down, float up) { HSampler::setPitchBend (t, bend, down, up); }
void SamplerKernel::setOutputBuffer (float* const* channels, int n) { HSampler::setOutputBuffer (channels, n); }
void SamplerKernel::renderSampler() { render(); }
void SamplerKernel::setMixerLevel (int stringIndex, EngineTime t, float v)
{
    // The sustain, vibrato and tune ratio controls below go through the same base call with
    // indices of their own, so only 0 to 6 may pass as strings.
    if (stringIndex >= 0 && stringIndex < 7)
        HSampler::setMixerLevel (stringIndex, t, v);
}
void SamplerKernel::setResonance (EngineTime, float) {}   // the resonance layer's gain is set per pluck
void SamplerKernel::setSmoothingCutoff (EngineTime t, float v) { HSampler::setSmoothingCutoff (t, v); }
void SamplerKernel::setAttenuation (EngineTime t, float v) { HSampler::setAttenuation (t, v); }
void SamplerKernel::setSustainKnob (EngineTime t, float v) { HSampler::setMixerLevel (sustainLevel, t, v); }
void SamplerKernel::setOutputGain (EngineTime t, float v) { HSampler::setOutputGain (t, v); }
void SamplerKernel::setShapedAmount (EngineTime t, float v) { HSampler::setShapedAmount (t, v); }
void SamplerKernel::setModeFromTable (EngineTime t, int mode) { HSampler::setModeFromTable (t, mode); }
void SamplerKernel::setVibratoSpeed (EngineTime t, float v) { HSampler::setMixerLevel (vibratoSpeedLevel, t, v); }
void SamplerKernel::setTuneRatio (EngineTime t, float v) { HSampler::setMixerLevel (tuneRatioLevel, t, v); }
void SamplerKernel::setVibratoDepth (EngineTime t, float v) { HSampler::setMixerLevel (vibratoDepthLevel, t, v); }
