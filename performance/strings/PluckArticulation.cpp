// The articulation of each pluck as it falls due, the release of a stopped pluck, and the
// appointed strings.
#include "GuitarStrings.h"

#include "../engine/VorlakScriptEngine.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// Lies far outside the range of note numbers, so it cannot equal a real note.
constexpr int noNote = -1111;

bool isAccent (int technique) noexcept { return technique >= 4 && technique <= 6; }
bool isLegatoMotion (int motion) noexcept { return motion == 14 || motion == 16 || motion == 30; }
bool isPickedHard (int technique) noexcept { return technique == 1 || technique == 2; }

/** The articulation code of a technique for a muting switch. */
int techniqueCode (int t, int m, bool slide) noexcept
{
    if (t == 1)
        return m == 1 ? 3 : 2;
    if (t == 2)
        return 11;
    if (t == 3)
        return m == 1 ? 6 : 5;
    // Techniques 4 to 22 become codes 13 to 31, so technique 11 is code 20. The choice of the
    // special group in onPluckDue relies on this offset.
    if (t >= 4 && t <= 22)
        return t + 9;
    if (m == 1)
        return 0;
    return (m == 2 && ! slide) ? 1 : 4;
}

/** The motion of a slide by e semitones (clamped to -7..7). */
int slideMotion (int e) noexcept
{
    // Up 3 semitones gives 9 and up 12 is clamped to 7, which takes the default of 11. Down 12
    // gives 6.
    switch (std::clamp (e, -7, 7))
    {
        case 1: return 7;
        case 2: return 8;
        case 3: case 4: return 9;
        case 5: case 6: return 10;
        case -1: return 2;
        case -2: return 3;
        case -3: case -4: return 4;
        case -5: case -6: return 5;
        case -7: return 6;
        default: return 11;
    }
}

// Used before shifting fields into a release code, where a negative value would set all the higher
// bits.
int nonNegative (int v) noexcept { return std::max (v, 0); }
} // namespace

