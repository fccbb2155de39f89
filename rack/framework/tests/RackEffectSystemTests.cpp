/*
 * Puts the rack's effect chain through edits and audio blocks and checks that both sides agree. An
 * edit such as insertEffect or replaceChain changes the chain seen by getChainIndices at once,
 * while the list seen by runningIndices follows when a processed block takes the change over, so
 * the tests run blocks between an edit and its check. ChainModel repeats the editing rules on
 * plain vectors as the reference for random edits. Other tests cover preparing and releasing
 * effects, host notices, lock contention, usage seconds and edits racing a real audio thread.
 */
#include "RackTestEffects.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

using namespace racktest;

namespace
{
/** Every effect instance of the type table, by index in system. */
constexpr int numPositions = numRackEffectTypes * instancesPerRackEffectType;

/** What the chain should hold: indices in system in chain order, and each effect's switch and
    gain parameter as the edits leave them. */
struct ChainModel
{
    std::vector<int> chain;
    std::vector<float> switchValue = std::vector<float> (numPositions, 0.0f);
    // Starts at 0.5, the gain default that an effect also returns to when it leaves the chain.
    std::vector<float> gainValue = std::vector<float> (numPositions, 0.5f);

    bool contains (int index) const { return std::find (chain.begin(), chain.end(), index) != chain.end(); }

    // Takes the lowest free instance of the type, so the result depends on which instances are
    // already chained. With indices 0 and 2 in use, the first type gets 1; with all three in use
    // the insert fails even if the chain has room.
    bool insert (int typeID, int position)
    {
        if (chain.size() >= 60)
            return false;
        for (int instance = 1; instance <= 3; ++instance)
        {
            const int index = rackEffectIndexInSystem (typeID, instance);
            if (! contains (index))
            {
                // Clamping makes each position usable: with 5 entries, -2 inserts at the front and
                // 8 appends at 5.
                chain.insert (chain.begin() + std::clamp (position, 0, (int) chain.size()), index);
                // Inserting switches the effect on. A type without a switch has an ordinary
                // parameter in that place, so nothing is recorded for it.
                if (findRackEffectType (typeID)->hasOnOffSwitch)
                    switchValue[(size_t) index] = 1.0f;
                return true;
            }
        }
        return false;
    }

    // Puts a departing effect back to its defaults, so a later insert finds no trace of earlier
    // knob turns.
    void leave (int index)
    {
        // Three consecutive indices share one table row, so dividing by 3 finds the type: index 7
        // gives row 2.
        if (rackEffectTypes[(size_t) index / 3].hasOnOffSwitch)
            switchValue[(size_t) index] = 0.0f;
        gainValue[(size_t) index] = 0.5f;
    }

    bool remove (int i)
    {
        if (i < 0 || i >= (int) chain.size())
            return false;
        // Has to come before the erase, which would put another effect, or none, at position i.
        leave (chain[(size_t) i]);
        chain.erase (chain.begin() + i);
        return true;
    }

    // Clamps both ends first and only then compares them, so a move can collapse into a refusal:
    // in a chain of 3, moving 5 to 7 becomes 2 to 2 and changes nothing.
    bool move (int from, int to)
    {
        if (chain.empty())
            return false;
        from = std::clamp (from, 0, (int) chain.size() - 1);
        to = std::clamp (to, 0, (int) chain.size() - 1);
        if (from == to)
            return false;
        const int moved = chain[(size_t) from];
        chain.erase (chain.begin() + from);
        // The target counts in the list already shortened by the erase. Since it is at most the
        // old size minus 1, it is at worst the new end, which insert accepts.
        chain.insert (chain.begin() + to, moved);
        return true;
    }

