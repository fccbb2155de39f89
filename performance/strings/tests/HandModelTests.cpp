// Key packages played through the real engine and string side: string and fret finding, added
// notes, picking direction, amplitude and the appointed strings.
#include "StringsRig.h"

#include <gtest/gtest.h>

#include <regex>
#include <StderrCapture.h>

#include <set>
#include <sstream>
#include <thread>

using stringstest::StringsRig;

namespace
{
/** The plucks of the first guitar in a log, as "string:fret" in play order. */
std::vector<std::string> firstGuitarPositions (const std::string& log)
{
    std::vector<std::string> out;
    // The anchored "g1 play" lets only the first guitar's plucks through and skips stop and
    // handover lines. A line starting "500 g1 play s3 f7" gives "3:7".
    static const std::regex pluck (R"(^\d+ g1 play s(\d) f(\d+))");
    std::istringstream lines (log);
    for (std::string line; std::getline (lines, line);)
        if (std::smatch m; std::regex_search (line, m, pluck))
            out.push_back (m[1].str() + ":" + m[2].str());
    return out;
}

std::vector<int> firstGuitarDirections (const std::string& log)
{
    std::vector<int> out;
    // The digit after "dn" is what StringsRig prints from the pluck's downFlag. Each logged pluck
    // gives one entry, so a chord gives as many entries as it has plucks.
    static const std::regex pluck (R"(^\d+ g1 play .* dn(\d))");
    std::istringstream lines (log);
    for (std::string line; std::getline (lines, line);)
        if (std::smatch m; std::regex_search (line, m, pluck))
            out.push_back (std::stoi (m[1].str()));
    return out;
}

/** Plays `keys` together at velocity v and runs the blocks until they sound. */
void play (StringsRig& r, std::initializer_list<int> keys, int v = 100, int blocks = 12)
{
    // All keys are sent before the first block runs, so they can be taken as one chord instead of
    // as notes following each other.
    for (int k : keys)
        r.rig.noteOn (k, v, 0);
    r.rig.blocks (blocks);
}

void release (StringsRig& r, std::initializer_list<int> keys, int blocks = 12)
{
    for (int k : keys)
        r.rig.noteOff (k, 0);
    r.rig.blocks (blocks);
}

// Leaves the other timings at their defaults. The picking test's gaps of about 100 and 400 ms lie
// below and above all four values here, so its result doesn't hang on which of them applies.
StringSideTimings tunedGaps()
{
    StringSideTimings t;
    t.speedMeterGapMs = 192.965f;
    t.alternatorGapMs = { 250.575f, 124.904f, 259.77f };
    return t;
}
} // namespace

TEST (StringSide, TunedTimingsBecomeSamplesAtPrepare)
{
    enginetest::RecordingOutput out;
    GuitarStrings strings (out);
    strings.setTimings (StringSideTimings::tuned());
    // The millisecond values become samples only here, where the rate is known, so the timings
    // have to be set first. The fraction is cut off, not rounded: 0.179 * 48 = 8.59 gives 8, and
    // 3.726 * 48 = 178.85 gives 178.
    strings.prepare (48000.0);
    auto& h = strings.humaniser (StringPlayer::packageSource);
    EXPECT_EQ (h.early, 8);     // 0.179 ms
    EXPECT_EQ (h.late, 0);
    EXPECT_EQ (h.gap, 178);     // 3.726 ms
    EXPECT_FLOAT_EQ (strings.getTimings().alternatorGapMs[0], 250.575f);
    EXPECT_FLOAT_EQ (strings.getTimings().strumRows[StringSideTimings::mutedRow].curve, 0.987f);
}

TEST (HandModel, KeysBelowTheNeck)
{
    StringsRig r;
    play (r, { 34 });
    EXPECT_TRUE (firstGuitarPositions (r.log).empty()) << r.log;

    StringsRig dropped;
    // With this switch on, key 34 is found at fret 1 of string 7, which puts that open string at
    // 33. Without it no string reaches down to 34, so the key is left unplayed.
    dropped.rig.param (EngineParam::dropA, 1.0f, 0);
    play (dropped, { 34 });
    EXPECT_EQ (firstGuitarPositions (dropped.log), (std::vector<std::string> { "7:1" }));
}

