/*
 * Exercises the framework's runtime services: aligned memory, the one JUCE message manager and its
 * owners, objects deleted at shutdown, the identifier string pool and the shared random generator.
 * The message manager belongs to the whole process, so the tests that use it skip when one already
 * exists and end with none left. They capture standard error before they touch the layer and stop
 * the capture before reading its lines, which show who created and deleted the manager. Services
 * held in the shutdown chain are found there by address to check their priority.
 */
#include "AlignedMemory.h"
#include "FrameworkRuntime.h"
#include "IdentifierStringPool.h"
#include "ShutdownChain.h"
#include "StderrCapture.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace
{
using Lines = std::vector<std::string>;

int countLines (const Lines& lines, const std::string& text)
{
    return (int) std::count (lines.begin(), lines.end(), text);
}

struct AlignedCase
{
    std::size_t len, alignment;
};

/** Readable and the same in every build: the case's name in CTest. */
void PrintTo (const AlignedCase& c, std::ostream* os)
{
    *os << c.len << " bytes aligned to " << c.alignment;
}

// Empty because it only carries the parameter: each case below becomes a test of its own.
class AlignedMalloc : public ::testing::TestWithParam<AlignedCase>
{
};

/** An object deleted at shutdown that deletes another one in its destructor. */
struct Tracked : FrameworkDeletedAtShutdown
{
    explicit Tracked (std::vector<int>& l, int i, Tracked* v = nullptr) : log (l), id (i), victim (v) {}
    ~Tracked() override
    {
        // The id is logged before the victim goes, so an object always appears ahead of the one it
        // deletes.
        log.push_back (id);
        // Objects without a victim hold null here, and deleting null does nothing.
        delete victim;
    }
    std::vector<int>& log;
    int id;
    Tracked* victim;
};

/** The priority of the module's shutdown-chain node that holds the object, or -1 when none does
    (a node embeds its object right after its own few fields). */
int chainPriorityOf (const void* object)
{
    for (auto* node = pellum::details::ShutdownChain::module().head(); node != nullptr; node = node->next)
    {
        // An embedded object starts a few bytes after its node, so a distance of 24 is a match,
        // while a negative one or one beyond 64 belongs to another node and the walk goes on.
        const auto offset = static_cast<const char*> (object) - reinterpret_cast<const char*> (node);
        if (offset > 0 && offset <= 64)
            return node->priority;
    }
    return -1;
}

/** Skips a test when something else in this process already runs a JUCE message manager. */
#define SKIP_IF_MESSAGE_MANAGER_EXISTS()                                                  \
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)                    \
        GTEST_SKIP() << "a message manager already exists in this process";
} // namespace

TEST_P (AlignedMalloc, ReturnsAlignedBlocksThatRememberTheirLength)
{
    const auto c = GetParam();
    auto* block = static_cast<unsigned char*> (alignedMalloc (c.len, c.alignment));
    ASSERT_NE (block, nullptr);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (block) % c.alignment, 0u);
    EXPECT_EQ (alignedBlockSize (block), c.len);
    std::memset (block, 0x5a, c.len); // the whole length is usable (ASan checks the bounds)
    alignedFree (block);
}

// The cases include lengths that are no multiple of the alignment (100 and 16), an alignment far
// larger than the block (3 and 4096) and a 20 MiB block.
INSTANTIATE_TEST_SUITE_P (Cases, AlignedMalloc,
                          ::testing::Values (AlignedCase { 100, 16 }, AlignedCase { 1, 16 }, AlignedCase { 4096, 64 },
                                             AlignedCase { 20971520, 64 }, AlignedCase { 3, 4096 }, AlignedCase { 7, 8 }));

TEST (AlignedMallocEdges, ZeroNullAndImpossibleSizes)
{
    EXPECT_EQ (alignedMalloc (0, 16), nullptr);
    alignedFree (nullptr);
    // Adding just the alignment to this length would wrap round to 7, so the size must be refused
    // before a tiny block is allocated for it.
    EXPECT_THROW (alignedMalloc (std::numeric_limits<std::size_t>::max() - 8, 16), std::bad_alloc);
    // 24 is not a power of two, so it is refused as an alignment.
    EXPECT_THROW (alignedMalloc (16, 24), std::bad_alloc);
}

