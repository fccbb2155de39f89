// Pluck releases (33 release types) and the noise voices.
#include "SamplerKernel.h"

#include "../../performance/GuitarNeckInfo.h"
#include "../../performance/HPerfMaps.h"
#include "../../performance/dyna/DynaShaping.h"

#include <algorithm>
#include <cmath>

namespace
{
/** The release type of a hammer-on or pull-off that follows: by its transition. */
int familyRule (HPerf b, bool bOpen) noexcept
{
    // A performance outside the grid has no motion to read here, so it falls back to 31 or 32.
    if (! b.isGrid())
        return bOpen ? 31 : 32;
    const int m = b.motion();
    if (m == 12)
        return bOpen ? 7 : 17;
    // Each base is the open type and the muted one follows it: motion 18 gives 27 or 28, motion 13
    // gives 29 or 30. attackClassOf() picks the same numbers for the same motions.
    const int base = m == 18 ? 27 : m == 13 ? 29 : 31;
    return base + (bOpen ? 0 : 1);
}
} // namespace

// The first matching test wins, so their order is part of the result: pick noises, then a release
// or nothing following, tapping, the second shift, a change between open and muted, and last the
// cases where both are alike. U is set ahead of each group of returns and tells prepareRelease()
// whether to layer a release sample, so a test that is moved must take its U along.
int SamplerKernel::releaseTypeOf (HPerf pp, HPerf a, HPerf b, int string, bool releaseVariant, bool firstShift,
                                  bool secondShift, bool samePosition, bool& U) noexcept
{
    const bool open = OpnMap::contains (pp);
    const bool bOpen = OpnMap::contains (b);
    const int d = firstShift && ! (secondShift && open) ? 1 : 0;

    U = false;
    if (PknHarmMap::contains (pp) || PknSuperMap::contains (pp))
        return 21;
    if (PknMap::contains (pp))
        return 20;
    U = true;
    if (b.isEmpty() || (! a.isEmpty() && ReleaseMap::contains (a)))
        return releaseVariant ? (open ? 0 : 12) : (open ? 8 : 18);
    U = false;
    if (TappingMap::contains (pp))
        return 19;
    if (secondShift && open)
        return 4;
    U = true;
    if (open && ! bOpen)
        return 11;
    if (! open && bOpen)
        return string >= 1 && string <= 3 ? 10 : 9;
    if (open)
    {
        U = false;
        // Power glides are a class of their own (not glides): without this they could never
        // reach their release type 6.
        if (GlissMap::contains (b) || PowerGlissMap::contains (b))
            return PowerGlissMap::contains (b) ? 6 : 5;
        if (HmrOnPlOffMap::contains (b))
            return familyRule (b, true);
        U = true;
        // Gives 0 plain, 1 with the first shift, 2 at the same position and 3 with both. An open
        // pluck with the second shift has already left with 4.
        return samePosition ? d + 2 : d;
    }
    U = false;
    if (HmrOnPlOffMap::contains (b))
        return familyRule (b, false);
    U = true;
    if (string >= 1 && string <= 3)
        return 16;
    // The muted counterpart of types 0 to 3: 12 or 13 plain, 14 or 15 at the same position.
    // Strings 1 to 3 have left with 16, so position and shift make no difference there.
    return samePosition ? 14 + d : 12 + d;
}

