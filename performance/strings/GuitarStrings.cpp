/*
 * Turns a package of keys into plucks on seven strings for two guitars and later stops them.
 * playPitched picks the stroke direction, measures speed, derives amplitude and muting from the
 * velocity, places the keys through findLowest and placeKeys, and passes a strum per guitar to its
 * timeline. The remembered frets, last position, last note and hand position carry over between
 * packages and steer the next placement. A serial per package lets stopPitched tell which strings
 * that package still holds. prepare converts the millisecond gaps to samples, so new timings or a
 * new rate count from there on.
 */
#include "GuitarStrings.h"

#include "../engine/VorlakScriptEngine.h"

#include "../dyna/DynaStartupTables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
/** trunc (ms x rate / 1000), 0 for bad values, at least `least`. */
EngineTime gapSamples (float ms, double rate, EngineTime least) noexcept
{
    const double v = (double) ms * rate / 1000.0;
    // The negated test also catches NaN, for which v > 0.0 is false.
    if (! (v > 0.0))
        return least;
    // 20 ms at 44100 Hz gives 882 samples. The cap keeps the cast within a 64-bit integer even
    // when v is infinite, and the outer max lifts a time that truncates to 0 up to the least gap.
    return std::max<EngineTime> ((EngineTime) std::min (v, 1.0e15), least);
}

/** a / b for the velocity shapes; the amount is clamped to 0..1 and a zero divisor gives `whenZero`. */
float ratio (float a, float b, float whenZero) noexcept
{
    if (b == 0.0f)
        return whenZero;
    return std::clamp (a / b, 0.0f, 1.0f);
}
} // namespace

// tuned() copies rows and gaps by plain index, so the enumerators must have equal values on both
// sides. Reordering one enum stops the build here instead of silently swapping timings.
static_assert ((int) DynaStrummingData::normalStrum == StringSideTimings::normalRow
               && (int) DynaStrummingData::mutedStrum == StringSideTimings::mutedRow
               && (int) DynaStrummingData::chordMappingStrum == StringSideTimings::chordMappingRow);
static_assert ((int) DynaStrummingData::singleNoteAlternator == StringSideTimings::singleNoteAlternator
               && (int) DynaStrummingData::chordAlternator == StringSideTimings::chordAlternator
               && (int) DynaStrummingData::chordMappingAlternator == StringSideTimings::chordMappingAlternator);

StringSideTimings StringSideTimings::tuned() noexcept
{
    const auto& d = DynaStrummingData::getInstance();
    StringSideTimings t;
    t.humaniseEarlyMs = d.humanizeTimesMs[0];
    t.humaniseLateMs = d.humanizeTimesMs[1];
    t.humaniseGapMs = d.humanizeTimesMs[2];
    t.speedMeterGapMs = d.fastGapMs;
    for (size_t i = 0; i < 3; ++i)
    {
        t.alternatorGapMs[i] = d.alternatorGapMs[i];
        t.strumRows[i] = { d.strumRows[i].lengthJitterMs, d.strumRows[i].timingExponent, d.strumRows[i].exponentSpread, 0.0f };
    }
    return t;
}

GuitarStrings::GuitarStrings (EngineOutput& output) : out (output)
{
    resetHandMemory();
    // Until prepare runs, the gaps stand for 20 ms at 44100 Hz. Starting from longAgo makes the
    // first package count as later than the gap, and t minus longAgo still fits the 64-bit time.
    for (auto& a : alternators)
        a = { 1, longAgo, gapSamples (20.0f, 44100.0, 1) };
    speedMeter = { 1, longAgo, gapSamples (20.0f, 44100.0, 0) };
    for (auto& s : slots)
        s.clear();
}

GuitarStrings::~GuitarStrings()
{
    firstTimeline.reset (48000.0);
    secondTimeline.reset (48000.0);
}