    // Drops indices out of range, repeats, and whatever comes after 60 accepted entries. Unlike
    // insert, it leaves the switch of a newcomer as it was, so an effect that was off joins
    // switched off.
    void replace (const std::vector<int>& indices)
    {
        std::vector<int> next;
        for (int index : indices)
            if (index >= 0 && index < numPositions && next.size() < 60 && std::find (next.begin(), next.end(), index) == next.end())
                next.push_back (index);
        // Compares against the old chain, so it must run before the assignment below. Effects
        // found in both lists keep their switch and gain.
        for (int index : chain)
            if (std::find (next.begin(), next.end(), index) == next.end())
                leave (index);
        chain = next;
    }
};

// Gives the chain that many chances to take edits over. The buffers are filled once, so each block
// after the first processes the output of the one before.
void runBlocks (FullRack& rack, int numBlocks)
{
    float left[16], right[16];
    std::fill (left, left + 16, 0.25f);
    std::fill (right, right + 16, -0.25f);
    PlayPosition position;
    for (int b = 0; b < numBlocks; ++b)
        rack.host.getChain().process (left, right, nullptr, nullptr, 16, rack.host.getScratch(), false, position);
}

// Shows what the audio side runs, which may lag behind getChainIndices until a block has taken the
// edits over. Only the first n slots of the array are filled.
std::vector<int> runningIndices (RackEffectSystem& chain)
{
    std::array<RackEffect*, RackEffectSystem::maxChainLength> running {};
    const int n = chain.copyRunningList (running);
    std::vector<int> indices;
    for (int i = 0; i < n; ++i)
        indices.push_back (running[(size_t) i]->getIndexInSystem());
    return indices;
}
} // namespace

// Applies each random edit to the chain and the model alike, compares the return values on the
// spot, and compares the whole state after each batch.
TEST (RackChain, RandomEditsFollowTheReferenceModel)
{
    FullRack rack;
    auto& chain = rack.host.getChain();
    ChainModel model;
    // The fixed seed repeats the same edits on each run with the same standard library, so a
    // failing batch number can be reproduced.
    std::mt19937 rng (1234);
    auto pick = [&rng] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); };

    for (int batch = 0; batch < 300; ++batch)
    {
        const int edits = pick (1, 6);
        for (int e = 0; e < edits; ++e)
        {
            // Half of the draws insert. A 9 fills the chain up, and so does a 7 while the chain is
            // empty, because there is no knob to turn then.
            const int op = pick (0, 9);
            const int count = (int) model.chain.size();
            if (op <= 4)
            {
                // Few types, so instances run out often; positions beyond the end are clamped.
                const int typeID = firstRackEffectTypeID + (pick (0, 3) == 0 ? pick (0, numRackEffectTypes - 1) : pick (0, 2) * 3);
                const int position = pick (-2, count + 3);
                EXPECT_EQ (chain.insertEffect (typeID, position), model.insert (typeID, position));
            }
            else if (op == 5)
            {
                // The range includes -1 and count, one step outside the chain at either end, so
                // refusals are compared too.
                const int i = pick (-1, count);
                EXPECT_EQ (chain.removeEffect (i), model.remove (i));
            }
            else if (op == 6)
            {
                const int from = pick (-3, count + 3), to = pick (-3, count + 3);
                EXPECT_EQ (chain.moveEffect (from, to), model.move (from, to));
            }
            else if (op == 7 && count > 0)
            {
                // The user turns a knob of an effect in the chain.
                const int index = model.chain[(size_t) pick (0, count - 1)];
                const float v = (float) pick (0, 100) / 100.0f;
                // Local parameter 0 is the switch where there is one, so the gain sits at 1. For
                // types without a switch, parameter 0 is turned instead and the model doesn't
                // follow it.
                rack.host.setEffectParam (rack.probe (index), rack.probe (index).hasOnOffSwitch() ? 1 : 0, v);
                if (rack.probe (index).hasOnOffSwitch())
                    model.gainValue[(size_t) index] = v;
            }
            else if (op == 8)
            {
                std::vector<int> indices;
                // Draws below 0, past the last index and repeated ones are all likely here, which
                // exercises the filtering in the model's replace.
                const int n = pick (0, 70);
                for (int i = 0; i < n; ++i)
                    indices.push_back (pick (-5, 110));
                chain.replaceChain (indices);
                model.replace (indices);
            }
            else
            {
                // Fill up: the chain never takes more than 60.
                for (int i = 0; i < 25; ++i)
                {
                    const int typeID = firstRackEffectTypeID + pick (0, numRackEffectTypes - 1);
                    // The position stays at the count from before the loop, so each accepted
                    // effect lands in front of the one added just before it.
                    EXPECT_EQ (chain.insertEffect (typeID, count), model.insert (typeID, count));
                }
            }
        }

        // One block must be enough for the running list to match, even after six edits.
        runBlocks (rack, pick (1, 3));

        ASSERT_EQ (chain.getChainIndices(), model.chain) << "batch " << batch;
        ASSERT_EQ (runningIndices (chain), model.chain) << "batch " << batch;
        ASSERT_LE (model.chain.size(), 60u);

        for (int index = 0; index < numPositions; ++index)
        {
            auto& p = rack.probe (index);
            ASSERT_EQ (p.isInChain(), model.contains (index)) << index;
            // Types without a switch are left out, because the model keeps no values for their
            // parameters.
            if (p.hasOnOffSwitch())
            {
                ASSERT_EQ (p.paramValue (0), model.switchValue[(size_t) index]) << "switch of " << index << " batch " << batch;
                ASSERT_EQ (p.paramValue (1), model.gainValue[(size_t) index]) << "gain of " << index << " batch " << batch;
            }
            // A chained effect has been through at least one block by now, so no requested reset
            // may still be pending. Effects outside the chain may have one waiting.
            if (model.contains (index))
            {
                ASSERT_EQ (p.getResetsDone(), p.getResetRequests()) << index;
            }
        }
    }
}

