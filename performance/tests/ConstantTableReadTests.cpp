#include "GuitarNeckInfo.h"
#include "HPerfFallbackData.h"
#include "HPerfMapper.h"
#include "HPerfMaps.h"

#include <AllocationCounter.h>
#include <gtest/gtest.h>

#include <atomic>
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
