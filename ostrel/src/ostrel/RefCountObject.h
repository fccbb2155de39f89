#pragma once

#include <atomic>
#include <cstdint>

namespace ostrel
{
/** Base of every reference-counted object of the library: an atomic count that starts at 0
    (also in copies) and a virtual destructor through which the last holder deletes it. */
class RefCountObject
{
public:
    RefCountObject() noexcept = default;
    RefCountObject (const RefCountObject&) noexcept {}
    RefCountObject& operator= (const RefCountObject&) noexcept { return *this; }
    virtual ~RefCountObject() = default;

    /** Adds one holder (atomic increment). */
    void incReferenceCount() const noexcept { m_count.fetch_add (1); }

    /** Removes one holder (atomic decrement); the release that sees the old value 1 deletes the object. */
    void decReferenceCount() const noexcept
    {
        if (m_count.fetch_sub (1) == 1)
            delete this;
    }

    /** The current number of holders. */
    int32_t getReferenceCount() const noexcept { return m_count.load(); }

private:
    mutable std::atomic<int32_t> m_count { 0 };
};

/** A counted reference to a RefCountObject (or a class derived from it); null is allowed. */
template <typename T = RefCountObject>
class RefCountHolder
{
public:
    RefCountHolder() noexcept = default;

    /** Takes the object: its count goes up by one (nothing for null). */
    RefCountHolder (T* object) noexcept : m_object (object) { take(); }

    RefCountHolder (const RefCountHolder& other) noexcept : m_object (other.m_object) { take(); }

    RefCountHolder (RefCountHolder&& other) noexcept : m_object (other.m_object) { other.m_object = nullptr; }

    /** Releases the object: the last release deletes it. */
    ~RefCountHolder() { release(); }

    RefCountHolder& operator= (const RefCountHolder& other) noexcept { return *this = other.m_object; }

    RefCountHolder& operator= (RefCountHolder&& other) noexcept
    {
        if (this != &other)
        {
            release();
            m_object = other.m_object;
            other.m_object = nullptr;
        }
        return *this;
    }

    /** Takes the new object before releasing the old one, so assigning the same object is safe. */
    RefCountHolder& operator= (T* object) noexcept
    {
        if (object != nullptr)
            object->incReferenceCount();
        T* old = m_object;
        m_object = object;
        if (old != nullptr)
            old->decReferenceCount();
        return *this;
    }

    T* get() const noexcept { return m_object; }
    T* operator->() const noexcept { return m_object; }
    T& operator*() const noexcept { return *m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }

private:
    void take() noexcept
    {
        if (m_object != nullptr)
            m_object->incReferenceCount();
    }

    void release() noexcept
    {
        if (m_object != nullptr)
            m_object->decReferenceCount();
    }

    T* m_object = nullptr;
};
} // namespace ostrel