TEST (RackChain, FullChainAndUsedUpTypesRefuseInsertsWithoutCountingAChange)
{
    FullRack rack;
    auto& chain = rack.host.getChain();

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (chain.insertEffect (123476, 0));
    // The chain has plenty of room here; the insert fails because all three instances of the type
    // are in use.
    EXPECT_FALSE (chain.insertEffect (123476, 0));
    EXPECT_EQ (chain.getChainIndices(), (std::vector<int> { 2, 1, 0 }));   // first free instance each time

    runBlocks (rack, 3);   // each block takes one counted change over
    EXPECT_EQ (chain.getTakeoverCount(), 3);
    const int takeovers = chain.getTakeoverCount();
    // Three kinds of refusal: a used-up type, a move onto itself, and an index one past the last
    // entry. None may raise the takeover count in the blocks that follow.
    EXPECT_FALSE (chain.insertEffect (123476, 1));
    EXPECT_FALSE (chain.moveEffect (1, 1));
    EXPECT_FALSE (chain.removeEffect (3));
    runBlocks (rack, 2);
    EXPECT_EQ (chain.getTakeoverCount(), takeovers);

    // Starts at the second type because the first is used up. Three entries plus 19 types of three
    // make exactly 60, and position 99 is clamped to the end.
    for (int t = 1; t < numRackEffectTypes && chain.getChainIndices().size() < 60; ++t)
        for (int i = 0; i < 3; ++i)
            chain.insertEffect (firstRackEffectTypeID + t, 99);
    EXPECT_EQ (chain.getChainIndices().size(), 60u);
    // The last type still has free instances, so this refusal can only come from the length limit.
    EXPECT_FALSE (chain.insertEffect (firstRackEffectTypeID + numRackEffectTypes - 1, 0));
}

// Removing and inserting the same type brings back the same instance, because index 0 is again the
// lowest free one. That makes leftovers from its first stay visible.
TEST (RackChain, RemovedEffectComesBackWithDefaultsAndFreshState)
{
    FullRack rack;
    auto& chain = rack.host.getChain();
    auto& booster = rack.probe (0);

    chain.insertEffect (123476, 0);
    runBlocks (rack, 4);
    rack.host.setEffectParam (booster, 1, 0.9f);
    rack.host.setEffectParam (booster, 3, 1.0f);
    const int resetsBefore = booster.resets.load();

    chain.removeEffect (0);
    // No block has run since the removal, so the switch is turned off by the edit itself and not
    // by the takeover.
    EXPECT_FALSE (booster.isSwitchOn());
    // Lets the audio side drop the effect before it returns, so the next block sees a real
    // re-entry.
    runBlocks (rack, 1);
    EXPECT_TRUE (runningIndices (chain).empty());

    chain.insertEffect (123476, 0);
    // Only one block of 16 samples, so the switch fade has just begun when its level is checked
    // below.
    runBlocks (rack, 1);
    EXPECT_EQ (runningIndices (chain), (std::vector<int> { 0 }));
    EXPECT_TRUE (booster.isSwitchOn());
    EXPECT_FLOAT_EQ (booster.paramValue (1), 0.5f);
    EXPECT_EQ (booster.paramChoice (3), 0);
    EXPECT_GT (booster.resets.load(), resetsBefore);
    EXPECT_GT (booster.getSwitchLevel(), 0.0f);
    EXPECT_LT (booster.getSwitchLevel(), 0.02f);   // the fade restarted from silence
}

