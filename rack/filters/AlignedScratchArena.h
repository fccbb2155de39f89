#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

/** The bump allocator handed down the audio path for per-block scratch buffers.

    The memory is allocated once, off the audio thread, when the arena is built. A request is
    rounded up to a multiple of the alignment and taken from the end of the bytes in use;
    every taker gives back exactly what it took, in reverse order, before it returns, so the
    arena is empty between blocks. Taking and giving back never allocate or lock. */
class AlignedScratchArena
{
public:
    /** Allocates `capacityBytes` aligned to `alignment` (a power of two); throws std::bad_alloc.
        Must not run on the audio thread. */
    AlignedScratchArena (std::size_t capacityBytes, int alignmentBytes = 64)
        : capacity (roundUp (capacityBytes, (std::size_t) alignmentBytes)),
          alignment (alignmentBytes),
          base (static_cast<std::byte*> (std::aligned_alloc ((std::size_t) alignmentBytes, capacity)))
    {
        if (base == nullptr)
            throw std::bad_alloc();
    }

    ~AlignedScratchArena() { std::free (base); }

    AlignedScratchArena (const AlignedScratchArena&) = delete;
    AlignedScratchArena& operator= (const AlignedScratchArena&) = delete;

    /** Bytes a request of n bytes really takes. */
    std::size_t roundedSize (std::size_t n) const noexcept { return roundUp (n, (std::size_t) alignment); }

    /** Takes n bytes (rounded up to the alignment); null when the arena cannot hold them. */
    void* take (std::size_t n) noexcept
    {
        const auto size = roundedSize (n);
        if (size > capacity - used)
            return nullptr;
        auto* p = base + used;
        used += size;
        if (used > peak)
            peak = used;
        return p;
    }

    /** Takes room for n floats. */
    float* takeFloats (int n) noexcept { return static_cast<float*> (take ((std::size_t) (n > 0 ? n : 0) * sizeof (float))); }

    /** Gives back n bytes taken last (the same n that was asked for). */
    void giveBack (std::size_t n) noexcept
    {
        const auto size = roundedSize (n);
        used = size <= used ? used - size : 0;
    }

    /** Gives back room for n floats. */
    void giveBackFloats (int n) noexcept { giveBack ((std::size_t) (n > 0 ? n : 0) * sizeof (float)); }

    std::size_t bytesInUse() const noexcept { return used; }

    /** The most bytes in use at once since construction or resetPeak (to size arenas in tests). */
    std::size_t peakBytesInUse() const noexcept { return peak; }
    void resetPeak() noexcept { peak = used; }
    std::size_t getCapacity() const noexcept { return capacity; }
    int getAlignment() const noexcept { return alignment; }

private:
    static std::size_t roundUp (std::size_t n, std::size_t a) noexcept { return (n + a - 1) / a * a; }

    std::size_t capacity;
    int alignment;
    std::byte* base;
    std::size_t used = 0;
    std::size_t peak = 0;
};

/** Takes a float buffer from an arena for the life of a scope and gives it back at its end. */
class ScopedArenaFloats
{
public:
    ScopedArenaFloats (AlignedScratchArena& a, int count) noexcept
        : arena (a), n (count), data (a.takeFloats (count)) {}

    ~ScopedArenaFloats() { if (data != nullptr) arena.giveBackFloats (n); }

    ScopedArenaFloats (const ScopedArenaFloats&) = delete;
    ScopedArenaFloats& operator= (const ScopedArenaFloats&) = delete;

    float* get() const noexcept { return data; }
    explicit operator bool() const noexcept { return data != nullptr; }

private:
    AlignedScratchArena& arena;
    int n;
    float* data;
};
