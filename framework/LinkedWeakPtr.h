#pragma once

#include "DlistNode.h"

namespace details
{
/** Tag of the default weak-pointer flavour. */
template <typename T>
struct LinkedWeakPtrDefaultAllocType
{
};
} // namespace details

/** A weak pointer that its target clears: every LinkedWeakPtr to an object is linked into a list
    owned by the object's Master base, and the Master's destructor empties them all. No lock, no
    atomic, no allocation: the object and its weak pointers belong to one thread at a time.

    T must derive from LinkedWeakPtr<T>::Master.
*/
template <typename T, typename AllocType = details::LinkedWeakPtrDefaultAllocType<T>>
class LinkedWeakPtr : public DlistNode<LinkedWeakPtr<T, AllocType>, 0>
{
    using Node = DlistNode<LinkedWeakPtr<T, AllocType>, 0>;

public:
    /** The base of a target: holds the list of weak pointers to this object and clears them all
        when the object dies. */
    class Master
    {
    public:
        Master() noexcept = default;

        /** A copy has no weak pointers of its own. */
        Master (const Master&) noexcept {}
        Master& operator= (const Master&) noexcept { return *this; }

        /** Sets every weak pointer to this object to null and unlinks it. */
        virtual ~Master()
        {
            for (;;)
            {
                auto* first = m_head.getNext();
                if (first == &m_head)
                    break;

                first->unlink();
                first->object()->m_target = nullptr;
            }
            m_head.unlink();
        }

        /** Number of weak pointers now pointing at this object. */
        int countWeakPointers() const noexcept { return m_head.countNodes(); }

    private:
        friend class LinkedWeakPtr;
        Node m_head { false };
    };

    /** An empty weak pointer; useSharedDummy chooses where its links rest. */
    explicit LinkedWeakPtr (bool useSharedDummy = false) noexcept : Node (useSharedDummy) {}

    /** A weak pointer to `object` (null gives an empty one). */
    LinkedWeakPtr (T* object) noexcept : Node (false) { assign (object); }

    LinkedWeakPtr (const LinkedWeakPtr& other) noexcept : Node (other) { assign (other.m_target); }

    LinkedWeakPtr& operator= (const LinkedWeakPtr& other) noexcept
    {
        if (this != &other)
            assign (other.m_target);
        return *this;
    }

    LinkedWeakPtr& operator= (T* object) noexcept
    {
        assign (object);
        return *this;
    }

    /** Empties the pointer and unlinks it. */
    void reset() noexcept
    {
        this->unlink();
        m_target = nullptr;
    }

    /** Points at `object` (joins its list) or, with null, becomes empty. */
    void assign (T* object) noexcept
    {
        reset();
        if (object != nullptr)
        {
            m_target = object;
            Node::insertBefore (&static_cast<Master*> (object)->m_head, this);
        }
    }

    /** The target, null once it died or when empty. */
    T* get() const noexcept { return m_target; }
    T* operator->() const noexcept { return m_target; }
    T& operator*() const noexcept { return *m_target; }
    explicit operator bool() const noexcept { return m_target != nullptr; }

    bool operator== (const T* object) const noexcept { return m_target == object; }
    bool operator!= (const T* object) const noexcept { return m_target != object; }

private:
    T* m_target = nullptr;
};
