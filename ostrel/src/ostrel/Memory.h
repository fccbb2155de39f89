#pragma once

#include <cstddef>
#include <utility>

namespace ostrel
{
/** malloc that throws std::bad_alloc on failure; null for a size of 0. */
void* checked_malloc (size_t size);

/** Zeroed allocation that throws std::bad_alloc on failure; null for a size of 0. */
void* checked_calloc (size_t size);

/** realloc that throws std::bad_alloc on failure (p then stays valid); a null p allocates. */
void* checked_realloc (void* p, size_t size);

/** free; nothing for null. */
void checked_free (void* p);

/** A block of size bytes whose address is a multiple of alignment (a power of two).

    A 16-byte header in front of the returned address keeps the distance back to the system
    block (32-bit, 16 bytes before it) and the requested size (64-bit, 8 bytes before it), so the
    block is freed and resized from its address alone. Null for a size of 0; std::bad_alloc when
    the system allocator fails. The content is not initialised. */
void* aligned_malloc (size_t size, size_t alignment);

/** aligned_malloc with the size bytes zeroed. */
void* aligned_calloc (size_t size, size_t alignment);

/** Frees a block from aligned_malloc, aligned_calloc or aligned_realloc; nothing for null. */
void aligned_free (void* p);

/** Moves a block to a new aligned block of the given size, keeping min(old, new) bytes.
    A null p allocates; a size of 0 frees p and returns null. */
void* aligned_realloc (void* p, size_t size, size_t alignment);

/** The size that was asked for when the aligned block at p was made (0 for null). */
size_t aligned_size (const void* p) noexcept;

/** An aligned array of T owned by one object: aligned_calloc on allocate, aligned_free on
    destruction. Meant for trivially copyable element types (floats, complex floats). */
template <typename T, size_t Alignment = 64>
class AlignedBuffer
{
public:
    AlignedBuffer() noexcept = default;
    ~AlignedBuffer() { aligned_free (m_data); }

    AlignedBuffer (const AlignedBuffer&) = delete;
    AlignedBuffer& operator= (const AlignedBuffer&) = delete;

    AlignedBuffer (AlignedBuffer&& other) noexcept : m_data (other.m_data), m_count (other.m_count)
    {
        other.m_data = nullptr;
        other.m_count = 0;
    }

    AlignedBuffer& operator= (AlignedBuffer&& other) noexcept
    {
        std::swap (m_data, other.m_data);
        std::swap (m_count, other.m_count);
        return *this;
    }

    /** Replaces the content by count zeroed elements (the old block is freed after the new one exists). */
    void allocate (size_t count)
    {
        T* fresh = static_cast<T*> (aligned_calloc (count * sizeof (T), Alignment));
        aligned_free (m_data);
        m_data = fresh;
        m_count = count;
    }

    /** Frees the block. */
    void reset() noexcept
    {
        aligned_free (m_data);
        m_data = nullptr;
        m_count = 0;
    }

    T* get() const noexcept { return m_data; }
    size_t size() const noexcept { return m_count; }
    T& operator[] (size_t i) const noexcept { return m_data[i]; }

private:
    T* m_data = nullptr;
    size_t m_count = 0;
};
} // namespace ostrel
