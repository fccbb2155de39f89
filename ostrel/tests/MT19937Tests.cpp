/*
 * Checks a 64-bit Mersenne Twister against std::mt19937_64, fixed output values and its own raw
 * stream. The tests of derived draws run two generators from one seed: one makes the draw, the
 * other supplies the raw outputs from which the expected result is built. Both must consume the
 * same number of outputs, or every later comparison is out of step. The last tests cover seeding
 * from the system and one generator shared by several threads.
 */
#include <ostrel/MT19937.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

using ostrel::MT19937;

TEST (MT19937, MatchesTheStandardLibraryGenerator)
{
    MT19937 ours (5489);
    std::mt19937_64 reference (5489);
    EXPECT_EQ (ours.next_uint64(), 14514284786278117030ull);
    // Drops the reference's first output, since ours has already drawn one; the loop therefore
    // starts at output 2.
    reference();
    for (int i = 2; i <= 20000; ++i)
    {
        const uint64_t value = ours.next_uint64();
        ASSERT_EQ (value, reference()) << "output " << i;
        if (i == 10000)
        {
            EXPECT_EQ (value, 9981545732273789042ull);
        }
    }

    for (uint64_t seed : { 0ull, 1ull, 0xFFFFFFFFFFFFFFFFull, 0x123456789ABCDEFull })
    {
        MT19937 a (seed), b (99);
        // Reseeding must replace all state left by seed 99, so b has to match the freshly built a.
        b.set_seed (seed);
        std::mt19937_64 c (seed);
        // A block is 312 outputs, so 700 draws pass 624 and reach a third state refill.
        for (int i = 0; i < 700; ++i) // past the second block
        {
            const uint64_t v = a.next_uint64();
            ASSERT_EQ (v, b.next_uint64());
            ASSERT_EQ (v, c());
        }
    }
}

TEST (MT19937, ArraySeedingGivesTheReferenceStream)
{
    const uint64_t key[] = { 0x12345, 0x23456, 0x34567, 0x45678 };
    MT19937 generator (key, 4);
    EXPECT_EQ (generator.next_uint64(), 7266447313870364031ull);
    EXPECT_EQ (generator.next_uint64(), 4946485549665804864ull);
    EXPECT_EQ (generator.next_uint64(), 16945909448695747420ull);

    MT19937 reseeded (1);
    reseeded.set_seed_array (key, 4);
    EXPECT_EQ (reseeded.next_uint64(), 7266447313870364031ull);
}

TEST (MT19937, DerivedDrawsUseTheDocumentedOutputs)
{
    MT19937 g (42), twin (42);
    EXPECT_EQ (g.next_bool(), (twin.next_uint64() >> 63) != 0);
    EXPECT_EQ (static_cast<uint64_t> (g.next_int63()), twin.next_uint64() >> 1);
    // The shift keeps 53 bits and the divisor is 2^53, so the largest result is 1 - 2^-53 and 1.0
    // is never reached.
    EXPECT_EQ (g.next_double_yn(), static_cast<double> (twin.next_uint64() >> 11) / 9007199254740992.0);
    // With 52 bits kept, adding 0.5 before dividing by 2^52 excludes both ends: the smallest
    // result is 2^-53, the largest 1 - 2^-53.
    EXPECT_EQ (g.next_double_nn(), (static_cast<double> (twin.next_uint64() >> 12) + 0.5) / 4503599627370496.0);

    // Eight bytes take two outputs (the second is dropped); three take one's low bytes.
    unsigned char eight[8], three[3];
    g.fill_bits_randomly (eight, 8);
    const uint64_t first = twin.next_uint64();
    twin.next_uint64();
    EXPECT_EQ (std::memcmp (eight, &first, 8), 0);
    g.fill_bits_randomly (three, 3);
    const uint64_t tail = twin.next_uint64();
    EXPECT_EQ (std::memcmp (three, &tail, 3), 0);
    EXPECT_EQ (g.next_uint64(), twin.next_uint64()); // in step afterwards

    for (int i = 0; i < 1000; ++i)
    {
        EXPECT_EQ (g.next_uint64_in_range (1), 0u);
        EXPECT_LT (g.next_uint64_in_range (7), 7u);
        const double nn = g.next_double_nn(), yn = g.next_double_yn(), yy = g.next_double_yy();
        EXPECT_TRUE (nn > 0.0 && nn < 1.0);
        EXPECT_TRUE (yn >= 0.0 && yn < 1.0);
        EXPECT_TRUE (yy >= 0.0 && yy <= 1.0);
    }

    // Values below a bound are uniform: each of 6 faces within 10 % of 1/6 over 60000 draws.
    int counts[6] = {};
    for (int i = 0; i < 60000; ++i)
        ++counts[g.next_uint64_in_range (6)];
    // The fixed seed makes these counts the same on every run, so the tolerance cannot cause
    // occasional failures.
    for (int c : counts)
        EXPECT_NEAR (c, 10000, 1000);
}

