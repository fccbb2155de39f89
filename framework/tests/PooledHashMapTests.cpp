/*
 * Checks a hash map whose entries come from a shared object pool. The small tests fix what callers
 * rely on: defaults for absent keys, entries returned to the pool, addresses that survive growth,
 * and the order within a slot chain. The last one runs a long random sequence against std::map and
 * compares the contents.
 */
#include "PooledHashMap.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace
{
using IntMap = PooledHashMap<int, int>;
using EntryPool = ObjectPool<IntMap::HashEntry, true, 128>;
} // namespace

TEST (PooledHashMap, SetReplaceRemoveAndDefaults)
{
    PooledHashMap<juce::String, float> map;
    EXPECT_EQ (map.getNumSlots(), 101);
    map.set ("gain", 0.5f);
    map.set ("gain", 0.75f);
    map.set ("pan", -1.0f);
    EXPECT_EQ (map.size(), 2);
    EXPECT_FLOAT_EQ (map["gain"], 0.75f);
    // Reading an absent key gives a default value and, as the next line shows, adds no entry;
    // getReference below does add one.
    EXPECT_FLOAT_EQ (map["missing"], 0.0f);
    EXPECT_FALSE (map.contains ("missing"));
    EXPECT_TRUE (map.containsValue (-1.0f));

    map.getReference ("new") = 2.0f;
    EXPECT_EQ (map.size(), 3);
    map.remove ("gain");
    map.remove ("gain");
    EXPECT_FALSE (map.contains ("gain"));
    map.removeValue (2.0f);
    EXPECT_EQ (map.size(), 1);
    map.clear();
    EXPECT_EQ (map.size(), 0);
}

TEST (PooledHashMap, EntriesComeFromTheirPoolAndGoBack)
{
    auto& pool = EntryPool::getInstance();
    // The pool outlives this test and may serve other maps, so only differences from this count
    // are meaningful.
    const auto freeBefore = pool.freeItems();
    {
        IntMap map;
        for (int i = 0; i < 10; ++i)
            map.set (i, i * i);
        EXPECT_EQ (pool.freeItems() + 10, freeBefore);
        map.remove (3);
        EXPECT_EQ (pool.freeItems() + 9, freeBefore);
    }
    // The nine entries still in the map went back when it was destroyed.
    EXPECT_EQ (pool.freeItems(), freeBefore);
}

TEST (PooledHashMap, DoublesAfterOneAndAHalfEntriesPerSlotWithoutMovingEntries)
{
    IntMap map;
    for (int i = 0; i < 151; ++i)
        map.set (i, i);
    EXPECT_EQ (map.getNumSlots(), 101) << "151 entries fit in 101 slots";

    int* first = &map.getReference (0);
    map.set (151, 151); // finds floor (1.5 x 101) = 151 entries: grows after inserting
    EXPECT_EQ (map.getNumSlots(), 202);
    EXPECT_EQ (&map.getReference (0), first) << "growth relinks, it does not copy";
    for (int i = 0; i < 152; ++i)
        ASSERT_EQ (map[i], i);
}

TEST (PooledHashMap, NewEntriesGoToTheHeadOfTheirSlotChain)
{
    // With a single slot all keys collide, which makes the chain order visible.
    IntMap map (1);
    map.set (1, 10);
    map.set (2, 20);
    IntMap::Iterator i (map);
    ASSERT_TRUE (i.next());
    EXPECT_EQ (i.getKey(), 2);
    ASSERT_TRUE (i.next());
    EXPECT_EQ (i.getKey(), 1);
    EXPECT_FALSE (i.next());
}

TEST (PooledHashMap, RandomOperationsAgreeWithAnOrderedMap)
{
    std::mt19937 random (99);
    IntMap map;
    std::map<int, int> model;

    for (int step = 0; step < 20000; ++step)
    {
        // Keys run from -100 to 599, so negative hashes are covered too, and repeats are frequent
        // enough to exercise replacing and removing.
        const int key = (int) (random() % 700) - 100;
        switch (random() % 4)
        {
            case 0:
            case 1: map.set (key, step); model[key] = step; break;
            case 2: map.remove (key); model.erase (key); break;
            default: ASSERT_EQ (map.contains (key), model.count (key) == 1); break;
        }
    }

    ASSERT_EQ (map.size(), (int) model.size());
    int visited = 0;
    for (IntMap::Iterator i (map); i.next(); ++visited)
        ASSERT_EQ (model.at (i.getKey()), i.getValue());
    EXPECT_EQ (visited, (int) model.size());
}
