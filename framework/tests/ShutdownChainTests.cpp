/*
 * Tests the list that destroys singletons in order of priority, and the singletons that register
 * in it. Linking a node sorts it in and adds a user; each release takes one user away, and the
 * last release destroys all nodes from the lowest priority up. The first tests use local chains
 * with nodes that log their own end. The later ones walk the module's chain, which is shared by
 * the whole process, and look for real singletons there without releasing anything.
 */
#include "ShutdownChain.h"
#include "Singleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
using pellum::details::LinkedPtrOnlyUsedByDeleteFromLast;
using pellum::details::ShutdownChain;

/** A chain node that records its destruction in a shared log. */
struct RecordingNode : LinkedPtrOnlyUsedByDeleteFromLast
{
    // The node keeps a reference to the log and writes to it when destroyed, so the log must
    // outlive the nodes.
    RecordingNode (std::vector<std::string>& l, std::string n) : log (l), name (std::move (n)) {}
    ~RecordingNode() override { log.push_back (name); }

    std::vector<std::string>& log;
    std::string name;
};

struct OrderCase
{
    std::vector<std::pair<std::string, std::int32_t>> links; // in link order
    std::vector<std::string> destroyed;                     // expected destruction order
};

/** Readable and the same in every build: the case's name in CTest. */
void PrintTo (const OrderCase& c, std::ostream* os)
{
    for (size_t i = 0; i < c.links.size(); ++i)
        *os << (i > 0 ? ", " : "") << c.links[i].first << " " << c.links[i].second;
}

class ShutdownChainOrder : public ::testing::TestWithParam<OrderCase>
{
};

TEST_P (ShutdownChainOrder, DestroysInAscendingPriorityLastLinkedFirstAmongEquals)
{
    const auto& c = GetParam();
    std::vector<std::string> log;
    ShutdownChain chain;

    // Nodes are destroyed by the chain only; their storage outlives it.
    std::vector<std::unique_ptr<unsigned char[]>> storage;
    for (const auto& [name, priority] : c.links)
    {
        storage.emplace_back (new unsigned char[sizeof (RecordingNode)]);
        // Placement new puts the node in a plain byte buffer, so freeing the buffer later does not
        // run the node's destructor a second time.
        chain.link (new (storage.back().get()) RecordingNode (log, name), priority);
    }

    EXPECT_EQ (chain.userCount(), (int) c.links.size());

    // Starting at 1 leaves one user over: with three links, two releases return false and destroy
    // nothing, and the third one below does all the work.
    for (std::size_t i = 1; i < c.links.size(); ++i)
    {
        EXPECT_FALSE (chain.release()) << "an earlier release destroyed the chain";
        EXPECT_TRUE (log.empty());
    }

    EXPECT_TRUE (chain.release());
    EXPECT_EQ (log, c.destroyed);
    EXPECT_EQ (chain.head(), nullptr);
    EXPECT_EQ (chain.userCount(), 0);
}

// In the first case a and c share priority 100 and c was linked later, so the order is c, a and
// then b with 50000. Negative priorities go before all positive ones.
INSTANTIATE_TEST_SUITE_P (
    Cases, ShutdownChainOrder,
    ::testing::Values (
        OrderCase { { { "a", 100 }, { "b", 50000 }, { "c", 100 } }, { "c", "a", "b" } },
        OrderCase { { { "pool", 2147483646 }, { "x", 100 }, { "y", 30000 }, { "z", -100000 } }, { "z", "x", "y", "pool" } },
        OrderCase { { { "only", 50000 } }, { "only" } },
        OrderCase { { { "p1", 2147483646 }, { "d1", 50000 }, { "p2", 2147483646 }, { "d2", 50000 }, { "t", 100 } },
                    { "t", "d2", "d1", "p2", "p1" } }));

