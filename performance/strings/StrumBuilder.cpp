/*
 * Turns the frets of one strum into plucks for two guitars and spreads them in time. After setUp,
 * addNote creates a pluck per item for a note; an item's run later orders its plucks by stroke
 * direction, offsets their starts and moves them to strumList, from which a timeline takes them.
 * HumanizationTimeProcessor works apart from this: it turns one base time into two slightly random
 * start times and remembers the last time of each lane, so prepare must come before its first use.
 */
#include "StrumBuilder.h"

#include <algorithm>
#include <cmath>

namespace
{
/** trunc (x) for a float that may be NaN or huge: 0 for NaN or negative, capped high. */
EngineTime samplesOf (float x) noexcept
{
    // Written as a negated test so that NaN, which fails every comparison, also gives 0.
    if (! (x > 0.0f))
        return 0;
    // Converting a float too large for the integer type is undefined, so the cap, which infinity
    // also meets, comes before the cast.
    constexpr float cap = 1.0e15f;
    return (EngineTime) std::min (x, cap);
}

/** A millisecond time as samples at a rate, truncated; 0 for bad values. */
std::int32_t msToSamples (float ms, float rate) noexcept
{
    // For example, 10 ms at 48000 gives 480 samples.
    const float v = ms * rate / 1000.0f;
    if (! (v > 0.0f))
        return 0;
    return v >= 2.0e9f ? 2000000000 : (std::int32_t) v;
}
} // namespace

//==============================================================================
void StringAndFretFinder::Strum::commit() noexcept
{
    int calls = 0;
    // Strings go from 7 down to 1, skipping negative frets; noteCount only ends the search early,
    // so a count raised twice for one string does no harm.
    for (int s = 7; s >= 1 && calls < noteCount; --s)
        if (frets[(size_t) s] >= 0)
        {
            addNote (s, frets[(size_t) s], chordNameFlag != 0);
            ++calls;
        }
}

//==============================================================================
void DubStrummingGenerator::setUp (ParamPackage* pp, bool downStroke, EngineTime first, EngineTime second,
                                   const StrumTimingRow& row, bool chordName, Item& a, Item& b) noexcept
{
    package = pp;
    down = downStroke ? 1 : 0;
    noteCount = 0;
    chordNameFlag = chordName ? 1 : 0;
    frets.fill (-1);
    timingRow = row;
    firstStart = first;
    secondStart = second;
    firstItem = &a;
    secondItem = &b;
    // The items point at this generator's own copy of the row, which must therefore stay alive and
    // unchanged until both have run.
    a.timing = &timingRow;
    b.timing = &timingRow;
    a.down = b.down = down;
}

void DubStrummingGenerator::setStringFret (int string, int fret) noexcept
{
    if (string < 1 || string > 7)
        return;
    frets[(size_t) string] = fret;
    ++noteCount;
}

void DubStrummingGenerator::addNote (int string, int fret, bool chordName) noexcept
{
    Item* items[] = { firstItem, secondItem };
    const EngineTime starts[] = { firstStart, secondStart };
    for (int g = 0; g < 2; ++g)
    {
        auto* item = items[g];
        if (item == nullptr)
            continue;
        // Each guitar gets its own pluck with its own serial and start time, so the two can be
        // moved, stopped and deleted independently.
        auto* p = new StrPluck ((std::uint8_t) (chordName ? 1 : 0), starts[g], string, fret, package.get());
        p->downFlag = (std::int8_t) down;
        p->strumFlag = 1;
        p->playingSpeed = package != nullptr ? package->speedMs : 0.0f;
        p->guitarFlag = g == 0 ? 1 : 0;
        p->velocityAmount = item->amplitude;
        p->timbreFlag = item->mark;
        p->velocity = (std::int8_t) std::clamp<int> (item->velocity, 1, 127);
        ++item->pluckCount;
        item->itemList.append (*p);
    }
}

void DubStrummingGenerator::finish() noexcept
{
    // With both items null, a later addNote creates nothing; plucks already made keep their own
    // reference to the package.
    firstItem = secondItem = nullptr;
    package = nullptr;
}

//==============================================================================
DubStrummingGenerator::Item::~Item()
{
    // Plucks never handed to a timeline go back to their pool.
    while (! itemList.isEmpty())
        delete itemList.getNext()->object();
    // These were placed by run() but not taken by a timeline. Deleting a pluck unlinks it, which
    // is what moves both loops on.
    while (! strumList.isEmpty())
        delete strumList.getNext()->object();
}

// The exponent bends the spacing but leaves the ends fixed: with n = 4, d = 100 and e = 2, strikes
// 0 to 3 fall at 0, 33, 133 and 300 samples. With e = 1 the steps are an even 100.
EngineTime strumOffset (int k, int n, float e, float d) noexcept
{
    if (k <= 0 || ! (d > 0.0f) || ! std::isfinite (e))
        return 0;
    const int m = std::max (n - 1, 1);
    const float fraction = (float) k / (float) m;
    return samplesOf (std::pow (fraction, e) * (float) m * d);
}