bool SamplerKernel::prepareRelease (StrPluck& p, HPerf a, HPerf b, StrPluck* next, PluckRelease& out) noexcept
{
    // -2 is the mark preparePluck() leaves on a pluck that got no voice, so there is nothing to
    // release.
    if (p.voiceId == -2)
        return false;

    const auto& perf = DynaPerfData::getInstance();
    const auto& other = DynaOtherData::getInstance();
    const HPerf pp (p.playedSet);
    const bool open = OpnMap::contains (pp);
    const int s = p.position.string;
    const int fret = p.position.fret;
    const bool firstShift = p.firstShift == 1, secondShift = p.secondShift == 1;
    const bool d = firstShift && ! (secondShift && open);
    const bool samePosition = next != nullptr && next->position.string == p.position.string && next->position.fret == p.position.fret;

    bool U = false;
    const int h = releaseTypeOf (pp, a, b, s, p.releaseVariant != 0, firstShift, secondShift, samePosition, U);
    // Tested again because the type number does not tell: type 0 stands for a release with the
    // variant as well as for a plain change between open plucks.
    const bool releaseRow = ! PknMap::contains (pp) && (b.isEmpty() || (! a.isEmpty() && ReleaseMap::contains (a)));

    // Gain parts.
    float l = 0.0f;
    if (releaseRow)
    {
        using K = DynaPerfData::ReleaseSampleKind;
        if (! open)
            l = perf.releaseSampleGainDb[K::mutedRelease];
        else
            l = perf.releaseSampleGainDb[a.value == 1607 ? K::openRelease1607 : a.value == 1606 ? K::openRelease1606 : K::openOtherRelease];
    }
    float m = 0.0f;
    if (! a.isEmpty() && ReleaseMap::contains (a) && PinchHarmMap::contains (pp))
        m = perf.releasePinchGainDb[a.value == 1603 || a.value == 1607 ? 1 : 0];
    const float u = U ? perf.releaseLayerGainDb.pick (open) : 0.0f;

    // Extra fade.
    float e = 0.0f;
    if (secondShift && open)
        e = perf.shiftFadeMs;
    else if (! d)
        e = 0.0f;
    else if (open)
        e = ! PknMap::contains (pp) && ! PknHarmMap::contains (pp) && ! PknSuperMap::contains (pp) ? perf.plainExtraFadeMs
                                                                                                   : perf.pickNoiseExtraFadeMs;
    // Only whole milliseconds count: 12.7 becomes 12.
    e = (float) (int) e;

    auto& r = out.info;
    r = qrm::VoiceReleaseInfo();
    // h indexes the release tables here and below, so they need entries for types 0 to 32.
    r.releaseStart = (std::int64_t) perf.releaseStartFrames[(size_t) h];
    r.releaseGainDb = l + m + u;
    r.releaseCrossfadeMs = perf.releaseCrossfadeMs[(size_t) h];
    r.releaseCrossfadeCurve = 1.0f;
    r.fadeDelayMs = perf.releaseFadeDelayMs[(size_t) h];
    r.fadeOutMs = e + perf.releaseFadeOutMs[(size_t) h];

    if (! PknMap::contains (pp))
    {
        const auto& terms = perf.releaseFretTerms.pick (open);
        // The weight grows from 0 at fret 0 to 1 at fret 24; with an exponent of 2, fret 12 gives
        // 0.25. Negative frets are raised to 0 because pow() of a negative base can give not a
        // number.
        const float w = std::pow (std::max (0.0f, (float) fret / 24.0f), terms.exponent);
        r.fadeDelayMs += terms.fadeDelayMs * w;
        r.fadeOutMs += terms.fadeOutMs * w;
    }

    if (U)
    {
        const ParamPackage* pkg = p.package.get();
        const bool drop = pkg != nullptr && pkg->has (PackageSwitch::dropTuning);
        // The search writes into the shared member pick, so its sample is copied out before
        // another search replaces it. String 1 is layer 0.
        patch->pickSample (pick, a.value, HPerf::emptyValue, s - 1, GuitarNeckInfo::noteOf (p.position, drop), 110);
        r.releaseSample = pick.sample;
        if (! open && other.mutedReleaseSwitch < 0.3f)
            r.releaseSample = nullptr;
    }

    if (! M2OMap::contains (pp) && ! O2MMap::contains (pp))
    {
        const auto& sp = DynaSpeedData::getInstance();
        // Without a following pluck the gap counts as 999999 ms, which stands for very slow
        // playing.
        const float G = next != nullptr ? next->speedMs : 999999.0f;
        const float K = dyna::speedFactor (G, sp.speedRangeMs.pick (open));
        r.releaseCrossfadeMs += K * sp.releaseCrossfadeSpeedMs.pick (open);
        r.fadeDelayMs += K * sp.releaseFadeDelaySpeedMs.pick (open);
        r.fadeOutMs += K * sp.releaseFadeOutSpeedMs.pick (open);
    }

    out.releaseType = h;
    out.usesReleaseSample = U;
    return true;
}