// Reset counts show which effects had their DSP state cleared: neighbours of an edit must keep
// theirs, or their sound would be interrupted.
TEST (RackChain, EffectInBothChainsKeepsItsStateUnlessAResetWasRequested)
{
    FullRack rack;
    auto& chain = rack.host.getChain();
    chain.insertEffect (123476, 0);
    chain.insertEffect (123477, 1);
    runBlocks (rack, 2);
    const int boostResets = rack.probe (0).resets.load();
    const int screamerResets = rack.probe (3).resets.load();

    // Inserting another effect leaves the others' DSP state alone.
    chain.insertEffect (123478, 0);
    runBlocks (rack, 1);
    EXPECT_EQ (rack.probe (0).resets.load(), boostResets);
    EXPECT_EQ (rack.probe (3).resets.load(), screamerResets);

    // A move requests a reset of the moved effect only.
    chain.moveEffect (2, 0);
    // The insert made the chain 6, 0, 3. Moving entry 2 to the front gives 3, 6, 0, so index 3 is
    // the effect that resets.
    runBlocks (rack, 1);
    EXPECT_EQ (rack.probe (3).resets.load(), screamerResets + 1);
    EXPECT_EQ (rack.probe (0).resets.load(), boostResets);
    EXPECT_EQ (runningIndices (chain), (std::vector<int> { 3, 6, 0 }));
}

// The blocks run on the same thread that holds the lock, so a block that waited for it would hang
// the test instead of failing it.
TEST (RackChain, BusyLockRunsTheOldChainAndTakesTheEditOverLater)
{
    FullRack rack;
    auto& chain = rack.host.getChain();
    chain.insertEffect (123476, 0);
    runBlocks (rack, 1);

    chain.insertEffect (123477, 1);
    // Taken after the insert has finished, so the edited chain already holds index 3 while the
    // audio side can't pick it up.
    chain.getLock().acquire();   // an editor holding the lock
    const int blocksBefore = rack.probe (3).blocks.load();
    runBlocks (rack, 3);
    EXPECT_EQ (chain.getBusyBlockCount(), 3);
    EXPECT_EQ (runningIndices (chain), (std::vector<int> { 0 }));
    EXPECT_EQ (rack.probe (3).blocks.load(), blocksBefore);
    chain.getLock().release();

    runBlocks (rack, 1);
    EXPECT_EQ (runningIndices (chain), (std::vector<int> { 0, 3 }));
    // The effect runs in the very block that takes it over, not one block later.
    EXPECT_EQ (rack.probe (3).blocks.load(), blocksBefore + 1);
}

TEST (RackChain, TakeoverAndProcessingAllocateNothing)
{
    if (! gvn::test::AllocationCounter::available())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    FullRack rack;
    auto& chain = rack.host.getChain();
    for (int t = 0; t < 20; ++t)
        chain.insertEffect (firstRackEffectTypeID + t, 99);
    runBlocks (rack, 1);
    // Both edits happen before the counter starts, so their own allocations don't count, while the
    // takeover they cause falls inside the measured blocks. Moving entry 0 to 3 turns 5, 9, 0, 44
    // into 9, 0, 44, 5.
    chain.replaceChain ({ 5, 9, 0, 44, 101, 60 });
    chain.moveEffect (0, 3);

    gvn::test::AllocationCounter counter;
    runBlocks (rack, 8);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_EQ (runningIndices (chain), (std::vector<int> { 9, 0, 44, 5, 101, 60 }));
    // Whatever scratch memory the effects took during a block has been handed back by its end.
    EXPECT_EQ (rack.host.getScratch().bytesInUse(), 0u);
}