TEST (HandModel, AddedNotes)
{
    struct Case
    {
        const char* name;
        int param;
        std::vector<int> keys;
        size_t plucks;
    };
    // The last case sits just past the neck: 82 + 7 = 89, while string 1 is 64 when open and ends
    // at 64 + 24 = 88. The added fifth is left out and the played key still sounds.
    const Case cases[] = {
        { "octaves add the octave above", EngineParam::playOctaves, { 48, 55 }, 3 },
        { "an exact octave adds nothing", EngineParam::playOctaves, { 48, 60 }, 2 },
        { "one key fifth", EngineParam::oneKeyFifth, { 60 }, 2 },
        { "no fifth above the top key", EngineParam::oneKeyFifth, { 82 }, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StringsRig r;
        r.rig.param (c.param, 1.0f, 0);
        for (int k : c.keys)
            r.rig.noteOn (k, 100, 1);
        r.rig.blocks (12);
        EXPECT_EQ (firstGuitarPositions (r.log).size(), c.plucks) << r.log;
    }
}

TEST (HandModel, SlideStaysOnTheString)
{
    StringsRig r;
    r.rig.param (EngineParam::slideCc, ParamConversion::valueOfChoice (100, 128), 0);
    play (r, { 50 });
    // The first key is released and its blocks have run before the next key arrives, so the hand
    // meets two notes in succession and not a chord.
    release (r, { 50 });
    play (r, { 53 });
    const auto positions = firstGuitarPositions (r.log);
    ASSERT_EQ (positions.size(), 2u) << r.log;
    // Positions read "string:fret", so character 0 is the string and the text from character 2 is
    // the fret. Going from key 50 to 53 on one string must move exactly 3 frets.
    EXPECT_EQ (positions[0].substr (0, 1), positions[1].substr (0, 1));
    EXPECT_EQ (std::stoi (positions[1].substr (2)) - std::stoi (positions[0].substr (2)), 3);
}

TEST (HandModel, ChordFitsAboveItsLowestString)
{
    // The lowest key 64 first lands on string 1 at fret 0; three keys need three strings from the
    // lowest one up, so it moves to string 2 (fret 5) and on to string 3 (fret 9, plus 4 from
    // string 2); the others then fit on strings 2 and 1.
    StringsRig r;
    r.rig.param (EngineParam::fretPosition, ParamConversion::valueOfChoice (0, 25), 0);
    play (r, { 64, 67, 71 });
    // Without strum time all three fall due together, handed over string by string.
    EXPECT_EQ (firstGuitarPositions (r.log), (std::vector<std::string> { "1:7", "2:8", "3:9" })) << r.log;
    // The plucks are handed over from string 1 upwards, so the last one is also the chord's lowest
    // key. Open string 3 is 55, and 55 + 9 = 64.
    EXPECT_EQ (r.strings().lastPositionPlayed(), StringFret (3, 9));
    EXPECT_EQ (r.strings().lastNotePlayed(), 64);
}

TEST (HandModel, PickingAlternatesOnlyWhenFast)
{
    struct Case
    {
        int gapBlocks;   // 64-sample blocks between the notes
        std::vector<int> directions;
    };
    // 69 blocks of 64 samples are 4416 samples, which is 100 ms at 44.1 kHz; 276 blocks are four
    // times that. A direction of 1 is a down stroke.
    const Case cases[] = {
        { 69, { 1, 0 } },    // ~100 ms: under the single-note gap, alternates although "down picking" is on
        { 276, { 1, 1 } },   // ~400 ms: both follow the selector
    };
    for (const auto& c : cases)
    {
        StringsRig r (1, tunedGaps());
        r.rig.noteOn (60, 100, 0);
        r.rig.block();
        r.rig.noteOff (60, 0);
        // One block has already run since the first note, so one fewer is run here to keep the two
        // note-ons exactly gapBlocks apart.
        r.rig.blocks (c.gapBlocks - 1);
        r.rig.noteOn (62, 100, 0);
        r.rig.blocks (12);
        EXPECT_EQ (firstGuitarDirections (r.log), c.directions) << r.log;
    }
}

TEST (HandModel, TappingThresholdExtremesGiveFiniteAmplitudes)
{
    // The thresholds cover both ends of the range and the velocities lie at or next to them. A
    // scaling over the span between threshold and range end would have zero width there and could
    // divide by zero.
    for (int threshold : { 0, 1, 127 })
        for (int velocity : { 1, 64, 126, 127 })
        {
            StringsRig r;
            r.rig.parameters.setChoice (EngineParam::tappingThr, threshold);
            r.rig.param (EngineParam::mutingCc, ParamConversion::valueOfChoice (60, 128), 0);   // muting switch 1
            play (r, { 60 }, velocity);
            std::smatch m;
            // Letters are allowed in the number so that a printed "nan" or "inf" is captured too
            // and reaches the range check, instead of showing up as a missing match.
            ASSERT_TRUE (std::regex_search (r.log, m, std::regex (R"(amp(-?[\d.a-z]+))"))) << r.log;
            const float amp = std::stof (m[1].str());
            // NaN compares false with everything, so this range check also fails for it and needs
            // no separate test.
            EXPECT_TRUE (amp >= 0.0f && amp <= 1.0f) << threshold << " " << velocity << " " << r.log;
        }
}

TEST (HandModel, StopGestureEndsEveryString)
{
    StringsRig r;
    // These keys are not released, so their strings are still sounding when the gesture arrives
    // and there is something to stop.
    play (r, { 40, 47, 52 });
    const auto plucks = firstGuitarPositions (r.log).size();
    // From here on the log holds only what the gesture causes. The rig writes one line per event,
    // so counting newlines counts stops: three plucks on the first guitar mean six lines over
    // both.
    r.log.clear();
    play (r, { 48, 50, 52, 54, 55 }, 100, 40);
    EXPECT_TRUE (firstGuitarPositions (r.log).empty()) << r.log;
    EXPECT_EQ ((size_t) std::count (r.log.begin(), r.log.end(), '\n'), 2 * plucks) << r.log;   // both guitars stopped
    EXPECT_NE (r.log.find ("g1 stop"), std::string::npos);
}

//==============================================================================
TEST (AppointedStrings, RequestsPlayAndStopTheirString)
{
    StringsRig r;
    auto& strings = r.strings();

    // Fret -1 asks for a stop. The request is accepted even though the string is silent;
    // acceptance only says that it was queued, and the block then finds nothing to end.
    EXPECT_TRUE (strings.requestAppointed (3, -1));   // nothing on string 3: nothing happens
    r.rig.block();
    EXPECT_EQ (r.log, "");

    EXPECT_TRUE (strings.requestAppointed (3, 5));
    EXPECT_TRUE (strings.requestAppointed (5, 2));
    r.rig.blocks (2);
    EXPECT_EQ (firstGuitarPositions (r.log), (std::vector<std::string> { "3:5", "5:2" })) << r.log;
    // Open string 3 is 55, so fret 5 makes this note 60.
    EXPECT_EQ (strings.appointed (3).note, GuitarNeckInfo::noteAt (3, 5, false));

    // Two requests on one string in one block: the first note stops, the second starts; string 5
    // keeps sounding.
    r.log.clear();
    EXPECT_TRUE (strings.requestAppointed (3, 7));
    EXPECT_TRUE (strings.requestAppointed (3, 9));
    r.rig.blocks (2);
    EXPECT_EQ (firstGuitarPositions (r.log), (std::vector<std::string> { "3:9" })) << r.log;
    // Stops and handovers also print their string, so the absence of "s5" shows that string 5 was
    // neither plucked again nor ended.
    EXPECT_EQ (r.log.find ("s5"), std::string::npos) << r.log;

    // Out-of-range requests are refused at the door.
    EXPECT_FALSE (strings.requestAppointed (0, 3));
    EXPECT_FALSE (strings.requestAppointed (8, 3));
    EXPECT_FALSE (strings.requestAppointed (2, 25));
    EXPECT_FALSE (strings.requestAppointed (2, -2));

    // Prepare drops pending requests and forgets the notes without stopping them.
    EXPECT_TRUE (strings.requestAppointed (1, 0));
    r.rig.engine.prepare (enginetest::Rig::rate);
    r.log.clear();
    r.rig.blocks (2);
    EXPECT_EQ (r.log, "");
    EXPECT_EQ (strings.appointed (3).package, nullptr);
}

TEST (AppointedStrings, FullQueueDropsAndCountsWithoutWaiting)
{
    AppointedRequestQueue queue;
    // The capture has to exist before the first refused push, because the message is written at
    // that moment and not repeated.
    gvn::test::StderrCapture capture;
    for (size_t i = 0; i < AppointedRequestQueue::capacity; ++i)
        ASSERT_TRUE (queue.push ({ 1, 0, 0 }));
    // Both refusals are counted, but only the first may write a line; a flood of requests must not
    // turn into a flood of messages.
    EXPECT_FALSE (queue.push ({ 1, 0, 0 }));
    EXPECT_FALSE (queue.push ({ 1, 0, 0 }));
    EXPECT_EQ (queue.droppedCount(), 2);
    const auto text = capture.text();
    EXPECT_EQ (std::count (text.begin(), text.end(), '\n'), 1) << text;   // said once

    AppointedRequestQueue::Request r;
    EXPECT_TRUE (queue.pop (r));
    EXPECT_TRUE (queue.push ({ 2, 3, 0 }));   // room again after a pop
}

TEST (AppointedStrings, ProducersOnOtherThreadsLoseNothingBelowCapacity)
{
    AppointedRequestQueue queue;
    constexpr int producers = 3, perProducer = 20000;
    std::atomic<bool> go { false };
    std::vector<std::thread> threads;
    // Each producer marks its requests with its number as the string (1 to 3) and a running count
    // in wallClockMs, which lets the consumer check every producer's order on its own.
    for (int p = 0; p < producers; ++p)
        threads.emplace_back ([&, p] {
            while (! go.load())
                std::this_thread::yield();
            for (int i = 0; i < perProducer; ++i)
                while (! queue.push ({ (std::int8_t) (p + 1), (std::int16_t) (i % 25), i }))
                    std::this_thread::yield();
        });
    go = true;

    // Starting at -1 makes 0 the first expected count of each producer.
    std::array<std::int64_t, producers> last { -1, -1, -1 };
    int taken = 0;
    AppointedRequestQueue::Request r;
    while (taken < producers * perProducer)
    {
        // An empty queue only means that the producers are behind, not that they are done; the
        // loop ends on the number taken, 60000 in all.
        if (! queue.pop (r))
        {
            std::this_thread::yield();
            continue;
        }
        auto& l = last[(size_t) r.string - 1];
        ASSERT_EQ (r.wallClockMs, l + 1);   // each producer's requests in order, none lost
        l = r.wallClockMs;
        ++taken;
    }
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE (queue.pop (r));
}

//==============================================================================
TEST (StringSide, BlockPathAllocatesNothingAndLeaksNoPluck)
{
    StringSideTimings timings;
    timings.humaniseEarlyMs = 2.0f;
    timings.humaniseLateMs = 1.0f;
    timings.humaniseGapMs = 3.7f;
    timings.strumRows = { { { 3.5f, 0.5f, 0.15f, 0.0f }, { 2.7f, 1.0f, 0.25f, 0.0f }, { 1.9f, 1.0f, 0.13f, 0.0f } } };
    StringsRig r (3, timings);
    // Replaces the rig's logging callbacks, whose string building would allocate inside the blocks
    // and be counted against the string side.
    r.rig.out.onPlayPluck = [] (StrPluck*, StrPluck& p) { return stringstest::playedPerfOf (p); };
    r.rig.out.onStopPluck = nullptr;
    r.rig.parameters.setChoice (EngineParam::downPicking, 0);
    r.rig.param (EngineParam::doubling, 1.0f, 0);
    r.rig.param (EngineParam::strummingSpeed, 0.1f, 0);

    const auto playFor = [&r] (int rounds) {
        static const int chords[3][4] = { { 40, 47, 52, 56 }, { 45, 52, 57, 61 }, { 38, 45, 50, 57 } };
        for (int i = 0; i < rounds; ++i)
        {
            const auto& c = chords[i % 3];
            // Velocity runs within 60 to 126, the start offset stays inside a 64-sample block, and
            // the appointed string and fret cycle through 1 to 7 and 0 to 24.
            for (int k : c)
                r.rig.noteOn (k, 60 + (i * 13) % 67, i % 64);
            r.strings().requestAppointed (1 + i % 7, i % 25);
            r.rig.blocks (30);
            for (int k : c)
                r.rig.noteOff (k, 0);
            r.rig.blocks (3);
            r.rig.out.calls.clear();
        }
    };

    // The pool is shared by the whole process, so only the difference from the count taken before
    // playing means anything.
    const auto inUse = [] { return StrPluck::Pool::getInstance().totalItems() - StrPluck::Pool::getInstance().freeItems(); };
    const auto inUseBefore = inUse();
    // 40 rounds go through all three chords, seven strings and 25 frets, so first-time allocations
    // are over before counting begins.
    playFor (40);   // warm: pools created, everything reached once

    if (gvn::test::AllocationCounter::available())
    {
        gvn::test::AllocationCounter counter;
        counter.pause();
        r.rig.counter = &counter;
        playFor (60);
        r.rig.counter = nullptr;
        EXPECT_EQ (counter.count(), 0u);
    }

    r.rig.blocks (200);
    // Plucks still held as predecessors or pending after the blocks are given up by prepare;
    // without it they would look like leaks.
    r.rig.engine.prepare (enginetest::Rig::rate);
    EXPECT_EQ (inUse(), inUseBefore) << "every pluck went back to its pool";
}