TEST (FrameworkRuntime, RacingCreatorsMakeOneMessageManager)
{
    SKIP_IF_MESSAGE_MANAGER_EXISTS();
    gvn::test::StderrCapture capture;
    // One slot per thread, so the two write their results without a lock.
    std::vector<juce::MessageManager*> seen (2);
    std::atomic<int> ready { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back ([&, t] {
            ++ready;
            // Each thread spins until both have arrived, so that the two calls come as close
            // together as possible.
            while (ready.load() < 2) {}
            seen[(std::size_t) t] = FrameworkRuntime::getMessageManager();
        });
    for (auto& t : threads)
        t.join();

    EXPECT_NE (seen[0], nullptr);
    EXPECT_EQ (seen[0], seen[1]);
    EXPECT_EQ (FrameworkRuntime::getMessageManagerWithoutCreating(), seen[0]);
    FrameworkRuntime::deleteMessageManager();
    EXPECT_EQ (FrameworkRuntime::getMessageManagerWithoutCreating(), nullptr);
    EXPECT_EQ (juce::MessageManager::getInstanceWithoutCreating(), nullptr);

    FrameworkRuntime::deleteMessageManager(); // none: does nothing, says nothing
    capture.stop();
    // Two threads asked and two deletions were requested, yet each line appears once.
    EXPECT_EQ (capture.lines(), (Lines { "message thread create good", "message thread delete good" }));
}

TEST (FrameworkRuntime, CreatorsAndDeletersRacingStayConsistent)
{
    SKIP_IF_MESSAGE_MANAGER_EXISTS();
    gvn::test::StderrCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([t] {
            for (int i = 0; i < 20; ++i)
            {
                // Threads 0 and 2 create in even rounds, 1 and 3 in odd ones, so creation and
                // deletion keep meeting. The pointer is only compared with null, as another thread
                // may delete the manager at once.
                if ((i + t) % 2 == 0)
                    EXPECT_NE (FrameworkRuntime::getMessageManager(), nullptr);
                else
                    FrameworkRuntime::deleteMessageManager();
            }
        });
    for (auto& t : threads)
        t.join();
    // Threads 1 and 3 finish with a creation (19 + 1 is even), so a manager may be left over; this
    // call evens out the counts.
    FrameworkRuntime::deleteMessageManager();
    capture.stop();

    const auto lines = capture.lines();
    // How many managers are made depends on how the threads interleave. What holds for every run
    // is that there is at least one and that each creation has its deletion.
    EXPECT_GE (countLines (lines, "message thread create good"), 1);
    EXPECT_EQ (countLines (lines, "message thread create good"), countLines (lines, "message thread delete good"));
    EXPECT_EQ (juce::MessageManager::getInstanceWithoutCreating(), nullptr);
}

TEST (FrameworkRuntime, GuiUsersStartAndStopTheLayerOnceWithItsFourLines)
{
    SKIP_IF_MESSAGE_MANAGER_EXISTS();
    std::vector<int> log;
    gvn::test::StderrCapture capture;
    {
        FrameworkRuntime::GuiUser first;
        {
            FrameworkRuntime::GuiUser second;
        }
        // The second user has come and gone, but the first still holds the layer, so the manager
        // must be there.
        EXPECT_NE (FrameworkRuntime::getMessageManagerWithoutCreating(), nullptr);

        auto* victim = new Tracked (log, 1);
        // Nothing here keeps these pointers: the shutdown deletes the objects, newest first.
        // Object 2 deletes 1 while that pass is running, so the pass must notice that 1 has left
        // the register.
        new Tracked (log, 2, victim); // deletes 1 in its destructor
        new Tracked (log, 3);
        EXPECT_EQ (FrameworkDeletedAtShutdown::getNumRegistered(), 3);
    }
    capture.stop();

    EXPECT_EQ (log, (std::vector<int> { 3, 2, 1 })) << "1 is deleted by 2 and then skipped";
    EXPECT_EQ (FrameworkDeletedAtShutdown::getNumRegistered(), 0);
    EXPECT_EQ (capture.lines(), (Lines { "message thread create good", "shutdown GUI begin", "message thread delete good",
                                         "shutdown GUI end" }));
}

TEST (FrameworkRuntime, AManagerJuceMadeIsAdoptedNeitherAnnouncedNorDeleted)
{
    SKIP_IF_MESSAGE_MANAGER_EXISTS();

    /** One of JUCE's own deleted-at-shutdown objects, as a wrapper's JUCE keeps them. */
    struct JuceOwned : juce::DeletedAtShutdown
    {
        explicit JuceOwned (bool& d) : deleted (d) {}
        ~JuceOwned() override { deleted = true; }
        bool& deleted;
    };

    // What a plug-in wrapper does before it builds the plug-in: JUCE's own initialiser.
    juce::ScopedJuceInitialiser_GUI wrappersJuce;
    auto* wrappersManager = juce::MessageManager::getInstanceWithoutCreating();
    ASSERT_NE (wrappersManager, nullptr);
    bool juceObjectDeleted = false;
    auto* juceObject = new JuceOwned (juceObjectDeleted);

    gvn::test::StderrCapture capture;
    {
        FrameworkRuntime::GuiUser plugin;
        EXPECT_EQ (FrameworkRuntime::getMessageManager(), wrappersManager);
        EXPECT_FALSE (FrameworkRuntime::ownsMessageManager());
    }
    capture.stop();

    // The create and delete lines are missing because the manager was adopted; only the layer's
    // own shutdown is announced.
    EXPECT_EQ (capture.lines(), (Lines { "shutdown GUI begin", "shutdown GUI end" }));
    EXPECT_EQ (juce::MessageManager::getInstanceWithoutCreating(), wrappersManager);
    EXPECT_FALSE (juceObjectDeleted) << "JUCE's objects are the wrapper's to delete";
    // The layer forgets the adopted manager when its last user goes, although JUCE still has it.
    EXPECT_EQ (FrameworkRuntime::getMessageManagerWithoutCreating(), nullptr);
    // Must happen before the test returns: locals die in reverse order, so the flag this
    // destructor writes to would be gone by the time the initialiser cleans up.
    delete juceObject;
}

TEST (FrameworkRuntime, AnInitialiserStartedAfterTheLayerShutsJuceDownOnlyWhenTheLastOwnerGoes)
{
    SKIP_IF_MESSAGE_MANAGER_EXISTS();

    struct JuceOwned : juce::DeletedAtShutdown
    {
        // Counts instead of setting a flag, so that a second deletion would show.
        explicit JuceOwned (int& d) : deletions (d) {}
        ~JuceOwned() override { ++deletions; }
        int& deletions;
    };

    // Both orders in which a test or an application's main starts JUCE around the layer: JUCE
    // must stay up while either still runs, and its objects and manager go exactly once.
    for (const bool layerGoesFirst : { false, true })
    {
        SCOPED_TRACE (layerGoesFirst ? "layer goes first" : "initialiser goes first");
        int deletions = 0;
        gvn::test::StderrCapture capture;
        // Both owners are held by pointers so that the test can end them in either order.
        auto user = std::make_unique<FrameworkRuntime::GuiUser>();
        auto* manager = juce::MessageManager::getInstanceWithoutCreating();
        ASSERT_NE (manager, nullptr);
        auto initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        new JuceOwned (deletions);

        if (layerGoesFirst)
            user.reset();
        else
            initialiser.reset();
        EXPECT_EQ (juce::MessageManager::getInstanceWithoutCreating(), manager) << "the other owner still runs JUCE";
        EXPECT_EQ (deletions, 0);

        // One of the two is already empty here, and resetting it again does nothing, so these two
        // lines end the remaining owner in both orders.
        user.reset();
        initialiser.reset();
        capture.stop();
        EXPECT_EQ (juce::MessageManager::getInstanceWithoutCreating(), nullptr);
        EXPECT_EQ (deletions, 1);
        EXPECT_EQ (FrameworkRuntime::getMessageManagerWithoutCreating(), nullptr);
        const auto lines = capture.lines();
        EXPECT_EQ (countLines (lines, "message thread create good"), 1);
        // When the layer goes first, JUCE's initialiser deletes the manager later without the
        // layer's line, hence 0.
        EXPECT_EQ (countLines (lines, "message thread delete good"), layerGoesFirst ? 0 : 1);
    }
}

TEST (IdentifierStringPool, EqualTextsShareOnePooledCopy)
{
    IdentifierStringPool pool;
    // An empty text comes back without taking a place in the pool.
    EXPECT_TRUE (pool.getPooledString ({}).isEmpty());
    EXPECT_EQ (pool.size(), 0);

    const juce::String a ("paramValueChanged12"), b ("paramValueChanged12");
    const auto pa = pool.getPooledString (a), pb = pool.getPooledString (b);
    EXPECT_EQ (pa, a);
    // The two sources were built separately, so equal addresses can only come from the pool
    // handing out one copy.
    EXPECT_EQ (pa.getCharPointer().getAddress(), pb.getCharPointer().getAddress());
    EXPECT_EQ (pool.size(), 1);
}

TEST (IdentifierStringPool, TheGlobalPoolIsOnePerModuleInTheShutdownChain)
{
    // Texts pooled through the global pool on different threads share one copy.
    const juce::String text ("a text only this test pools");
    juce::String fromOther;
    // Building a new string from the raw bytes avoids sharing the buffer of text, which would make
    // the addresses equal even without a pool.
    std::thread other ([&] { fromOther = IdentifierStringPool::getGlobalPool().getPooledString (juce::String (text.toRawUTF8())); });
    other.join();
    const auto here = IdentifierStringPool::getGlobalPool().getPooledString (juce::String (text.toRawUTF8()));
    EXPECT_EQ (here.getCharPointer().getAddress(), fromOther.getCharPointer().getAddress());

    EXPECT_EQ (chainPriorityOf (&IdentifierStringPool::getGlobalPool()), 100);
}

TEST (IdentifierStringPool, CollectsUnreferencedTextsOnlyAboveThresholdAndAfterTheInterval)
{
    // The pool reads this variable as its clock, so the test moves time by hand and never waits.
    juce::uint32 now = 1000;
    IdentifierStringPool pool ([&] { return now; });

    // Keeping the result holds a reference to the pooled text; the names pooled in the loop are
    // dropped at once and so can be collected.
    juce::String kept = pool.getPooledString ("kept");
    // Runs from 1 to 299, which together with "kept" makes 300 texts.
    for (int i = 1; i < 300; ++i)
        pool.getPooledString ("name" + juce::String (i));
    EXPECT_EQ (pool.size(), 300);

    now += 40000;
    pool.getPooledString ("name1"); // 300 strings: no collection
    EXPECT_EQ (pool.size(), 300);

    // Time is long past the interval, but the pool holds only 300 texts when this call begins, so
    // it grows to 301 uncollected.
    pool.getPooledString ("extra"); // now 301
    EXPECT_EQ (pool.size(), 301);
    now += 10000; // 301 strings and more than 30000 ms since the start (no collection so far)
    // The clock is at 51000, 50000 ms after the start. The 300 unreferenced texts go, "kept" stays
    // and "another" is added, which leaves 2.
    const auto held = pool.getPooledString ("another");
    EXPECT_EQ (pool.size(), 1 + 1) << "only the text still referenced and the new one remain";
    EXPECT_TRUE (kept.isNotEmpty());
    EXPECT_TRUE (held.isNotEmpty());

    // Adds 400 texts to the 2 left, well over the threshold, so from here on only the interval can
    // hold a collection back.
    for (int i = 0; i < 400; ++i)
        pool.getPooledString ("again" + juce::String (i));
    const auto sizeBefore = pool.size();
    now += 1000; // less than 30000 ms since the last collection
    pool.getPooledString ("late");
    EXPECT_EQ (pool.size(), sizeBefore + 1);
}

TEST (FrameworkRuntime, TheSystemRandomIsSeededRandomlyAndHeldInTheShutdownChain)
{
    // Seeded randomly, not left at the seed 1 it starts from.
    auto& shared = FrameworkRuntime::getSystemRandom();
    // A generator with the known starting seed serves as the comparison: the shared one fails only
    // if both of its draws match.
    juce::Random seedOne (1);
    const auto r1 = shared.nextInt64(), r2 = shared.nextInt64();
    const auto s1 = seedOne.nextInt64(), s2 = seedOne.nextInt64();
    EXPECT_FALSE (r1 == s1 && r2 == s2);

    // One per module, destroyed in the module's shutdown chain at priority 50000.
    EXPECT_EQ (chainPriorityOf (&shared), 50000);
}
