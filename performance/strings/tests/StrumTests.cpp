// Strum items (offsets, strike order, flags) and the humanisation processor.
#include "../StrumBuilder.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
/** Builds one guitar's strum over `strings` (fret 0 each) and runs it. */
struct StrumRun
{
    StrumRun (std::vector<int> strings, bool down, StrumTimingRow row, int playCode = 123, float strumMs = 10.0f,
              float rate = 48000.0f, bool drop = false)
    {
        pp->strumTimeMs = strumMs;
        pp->sampleRate = rate;
        pp->setSwitch (PackageSwitch::dropTuning, drop);
        first.playCode = second.playCode = playCode;
        first.velocity = second.velocity = 90;
        first.amplitude = second.amplitude = 0.25f;
        // The order matters: setUp gives the builder its package, timing and target items, the
        // strings are then placed, commit fills both items, and run lays out the first one's
        // plucks.
        builder.setUp (pp.get(), down, 1000, 2000, row, false, first, second);
        for (int s : strings)
            builder.setStringFret (s, frets.count (s) ? frets[s] : 0);
        builder.commit();
        first.run();
        // The pointers refer to plucks owned by the first item's strumList, so they are valid only
        // as long as this StrumRun lives.
        for (auto& p : first.strumList)
            plucks.push_back (&p);
    }

    std::map<int, int> frets;
    // Has to be declared before the two items, because members are constructed in declaration
    // order and both items are built from it.
    juce::Random random { 7 };
    ParamPackage::Ptr pp { new ParamPackage() };
    DubStrummingGenerator::Item first { random }, second { random };
    DubStrummingGenerator builder;
    std::vector<StrPluck*> plucks;   // strike order
};

// All columns except the curve are zero, so the start times follow from strum time and curve alone
// and can be compared exactly.
StrumTimingRow row (float curve) { return { 0.0f, curve, 0.0f, 0.0f }; }
} // namespace

TEST (StrumItem, OffsetsAreLinearOrCurved)
{
    struct Case
    {
        float curve;
        std::vector<EngineTime> offsets;
    };
    // 10 ms at 48 kHz is 480 samples per step, so six strings span 5 * 480 = 2400. Position k lies
    // at 2400 * (k / 5) ^ curve: with curve 2, position 1 gives 2400 * 0.04 = 96. The curve moves
    // the inner plucks but not the ends.
    const Case cases[] = {
        { 1.0f, { 0, 480, 960, 1440, 1920, 2400 } },
        { 2.0f, { 0, 96, 384, 864, 1536, 2400 } },
    };
    for (const auto& c : cases)
    {
        StrumRun strum ({ 1, 2, 3, 4, 5, 6 }, true, row (c.curve));
        ASSERT_EQ (strum.plucks.size(), 6u);
        for (size_t k = 0; k < 6; ++k)
            EXPECT_EQ (strum.plucks[k]->startTime - 1000, c.offsets[k]) << "curve " << c.curve << " position " << k;
    }
}

TEST (StrumItem, StrikeOrderFollowsTheStroke)
{
    StrumRun down ({ 2, 4, 6 }, true, row (1.0f));
    StrumRun up ({ 2, 4, 6 }, false, row (1.0f));
    std::vector<int> downOrder, upOrder;
    for (auto* p : down.plucks)
        downOrder.push_back (p->position.string);
    for (auto* p : up.plucks)
        upOrder.push_back (p->position.string);
    // A down stroke starts at the highest string number, an up stroke at the lowest, whatever
    // order the strings were given in.
    EXPECT_EQ (downOrder, (std::vector<int> { 6, 4, 2 }));
    EXPECT_EQ (upOrder, (std::vector<int> { 2, 4, 6 }));

    // Flags of a chord: only the first struck carries the strum-item flag and the chord set; the
    // others keep the solo set until their pluck falls due.
    EXPECT_EQ (down.plucks[0]->strumItemFlag, 1);
    EXPECT_EQ (down.plucks[1]->strumItemFlag, 0);
    EXPECT_EQ (down.plucks[0]->solo, 0);
    EXPECT_EQ (down.plucks[2]->solo, 1);
    for (auto* p : down.plucks)
    {
        EXPECT_EQ (p->firstShift, 1);
        EXPECT_EQ (p->velocity, 90);
        EXPECT_FLOAT_EQ (p->velocityAmount, 0.25f);
        EXPECT_EQ (p->guitarFlag, 1);
    }
    EXPECT_EQ (down.second.pluckCount, 3); // the second guitar got its own three
}

TEST (StrumItem, SinglePluck)
{
    // A curve of 2 is used on purpose: a lone pluck has no span to bend and must start at the base
    // time. It also keeps the solo set and gets no firstShift, unlike a chord.
    StrumRun one ({ 3 }, true, row (2.0f));
    ASSERT_EQ (one.plucks.size(), 1u);
    const auto& p = *one.plucks[0];
    EXPECT_EQ (p.startTime, 1000);
    EXPECT_EQ (p.solo, 1);
    EXPECT_EQ (p.firstShift, 0);
    EXPECT_EQ (p.strumItemFlag, 1);
}