void GuitarStrings::prepare (double sampleRate)
{
    // A zero, negative or non-finite rate falls back to 44100, because measureSpeed and onPluckDue
    // divide by it.
    rate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 44100.0;

    (void) StrPluck::Pool::getInstance();

    // The least gap is 1 here but 0 for the speed meter. choosePicking compares with a strict
    // less-than, so a gap of 1 still lets two packages on the same sample alternate, while
    // measureSpeed includes the gap itself.
    for (size_t i = 0; i < alternators.size(); ++i)
        alternators[i] = { 1, longAgo, gapSamples (timings.alternatorGapMs[i], rate, 1) };
    speedMeter = { 1, longAgo, gapSamples (timings.speedMeterGapMs, rate, 0) };

    for (auto& h : humanisers)
    {
        h.setTimesMs (timings.humaniseEarlyMs, timings.humaniseLateMs, timings.humaniseGapMs);
        h.prepare (rate);
    }

    firstTimeline.reset (rate);
    secondTimeline.reset (rate);
    for (auto& guitar : pluckMeter)
        guitar.fill (longAgo);
    pluckMeterGap = gapSamples (20.0f, rate, 0);

    // The timelines have just been reset, so older requests and stop records no longer refer to
    // anything on them. Draining is the consumer's part, so prepare must not overlap with the
    // audio thread's pops.
    requestQueue.drain();
    for (auto& s : slots)
        s.clear();
}

void GuitarStrings::humanise (HumanizationDoubleTimer& timer, int source, bool doubling) noexcept
{
    const int index = std::clamp (source, 0, StringPlayer::packageSource);
    humanisers[(size_t) index].process (timer, doubling, random);
}

void GuitarStrings::advanceTimelines (EngineTime blockEnd) noexcept
{
    StrPluckTimeline::advance (firstTimeline, secondTimeline, blockEnd);
}

//==============================================================================
// Hand model.

void GuitarStrings::resetHandMemory() noexcept
{
    // Serial 0 means that no package holds the string: packageSerial starts at 0 and is raised
    // before its first use. Clearing the serials also keeps a late stop of an older package from
    // touching memory written after the reset. The hand position is left as it is.
    stringMemory.fill (StringFret::none());
    lastPosition = StringFret::none();
    lastNote = -1;
    stringSerials.fill (0);
}

void GuitarStrings::publishHand (int fret) noexcept
{
    handPos = fret;
    if (owner != nullptr)
        owner->display().handPosition.store (fret);
}

void GuitarStrings::Keys::insert (int key) noexcept
{
    int i = 0;
    while (i < n && k[(size_t) i] < key)
        ++i;
    if (i < n && k[(size_t) i] == key)
        return;
    // With seven keys held, a key above them all is refused. A lower one goes in, and the shift
    // below pushes the highest key out.
    if (n == 7 && i == 7)
        return;
    // Shifts from the top down so that no key is overwritten before it has moved. Inserting 43
    // into 40, 47 first moves 47 up and then gives 40, 43, 47.
    for (int j = std::min (n, 6); j > i; --j)
        k[(size_t) j] = k[(size_t) j - 1];
    k[(size_t) i] = (std::int16_t) key;
    n = std::min (n + 1, 7);
}

void GuitarStrings::copyKeys (const MultiKeyPackage& p, Keys& keys, ParamPackage* techniqueTarget) noexcept
{
    // The clamp keeps the count within the eight-entry array whatever the package says.
    keys.n = std::clamp (p.keyCount, 0, 7);
    for (int i = 0; i < keys.n; ++i)
        keys.k[(size_t) i] = p.keyStore[(size_t) i];

    // A semitone under the second key is a grace note of the chord, not a note of its own.
    if (keys.n != 1 && keys.n != 4 && keys.n >= 2 && keys.k[1] - keys.k[0] == 1)
    {
        // Keys 60, 61, 65 become 61, 65, and two keys 60, 61 become the single key 61. Four-key
        // chords are exempt and keep their lowest key.
        for (int i = 1; i < keys.n; ++i)
            keys.k[(size_t) i - 1] = keys.k[(size_t) i];
        --keys.n;
        // A technique that is already set wins over the grace note. Passing a null target strips
        // the key without changing the package.
        if (techniqueTarget != nullptr && techniqueTarget->technique == 0)
            techniqueTarget->technique = 3;
    }
}

void GuitarStrings::choosePicking (Alternator& a, ParamPackage& pp, EngineTime t) noexcept
{
    const int s = pp.pickingSelector;
    // Inside the gap, or with selector 2, the stroke follows the alternator whatever the package
    // asked for. Otherwise the requested direction stands and the state is set to its opposite:
    // selector 0, then two quick packages, gives 0, 1, 0.
    if (t - a.last < a.gap || s == 2)
    {
        pp.pickingSelector = a.state;
        a.state ^= 1;
    }
    else if (s == 0)
    {
        a.state = 1;
    }
    else
    {
        a.state = 0;
    }
    a.last = t;
}

