#pragma once

#include "DummyCriticalSection.h"
#include "RefCountObject.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace ostrel
{
/** The library's growable array of plain values (moved as bytes, never destroyed one by one).

    Growth: room for m elements gives a capacity of (m + m / 2 + 8) rounded down to a multiple
    of 8. Shrink after a removal: when less than half of the storage is in use, the capacity
    drops to max(count, the elements that fit in 64 bytes). The lock parameter is kept for the
    container family; the array itself never locks (its owner serialises every access). */
template <typename T, int MinimumAllocated = 0, typename Lock = DummyCriticalSection, int Unused = 0>
class Array : public RefCountObject
{
    static_assert (std::is_trivially_copy_constructible_v<T> && std::is_trivially_destructible_v<T>, "Array holds plain values only");

public:
    Array() noexcept = default;

    /** Copies the elements into storage of exactly their count. */
    Array (const Array& other) : RefCountObject() { copyFrom (other); }

    Array (Array&& other) noexcept
        : m_data (other.m_data), m_capacity (other.m_capacity), m_count (other.m_count)
    {
        other.m_data = nullptr;
        other.m_capacity = other.m_count = 0;
    }

    ~Array() override { std::free (m_data); }

    /** Copies the elements into storage of exactly their count; copying onto itself changes nothing. */
    Array& operator= (const Array& other)
    {
        if (this != &other)
        {
            clear();
            copyFrom (other);
        }
        return *this;
    }

    Array& operator= (Array&& other) noexcept
    {
        std::swap (m_data, other.m_data);
        std::swap (m_capacity, other.m_capacity);
        std::swap (m_count, other.m_count);
        return *this;
    }

    /** Number of elements in use. */
    int size() const noexcept { return m_count; }

    /** Number of elements the storage holds. */
    int capacity() const noexcept { return m_capacity; }

    bool isEmpty() const noexcept { return m_count == 0; }

    /** Unchecked element access. */
    T& operator[] (int index) noexcept { return m_data[index]; }
    const T& operator[] (int index) const noexcept { return m_data[index]; }

    T* begin() noexcept { return m_data; }
    T* end() noexcept { return m_data + m_count; }
    const T* begin() const noexcept { return m_data; }
    const T* end() const noexcept { return m_data + m_count; }

    /** The last element (the array must not be empty). */
    const T& getLast() const noexcept { return m_data[m_count - 1]; }

    /** Appends one element. */
    void append (const T& value)
    {
        const T copy = value; // value may live inside the storage that grows
        ensureRoom (m_count + 1);
        m_data[m_count++] = copy;
    }

    /** Inserts n copies at index; an index outside 0..count-1 appends them. */
    void insertCopies (int index, const T& value, int n)
    {
        if (n <= 0)
            return;

        const T copy = value;
        ensureRoom (m_count + n);

        if (index >= 0 && index < m_count)
            std::memmove (static_cast<void*> (m_data + index + n), m_data + index, sizeof (T) * static_cast<size_t> (m_count - index));
        else
            index = m_count;

        for (int i = 0; i < n; ++i)
            m_data[index + i] = copy;

        m_count += n;
    }

    /** Removes up to n elements from start (both clamped to the elements in use), then shrinks. */
    void removeSpan (int start, int n)
    {
        const int s = clampToCount (start);
        const int e = clampToCount (start + n);
        if (s >= e)
            return;

        std::memmove (static_cast<void*> (m_data + s), m_data + e, sizeof (T) * static_cast<size_t> (m_count - e));
        m_count -= e - s;
        shrinkIfWasteful();
    }

    /** Grows with zero elements or removes elements from the end. */
    void resize (int n)
    {
        if (n > m_count)
            insertCopies (m_count, T {}, n - m_count);
        else if (n < m_count)
            removeSpan (n, m_count - n);
    }

    /** Makes room for at least n elements without changing the count. */
    void ensureStorageAllocated (int n) { ensureRoom (n); }

    /** Frees the storage. */
    void clear() noexcept
    {
        std::free (m_data);
        m_data = nullptr;
        m_capacity = m_count = 0;
    }

private:
    int clampToCount (int i) const noexcept { return i < 0 ? 0 : (i > m_count ? m_count : i); }

    void ensureRoom (int m)
    {
        if (m > m_capacity)
            setCapacity (((m + m / 2 + 8) / 8) * 8);
    }

    void shrinkIfWasteful()
    {
        if (m_capacity > (m_count > 0 ? 2 * m_count : 0))
        {
            constexpr int fitIn64Bytes = sizeof (T) >= 64 ? 1 : static_cast<int> (64 / sizeof (T));
            const int candidate = m_count > fitIn64Bytes ? m_count : fitIn64Bytes;
            if (candidate < m_capacity)
                setCapacity (candidate);
        }
    }

    void setCapacity (int newCapacity)
    {
        if (newCapacity == m_capacity)
            return;

        if (newCapacity > 0)
        {
            // A failed growth keeps the old storage and reports the failure.
            void* fresh = std::realloc (static_cast<void*> (m_data), sizeof (T) * static_cast<size_t> (newCapacity));
            if (fresh == nullptr)
                throw std::bad_alloc();
            m_data = static_cast<T*> (fresh);
        }
        else
        {
            std::free (m_data);
            m_data = nullptr;
        }

        m_capacity = newCapacity;
    }

    void copyFrom (const Array& other)
    {
        if (other.m_count > 0)
        {
            setCapacity (other.m_count);
            std::memcpy (static_cast<void*> (m_data), other.m_data, sizeof (T) * static_cast<size_t> (other.m_count));
        }
        m_count = other.m_count;
    }

    T* m_data = nullptr;
    Lock m_lock;
    int m_capacity = 0;
    int m_count = 0;
};
} // namespace ostrel