// Follows one switch parameter through three stages: the notice sent by the edit, the section
// counter raised by the block, and the host notice held back until deliverHostAnnouncements.
TEST (RackChain, TakeoverTellsTheEditorAndDefersTheHostAnnouncement)
{
    FullRack rack;
    auto& chain = rack.host.getChain();
    auto* rackCounter = rack.host.sectionCounter (rackParameterSection);
    ASSERT_NE (rackCounter, nullptr);

    struct Listener : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float v) override { ++calls; last = v; }
        void parameterGestureChanged (int, bool) override {}
        int calls = 0;
        float last = -1.0f;
    } listener;

    auto& booster = rack.probe (0);
    auto* hostParam = rack.host.getParameters()[booster.param (0).hostIndex];
    hostParam->addListener (&listener);

    chain.replaceChain ({ 0 });   // the state loader: the switch is re-announced under the lock
    EXPECT_EQ (listener.calls, 1);

    const auto before = rackCounter->load();
    runBlocks (rack, 1);
    // The raised counter is how the takeover becomes visible to an editor that polls the section.
    EXPECT_GT (rackCounter->load(), before);
    EXPECT_EQ (listener.calls, 1);   // the audio thread told no host listener

    chain.deliverHostAnnouncements();
    EXPECT_EQ (listener.calls, 2);
    // The switch is still off because replaceChain, unlike insertEffect, doesn't turn a newcomer
    // on.
    EXPECT_EQ (listener.last, 0.0f);
    // Delivering uses the pending notice up, so a second call sends nothing.
    chain.deliverHostAnnouncements();
    EXPECT_EQ (listener.calls, 2);
    // The listener is a local declared after the rack and is destroyed first, so it must be
    // unhooked while it still exists.
    hostParam->removeListener (&listener);
}

TEST (RackChain, OnlyTheChainsEffectsArePreparedAndLeaversAreReleasedOnceTheAudioThreadLetsGo)
{
    // With false as the last argument no effect is prepared up front, so each prepare counted
    // below comes from an edit or a rate change.
    FullRack rack (44100.0, 512, false);
    auto& chain = rack.host.getChain();
    auto& booster = rack.probe (0);
    auto& screamer = rack.probe (3);

    for (auto* p : rack.probes)
    {
        EXPECT_EQ (p->prepares, 0);
        EXPECT_EQ (p->getSampleRate(), 44100.0);   // the rate reaches every effect
    }

    // Entering the chain prepares the effect at the current rate on the editing thread, before
    // the audio thread can run it.
    ASSERT_TRUE (chain.insertEffect (123476, 0));
    EXPECT_EQ (booster.prepares, 1);
    EXPECT_EQ (booster.preparedRate, 44100.0);
    EXPECT_EQ (booster.getPreparedRate(), 44100.0);
    runBlocks (rack, 2);

    // A new rate reaches the chained effect only.
    rack.host.prepareHost (96000.0, 512);
    EXPECT_EQ (booster.prepares, 2);
    EXPECT_EQ (booster.preparedRate, 96000.0);
    EXPECT_EQ (screamer.prepares, 0);
    EXPECT_EQ (screamer.getSampleRate(), 96000.0);

    // An effect that joins later gets the current rate, through a state load too.
    chain.replaceChain ({ 0, 3 });
    EXPECT_EQ (screamer.prepares, 1);
    EXPECT_EQ (screamer.preparedRate, 96000.0);
    EXPECT_EQ (booster.prepares, 2);   // staying in the chain: not prepared again
    runBlocks (rack, 1);
    EXPECT_EQ (runningIndices (chain), (std::vector<int> { 0, 3 }));

    // A removed effect keeps its buffers while the audio thread still runs it...
    ASSERT_TRUE (chain.removeEffect (1));
    // The block that drops the effect hasn't run yet, so releasing it now would take buffers from
    // under the audio side.
    EXPECT_EQ (chain.releaseUnusedEffects(), 0);
    EXPECT_EQ (screamer.releases, 0);

    // ...and a re-insert before the audio thread let go needs no new prepare.
    ASSERT_TRUE (chain.insertEffect (123477, 1));
    EXPECT_EQ (screamer.prepares, 1);
    ASSERT_TRUE (chain.removeEffect (1));

    runBlocks (rack, 1);   // the audio thread unlinks it
    EXPECT_EQ (chain.releaseUnusedEffects(), 1);
    EXPECT_EQ (screamer.releases, 1);
    EXPECT_EQ (screamer.getPreparedRate(), 0.0);
    EXPECT_EQ (chain.releaseUnusedEffects(), 0);

    // Back in the chain: prepared again at the current rate.
    ASSERT_TRUE (chain.insertEffect (123477, 0));
    EXPECT_EQ (screamer.prepares, 2);
    EXPECT_EQ (screamer.preparedRate, 96000.0);
    runBlocks (rack, 4);

    // A prepare releases what is out of the chain and not run.
    chain.removeEffect (0);
    // The chain was 3, 0, so the removal took out index 3. It is out of the chain but still
    // running, and therefore has to follow the new rate until a block lets it go.
    rack.host.prepareHost (48000.0, 512);
    EXPECT_EQ (screamer.getPreparedRate(), 48000.0);   // still run until the next block's takeover
    runBlocks (rack, 1);
    EXPECT_EQ (chain.releaseUnusedEffects(), 1);
    EXPECT_EQ (booster.getPreparedRate(), 48000.0);

    // Each probe counts the blocks it ran while unprepared, which covers the whole sequence above.
    for (auto* p : rack.probes)
        EXPECT_EQ (p->unpreparedBlocks.load(), 0);
}