void GuitarStrings::onPluckDue (StrPluckTimeline&, StrPluck* q, StrPluck& p) noexcept
{
    if (p.package == nullptr)
        return;
    const auto& pp = *p.package;
    const int g = p.guitarFlag == 1 ? 0 : 1;
    // Keeps the index inside the eight entries per guitar of pluckMeter.
    const int str = std::clamp<int> (p.position.string, 0, 7);
    const int velocity = p.velocity;

    // 1. Speed since the last pluck of this guitar on this string.
    auto& last = pluckMeter[(size_t) g][(size_t) str];
    // Measured per guitar and string, unlike measureSpeed, which looks at whole packages. The
    // smaller of both times is kept, so a quick run across different strings still counts as
    // quick.
    const EngineTime interval = p.startTime - last;
    last = p.startTime;
    const float sinceMs = (float) ((double) std::min<EngineTime> (interval, 100000) * 1000.0 / rate);
    p.FastSpeedManager::HPerfPrompt::speedMs = std::min (sinceMs, pp.speedMs);
    p.FastSpeedManager::HPerfPrompt::set (interval > pluckMeterGap && pp.isFast != 1);

    // 2, 3. Direction and the solo flag.
    p.downFlag = pp.pickingSelector == 0 ? 1 : 0;
    // Applies to muting switches other than 0; step 5 sets the flag again for switch 0.
    if (velocity >= pp.softThreshold || (pp.has (PackageSwitch::velocityMuting) && velocity > 111))
        p.solo = 0;

    // 4. Notes and working values.
    const bool drop = pp.has (PackageSwitch::dropTuning);
    const int cur = GuitarNeckInfo::noteOf (p.position, drop);
    const int prev = q != nullptr ? GuitarNeckInfo::noteOf (q->position, drop) : noNote;
    bool slide = pp.slideFlag != 0;
    bool noAutoSlide = pp.noAutoSlide != 0;
    int pm = pp.pluckMode;
    int t = pp.technique;
    const int m = pp.mutingSwitch;
    // Without a previous note, or on a repeated one, there is nothing to slide or tap from, so the
    // slide is dropped and pluck mode 2 becomes 1.
    if (prev == noNote || prev == cur)
    {
        noAutoSlide = true;
        slide = false;
        if (pm != 0 && (pm == 2 || q == nullptr))
            pm = 1;
    }

    // 5. Articulation code and attack (technique part).
    int w = 0;
    if (m == 0)
    {
        p.solo = 1;
        w = pm == 0 ? 9 : velocity > 115 ? 8 : 7;
        // Velocity 127 gives 6, 116 to 126 gives 5 and less gives 4. All three count as accents,
        // so the next pluck starts its alternation afresh.
        p.technique = velocity == 127 ? 6 : velocity < 116 ? 4 : 5;
        noAutoSlide = true;
    }
    else
    {
        if (m == 1)
        {
            slide = false;
            // Under muting switch 1 only technique 1 survives; the others fall back to 0.
            t = t == 1 ? 1 : 0;
            noAutoSlide = true;
            if (pm == 0)
                pm = 1;
        }
        if (pm == 2)
            w = slide ? techniqueCode (t, m, slide) : (m == 1 ? 3 : 2);
        else if (pm == 0 && t == 0)
            w = 10;
        else
            w = techniqueCode (t, m, slide);

        // The attack depends on the previous pluck. With muting switch 2, technique 1 or 2 is
        // followed by 0 and anything else by 3. With switch 1, the attack is 2 only after a
        // previous pluck that was neither an accent nor technique 1 or 2.
        if (q == nullptr || isAccent (q->technique))
            p.technique = m == 2 ? 3 : 1;
        else if (isPickedHard (q->technique))
            p.technique = m == 2 ? 0 : 1;
        else
            p.technique = m == 2 ? 3 : m == 1 ? 2 : 1;
    }

    // 6, 7. Motion and special group.
    bool specialSet = false;
    if (w == 12)
    {
        p.special = -2;
        specialSet = true;
        p.motion = 31;
        p.technique = 3;
    }
    else if (w == 2 || (w == 3 && q != nullptr))
    {
        p.technique = w == 2 ? 3 : 1;
        if (prev == noNote || prev == cur)
            p.motion = 31;
        else
        {
            // Equal notes were handled above, so d is not 0 here. Going from 60 to 62 gives -2 and
            // motion 13, and from 61 to 60 gives 1 and motion 18.
            const int d = prev - cur;
            p.motion = d < -1 ? 13 : d == -1 ? 12 : d == 1 ? 18 : 19;
        }
    }
    else if (w == 4)
    {
        // Without a previous note the distance is taken as 7, giving motion 11. A slide from 60 to
        // 62 gives 8, or 26 when the velocity is above 119.
        p.motion = slideMotion (prev == noNote ? 7 : cur - prev);
        if (velocity > 119 && p.motion >= 2 && p.motion <= 11)
            p.motion += 18;
    }
    else if (w == 5 || w == 6)
    {
        p.motion = 0;
    }
    else if (w >= 7 && w <= 9)
    {
        p.motion = 1;
    }
    else if (w == 10)
    {
        p.motion = 1;
        p.special = 28;
        // Keeps step 7 from replacing the group with its own choice.
        specialSet = true;
    }
    else
    {
        // An automatic shift needs a jump of more than 2 semitones: 60 to 62 stays a plain 16,
        // while 60 to 63 can become 17.
        const bool shift = ! noAutoSlide && p.technique == 3 && prev != noNote && std::abs (cur - prev) > 2;
        const bool shifted = shift && p.firstShift == 1 && p.secondShift != 1;
        if (q != nullptr && q->position.string == p.position.string && p.breakFlag == 0)
            p.motion = prev == cur ? 30 : cur < prev ? (shifted ? 15 : 14) : (shifted ? 17 : 16);
        else if (p.previousPosition.isNone() || p.breakFlag != 0)
            p.motion = 1;
        else
        {
            // The previous pluck was on another string or is gone, so the direction comes from the
            // position stored in the pluck itself.
            const int before = GuitarNeckInfo::noteOf (p.previousPosition, drop);
            p.motion = before < cur ? 16 : before > cur ? 14 : 30;
        }
    }
    if (! specialSet)
        p.special = w == 20 ? 28 : w == 21 ? 27 : w == 23 ? 8 : w == 24 ? 9 : w == 25 ? 10 : -2;

    // 8. The release of the previous pluck.
    if (q != nullptr)
    {
        // Encodes which of the two plucks has technique 1 or 2: both give 1, just the previous 0,
        // just the new one 2, neither 3. It needs the new technique and motion, so it comes after
        // step 5 and 6.
        const bool qHard = isPickedHard (q->technique), pHard = isPickedHard (p.technique);
        q->releaseTechnique = qHard && pHard ? 1 : qHard ? 0 : pHard ? 2 : 3;
        if (isAccent (p.technique) || ! isLegatoMotion (p.motion))
            q->releaseMotion = 33;
        else
            q->releaseMotion = cur == prev ? 34 : cur < prev ? 32 : 35;
    }

    // 9, 10. Sound it, then hand the previous pluck its release.
    const HPerf played = out.playPluck (q, p);
    // The new pluck sounds before the old one is released, because the release below is given the
    // articulation that was played.
    p.playedSet = played.value;

    if (q != nullptr)
    {
        const bool legato = isLegatoMotion (p.motion) && ! isAccent (p.technique);
        // Packs technique into the lowest bits, solo at bit 3, motion from bit 4 and slow from bit
        // 10. Motion 32 with solo 1, technique 3 and slow 0 gives 512 + 8 + 3 = 523.
        const HPerf release = legato ? HPerf ((nonNegative (q->slow) << 10) | (nonNegative (q->releaseMotion) << 4)
                                              | (nonNegative (q->solo) << 3) | nonNegative (q->releaseTechnique))
                                     : HPerf::empty();
        // The old pluck ends at the very start time of the new one.
        out.stopPluck (*q, release, played, p.startTime, &p);
    }
}