// Stores the time since the previous package and flags it as fast when it is within the gap. The
// interval is capped at 100000 samples, about 2268 ms at 44100 Hz, which is also what the first
// package after prepare reports.
void GuitarStrings::measureSpeed (ParamPackage& pp, EngineTime t) noexcept
{
    const EngineTime interval = t - speedMeter.last;
    speedMeter.last = t;
    pp.BoolPrompt::set (interval <= speedMeter.gap);
    pp.speedMs = (float) ((double) std::min<EngineTime> (interval, 100000) * 1000.0 / rate);
}

float GuitarStrings::amplitudeAndMuting (const MultiKeyPackage& p, ParamPackage& pp, int v, bool& tap) noexcept
{
    tap = false;
    if (p.fingering != nullptr)
    {
        pp.technique = 0;
        pp.pluckMode = 1;
        // Mapped chords use the upper half of the velocity range: 127 gives 64/127, and 64 or less
        // gives the floor of 1/127.
        return (float) std::max (v - 63, 1) / 127.0f;
    }

    if (! pp.has (PackageSwitch::velocityMuting))
    {
        if (v == 127)
        {
            pp.pluckMode = 0;
            return 0.5f;
        }
        if (pp.technique == 0 && (pp.mutingSwitch == 1 || pp.mutingSwitch == 2))
        {
            // The threshold splits the velocities into two separately scaled ranges. With a
            // threshold of 40, velocity 120 is a pluck of 80/87, about 0.92, and velocity 20 is a
            // tap of 19/39, about 0.49.
            const float threshold = (float) pp.tappingThreshold;
            if ((float) v >= threshold)
            {
                pp.pluckMode = 1;
                return ratio ((float) v - threshold, 127.0f - threshold, 1.0f);
            }
            pp.pluckMode = 2;
            tap = true;
            // A threshold of 1 makes the divisor zero, and velocity 0 then yields 0 instead of a
            // division by zero.
            return ratio ((float) v - 1.0f, threshold - 1.0f, 0.0f);
        }
        if (pp.technique == 0 && pp.mutingSwitch != 0)
            return 0.5f;
        pp.pluckMode = 1;
        return std::clamp ((float) v / 127.0f, 0.0f, 1.0f);
    }

    // With velocity muting the velocity selects the muting switch and pluck mode, and the
    // amplitude stays at 0.5. The bands are 127, 84 to 126, 30 to 83, 15 to 29 and 0 to 14. A set
    // technique keeps the package's own muting switch.
    if (pp.technique != 0)
    {
        pp.pluckMode = (pp.mutingSwitch == 2 && v == 127) ? 0 : 1;
    }
    else if (v == 127)
    {
        pp.mutingSwitch = 2;
        pp.pluckMode = 0;
    }
    else if (v >= 84)
    {
        pp.mutingSwitch = 2;
        pp.pluckMode = 1;
    }
    else if (v >= 30)
    {
        pp.mutingSwitch = 1;
        pp.pluckMode = 1;
    }
    else
    {
        pp.mutingSwitch = 0;
        pp.pluckMode = v >= 15 ? 0 : 1;
    }
    return 0.5f;
}