// Edits and releases from this thread race blocks on another. The final comparison waits until the
// audio thread has caught up and been joined, since before that the two lists may rightly differ.
TEST (RackChain, EditorThreadEditsWhileTheAudioThreadProcesses)
{
    FullRack rack (48000.0, 512, false);
    auto& chain = rack.host.getChain();
    std::atomic<bool> done { false };
    std::atomic<int> audioBlocks { 0 };

    std::thread audio ([&]
    {
        std::vector<float> left (16), right (16);
        PlayPosition position;
        while (! done.load())
        {
            std::fill (left.begin(), left.end(), 0.5f);
            std::fill (right.begin(), right.end(), 0.5f);
            chain.process (left.data(), right.data(), nullptr, nullptr, 16, rack.host.getScratch(), false, position);
            for (float v : left)
                ASSERT_TRUE (std::isfinite (v));
            audioBlocks.fetch_add (1);
        }
    });

    std::mt19937 rng (99);
    auto pick = [&rng] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); };
    for (int i = 0; i < 4000; ++i)
    {
        switch (pick (0, 4))
        {
            case 0: case 1: chain.insertEffect (firstRackEffectTypeID + pick (0, numRackEffectTypes - 1), pick (0, 60)); break;
            case 2: chain.removeEffect (pick (0, 59)); break;
            case 3: chain.moveEffect (pick (0, 59), pick (0, 59)); break;
            default:
            {
                std::vector<int> indices;
                for (int k = pick (0, 20); k > 0; --k)
                    indices.push_back (pick (0, 101));
                chain.replaceChain (indices);
                break;
            }
        }
        (void) chain.readChain();
        // Releasing between edits lets effects go through release and prepare again while the
        // audio thread runs, which is where a wrong order would show.
        if (i % 3 == 0)
            chain.releaseUnusedEffects();   // as the plug-ins' message-thread timer does
    }

    // Let the audio thread take the last edit over before stopping it.
    const int seen = audioBlocks.load();
    // Without the extra blocks the loop could stop before the last edit was picked up, and the
    // lists would differ for no real reason.
    while (audioBlocks.load() < seen + 50)
        std::this_thread::yield();
    done.store (true);
    audio.join();

    EXPECT_EQ (runningIndices (chain), chain.getChainIndices());
    EXPECT_EQ (rack.host.getScratch().bytesInUse(), 0u);
    for (auto* p : rack.probes)
    {
        EXPECT_EQ (p->isInChain(), p->isLinked());
        EXPECT_EQ (p->unpreparedBlocks.load(), 0) << "an effect ran after it was released, or before it was prepared";
    }
}

