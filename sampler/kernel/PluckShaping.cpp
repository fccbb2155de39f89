// Tone and level shaping of a pluck's voice from the dynamics tables and its parameters.
#include "SamplerKernel.h"

#include "../../performance/GuitarNeckInfo.h"
#include "../../performance/HPerfMaps.h"
#include "../../performance/dyna/DynaShaping.h"
#include "MidiController.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Per-string noise numbers of strings 1 to 7 (index 0 unused). */
constexpr std::array<int, 8> noiseN1 { -1, 7, 8, 9, 10, 11, 12, 12 };
// The tables step by seven numbers, with strings 6 and 7 sharing one: string 3 is noise 9 in
// noiseN1, 16 here, 23 in noiseN3, 30 in noiseN4 and 2 in noiseN5.
constexpr std::array<int, 8> noiseN2 { -1, 14, 15, 16, 17, 18, 19, 19 };
constexpr std::array<int, 8> noiseN3 { -1, 21, 22, 23, 24, 25, 26, 26 };
constexpr std::array<int, 8> noiseN4 { -1, 28, 29, 30, 31, 32, 33, 33 };
constexpr std::array<int, 8> noiseN5 { -1, 0, 1, 2, 3, 4, 5, 5 };

// 12 semitones give 2, one semitone about 1.059 and 0 leaves the pitch alone.
float semitonesToRatio (double semitones) noexcept { return (float) std::pow (2.0, semitones / 12.0); }
} // namespace

// Replaces whatever sample layer 1 held, which is the resonance choice of preparePluck(). If the
// search finds nothing, the layer ends up without a sample.
void SamplerKernel::pickNoiseLayer (int noise, qrm::VoiceStartInfo& info, float gainDb) noexcept
{
    patch->pickSample (pick, HPerf::emptyValue, noiseSet, 0, noise, 100);
    info.layers.samples[1] = pick.sample;
    info.layers.gainsDb[1] = gainDb;
}

