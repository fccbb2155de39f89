/*
 * Takes a larger block from malloc, moves the result up to an aligned address and stores the way
 * back just below it. Freeing and the size query read only those stored bytes, so both work only
 * on pointers that `alignedMalloc` returned.
 */
#include "AlignedMemory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

void* alignedMalloc (std::size_t len, std::size_t alignment)
{
    if (len == 0)
        return nullptr;

    // The mask below needs a power of two, and the 2^30 cap keeps the offset within an int32.
    if (alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment > (std::size_t (1) << 30))
        throw std::bad_alloc();

    const std::size_t total = len + alignment + 16;
    if (total < len) // wrapped
        throw std::bad_alloc();

    auto* start = static_cast<unsigned char*> (std::malloc (total));
    if (start == nullptr)
        throw std::bad_alloc();

    // (start + 16) rounded up to the next multiple; an already aligned address moves a full step.
    const auto startAddress = reinterpret_cast<std::uintptr_t> (start);
    // With start 1008 and alignment 64, 1024 moves on to 1088. That offset of 80 is the largest
    // possible, alignment + 16, so `len` bytes still fit in `total`.
    const auto aligned = ((startAddress + 16) & ~(std::uintptr_t) (alignment - 1)) + alignment;
    auto* result = start + (aligned - startAddress);

    const auto backOffset = (std::int32_t) (aligned - startAddress);
    const auto length = (std::int64_t) len;
    // memcpy also works where a small alignment leaves these fields unaligned.
    std::memcpy (result - 16, &backOffset, sizeof (backOffset));
    std::memcpy (result - 8, &length, sizeof (length));
    return result;
}

void alignedFree (void* block) noexcept
{
    if (block == nullptr)
        return;

    auto* result = static_cast<unsigned char*> (block);
    std::int32_t backOffset = 0;
    std::memcpy (&backOffset, result - 16, sizeof (backOffset));
    std::free (result - backOffset);
}

std::size_t alignedBlockSize (const void* block) noexcept
{
    if (block == nullptr)
        return 0;

    std::int64_t length = 0;
    std::memcpy (&length, static_cast<const unsigned char*> (block) - 8, sizeof (length));
    return (std::size_t) length;
}