bool DubStrummingGenerator::Item::run() noexcept
{
    ran = 1;
    const int n = pluckCount;
    const StrumTimingRow row = timing != nullptr ? *timing : StrumTimingRow {};

    // Both random draws come before the empty check, so an item without plucks uses up as many
    // numbers as a full one.
    const float j = (random.nextFloat() - 0.5f) * row.jitterMs;
    const float u = random.nextFloat();

    if (itemList.isEmpty())
        return true;

    const auto& first = *itemList.getNext()->object();
    const float rate = first.package != nullptr ? first.package->sampleRate : 44100.0f;
    const float strumMs = first.package != nullptr ? first.package->strumTimeMs : 0.0f;
    // d is the mean gap between strikes in samples. Negative jitter counts as none, so jitter only
    // widens it: 10 ms at 48000 with jitterMs 4 gives 480 to just under 576.
    float d = strumMs * rate / 1000.0f + std::max (j * rate / 1000.0f, 0.0f);
    if (! std::isfinite (d) || d < 0.0f)
        d = 0.0f;

    // The variation swings either way: curve 1 with curveVariation 0.4 gives about 0.6 to 1.4. The
    // floor of 0.5 then limits how far the strikes can bend.
    float e = row.curve + row.curveVariation * 2.0f * (u - 0.5f);
    e = std::isfinite (e) ? std::max (e, 0.5f) : 1.0f;

    // Strike order: by string, 7 first for a down stroke.
    std::array<StrPluck*, 16> order {};
    int count = 0;
    // Pointers are gathered first because the last loop unlinks the plucks from this list. Plucks
    // beyond 16 stay in itemList and go with the item.
    for (auto& p : itemList)
        if (count < (int) order.size())
            order[(size_t) count++] = &p;
    // Insertion sort: stable, and unlike std::stable_sort it never asks the heap for a buffer.
    const auto before = [this] (const StrPluck* a, const StrPluck* b) {
        return down != 0 ? a->position.string > b->position.string : a->position.string < b->position.string;
    };
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && before (order[(size_t) j], order[(size_t) j - 1]); --j)
            std::swap (order[(size_t) j], order[(size_t) j - 1]);

    int lowest = 200;
    for (int i = 0; i < count; ++i)
    {
        const auto* p = order[(size_t) i];
        const bool drop = p->package != nullptr && p->package->has (PackageSwitch::dropTuning);
        lowest = std::min<int> (lowest, GuitarNeckInfo::noteOf (p->position, drop));
    }

    for (int k = 0; k < count; ++k)
    {
        auto* p = order[(size_t) k];
        p->startTime += strumOffset (k, count, e, d);
        if (k == 0)
        {
            // In a strum of several plucks the first struck gets solo 0 and the others, if still
            // unset, 1; a lone pluck gets 1. strumItemFlag makes schedule take the first one's
            // previousPosition from the last strum instead of its string's memory.
            p->solo = count == 1 ? 1 : 0;
            p->strumItemFlag = 1;
        }
        else
        {
            p->strumItemFlag = 0;
        }
        p->firstShift = count > 1 ? 1 : 0;
        if (p->solo == -1)
            p->solo = 1;

        if (playCode == 123)
            p->itemFlag = 1;
        else if (playCode == 345)
        {
            const bool drop = p->package != nullptr && p->package->has (PackageSwitch::dropTuning);
            // Two strings sounding the same lowest note are both flagged.
            p->itemFlag = GuitarNeckInfo::noteOf (p->position, drop) == lowest ? 1 : 0;
        }
        else if (playCode == 456)
            p->itemFlag = 0;

        // List 0 has to be free here, since the timeline uses the same node for its string list.
        p->StrPluck::Node0::unlink();
        strumList.append (*p);
    }
    (void) n;
    return true;
}

//==============================================================================
void HumanizationTimeProcessor::setTimesMs (float a, float b, float g) noexcept
{
    earlyMs = a;
    lateMs = b;
    gapMs = g;
    // The millisecond values are kept as well, so that prepare can convert them again for a new
    // rate.
    early = msToSamples (earlyMs, rate);
    late = msToSamples (lateMs, rate);
    gap = msToSamples (gapMs, rate);
}

void HumanizationTimeProcessor::prepare (double sampleRate) noexcept
{
    rate = sampleRate > 0.0 && std::isfinite (sampleRate) ? (float) sampleRate : 44100.0f;
    setTimesMs (earlyMs, lateMs, gapMs);
    lanes.fill (0);
    lastBase = -1;
    lastResult.fill (-1);
}

// A lane never moves back. With u = 0.5, late 100 and early 40, a lane at 1000 asked for t = 900
// gives 1050, while a lane at 800 gives 920.
EngineTime HumanizationTimeProcessor::serve (int lane, EngineTime t, juce::Random& random) noexcept
{
    const float u = random.nextFloat();
    const auto& laneTime = lanes[(size_t) lane];
    return laneTime > t ? laneTime + samplesOf (u * (float) late) : t + samplesOf (u * (float) early);
}

void HumanizationTimeProcessor::process (DoubleTimer& timer, bool doubling, juce::Random& random) noexcept
{
    const EngineTime t = timer.baseTime;
    // A repeated base time returns the same pair without drawing again, so plucks sharing a base
    // stay together.
    if (t == lastBase)
    {
        timer.firstTime = lastResult[0];
        timer.secondTime = lastResult[1];
        return;
    }
    lastBase = t;

    const bool swap = random.nextBool();
    // When doubling, chance decides which lane is served first, as the one served second is the
    // one pushed back to keep the gap.
    const int x = doubling && swap ? 1 : 0;
    const int y = 1 - x;

    const EngineTime firstResult = serve (x, t, random);
    lanes[(size_t) x] = firstResult;

    EngineTime second = serve (y, t, random);
    // With the first result at 1000 and gap 100, a second at 1030 or 950 moves to 1100 or later,
    // which is always a move forward.
    if (doubling && std::llabs (second - firstResult) < gap)
    {
        const float u = random.nextFloat();
        second = firstResult + gap + samplesOf (u * (float) late);
    }
    lanes[(size_t) y] = second;

    // Lane 0 feeds firstTime whichever lane was served first.
    timer.firstTime = lastResult[0] = lanes[0];
    timer.secondTime = lastResult[1] = lanes[1];
}