// Called by preparePluck() once the samples, the fundamental and the pitch ratio are in info. Most
// steps add to gains that are already there, but the chord step assigns some of them, so the order
// of the steps changes the sound. speedDelayMs is written only in the speed step; the caller has
// to set it to 0 first.
void SamplerKernel::shapePluck (StrPluck& p, const ParamPackage& pp, HPerf pos, int note, int semitones,
                                qrm::VoiceStartInfo& info, float& speedDelayMs) noexcept
{
    const bool open = OpnMap::contains (pos);
    const int s = p.position.string;
    // Keeps table lookups in range for odd string numbers: below 0 reads entry 0, above 7 reads
    // entry 7.
    const size_t si = (size_t) std::clamp (s, 0, 7);
    const bool validString = s >= 1 && s <= 7;
    const bool glideOrHammer = GlissMap::contains (pos) || HmrOnPlOffMap::contains (pos);
    auto& start = info.layers.start;

    // 1. Envelope and vibrato times.
    const auto& ms = DynaMSData::getInstance();
    info.resonatorQ = ms.resonatorWidth;
    info.accentHoldMs = ms.accentTimesMs.pick (open).accentHoldMs;
    info.accentDecayMs = ms.accentTimesMs.pick (open).accentDecayMs;
    info.glideDelayMs = ms.glideTimesMs.pick (open).glideDelayMs;
    info.glideMs = ms.glideTimesMs.pick (open).glideMs;
    const auto& vib = DynaVibData::getInstance();
    info.vibratoSpeedDelayMs = vib.speedDelayMs[si];
    info.vibratoSpeedRiseMs = vib.speedRiseMs[si];
    info.vibratoDepthDelayMs = vib.depthDelayMs[si];
    info.vibratoDepthRiseMs = vib.depthRiseMs[si];
    // Higher notes get a narrower vibrato: the factor is 1 at note 0, about 0.68 at note 40 and
    // 0.23 at note 95, times the string's range.
    info.vibratoRange = ((95.0f - (float) note) / 95.0f * 0.77f + 0.23f) * vib.rangeSemitones[si];

    // 2. Second layer: the resonance gain, or a per-string noise for a pluck with the first shift.
    if (p.firstShift != 1)
    {
        // The resonance sample was already chosen by preparePluck(); only its level is set here.
        info.layers.gainsDb[1] = dyna::resonanceLayerGainDb (pp.resonance);
    }
    else if (validString)
    {
        const auto& strum = DynaStrummingData::getInstance();
        if (p.secondShift == 1 && p.strumItemFlag == 1 && pp.strumTimeMs < 50.0f)
        {
            // The direction and a velocity limit of 95 choose among four tables. A down pluck on
            // string 2 takes noise 29 at velocity 94 and noise 15 at velocity 95.
            const int number = p.downFlag == 1 ? (p.velocity < 95 ? noiseN4[si] : noiseN2[si])
                                               : (p.velocity < 95 ? noiseN3[si] : noiseN1[si]);
            pickNoiseLayer (number, info, strum.strumNoiseGainDb);
        }
        else if (p.strumItemFlag != 1)
        {
            // Plucks outside a strum take the single pick noise. A strum item that fails the test
            // above keeps layer 1 as preparePluck() left it.
            pickNoiseLayer (noiseN5[si], info, strum.pickNoiseGainDb);
        }
    }
    else if (p.secondShift == 1 && p.strumItemFlag == 1 && pp.strumTimeMs < 50.0f)
    {
        info.layers.samples[1] = nullptr;
    }

    // 3 to 5: up/down picking, timbre flag and velocity amount (not for glides and hammer-ons).
    if (! glideOrHammer)
    {
        if (p.downFlag != 1 && ! pos.isEmpty() && ! ReleaseMap::contains (pos) && ! MorphMap::contains (pos)
            && ! TappingMap::contains (pos) && ! PlusMap::contains (pos))
        {
            const auto& updn = DynaUpDnData::getInstance();
            const auto& rows = updn.upEqDb.pick (open);
            // Row 0 holds the part common to the strings and row si the part of this string, so
            // both are added. The accent and gain below follow the same scheme.
            for (size_t i = 0; i < 16; ++i)
                info.eq.gainDb[i] += rows[si][i] + rows[0][i];
            info.accentDb += updn.upAccentDb.pick (open)[si] + updn.upAccentDb.pick (open)[0];
            info.gainDb += updn.upGainDb.pick (open)[si] + updn.upGainDb.pick (open)[0];
            // The skip is added to the sample start, which may not fall below frame 0.
            start = std::max<std::int64_t> (0, (std::int64_t) ((float) start + updn.upSkipFrames.pick (open)));
        }

        // The flag survives only for an open pluck without the first shift that is no pinch
        // harmonic. This changes the pluck itself, not just the voice being built.
        if (! (p.firstShift != 1 && ! PinchHarmMap::contains (pos) && open))
            p.timbreFlag = 0;

        const float v = p.velocityAmount;
        // An amount of -1 means that the pluck has none, and the range test leaves it unshaped.
        if (open && v >= 0.0f && v <= 1.0f)
        {
            const auto& vel = DynaVelData::getInstance();
            const bool upper = v > 0.5f;
            // 0.5 is the neutral point: 0.75 applies half of the upper change, 1 all of it, and 0
            // all of the lower one.
            const float t = std::fabs (2.0f * (v - 0.5f));
            for (size_t i = 0; i < 12; ++i)
                info.eq.gainDb[i] += t * (upper ? vel.upperEqDb[i] : vel.lowerEqDb[i]);
            info.accentDb += t * (upper ? vel.upperAccentDb : vel.lowerAccentDb);
            info.gainDb += t * (upper ? vel.upperGainDb : vel.lowerGainDb);
        }
    }

    // 6. Chord second velocity.
    if (! GlissMap::contains (pos) && ! HmrOnPlOffMap::contains (pos) && ! TappingMap::contains (pos) && ! IdeaMap::contains (pos)
        && ! PinchHarmMap::contains (pos) && ! pos.isSpecial() && ! ReleaseMap::contains (pos) && ! PknMap::contains (pos)
        && ! PknHarmMap::contains (pos) && ! PknSuperMap::contains (pos) && ! PlusMap::contains (pos)
        && p.strumItemFlag != 1 && p.firstShift == 1)
    {
        const auto& chord = DynaChordSecVelData::getInstance();
        // Assigned, not added: the bank gains are replaced by the chord row. The filter step
        // further down adds its own gains on top, so it has to run later.
        info.filterBank.gainDb = chord.chordBankGainDb.pick (open);
        info.filterBank.enabled.fill (0);
        const bool openRow = open && ! O2MMap::contains (pos);
        // Slots 0 to 11 are tuned to harmonics 1 to 12 and slots 12 to 15 to body resonances. The
        // open set ends with harmonics 11 and 12, while the other set uses the second and third
        // body resonance instead.
        static constexpr int openSlots[] { 0, 1, 4, 5, 7, 8, 10, 11 };
        static constexpr int otherSlots[] { 0, 1, 4, 5, 7, 8, 13, 14 };
        for (int slot : openRow ? openSlots : otherSlots)
            info.filterBank.enabled[(size_t) slot] = 1;
        const auto& eqRow = chord.chordEqGainDb.pick (openRow);
        // The first eight bands are overwritten, which drops what picking direction and velocity
        // added to them. Bands 8 to 15 keep those changes.
        for (size_t i = 0; i < 8; ++i)
            info.eq.gainDb[i] = eqRow[i];
        info.accentDb += chord.chordAccentDb.pick (open);
        info.gainDb += chord.chordGainDb.pick (open);
    }

    // 7. Random humanisation.
    {
        const auto& rd = DynaRandomData::getInstance();
        // R widens the random spread with playing speed, and Z scales it per string.
        const float R = 1.0f + dyna::speedFactor (p.speedMs, rd.speedRangeMs.pick (open)) * rd.speedBoost.pick (open);
        const float Z = rd.stringScale.pick (open)[si];
        // Turns a random value from 0 to 1 into one from -1 to 1. Each call draws anew, so the
        // bands and gains vary independently.
        const auto u = [this] { return 2.0f * rnd() - 1.0f; };
        for (size_t i = 0; i < 16; ++i)
            info.eq.gainDb[i] += u() * rd.eqSpreadDb.pick (open)[i] * R * Z;
        info.accentDb += u() * rd.accentSpreadDb.pick (open) * R * Z;
        info.gainDb += u() * rd.gainSpreadDb.pick (open) * R * Z;
        // The spread is in tenths of a semitone: with R and Z at 1, a spread of 5 shifts by at
        // most half a semitone either way.
        info.glideStartFactor *= semitonesToRatio (u() * rd.detuneSpread.pick (open) * R * Z / 10.0f);
        info.pitchRatio *= semitonesToRatio (u() * rd.pitchSpread.pick (open) * R * Z / 10.0f);
        // Uses the plain random value without Z, so the fade is not centred around zero as the
        // other changes are.
        info.fadeInMs += rnd() * rd.fadeInSpreadMs.pick (open) * R;
    }

    // 8. Tension.
    {
        const auto change = dyna::tensionChange (s, pp.tension);
        for (size_t i = 0; i < 16; ++i)
            info.eq.gainDb[i] += change.eqDb[i];
        info.accentDb += change.accentDb;
        info.gainDb += change.gainDb;
        // Tension acts on the glide start factor and leaves pitchRatio as it is.
        info.glideStartFactor *= semitonesToRatio (change.pitchSemitones);
    }

    // 9. Attack volume.
    if (! glideOrHammer)
        info.accentDb += dyna::attackAccentChangeDb (pp.attackVolume);

    // 10. Resonator tracking.
    {
        const auto& pb = DynaPitchbendData::getInstance();
        const auto& row = PinchHarmMap::contains (pos) ? pb.pinchResonatorTrackingDb : pb.resonatorTrackingDb;
        for (size_t i = 0; i < 4; ++i)
            info.resonatorTracking[i] += row[i];
    }

    // 11. Filter bank and equaliser.
    {
        const auto& fixed = DynaFixedData::getInstance();
        const double shift = std::pow (2.0, pp.transpose / 12.0);
        // fundamentalHz belongs to the sample's key note, so the transposition is applied here. At
        // 110 Hz the slots run from 110 Hz to 1320 Hz, and none goes below 30 Hz.
        const double f = info.fundamentalHz * shift;
        for (size_t slot = 0; slot < 12; ++slot)
            info.filterBank.frequency[slot] = (float) std::max (30.0, f * (double) (slot + 1));
        const bool drop = pp.has (PackageSwitch::dropTuning);
        const int fret = p.position.fret;
        const double open0 = validString ? MIDIImp::noteToFrequency (GuitarNeckInfo::noteAt (s, 0, false)) : 1.0;
        // The ratio of this note to the open string moves the body resonances up with the fret:
        // fret 12 doubles them. For a string outside 1 to 7 both values are 1, so the ratio has no
        // effect.
        const double here = validString ? MIDIImp::noteToFrequency (GuitarNeckInfo::noteAt (s, std::max (fret, 0), false)) : 1.0;
        (void) drop;
        for (size_t i = 0; i < 4; ++i)
            info.filterBank.frequency[12 + i] = (float) std::max (30.0, fixed.bodyResonanceHz[i] * shift * here / open0);
        for (size_t i = 0; i < 16; ++i)
        {
            info.filterBank.q[i] = std::max (0.2f, fixed.bankQ[i]);
            info.filterBank.gainDb[i] += dyna::bankGainDb (s, fret, (int) i);
        }
        for (size_t i = 0; i < 8; ++i)
        {
            // A harmonic number ties the band to the sample's pitch, for example 3 at 110 Hz gives
            // 330 Hz. With 0 the band sits at its fixed frequency.
            const int n = fixed.eqHarmonic[i];
            info.eq.frequency[i] = n != 0 ? (float) std::max (30.0, n * (double) info.fundamentalHz)
                                          : std::max (30.0f, fixed.eqFixedHz[i]);
            info.eq.q[i] = std::max (0.2f, fixed.eqQ[i]);
            info.eq.gainDb[i] += fixed.eqGainDb[i];
        }
    }

    // Transposition skip: a shifted sample starts a little later into its attack.
    if (! glideOrHammer)
        start -= (std::int64_t) ((float) semitones * DynaOtherData::getInstance().skipPerSemitone * 4000.0f);

    // 12. Speed.
    if (! M2OMap::contains (pos) && ! O2MMap::contains (pos) && ! TappingMap::contains (pos))
    {
        const auto& sp = DynaSpeedData::getInstance();
        const float k = dyna::speedFactor (p.speedMs, sp.speedRangeMs.pick (open));
        for (size_t i = 0; i < 16; ++i)
            info.eq.gainDb[i] += k * sp.eqSpeedDb.pick (open)[i];
        info.accentDb += k * sp.accentSpeedDb.pick (open);
        info.gainDb += k * sp.gainSpeedDb.pick (open);
        const float x = k * sp.delaySpeedMs.pick (open);
        // The sample start moves forward by the same time that preparePluck() later adds to the
        // start time. For x = 10 ms the voice begins 10 ms later and 480 frames further into the
        // sample, so the rest of the note stays in place. The start can turn negative here;
        // preparePluck() limits it afterwards.
        start += (std::int64_t) (48000.0f * x / 1000.0f);
        speedDelayMs = x;
    }
    // Clears the tracking gathered in step 10, so only compound performances keep it.
    if (! HPerfMaps::isCompoundPerf (pos))
        info.resonatorTracking.fill (0.0f);

    // 13. Output stage.
    {
        const auto& outs = DynaOutputsData::getInstance();
        info.resonatorOnly = outs.resonatorOnlySwitch > 0.5f ? 1 : 0;
        info.gainDb += open ? outs.openStringGainDb[si] : outs.mutedStringGainDb[si];
        info.gainDb += open ? outs.openGainDb : (PknMap::contains (pos) ? outs.pickNoiseGainDb : outs.mutedGainDb);
    }
}