void GuitarStrings::onStopDue (StrPluckTimeline&, StrPluck& p, EngineTime time, int stopKind) noexcept
{
    // Must come first, since releaseSet is read for the stop right after. No pluck follows here,
    // so the stop gets an empty articulation and no successor.
    p.chooseReleasePerf (stopKind);
    out.stopPluck (p, HPerf (p.releaseSet), HPerf::empty(), time, nullptr);
}

//==============================================================================
// Appointed strings.

bool GuitarStrings::requestAppointed (int string, int fret) noexcept
{
    // applyAppointedRequests uses the string as an index without another check, so bad values have
    // to be turned away here. Fret -1 passes and means stop only.
    if (string < 1 || string > 7 || fret < -1 || fret > GuitarNeckInfo::numFrets)
        return false;
    AppointedRequestQueue::Request r;
    r.string = (std::int8_t) string;
    r.fret = (std::int16_t) fret;
    r.wallClockMs = (std::int64_t) juce::Time::currentTimeMillis();
    return requestQueue.push (r);
}

void GuitarStrings::applyAppointedRequests (EngineTime t) noexcept
{
    // Without an engine the requests stay queued.
    if (owner == nullptr)
        return;
    AppointedRequestQueue::Request r;
    while (requestQueue.pop (r))
    {
        auto& slot = slots[(size_t) r.string];
        // The stop must come before the play: playAppointed clears the slot, and with it the
        // serials needed to stop the old note.
        owner->stopOnString (&slot, t);
        if (r.fret >= 0)
            (void) owner->playOnString (r.string, r.fret, t);
    }
}

AppointedStop* GuitarStrings::playAppointed (int s, int f, int note, EngineTime t, std::int32_t playCode) noexcept
{
    if (owner == nullptr || s < 1 || s > 7 || f < 0 || f > GuitarNeckInfo::numFrets)
        return nullptr;
    auto* current = owner->currentParamPackage();
    if (current == nullptr)
        return nullptr;

    auto& r = slots[(size_t) s];
    r.clear();
    r.package = current;
    auto& pp = *current;

    // Shares the alternator with single pitched notes, so a quick mix of both keeps alternating.
    choosePicking (alternators[StringSideTimings::singleNoteAlternator], pp, t);
    measureSpeed (pp, t);

    HumanizationDoubleTimer timer;
    timer.setBase (t);
    humanise (timer, StringPlayer::packageSource, true);

    r.note = (std::int16_t) note;

    DubStrummingGenerator::Item first (random), second (random);
    for (auto* item : { &first, &second })
    {
        item->velocity = 100;
        item->amplitude = 1.0f;
        item->playCode = playCode;
    }
    builder.setUp (&pp, pp.pickingSelector == 0, timer.firstTime, timer.secondTime,
                   timings.strumRows[StringSideTimings::mutedRow], false, first, second);
    builder.setStringFret (s, f);
    // Appointed strings are independent of each other: requests drained together start at the
    // same time, and must not cancel each other's notes as a re-struck chord would.
    scheduleStrum (first, second, r.firstPlucks, r.secondPlucks, StrPluckTimeline::Overtake::ownStrings);
    // Points into the slot of this string, so the next note appointed on the same string
    // overwrites the record.
    return &r;
}

void GuitarStrings::stopAppointed (AppointedStop& r, EngineTime t) noexcept
{
    if (r.package == nullptr)
        return;
    HumanizationDoubleTimer timer;
    timer.setBase (t);
    humanise (timer, StringPlayer::packageSource, true);
    // The class comes from the package the note was played with, which the record keeps for this,
    // and not from the engine's current one.
    const int velocityClass = r.package->velocityClass;
    firstTimeline.stop (r.firstPlucks, timer.firstTime, velocityClass);
    secondTimeline.stop (r.secondPlucks, timer.secondTime, velocityClass);
}
