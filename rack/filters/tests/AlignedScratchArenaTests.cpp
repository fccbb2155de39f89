/*
 * Checks that the arena hands out 64-byte-aligned blocks, refuses what does not fit and counts its
 * bytes in use back down to zero.
 */
#include "filters/AlignedScratchArena.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST (AlignedScratchArena, TakesAlignedRoundedBlocksAndGivesThemBackInReverse)
{
    AlignedScratchArena arena (1000, 64);
    EXPECT_EQ (arena.getCapacity(), 1024u);

    auto* a = arena.takeFloats (3);
    auto* b = arena.takeFloats (17);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (a) % 64, 0u);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (b) % 64, 0u);
    // Three floats are 12 bytes and take one 64-byte unit; 17 floats are 68 bytes and take two,
    // 128 bytes.
    EXPECT_EQ (reinterpret_cast<char*> (b) - reinterpret_cast<char*> (a), 64);
    EXPECT_EQ (arena.bytesInUse(), 64u + 128u);

    EXPECT_EQ (arena.take (2000), nullptr);          // too big: refused, nothing taken
    EXPECT_EQ (arena.bytesInUse(), 192u);

    // A give-back names only a size, so it must mirror the takes, last one first.
    arena.giveBackFloats (17);
    arena.giveBackFloats (3);
    EXPECT_EQ (arena.bytesInUse(), 0u);

    {
        ScopedArenaFloats scoped (arena, 10);
        EXPECT_TRUE (scoped);
        EXPECT_EQ (arena.bytesInUse(), 64u);
    }
    EXPECT_EQ (arena.bytesInUse(), 0u);
}
