// Seeded random playing against invariants: every played package is stopped, the pools come back
// to their baseline, nothing sounds before its input time plus the chord wait, and the block path
// allocates nothing once warm.
#include "EngineTestRig.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <random>

using namespace enginetest;

namespace
{
struct PoolLevels
{
    std::size_t params, marks, packages, events;

    static PoolLevels now()
    {
        return { ParamPackage::Pool::getInstance().freeItems(), StopMark::Pool::getInstance().freeItems(),
                 MultiKeyPackage::Pool::getInstance().freeItems(), DelayedNoteOffEvent::Pool::getInstance().freeItems() };
    }

    bool operator== (const PoolLevels& o) const
    {
        return params == o.params && marks == o.marks && packages == o.packages && events == o.events;
    }
};

/** Random playing: notes mostly in the pitch range, some key switches, technique keys, noises,
    the pedal, pitch bend and a few parameter changes; keys are released later at random. */
class RandomPlayer
{
public:
    RandomPlayer (Rig& r, unsigned seed) : rig (r), random (seed) {}

    void playBlocks (int n)
    {
        for (int b = 0; b < n; ++b)
        {
            // About one event every six blocks, so that packages close between bursts.
            const int count = pick (0, 11) == 0 ? pick (1, 3) : 0;
            for (int e = 0; e < count; ++e)
                oneEvent (pick (0, Rig::blockSize - 1));
            rig.block();
        }
    }

    void releaseAll()
    {
        for (int k = 0; k < 128; ++k)
            if (rig.engine.keyDown[(size_t) k])
                rig.noteOff (k, 0);
        rig.param (EngineParam::sustainPedal, 0.0f, 1);
        rig.blocks (40);
    }

    /** Every press of each key, by time (the engine handles a block's events in time order). */
    std::map<int, std::multiset<EngineTime>> presses;

private:
    int pick (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); }

    void oneEvent (int position)
    {
        const auto time = rig.engine.getSampleClock() + position;
        const int roll = pick (0, 99);
        if (roll < 45)
        {
            int key = pick (36, 84);
            const int kind = pick (0, 19);
            if (kind == 0)
                key = pick (24, 29);
            else if (kind == 1)
                key = pick (5, 23);
            else if (kind == 2)
                key = pick (89, 127);
            else if (kind == 3)
                key = pick (30, 35);
            rig.noteOn (key, pick (1, 127), position);
            presses[key].insert (time);
        }
        else if (roll < 85)
        {
            rig.noteOff (pick (3, 127), position);
            for (int k = 0; k < 128; ++k)
                if (rig.engine.keyDown[(size_t) k] && pick (0, 3) == 0)
                    rig.noteOff (k, position);
        }
        else if (roll < 90)
            rig.controller (64, pick (0, 127), position);
        else if (roll < 93)
            rig.pitchBend (pick (0, 16383), position);
        else if (roll < 95)
            rig.param (EngineParam::legatoMode, (float) pick (0, 1), position);
        else if (roll < 97)
            rig.param (EngineParam::doubling, (float) pick (0, 1), position);
        else if (roll < 98)
            rig.controller (123, 0, position);
        else
            rig.param (EngineParam::volKnob, 0.5f, position);
    }

    Rig& rig;
    std::mt19937 random;
};
} // namespace

TEST (EngineProperties, EveryPlayedPackageIsStoppedAndThePoolsComeBack)
{
    for (unsigned seed = 1; seed <= 12; ++seed)
    {
        Rig rig;
        const auto baseline = PoolLevels::now();
        RandomPlayer player (rig, seed);

        rig.strings.onPlay = [&] (MultiKeyPackage& p, EngineTime t) {
            // The latest press of each key up to the play time lies at least the chord wait back:
            // a package never closes early, nor takes in a key pressed after it closed.
            for (auto& key : p.keyList)
            {
                const auto& times = player.presses[key.keyNumber];
                auto latest = times.upper_bound (t);
                ASSERT_NE (latest, times.begin()) << "seed " << seed << " key " << (int) key.keyNumber << " played unpressed";
                EXPECT_GE (t, *std::prev (latest) + rig.wait()) << "seed " << seed << " key " << (int) key.keyNumber;
            }
        };

        player.playBlocks (3000);
        player.releaseAll();

        EXPECT_EQ (rig.engine.countSounding(), 0) << "seed " << seed;
        EXPECT_EQ (rig.engine.countDelayed(), 0) << "seed " << seed;
        EXPECT_EQ (rig.engine.countOrphans(), 0) << "seed " << seed;
        EXPECT_EQ (rig.engine.currentPackage(), nullptr) << "seed " << seed;
        rig.strings.stopped.erase (-1); // the marks of stop gestures, which play nothing
        EXPECT_EQ (rig.strings.played, rig.strings.stopped) << "seed " << seed;
        EXPECT_GT (rig.strings.played.size(), 20u) << "seed " << seed << " plays enough to mean something";

        std::set<double> voices, stoppedVoices;
        std::int64_t voice = 0; // the recorder numbers voices 1, 2, ...
        for (const auto& c : rig.out.calls)
        {
            if (std::string (c.op) == "playNoise")
                voices.insert ((double) ++voice);
            else if (std::string (c.op) == "stopNoise" && c.b > 0)
                stoppedVoices.insert (c.b);
        }
        EXPECT_EQ (voices, stoppedVoices) << "seed " << seed << ": every noise voice is stopped";

        rig.controller (123, 0, 0);
        rig.block();
        rig.engine.prepare (Rig::rate);
        EXPECT_TRUE (PoolLevels::now() == baseline) << "seed " << seed << ": no leaked package, mark or event";
    }
}

TEST (EngineProperties, TheBlockPathAllocatesNothingOnceWarm)
{
    if (! gvn::test::AllocationCounter::available())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    Rig rig;
    rig.strings.track = false;
    RandomPlayer warm (rig, 99);
    warm.playBlocks (300);
    warm.releaseAll();
    rig.out.calls.clear();

    gvn::test::AllocationCounter counter;
    counter.pause();
    rig.counter = &counter;

    RandomPlayer player (rig, 7);
    player.playBlocks (300);
    player.releaseAll();

    EXPECT_EQ (counter.count(), 0u);
    EXPECT_LT (rig.out.calls.size(), rig.out.calls.capacity()) << "the recorder itself stayed in its reserve";
}