// Finds a string and fret for the lowest key; keys must hold at least one. The attempts run from
// the most binding to the loosest: string control, moving along the last string, a remembered
// fret, a free string near the preferred fret, the hand position, the last position, and then
// plain fallbacks. The first hit wins, so reordering them changes the fingering. Just the later
// attempts move the published hand.
bool GuitarStrings::findLowest (const Keys& keys, ParamPackage& pp, bool tap, StringFret& pos) noexcept
{
    const bool drop = pp.has (PackageSwitch::dropTuning);
    const int L = keys.k[0];
    const bool slide = pp.slideFlag != 0;
    const int q = pp.stringControl;
    const int interval = lastNote >= 0 ? L - lastNote : 0;

    // Stays on the last string and moves by the interval: string 3 fret 5 with a note two
    // semitones higher gives fret 7. A tap reaches at most 4 semitones, while a slide is limited
    // by the neck alone.
    const auto movedFromLast = [&] (bool tapLimited) {
        if (lastNote < 0 || lastPosition.isNone())
            return false;
        if (tapLimited && std::abs (interval) > 4)
            return false;
        const int f = lastPosition.fret + interval;
        if (f < 0 || f > 24)
            return false;
        pos = StringFret (lastPosition.string, f);
        return true;
    };

    if (q >= 1 && q <= 7)
    {
        // A note below the open sixth string can only lie on the seventh, so this overrides the
        // requested string.
        if (L < GuitarNeckInfo::openNote (6, drop))
        {
            const int f = L - GuitarNeckInfo::openNote (7, drop);
            if (f >= 0 && f <= 24)
            {
                pos = StringFret (7, f);
                return true;
            }
        }
        else if ((slide || tap) && movedFromLast (! slide))
        {
            return true;
        }
        const int f = L - GuitarNeckInfo::openNote (q, drop);
        if (f >= 0 && f <= 24)
        {
            pos = StringFret (q, f);
            return true;
        }
    }

    if ((slide || tap) && movedFromLast (! slide))
        return true;

    // A single key that some string still remembers goes back to that same place, searching from
    // string 7 down.
    if (keys.n == 1)
        for (int s = 7; s >= 1; --s)
        {
            const auto m = stringMemory[(size_t) s];
            if (! m.isNone() && GuitarNeckInfo::openNote (s, drop) + m.fret == L)
            {
                pos = StringFret (s, m.fret);
                return true;
            }
        }

    const int preferred = pp.preferredFret;
    const int H = pp.autoFretPosition != 0 ? handPos : preferred;

    if (H < 4 && keys.n == 1 && ! pp.has (PackageSwitch::legatoMode))
    {
        int best = -1, bestFret = 0;
        for (int s = 7; s >= 1; --s)
        {
            // Strings with a remembered fret count as occupied until stopPitched or a reset frees
            // them.
            if (! stringMemory[(size_t) s].isNone() || ! GuitarNeckInfo::isNoteOnString (s, L, drop))
                continue;
            const int f = GuitarNeckInfo::fretOf (s, L, drop);
            if (f < preferred - 2 || f > preferred + 5)
                continue;
            // The strict comparison keeps the higher-numbered string on a tie. With preferred fret
            // 2, string 3 fret 4 and string 2 fret 0 are the same note at equal distance, and
            // string 3 stays.
            if (best < 0 || std::abs (f - preferred) < std::abs (bestFret - preferred))
            {
                best = s;
                bestFret = f;
            }
        }
        if (best > 0)
        {
            pos = StringFret (best, bestFret);
            return true;
        }
    }

    if (GuitarNeckInfo::choosePosition (H, L, drop, 1))
    {
        pos = GuitarNeckInfo::positionsOfNote (L, H, drop);
        // Small shifts leave the hand where it is: from position 5, fret 8 keeps it and fret 9
        // moves it.
        if (std::abs (pos.fret - handPos) >= 4)
            publishHand (pos.fret);
        return ! pos.isNone();
    }
    if (! lastPosition.isNone() && GuitarNeckInfo::choosePosition (lastPosition.fret, L, drop, 0))
    {
        pos = GuitarNeckInfo::positionsOfNote (L, lastPosition.fret, drop);
        publishHand (pos.fret);
        return ! pos.isNone();
    }
    for (int s = 1; s <= 7; ++s)
    {
        const int f = GuitarNeckInfo::fretOf (s, L, drop);
        if (f >= 0 && f <= 24 && f >= H)
        {
            pos = StringFret (s, f);
            publishHand (f);
            return true;
        }
    }
    pos = GuitarNeckInfo::defaultPosition (L, drop);
    if (pos.isNone())
        return false;
    publishHand (std::max<int> (pos.fret, 0));
    return true;
}