TEST (ShutdownChain, ConcurrentLinksKeepTheChainSortedAndCounted)
{
    constexpr int threads = 8, perThread = 200;
    std::vector<std::string> log;
    ShutdownChain chain;
    // All buffers exist before the threads start, and each thread uses only its own range of
    // indexes, so the vector needs no lock.
    std::vector<std::unique_ptr<unsigned char[]>> storage (threads * perThread);
    for (auto& s : storage)
        s.reset (new unsigned char[sizeof (RecordingNode)]);

    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&, t] {
            for (int i = 0; i < perThread; ++i)
            {
                const int index = t * perThread + i;
                auto* node = new (storage[(std::size_t) index].get()) RecordingNode (log, std::to_string (index));
                // This spreads 1600 nodes over the priorities 0 to 96 in a mixed order, so threads
                // insert all over the chain and meet many equal priorities.
                chain.link (node, (index * 7919) % 97);
            }
        });
    for (auto& w : workers)
        w.join();

    EXPECT_EQ (chain.userCount(), threads * perThread);
    int count = 0;
    std::int32_t previous = INT32_MIN;
    // The walk checks both the order and, through the count, that no racing insert lost a node.
    for (auto* node = chain.head(); node != nullptr; node = node->next, ++count)
    {
        EXPECT_LE (previous, node->priority);
        previous = node->priority;
    }
    EXPECT_EQ (count, threads * perThread);

    // Only the last of the 1600 releases returns true. The nodes are destroyed in this one thread,
    // so their log needs no lock.
    while (! chain.release()) {}
    EXPECT_EQ ((int) log.size(), threads * perThread);
}

//==============================================================================
std::atomic<int> loadTimeConstructions { 0 };
struct BuiltAtLoad
{
    BuiltAtLoad() { ++loadTimeConstructions; }
    int value = 42;
};

std::atomic<int> firstUseConstructions { 0 };
struct BuiltOnFirstUse
{
    BuiltOnFirstUse()
    {
        ++firstUseConstructions;
        std::this_thread::yield(); // widen the window for racing first callers
    }
    int value = 7;
};

struct ConstTable
{
    int entries[3] = { 1, 2, 3 };
};

/** A class that derives from its own singleton. */
class SelfHeld : public Singleton<SelfHeld, false, 100>
{
public:
    int answer() const { return 5; }

private:
    friend class Singleton<SelfHeld, false, 100>;
    SelfHeld() = default;
};

// Tells whether an object lives inside a node of the module's chain: its address must lie less
// than 256 bytes after the start of a node with the given priority. The start itself does not
// count, as the node's own links come first. A held type too large for that distance would need a
// wider range.
bool isInModuleChain (const void* object, std::int32_t priority)
{
    for (auto* node = ShutdownChain::module().head(); node != nullptr; node = node->next)
    {
        const auto* begin = reinterpret_cast<const unsigned char*> (node);
        const auto* address = static_cast<const unsigned char*> (object);
        if (address > begin && address < begin + 256 && node->priority == priority)
            return true;
    }
    return false;
}
} // namespace

TEST (Singleton, CreationModeFalseBuildsAtLoadCreationModeTrueAtFirstUse)
{
    // No line has called getInstance for this type yet, so the object must have been built before
    // the test began. Naming the singleton in this program is enough for that.
    EXPECT_EQ (loadTimeConstructions.load(), 1) << "not built during static initialisation";
    EXPECT_EQ ((Singleton<BuiltAtLoad, false, 100>::getInstance().value), 42);
    EXPECT_EQ (loadTimeConstructions.load(), 1);

    // This holds only while nothing earlier in the process has asked for this singleton; the next
    // test does ask for it, so it has to run later.
    EXPECT_EQ (firstUseConstructions.load(), 0);
    std::vector<std::thread> racers;
    // The vector has its full size before the threads start, and each one writes only its own
    // element.
    std::vector<BuiltOnFirstUse*> seen (8);
    for (int i = 0; i < 8; ++i)
        racers.emplace_back ([&, i] { seen[(std::size_t) i] = &(Singleton<BuiltOnFirstUse, true, 50000>::getInstance()); });
    for (auto& r : racers)
        r.join();

    EXPECT_EQ (firstUseConstructions.load(), 1);
    for (auto* p : seen)
        EXPECT_EQ (p, seen[0]);
}

TEST (Singleton, ConstAndSelfDerivedSingletonsLiveInTheModuleChainWithTheirPriority)
{
    const ConstTable& table = Singleton<const ConstTable, false, 100>::getInstance();
    EXPECT_EQ (table.entries[2], 3);
    EXPECT_TRUE (isInModuleChain (&table, 100));

    EXPECT_EQ (SelfHeld::getInstance().answer(), 5);
    EXPECT_TRUE (isInModuleChain (&SelfHeld::getInstance(), 100));

    // Works whether or not the previous test already built the object; the call creates it if
    // needed, and it is linked either way.
    auto& late = Singleton<BuiltOnFirstUse, true, 50000>::getInstance();
    EXPECT_TRUE (isInModuleChain (&late, 50000));

    // The whole chain is checked, including singletons that other code of the program has linked.
    std::int32_t previous = INT32_MIN;
    for (auto* node = ShutdownChain::module().head(); node != nullptr; node = node->next)
    {
        EXPECT_LE (previous, node->priority);
        previous = node->priority;
    }
}
