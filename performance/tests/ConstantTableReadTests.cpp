#include "GuitarNeckInfo.h"
#include "HPerfFallbackData.h"
#include "HPerfMapper.h"
#include "HPerfMaps.h"

#include <AllocationCounter.h>
#include <Singleton.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// Everything the audio thread may ask about one value, folded into one number.
std::uint64_t audioThreadAnswers (int v)
{
    std::uint64_t h = (std::uint64_t) (std::uint32_t) HPerfFallbackData::fallbackOf (HPerf (v)).value;
    h = h * 31 + (std::uint64_t) HPerfFallbackData::modeOf (HPerf (v));
    h = h * 31 + (HPerfMaps::isCompoundPerf (HPerf (v)) ? 1 : 0);

    for (const auto& rule : HPerfSetRules::all)
        h = h * 3 + (HPerfMaps::contains (rule.set, HPerf (v)) ? 1 : 0);

    const int note = (v & 127);
    h = h * 31 + GuitarNeckInfo::positionsOfNote (note, v % 41 - 5, (v & 1) != 0).toBits();
    h = h * 31 + (GuitarNeckInfo::choosePosition (v % 41 - 5, note, (v & 2) != 0) ? 1 : 0);
    return h;
}
} // namespace

TEST (ConstantTableReadTest, AudioThreadQueriesAllocateNothing)
{
    if (! gvn::test::AllocationCounter::available())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    std::uint64_t sum = 0;
    gvn::test::AllocationCounter counter;

    for (int v = -2; v < HPerf::tableSize; ++v)
        sum += audioThreadAnswers (v);

    EXPECT_EQ (counter.count(), 0u);
    EXPECT_NE (sum, 0u);
}

TEST (ConstantTableReadTest, ManyThreadsReadTheSameAnswersWithoutLocks)
{
    std::vector<std::uint64_t> expected;
    std::vector<std::string> names;

    for (int v = -2; v < HPerf::tableSize; ++v)
    {
        expected.push_back (audioThreadAnswers (v));
        names.emplace_back (HPerfMapper::toString (HPerf (v)));
    }

    std::atomic<int> mismatches { 0 };
    std::atomic<bool> go { false };
    std::vector<std::thread> threads;

    for (int t = 0; t < 6; ++t)
        threads.emplace_back ([&, t] {
            while (! go.load())
                std::this_thread::yield();

            for (int round = 0; round < 3; ++round)
                for (int i = 0; i < (int) expected.size(); ++i)
                {
                    const int k = (i * 7 + t * 131 + round * 17) % (int) expected.size();
                    const int v = k - 2;

                    if (audioThreadAnswers (v) != expected[(size_t) k] || names[(size_t) k] != HPerfMapper::toString (HPerf (v)))
                        ++mismatches;

                    if (! names[(size_t) k].empty() && HPerfMapper::fromString (names[(size_t) k]) != HPerf (v))
                        ++mismatches;
                }
        });

    go = true;

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (mismatches.load(), 0);
}

namespace
{
/** Six threads ask at the same moment for a table that none has built yet: each must get the
    one complete table. The module's own instance of every table is built while the module loads,
    before any thread could ask, so the race is run on a created-on-first-use instance of the same
    table, built by whichever thread comes first, and compared byte for byte with one built here. */
template <typename Table>
void raceFirstUse (const char* name)
{
    SCOPED_TRACE (name);
    using FirstUse = Singleton<const Table, true, 100>;
    const auto reference = std::make_unique<Table>();

    constexpr int numThreads = 6;
    std::atomic<int> ready { 0 };
    std::atomic<bool> go { false };
    std::vector<const Table*> seen (numThreads, nullptr);
    std::vector<int> complete (numThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&, t] {
            ++ready;
            while (! go.load())
                std::this_thread::yield();
            const Table& table = FirstUse::getInstance();
            seen[(size_t) t] = &table;
            complete[(size_t) t] = std::memcmp (&table, reference.get(), sizeof (Table)) == 0 ? 1 : 0;
        });
    while (ready.load() < numThreads)
        std::this_thread::yield();
    go = true;
    for (auto& t : threads)
        t.join();

    for (int t = 0; t < numThreads; ++t)
    {
        EXPECT_EQ (seen[(size_t) t], seen[0]) << "thread " << t;
        EXPECT_EQ (complete[(size_t) t], 1) << "thread " << t << " read a table not fully built";
    }
}
} // namespace

TEST (ConstantTableReadTest, ThreadsRacingTheFirstUseOfATableAllGetTheWholeTable)
{
    raceFirstUse<GuitarNeckInfo> ("neck");
    raceFirstUse<O2MMap> ("o2m");
    raceFirstUse<OpnMap> ("opn");
    raceFirstUse<PknMap> ("pkn");
    raceFirstUse<FirstMap> ("first");
    raceFirstUse<GlissMap> ("gliss");
    raceFirstUse<LegSlideMap> ("legSlide");
}