// Puts the lowest key on its string and the others on lower-numbered strings, one key per string.
// The lowest note is first moved down the neck's strings if the rest would not fit above it.
void GuitarStrings::placeKeys (const Keys& keys, StringFret lowest, bool drop) noexcept
{
    const int N = keys.n;
    int S = lowest.string;
    int F = lowest.fret;

    const auto move = [&]() {
        if (S >= 7)
            return false;
        // Keeps the pitch while going to the next string: string 5 fret 3 becomes string 6 fret 8.
        // The step is 4 frets from string 2 to 3, and 7 from string 6 to 7 with drop tuning.
        const int step = S == 2 ? 4 : (S == 6 && drop) ? 7 : 5;
        if (F + step > 24)
            return false;
        ++S;
        F += step;
        return true;
    };

    bool fitting = true;
    // N keys need N strings, so four keys with the lowest on string 2 try to move it to string 4.
    // Running past fret 24 ends the attempt.
    while (S < N && fitting)
        fitting = move();
    if (fitting && N > 1 && S != 7)
    {
        int m = 1;
        for (int i = N - 1; i >= 1 && S < 7; --i)
        {
            // Tests the top key against string 1, the next against string 2, and so on. Each move
            // raises m, so the remaining keys are tested one string further down.
            const int s = N - i - 1 + m;
            if (s >= 1 && s <= 7 && keys.k[(size_t) i] < GuitarNeckInfo::openNote (s, drop))
            {
                if (! move())
                    break;
                ++m;
            }
        }
    }

    stringSerials[(size_t) S] = packageSerial;
    builder.setStringFret (S, F);
    lastPosition = StringFret (S, F);
    stringMemory[(size_t) S] = lastPosition;

    int start = S - 1;
    for (int i = 1; i < N && start >= 1; ++i)
    {
        const int key = keys.k[(size_t) i];
        // A key below the open note of the next free string cannot be played on the strings that
        // are left, so it is dropped.
        if (key < GuitarNeckInfo::openNote (start, drop))
            continue;
        for (int s = start; s >= 1; --s)
            if (GuitarNeckInfo::isNoteOnString (s, key, drop))
            {
                const int f = GuitarNeckInfo::fretOf (s, key, drop);
                stringSerials[(size_t) s] = packageSerial;
                builder.setStringFret (s, f);
                stringMemory[(size_t) s] = StringFret (s, f);
                start = s - 1;
                break;
            }
    }
}

void GuitarStrings::scheduleStrum (DubStrummingGenerator::Item& first, DubStrummingGenerator::Item& second,
                                   StrPluckTimeline::Serials& a, StrPluckTimeline::Serials& b,
                                   StrPluckTimeline::Overtake scope) noexcept
{
    // The strums are committed before their pluck counts are read. A guitar without plucks gets
    // noPluck in its serials, so that no old serial remains for a later stop.
    builder.commit();
    if (first.pluckCount > 0)
        firstTimeline.schedule (first, a, scope);
    else
        a.fill (StrPluckTimeline::noPluck);
    if (second.pluckCount > 0)
        secondTimeline.schedule (second, b, scope);
    else
        b.fill (StrPluckTimeline::noPluck);
    builder.finish();
}