TEST (MT19937, FillsBitsOfABigIntegerInTheDocumentedOrder)
{
    MT19937 g (7), twin (7);
    ostrel::BigInteger value;
    // Bits 0 and 100 lie outside the filled range of 30 to 69 and must survive the fill.
    value.setBit (0);
    value.setBit (100);
    g.fill_bits_randomly (value, 30, 40);

    ostrel::BigInteger expected;
    expected.setBit (0);
    expected.setBit (100);
    // Bits below the 32-bit word boundary take the top bit of one output each, lowest bit first.
    expected.setBit (30, (twin.next_uint64() >> 63) != 0);
    expected.setBit (31, (twin.next_uint64() >> 63) != 0);
    // The full word, bits 32 to 63, takes the low half of a single output.
    const auto word = static_cast<uint32_t> (twin.next_uint64());
    for (int i = 0; i < 32; ++i)
        expected.setBit (32 + i, ((word >> i) & 1) != 0);
    // The six remaining bits are drawn from the highest down, so bit 69 gets the first output. The
    // whole fill uses 2 + 1 + 6 = 9 outputs.
    for (int bit = 69; bit >= 64; --bit)
        expected.setBit (bit, (twin.next_uint64() >> 63) != 0);

    EXPECT_EQ (value, expected);
}

TEST (MT19937, SystemSeedingNeverEndsTheProcessAndDiffers)
{
    uint64_t buffer[4];
    // A device that cannot be opened is reported by the return value, leaving the caller free to
    // try another seed source.
    EXPECT_FALSE (ostrel::_get_seed_from_device_ ("/nonexistent/random-device", buffer, 4));
    EXPECT_TRUE (ostrel::_get_seed_from_device_ ("/dev/urandom", buffer, 4));
    EXPECT_NE (ostrel::_get_seed_from_time_(), 0u);
    EXPECT_NE (ostrel::_get_seed_from_pid_() >> 32, 0u);

    MT19937 a, b;
    EXPECT_NE (a.next_uint64(), b.next_uint64());
}

TEST (MT19937, SharedGeneratorIsSafeFromManyThreads)
{
    auto shared = MT19937::getSharedInstance();
    EXPECT_EQ (shared.get(), MT19937::getSharedInstance().get());

    // Unguarded draws from several threads hand out the same state word twice; guarded ones
    // give distinct values.
    constexpr int numThreads = 4, perThread = 20000;
    // Sized before the threads start, so each thread appends only to its own vector and the test
    // needs no lock.
    std::vector<std::vector<uint64_t>> drawn (numThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&drawn, t] {
            auto generator = MT19937::getSharedInstance();
            // Alternates two entry points so that both must be guarded against each other. The
            // bound 2^64 - 1 leaves nearly the full range, so a chance repeat among 80000 values
            // is negligible.
            for (int i = 0; i < perThread; ++i)
                drawn[static_cast<size_t> (t)].push_back (i % 2 == 0 ? generator->next_uint64() : generator->next_uint64_in_range (~0ull));
        });
    for (auto& thread : threads)
        thread.join();

    std::vector<uint64_t> all;
    for (const auto& d : drawn)
        all.insert (all.end(), d.begin(), d.end());
    // Sorting brings equal values together, so comparing neighbours finds a repeat from any two
    // threads.
    std::sort (all.begin(), all.end());
    EXPECT_EQ (std::adjacent_find (all.begin(), all.end()), all.end());
}