void SamplerKernel::stopPluck (StrPluck& p, HPerf release, HPerf following, EngineTime time, StrPluck* next)
{
    PluckRelease rel;
    if (! prepareRelease (p, release, following, next, rel))
        return;
    endVoice (p.voiceId, time, rel.info);
    rel.info.releaseSample = nullptr;
}

//==============================================================================
qrm::VoiceReleaseInfo SamplerKernel::noiseRelease() noexcept
{
    qrm::VoiceReleaseInfo r;
    r.releaseCrossfadeCurve = 1.0f;
    r.fadeOutMs = DynaPerfData::getInstance().noiseFadeOutMs;
    return r;
}

// Each guitar has one slot per noise number, so a noise sounds at most once per guitar through
// these slots. Returns the voice id, or -1 for a number outside 0 to 127 or when no sample is
// found.
std::int64_t SamplerKernel::playNoise (int noise, int velocity, EngineTime time, bool firstGuitar, bool doubled)
{
    if (noise < 0 || noise >= 128)
        return -1;

    auto& slot = noiseSlots[firstGuitar ? 0 : 1][(size_t) noise];
    // The slot's own id is passed as the expected voice, so the check in stopNoise() passes and
    // the old voice ends at the moment the new one starts.
    if (slot != -1)
        stopNoise (noise, slot, time, 0, firstGuitar);

    patch->pickSample (pick, HPerf::emptyValue, noiseSet, 0, noise, 100);
    if (pick.sample == nullptr)
        return -1;

    const auto& perf = DynaPerfData::getInstance();
    qrm::VoiceStartInfo info;
    info.layers.samples[0] = pick.sample;
    // Velocity spans 8 dB below the table gain: 127 gives 0 dB, 64 about -4 dB and 0 gives -8 dB.
    info.gainDb = (float) std::clamp (velocity, 0, 127) / 127.0f * 8.0f - 8.0f + perf.noiseGainDb;
    info.bus = noiseBus;
    info.pan = ! doubled ? 0.0f : (firstGuitar ? -1.0f : 1.0f);
    info.useTuneRatio = 1;
    info.vibrato = 0;
    info.followPitchBend = 0;
    info.fadeInMs = perf.noiseFadeInMs;

    const std::int64_t id = launchVoice (info, time);
    slot = id;
    // Only the first guitar's noises count: the second guitar doubles what was played once.
    if (firstGuitar && noise <= 24)
        if (auto* collector = GlbPerfCounter::get())
            collector->countOther (noise);
    return id;
}

// Ends the noise only if the slot still holds expectedVoice, so a late stop cannot cut a newer
// voice of the same number. An expectedVoice of -2 skips that check.
void SamplerKernel::stopNoise (int noise, std::int64_t expectedVoice, EngineTime time, int, bool firstGuitar)
{
    if (noise < 0 || noise >= 128)
        return;
    auto& slot = noiseSlots[firstGuitar ? 0 : 1][(size_t) noise];
    if (expectedVoice != -2 && expectedVoice != slot)
        return;
    endVoice (slot, time, noiseRelease());
    slot = -1;
}

void SamplerKernel::stopAllNoises (EngineTime time)
{
    const auto release = noiseRelease();
    for (auto& table : noiseSlots)
        for (auto& slot : table)
        {
            // Empty slots are passed to endVoice() as well, so it has to accept their marker.
            endVoice (slot, time, release);
            slot = noNoise;
        }
}