TEST (StrumItem, ItemFlagByPlayCode)
{
    // Strings 6 and 4 at fret 0 (40, 50) and string 1 at fret 0 (64): lowest note 40 on string 6.
    for (int code : { 123, 345, 456, 999 })
    {
        StrumRun strum ({ 6, 4, 1 }, true, row (1.0f), code);
        for (auto* p : strum.plucks)
        {
            // Code 123 flags every pluck and 456 none, 345 flags only the string with the lowest
            // note, and a code that is none of these gives -1.
            const int expected = code == 123 ? 1 : code == 345 ? (p->position.string == 6 ? 1 : 0) : code == 456 ? 0 : -1;
            EXPECT_EQ (p->itemFlag, expected) << "code " << code << " string " << (int) p->position.string;
        }
    }
}

TEST (StrumItem, BadTimingNeverGivesNaNOffsets)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each list mixes bad values, and strum time and rate also include a usable one, so a bad
    // value is met alone as well as together with others.
    for (float strumMs : { nan, inf, -5.0f, 1.0e30f, 10.0f })
        for (float curve : { nan, -inf, 0.0f, 1.0e9f })
            for (float rate : { 48000.0f, nan, 0.0f, -inf })
            {
                StrumRun strum ({ 1, 2, 3, 4 }, true, { nan, curve, nan, 0.0f }, 123, strumMs, rate);
                // Starting at 0 also rules out negative start times. Equal times pass, since a
                // strum without a usable length may collapse to one moment.
                EngineTime last = 0;
                for (auto* p : strum.plucks)
                {
                    EXPECT_GE (p->startTime, last);
                    last = p->startTime;
                }
            }
    // With no time to spread over, even the last of four positions stays at 0; the first position
    // is 0 whatever the curve, even NaN.
    EXPECT_EQ (strumOffset (3, 4, 1.0f, 0.0f), 0);
    EXPECT_EQ (strumOffset (0, 4, nan, 100.0f), 0);
}

TEST (Humanisation, SameBaseTimeGivesTheSameTimesWithoutDrawing)
{
    HumanizationTimeProcessor h;
    h.setTimesMs (2.0f, 1.0f, 3.0f);
    h.prepare (48000.0);
    EXPECT_EQ (h.early, 96);
    EXPECT_EQ (h.late, 48);
    EXPECT_EQ (h.gap, 144);

    juce::Random random (11);
    HumanizationDoubleTimer a, b;
    a.setBase (10000);
    b.setBase (10000);
    h.process (a, true, random);
    // Read after the first call, which may draw. juce::Random changes its seed with each draw, so
    // an unchanged seed proves that the second call reused the stored times.
    const auto before = random.getSeed();
    h.process (b, true, random);
    EXPECT_EQ (random.getSeed(), before);
    EXPECT_EQ (a.firstTime, b.firstTime);
    EXPECT_EQ (a.secondTime, b.secondTime);
}

TEST (Humanisation, DoublingKeepsTheGuitarsApart)
{
    HumanizationTimeProcessor h;
    h.setTimesMs (2.0f, 1.0f, 3.0f);
    h.prepare (48000.0);
    juce::Random random (5);
    for (EngineTime t = 1000; t < 400000; t += 997)
    {
        HumanizationDoubleTimer timer;
        timer.setBase (t);
        h.process (timer, true, random);
        // Either guitar may go first, hence the absolute distance. The next check holds the
        // earlier of the two to the base time: the spread only delays, since a pluck can't sound
        // before it was asked for.
        ASSERT_GE (std::llabs (timer.firstTime - timer.secondTime), h.gap) << t;
        ASSERT_GE (std::min (timer.firstTime, timer.secondTime), t);
    }
}

TEST (Humanisation, WithoutDoublingLaneZeroGoesFirstAndNoGapIsKept)
{
    // Zero spreads: both lanes give the base time, so only the order of service can tell them
    // apart, and with doubling off no gap pushes the second guitar away.
    HumanizationTimeProcessor h;
    h.setTimesMs (0.0f, 0.0f, 3.0f);
    h.prepare (48000.0);
    juce::Random random (5);
    for (EngineTime t = 100; t < 10000; t += 100)
    {
        HumanizationDoubleTimer timer;
        timer.setBase (t);
        h.process (timer, false, random);
        EXPECT_EQ (timer.firstTime, t);
        EXPECT_EQ (timer.secondTime, t);
    }
    // A start before the lane's last time waits for the lane.
    HumanizationDoubleTimer early;
    early.setBase (50);
    h.process (early, false, random);
    // The loop's last base time was 9900, which the lane remembers, so a request for 50 is moved
    // up to it and the lane never runs backwards.
    EXPECT_EQ (early.firstTime, 9900);
}

TEST (Humanisation, BadMillisecondsGiveZeroSamples)
{
    HumanizationTimeProcessor h;
    // NaN and negative times count as zero. The huge one exceeds any integer sample count and has
    // to be limited before conversion, since an overflow could turn the gap negative.
    h.setTimesMs (std::numeric_limits<float>::quiet_NaN(), -3.0f, 1.0e30f);
    h.prepare (48000.0);
    EXPECT_EQ (h.early, 0);
    EXPECT_EQ (h.late, 0);
    EXPECT_GT (h.gap, 0);
}