// The seconds are added when a chain is destroyed, so each rack lives inside the loop body and the
// totals are read after it.
TEST (RackChain, DestructionAddsWholeSecondsPerTypeToTheUsageCounters)
{
    EffectInfoCounter keepAlive;   // keeps the collector between the two chains
    auto* collector = EffectInfoCounter::get();
    // The collector may already hold seconds from other racks, which would spoil the exact totals
    // below.
    collector->effectSeconds.clear();

    for (int run = 0; run < 2; ++run)
    {
        // At 1000 Hz a block of 500 samples lasts 0.5 s, so three blocks give 1.5 s.
        FullRack rack (1000.0, 1000);
        auto& chain = rack.host.getChain();
        chain.insertEffect (123476, 0);
        chain.insertEffect (123476, 0);
        chain.insertEffect (123492, 0);
        // 1.5 s per instance: each adds 1 whole second; the third Booster is not in the chain.
        std::vector<float> l (1000), r (1000);
        PlayPosition position;
        for (int b = 0; b < 3; ++b)
            chain.process (l.data(), r.data(), nullptr, nullptr, 500, rack.host.getScratch(), false, position);
        EXPECT_DOUBLE_EQ (rack.probe (0).getSecondsProcessed(), 1.5);
    }

    // Each instance is rounded down on its own: 1 + 1 per chain gives 4 over two chains, whereas
    // rounding the sum of 3.0 s would give 6.
    EXPECT_EQ (collector->effectSeconds[123476], 4);   // 2 instances x 1 s x 2 chains
    EXPECT_EQ (collector->effectSeconds[123492], 2);
    EXPECT_EQ (collector->effectSeconds[123477], 0);   // every registered type gets an entry
}

