/*
 * Turns allocation failure into an exception and builds aligned blocks by asking for extra room
 * and keeping a header just in front of the returned address. The aligned functions find the
 * system block through that header, so their pointers must go to aligned_free and not to
 * checked_free, and plain pointers must never go to them.
 */
#include "Memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ostrel
{
void* checked_malloc (size_t size)
{
    if (size == 0)
        return nullptr;

    if (void* p = std::malloc (size))
        return p;

    throw std::bad_alloc();
}

void* checked_calloc (size_t size)
{
    if (size == 0)
        return nullptr;

    if (void* p = std::calloc (size, 1))
        return p;

    throw std::bad_alloc();
}

void* checked_realloc (void* p, size_t size)
{
    if (p == nullptr)
        return checked_malloc (size);

    if (void* q = std::realloc (p, size))
        return q;

    // realloc (p, 0) may free p and return null; only a non-zero size is a failure.
    if (size == 0)
        return nullptr;

    throw std::bad_alloc();
}

void checked_free (void* p)
{
    if (p != nullptr)
        std::free (p);
}

namespace
{
    constexpr size_t headerSize = 16;

    int32_t& distanceOf (void* r) noexcept { return *reinterpret_cast<int32_t*> (static_cast<char*> (r) - 16); }
    uint64_t& sizeOf (void* r) noexcept { return *reinterpret_cast<uint64_t*> (static_cast<char*> (r) - 8); }
} // namespace

void* aligned_malloc (size_t size, size_t alignment)
{
    if (size == 0)
        return nullptr;

    // Keeps the sum below from wrapping round to a small allocation.
    if (size > SIZE_MAX - alignment - headerSize)
        throw std::bad_alloc();

    char* base = static_cast<char*> (checked_malloc (size + alignment + headerSize));
    const auto afterHeader = reinterpret_cast<uintptr_t> (base) + headerSize;
    // With alignment 64 and base at 1008, afterHeader is 1024, already a multiple, so pad is a
    // full 64. The result is 1088 and the stored distance 80.
    const auto pad = alignment - (afterHeader % alignment); // 1 .. alignment
    char* r = base + headerSize + pad;

    distanceOf (r) = static_cast<int32_t> (r - base);
    std::memset (r - 12, 0, 4);
    sizeOf (r) = static_cast<uint64_t> (size);
    return r;
}

void* aligned_calloc (size_t size, size_t alignment)
{
    void* r = aligned_malloc (size, alignment);
    if (r != nullptr)
        std::memset (r, 0, size);
    return r;
}

void aligned_free (void* p)
{
    if (p == nullptr)
        return;

    checked_free (static_cast<char*> (p) - distanceOf (p));
}

size_t aligned_size (const void* p) noexcept
{
    return p == nullptr ? 0 : static_cast<size_t> (sizeOf (const_cast<void*> (p)));
}

void* aligned_realloc (void* p, size_t size, size_t alignment)
{
    if (p == nullptr)
        return aligned_malloc (size, alignment);

    if (size == 0)
    {
        aligned_free (p);
        return nullptr;
    }

    // Allocated before the old block is touched, so if this throws, p is still valid and still the
    // caller's.
    void* fresh = aligned_malloc (size, alignment);
    const size_t oldSize = aligned_size (p);
    std::memcpy (fresh, p, oldSize < size ? oldSize : size);
    aligned_free (p);
    return fresh;
}
} // namespace ostrel
