#pragma once

#include "ShutdownChain.h"

/** The link part of an intrusive doubly linked, circular list; T derives from it once per list it
    can be in (n tells those lists apart). Linking and unlinking are a few pointer writes: no lock,
    no atomic, no allocation, so they suit the audio thread. One thread at a time per list.

    A list is a head node owned by the list's owner (constructed with useSharedDummy false); an
    empty head points at itself. Traversal runs from head.getNext() until the head comes back;
    append (node) puts a node just before the head. While a node is in no list its links rest on
    itself, or, with useSharedDummy true, on the shared dummy node of this instantiation (kept in
    the shutdown chain at priority 50000). Unlinking a resting node changes nothing.
*/
template <typename T, int n = 0>
class DlistNode
{
public:
    /** A node at rest: its links point at the shared dummy (true) or at itself (false). */
    explicit DlistNode (bool useSharedDummy = false) noexcept
        : m_useSharedDummy (useSharedDummy)
    {
        m_home = m_next = m_prev = restValue();
    }

    /** A copy starts at rest; it joins none of the original's lists. */
    DlistNode (const DlistNode& other) noexcept : DlistNode (other.m_useSharedDummy) {}

    /** Assignment leaves the links alone. */
    DlistNode& operator= (const DlistNode&) noexcept { return *this; }

    /** Unlinks the node. */
    ~DlistNode() { unlink(); }

    /** Removes the node from whatever list it is in; a resting node stays as it is. */
    void unlink() noexcept
    {
        auto* rest = restValue();
        auto* before = m_prev;
        auto* after = m_next;

        m_home = m_next = m_prev = rest;

        if (before != rest) // a resting node (or the dummy itself) touches nobody else
        {
            before->m_next = after;
            after->m_prev = before;
        }
    }

    /** Unlinks `node`, then links it just before `anchor` (with a list head as anchor: appends). */
    static void insertBefore (DlistNode* anchor, DlistNode* node) noexcept
    {
        node->unlink();
        node->m_next = anchor;
        node->m_prev = anchor->m_prev;
        anchor->m_prev->m_next = node;
        anchor->m_prev = node;
    }

    /** Unlinks `node`, then links it just after `anchor` (with a list head as anchor: prepends). */
    static void insertAfter (DlistNode* anchor, DlistNode* node) noexcept { insertBefore (anchor->m_next, node); }

    /** Appends `node` to the list whose head this is. */
    void append (DlistNode& node) noexcept { insertBefore (this, &node); }

    /** Prepends `node` to the list whose head this is. */
    void prepend (DlistNode& node) noexcept { insertAfter (this, &node); }

    /** Whether the node is in a list (for a head: whether the list has nodes). */
    bool isLinked() const noexcept { return m_next != restValue(); }

    /** For a head: whether the list is empty. */
    bool isEmpty() const noexcept { return ! isLinked(); }

    /** Successor and predecessor links (a head or a resting value where the list ends). */
    DlistNode* getNext() const noexcept { return m_next; }
    DlistNode* getPrev() const noexcept { return m_prev; }

    /** The object of a node that is not a head. */
    T* object() noexcept { return static_cast<T*> (this); }
    const T* object() const noexcept { return static_cast<const T*> (this); }

    /** Iterates a list from its head (call on the head). The next node is read before the
        current one is handed out, so the loop body may unlink or move the current node. */
    class Iterator
    {
    public:
        Iterator (DlistNode* node, const DlistNode* head) noexcept : m_node (node), m_after (node->m_next), m_head (head) {}

        T& operator*() const noexcept { return *m_node->object(); }
        T* operator->() const noexcept { return m_node->object(); }

        Iterator& operator++() noexcept
        {
            m_node = m_after;
            m_after = m_node->m_next;
            return *this;
        }

        bool operator== (const Iterator& other) const noexcept { return m_node == other.m_node; }
        bool operator!= (const Iterator& other) const noexcept { return m_node != other.m_node; }

    private:
        DlistNode* m_node;
        DlistNode* m_after;
        const DlistNode* m_head;
    };

    /** The nodes of the list whose head this is: for (T& item : head) ... */
    Iterator begin() noexcept { return Iterator (m_next, this); }
    Iterator end() noexcept { return Iterator (this, this); }

    /** Number of nodes in the list whose head this is (walks the list). */
    int countNodes() const noexcept
    {
        int count = 0;
        for (auto* node = m_next; node != this; node = node->m_next)
            ++count;
        return count;
    }

    /** The shared dummy node of this instantiation. */
    static DlistNode* sharedDummy() noexcept
    {
        (void) &s_dummyCreatedAtLoad;
        return &pellum::details::UniptrThatDeleteFromLastCreation<DummyNodeIniter>::get (50000).node;
    }

    /** Builds the shared dummy: a node at rest on itself. */
    struct DummyNodeIniter
    {
        DlistNode node { false };
    };

private:
    DlistNode* restValue() const noexcept
    {
        return m_useSharedDummy ? sharedDummy() : const_cast<DlistNode*> (this);
    }

    DlistNode* m_home;
    DlistNode* m_next;
    DlistNode* m_prev;
    bool m_useSharedDummy;

    static inline const bool s_dummyCreatedAtLoad = (sharedDummy(), true);
};