namespace
{
/** A host that checks, at every parameter notice, that the chain's spin lock is free, and saves
    its state from inside the notice as some hosts do (reading the chain takes that lock). */
struct LockCheckingHost : juce::AudioProcessorListener
{
    explicit LockCheckingHost (RackTestHost& h) : host (h) { host.addListener (this); }
    ~LockCheckingHost() override { host.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        ++notices;
        // Reading the chain takes the same lock, so doing it while the lock is held would spin
        // forever on this thread. That case is counted instead.
        if (host.getChain().getLock().isHeld())
            ++noticesUnderLock;
        else
            (void) host.getChain().getChainIndices();
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    RackTestHost& host;
    int notices = 0, noticesUnderLock = 0;
};
} // namespace

TEST (RackChain, EditsTellTheHostOnlyAfterReleasingTheChainLock)
{
    FullRack rack;
    auto& chain = rack.host.getChain();
    // Declared after the rack, so it is destroyed first and can still unregister from a living
    // host.
    LockCheckingHost host (rack.host);

    ASSERT_TRUE (chain.insertEffect (123476, 0));
    ASSERT_TRUE (chain.insertEffect (123477, 1));
    ASSERT_TRUE (chain.moveEffect (0, 1));
    ASSERT_TRUE (chain.removeEffect (0));
    chain.replaceChain ({ 4, 9, 12 });
    chain.replaceChain ({ 9 });

    // Makes sure notices were sent at all; without them, the zero below would prove nothing.
    EXPECT_GT (host.notices, 6);
    EXPECT_EQ (host.noticesUnderLock, 0);
}

// The optional last argument names the effect the caller means. If the entry holds another one,
// for example because the chain changed in between, the edit is refused and leaves both chain and
// edit count alone.
TEST (RackChain, EditsNamingAnEffectAreRefusedWhenTheEntryHoldsAnother)
{
    FullRack rack;
    auto& chain = rack.host.getChain();
    chain.replaceChain ({ 0, 3, 6 });   // Booster, Screamer, Overdrive
    auto* booster = chain.getRegistered (0);
    auto* screamer = chain.getRegistered (3);

    const auto edits = chain.getEditCount();
    EXPECT_FALSE (chain.removeEffect (0, screamer));
    EXPECT_FALSE (chain.moveEffect (0, 2, screamer));
    EXPECT_EQ (chain.getChainIndices(), (std::vector<int> { 0, 3, 6 }));
    EXPECT_EQ (chain.getEditCount(), edits) << "a refused edit is no edit";

    // Moves the Booster to the end, giving 3, 6, 0, which is why the removal below names entry 2.
    EXPECT_TRUE (chain.moveEffect (0, 2, booster));
    EXPECT_EQ (chain.getEditCount(), edits + 1);
    EXPECT_TRUE (chain.removeEffect (2, booster));
    EXPECT_EQ (chain.getEditCount(), edits + 2);
    EXPECT_EQ (chain.getChainIndices(), (std::vector<int> { 3, 6 }));
    EXPECT_FALSE (booster->isInChain());
    EXPECT_EQ (booster->paramValue (0), 0.0f) << "switched off";
    EXPECT_EQ (rack.probe (0).paramValue (1), rack.host.parameter (rack.probe (0).getParamIndex (1)).defaultValue.load());

    chain.replaceChain ({ 3, 6 });
    EXPECT_EQ (chain.getEditCount(), edits + 3) << "a replacement counts even when it changes nothing";
}

#if defined(__linux__)
 #include <sys/resource.h>

namespace
{
// Counts how often the calling thread gave up the processor by itself, for example by blocking or
// sleeping. Preemption by the scheduler is counted elsewhere, so a busy machine doesn't raise it.
// It must be called on the thread being measured.
long voluntarySwitches()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

/** A host whose parameter notices take their time (a slow host UI). */
struct SlowHost : juce::AudioProcessorListener
{
    explicit SlowHost (RackTestHost& h) : host (h) { host.addListener (this); }
    ~SlowHost() override { host.removeListener (this); }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        // Stretches each edit that sends a notice. If the chain's lock were held meanwhile, the
        // audio thread would have ample time to run into it.
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    RackTestHost& host;
};
} // namespace

// Also run under ThreadSanitizer (build-tsan): editor edits race the audio thread's pick-up.
TEST (RackChain, AudioPickUpNeverWaitsForTheEditorAndTakesEveryEditOver)
{
    FullRack rack (48000.0, 512, false);
    auto& chain = rack.host.getChain();
    SlowHost slowHost (rack.host);
    std::atomic<bool> editing { true };
    std::atomic<int> waits { 0 }, blocks { 0 };

    std::thread audio ([&]
    {
        float left[16], right[16];
        PlayPosition position;
        while (editing.load())
        {
            std::fill (left, left + 16, 0.1f);
            std::fill (right, right + 16, 0.1f);
            // Read right before and after process, so only a wait inside the block is counted.
            const long before = voluntarySwitches();
            chain.process (left, right, nullptr, nullptr, 16, rack.host.getScratch(), false, position);
            if (voluntarySwitches() != before)
                waits.fetch_add (1);
            blocks.fetch_add (1);
        }
    });

    std::mt19937 rng (7);
    auto pick = [&rng] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (rng); };
    for (int i = 0; i < 600; ++i)
    {
        switch (pick (0, 3))
        {
            case 0: case 1: chain.insertEffect (firstRackEffectTypeID + pick (0, numRackEffectTypes - 1), pick (0, 60)); break;
            case 2: chain.removeEffect (pick (0, 59)); break;
            default: chain.moveEffect (pick (0, 59), pick (0, 59)); break;
        }
    }
    editing.store (false);
    // Joined first, because from here on this thread runs the blocks itself.
    audio.join();

    EXPECT_EQ (waits.load(), 0) << "an audio block gave up the processor (waited)";

    // Every edit is taken over within a bounded number of blocks once the editor is idle: one
    // block per counted change at most.
    const auto target = chain.getChainIndices();
    int extra = 0;
    // The 600 edits count at most one change each, so 600 blocks must do. The cap of 700 ends the
    // loop if the lists never meet and lets the checks below report it.
    while (runningIndices (chain) != target && extra < 700)
    {
        runBlocks (rack, 1);
        ++extra;
    }
    EXPECT_EQ (runningIndices (chain), target);
    EXPECT_LE (extra, 600);
}
#endif