void GuitarStrings::playPitched (MultiKeyPackage& p, StopMark& mark, EngineTime t, std::int32_t playCode) noexcept
{
    auto& pp = *p.params;
    const int velocity = std::clamp<int> (p.maxVelocity, 0, 127);
    const bool drop = pp.has (PackageSwitch::dropTuning);
    const bool mapped = p.fingering != nullptr;
    const bool chordName = mapped && pp.has (PackageSwitch::simpleChord);

    Keys keys;
    // This first copy just counts the keys for the alternator. The grace note's technique is set
    // by the second copy further down.
    copyKeys (p, keys, nullptr);

    // A single key that will be widened to a fifth already counts as a chord here.
    auto& alternator = mapped ? alternators[StringSideTimings::chordMappingAlternator]
                       : (keys.n <= 1 && ! pp.has (PackageSwitch::oneKeyFifth)) ? alternators[StringSideTimings::singleNoteAlternator]
                                                                                : alternators[StringSideTimings::chordAlternator];
    choosePicking (alternator, pp, t);
    mark.displayId = out.postDisplayText (chordName ? p.chordName : "");

    measureSpeed (pp, t);
    humanise (p, StringPlayer::packageSource, pp.has (PackageSwitch::doubling));

    bool tap = false;
    const float amplitude = amplitudeAndMuting (p, pp, velocity, tap);
    pp.tapFlag = tap ? 1 : 0;

    // Must follow amplitudeAndMuting, which may have rewritten the muting switch from the
    // velocity.
    const auto row = mapped ? StringSideTimings::chordMappingRow
                     : pp.mutingSwitch == 2 ? StringSideTimings::mutedRow
                                            : StringSideTimings::normalRow;

    DubStrummingGenerator::Item first (random), second (random);
    for (auto* item : { &first, &second })
    {
        item->velocity = (std::uint8_t) std::max (velocity, 1);
        item->amplitude = amplitude;
        item->playCode = playCode;
    }
    builder.setUp (&pp, pp.pickingSelector == 0, p.firstTime, p.secondTime, timings.strumRows[(size_t) row], chordName, first,
                   second);
    // Raised before any string is marked, so the serials written below belong to this package
    // alone.
    ++packageSerial;

    // Hand-memory resets.
    if (pp.preferredFret != rememberedFret)
    {
        rememberedFret = pp.preferredFret;
        resetHandMemory();
    }
    const int controlOn = pp.stringControl != 0 ? 1 : 0;
    // The first package only records the state; there is no change to react to yet.
    if (rememberedStringControlOn < 0)
        rememberedStringControlOn = controlOn;
    else if (controlOn != rememberedStringControlOn)
    {
        rememberedStringControlOn = controlOn;
        resetHandMemory();
    }
    const int slide = pp.slideFlag != 0 ? 1 : 0;
    // The end of a slide clears the memory, while its start keeps it, because the slide needs the
    // last position to move from.
    if (rememberedSlide != 0 && slide == 0)
        resetHandMemory();
    rememberedSlide = slide;
    copyKeys (p, keys, &pp);
    if (pp.stringControl != rememberedStringControl)
    {
        rememberedStringControl = pp.stringControl;
        resetHandMemory();
    }

    // Keys below the neck.
    if (! drop)
        while (keys.n > 0 && keys.k[0] <= 34)
        {
            for (int i = 1; i < keys.n; ++i)
                keys.k[(size_t) i - 1] = keys.k[(size_t) i];
            --keys.n;
        }
    if (keys.n == 0)
    {
        // The builder was set up above, so each early return has to finish it as scheduleStrum
        // does.
        mark.serial = StopMark::nothingPlayed;
        builder.finish();
        return;
    }
    // Taken before fifths and octaves are added, so the next interval is measured from the played
    // key.
    const int lowestKey = keys.k[0];

    if (chordName)
    {
        const auto& frets = p.fingering->frets;
        for (int s = 7; s >= 1; --s)
            if (frets[(size_t) s] >= 0)
            {
                lastPosition = StringFret (s, frets[(size_t) s]);
                break;
            }
        for (int s = 6; s >= 1; --s)
            if (frets[(size_t) s] >= 0)
            {
                stringSerials[(size_t) s] = packageSerial;
                builder.setStringFret (s, frets[(size_t) s]);
            }
    }
    else
    {
        if (pp.has (PackageSwitch::oneKeyFifth) && keys.n == 1 && keys.k[0] + 7 < 89)
            keys.insert (keys.k[0] + 7);
        if (pp.has (PackageSwitch::playOctaves) && keys.n > 1)
        {
            const int top = keys.k[(size_t) keys.n - 1];
            for (int i = 0; i < keys.n - 1; ++i)
            {
                const int k = keys.k[(size_t) i];
                if (top - k == 12)
                    continue;
                // Doubles the first key that is not exactly an octave under the top one. For 40
                // and 47, d is 7 and 52 is inserted, the octave of 40. At most one key is added.
                const int d = (top - k) % 12;
                if (top - d >= 21 && top - d <= 76)
                    keys.insert (top - d + 12);
                break;
            }
        }

        StringFret lowest;
        if (! findLowest (keys, pp, tap, lowest))
        {
            mark.serial = StopMark::nothingPlayed;
            builder.finish();
            return;
        }
        placeKeys (keys, lowest, drop);
    }

    // Pairs with the position just stored; findLowest adds the interval from this note to that
    // fret.
    lastNote = (std::int16_t) lowestKey;
    mark.serial = packageSerial;
    scheduleStrum (first, second, mark.firstPlucks, mark.secondPlucks);
}

void GuitarStrings::stopPitched (StopMark& mark, EngineTime t, std::int32_t velocityClass) noexcept
{
    // A string taken over by a later package carries a newer serial and keeps its memory. If
    // package 8 took string 4 from package 7, stopping 7 frees just its other strings.
    for (int s = 1; s <= 7; ++s)
        if (stringSerials[(size_t) s] == mark.serial)
            stringMemory[(size_t) s] = StringFret::none();

    mark.setBase (t);
    humanise (mark, StringPlayer::packageSource, true);
    firstTimeline.stop (mark.firstPlucks, mark.firstTime, velocityClass);
    secondTimeline.stop (mark.secondPlucks, mark.secondTime, velocityClass);
}
