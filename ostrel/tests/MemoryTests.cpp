/*
 * Checks the aligned and the checked allocation functions: the header in front of an aligned
 * block, the results for zero sizes and null, zero filling, resizing, and the exception on
 * exhaustion. The header tests read memory before the returned pointer directly, so they fix its
 * layout: a 32-bit distance 16 bytes before and a 64-bit size 8 bytes before.
 */
#include <ostrel/Memory.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace
{
int32_t distanceBefore (void* p) { return *reinterpret_cast<int32_t*> (static_cast<char*> (p) - 16); }
uint64_t sizeBefore (void* p) { return *reinterpret_cast<uint64_t*> (static_cast<char*> (p) - 8); }
} // namespace

TEST (OstrelAlignedMemory, HeaderHoldsDistanceAndSize)
{
    for (size_t alignment : { 16u, 32u, 64u, 4096u })
    {
        void* p = ostrel::aligned_malloc (100, alignment);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (reinterpret_cast<uintptr_t> (p) % alignment, 0u);
        // The 16 header bytes and at least one more precede the block, so the distance runs from
        // 17 to 32 for alignment 16 and up to 4112 for 4096.
        EXPECT_GE (distanceBefore (p), 17);
        EXPECT_LE (distanceBefore (p), static_cast<int32_t> (16 + alignment));
        EXPECT_EQ (sizeBefore (p), 100u);
        EXPECT_EQ (ostrel::aligned_size (p), 100u);
        std::memset (p, 0xAB, 100); // the whole block is usable
        ostrel::aligned_free (p);
    }
}

TEST (OstrelAlignedMemory, ZeroSizesGiveNullAndNullFreesNothing)
{
    EXPECT_EQ (ostrel::aligned_malloc (0, 16), nullptr);
    EXPECT_EQ (ostrel::aligned_calloc (0, 16), nullptr);
    EXPECT_EQ (ostrel::checked_malloc (0), nullptr);
    EXPECT_EQ (ostrel::checked_calloc (0), nullptr);
    ostrel::aligned_free (nullptr);
    ostrel::checked_free (nullptr);
}

TEST (OstrelAlignedMemory, CallocZeroes)
{
    auto* p = static_cast<unsigned char*> (ostrel::aligned_calloc (333, 64));
    for (int i = 0; i < 333; ++i)
        ASSERT_EQ (p[i], 0) << i;
    ostrel::aligned_free (p);
}

TEST (OstrelAlignedMemory, ReallocKeepsTheCommonPrefix)
{
    // Byte i holds the value i, which needs n to stay at or below 256 for the later comparisons
    // with i to hold.
    auto fill = [] (size_t n) {
        auto* p = static_cast<unsigned char*> (ostrel::aligned_malloc (n, 16));
        for (size_t i = 0; i < n; ++i)
            p[i] = static_cast<unsigned char> (i);
        return p;
    };

    // The block from fill() is handed over to aligned_realloc, so only the returned pointer is
    // freed.
    auto* shrunk = static_cast<unsigned char*> (ostrel::aligned_realloc (fill (100), 40, 16));
    EXPECT_EQ (ostrel::aligned_size (shrunk), 40u);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ (shrunk[i], i);
    ostrel::aligned_free (shrunk);

    // The alignment rises from 16 to 32 along with the size, so the new pointer must meet the
    // stricter one.
    auto* grown = static_cast<unsigned char*> (ostrel::aligned_realloc (fill (100), 400, 32));
    EXPECT_EQ (reinterpret_cast<uintptr_t> (grown) % 32, 0u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (grown[i], i);
    ostrel::aligned_free (grown);

    EXPECT_EQ (ostrel::aligned_realloc (fill (100), 0, 16), nullptr);
    void* fresh = ostrel::aligned_realloc (nullptr, 8, 16);
    EXPECT_NE (fresh, nullptr);
    ostrel::aligned_free (fresh);
}

TEST (OstrelCheckedMemory, ExhaustionThrowsBadAlloc)
{
#if defined(GORVANTH_SANITIZER_BUILD)
    GTEST_SKIP() << "sanitizer allocators abort on impossible sizes";
#else
    EXPECT_THROW (ostrel::checked_malloc (SIZE_MAX / 2), std::bad_alloc);
    EXPECT_THROW (ostrel::checked_calloc (SIZE_MAX / 2), std::bad_alloc);
    // Adding 16 header bytes and 16 for alignment to this size would wrap round to 23, a request
    // that could succeed, so the overflow must be caught first.
    EXPECT_THROW (ostrel::aligned_malloc (SIZE_MAX - 8, 16), std::bad_alloc);

    void* p = ostrel::checked_malloc (16);
    EXPECT_THROW (ostrel::checked_realloc (p, SIZE_MAX / 2), std::bad_alloc);
    ostrel::checked_free (p); // still valid after the failed realloc
#endif
}
