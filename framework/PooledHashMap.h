#pragma once

#include "ObjectPool.h"

#include <juce_core/juce_core.h>

#include <vector>

/** The framework's hash map: JUCE's HashMap rules, with every entry taken from the ObjectPool of
    its own instantiation (128 entries per block) instead of the general heap.

    It starts with 101 slots; the slot of a key is the hash function's value for the slot count;
    a new entry goes to the head of its slot's chain and setting an existing key replaces its
    value; when an insertion finds at least floor (1.5 x slots) entries, the slot count doubles
    after it and the entries are relinked (slots from the last to the first, each chain from its
    head, each entry pushed onto its new chain's head): growth moves no entry, so references to
    values stay valid until their entry is removed. Not thread-safe: the owner serialises access.

    The interface is JUCE's HashMap's (set, getReference, contains, remove, Iterator ...).
*/
template <typename KeyType, typename ValueType, class HashFunctionType = juce::DefaultHashFunctions>
class PooledHashMap
{
    using KeyTypeParameter = const KeyType&;
    using ValueTypeParameter = const ValueType&;

public:
    /** One entry: key, value and the next entry of the same slot. Pooled. */
    class HashEntry : public CreateFromPool<HashEntry, true, 128>
    {
    public:
        HashEntry (KeyTypeParameter k, ValueTypeParameter v, HashEntry* next)
            : key (k), value (v), nextEntry (next) {}

        const KeyType key;
        ValueType value;
        HashEntry* nextEntry;
    };

    /** An empty map with `numberOfSlots` slots (101 by default). */
    explicit PooledHashMap (int numberOfSlots = 101, HashFunctionType hashFunction = HashFunctionType())
        : m_hashFunction (std::move (hashFunction)), m_slots ((std::size_t) juce::jmax (1, numberOfSlots), nullptr)
    {
    }

    ~PooledHashMap() { clear(); }

    PooledHashMap (const PooledHashMap&) = delete;
    PooledHashMap& operator= (const PooledHashMap&) = delete;

    /** Removes every entry (their storage goes back to the pool); the slot count stays. */
    void clear()
    {
        for (auto& slot : m_slots)
        {
            for (auto* entry = slot; entry != nullptr;)
            {
                auto* next = entry->nextEntry;
                delete entry;
                entry = next;
            }
            slot = nullptr;
        }
        m_numItems = 0;
    }

    /** Number of entries. */
    int size() const noexcept { return m_numItems; }

    /** Number of slots. */
    int getNumSlots() const noexcept { return (int) m_slots.size(); }

    /** The value of a key, or a default-constructed value when absent. */
    ValueType operator[] (KeyTypeParameter key) const
    {
        if (auto* entry = findEntry (key))
            return entry->value;
        return ValueType();
    }

    /** A reference to the value of a key, inserting a default-constructed value when absent. */
    ValueType& getReference (KeyTypeParameter key)
    {
        const auto index = slotOf (key);
        if (auto* entry = entryInChain (m_slots[index], key))
            return entry->value;

        return insertNew (index, key, ValueType())->value;
    }

    /** Whether the key has an entry. */
    bool contains (KeyTypeParameter key) const { return findEntry (key) != nullptr; }

    /** Whether any entry holds the value. */
    bool containsValue (ValueTypeParameter value) const
    {
        for (auto* slot : m_slots)
            for (auto* entry = slot; entry != nullptr; entry = entry->nextEntry)
                if (entry->value == value)
                    return true;
        return false;
    }

    /** Sets the value of a key: replaces an existing value or inserts a new entry. */
    void set (KeyTypeParameter key, ValueTypeParameter value)
    {
        const auto index = slotOf (key);
        if (auto* entry = entryInChain (m_slots[index], key))
            entry->value = value;
        else
            insertNew (index, key, value);
    }

    /** Removes the entry of a key, if any. */
    void remove (KeyTypeParameter key)
    {
        auto** link = &m_slots[slotOf (key)];
        for (auto* entry = *link; entry != nullptr; entry = *link)
        {
            if (entry->key == key)
            {
                *link = entry->nextEntry;
                delete entry;
                --m_numItems;
                return;
            }
            link = &entry->nextEntry;
        }
    }

    /** Removes every entry holding the value. */
    void removeValue (ValueTypeParameter value)
    {
        for (auto& slot : m_slots)
        {
            auto** link = &slot;
            for (auto* entry = *link; entry != nullptr; entry = *link)
            {
                if (entry->value == value)
                {
                    *link = entry->nextEntry;
                    delete entry;
                    --m_numItems;
                }
                else
                {
                    link = &entry->nextEntry;
                }
            }
        }
    }

    /** The stored key equal to `key` (it shares its data with the caller's key where the type
        shares, as juce::String does), or null when absent. */
    const KeyType* findKey (KeyTypeParameter key) const
    {
        auto* entry = findEntry (key);
        return entry != nullptr ? &entry->key : nullptr;
    }

    /** Removes every entry for which pred (key, value) is true; returns how many. */
    template <typename Predicate>
    int removeIf (Predicate&& pred)
    {
        int removed = 0;
        for (auto& slot : m_slots)
        {
            auto** link = &slot;
            for (auto* entry = *link; entry != nullptr; entry = *link)
            {
                if (pred (entry->key, entry->value))
                {
                    *link = entry->nextEntry;
                    delete entry;
                    --m_numItems;
                    ++removed;
                }
                else
                {
                    link = &entry->nextEntry;
                }
            }
        }
        return removed;
    }

    /** Relinks every entry into `newNumberOfSlots` slots (no entry is copied or allocated). */
    void remapTable (int newNumberOfSlots)
    {
        std::vector<HashEntry*> newSlots ((std::size_t) juce::jmax (1, newNumberOfSlots), nullptr);

        for (auto i = (int) m_slots.size(); --i >= 0;)
        {
            for (auto* entry = m_slots[(std::size_t) i]; entry != nullptr;)
            {
                auto* next = entry->nextEntry;
                auto& head = newSlots[hashOf (entry->key, (int) newSlots.size())];
                entry->nextEntry = head;
                head = entry;
                entry = next;
            }
        }

        m_slots.swap (newSlots);
    }

    /** Walks the entries: slots in ascending order, each chain from its head.
        @code for (PooledHashMap<K, V>::Iterator i (map); i.next();) use (i.getKey(), i.getValue()); @endcode */
    class Iterator
    {
    public:
        explicit Iterator (const PooledHashMap& map) noexcept : m_map (map) {}

        /** Moves to the next entry; false at the end. */
        bool next() noexcept
        {
            if (m_entry != nullptr)
                m_entry = m_entry->nextEntry;

            while (m_entry == nullptr)
            {
                if (++m_slot >= m_map.getNumSlots())
                    return false;
                m_entry = m_map.m_slots[(std::size_t) m_slot];
            }
            return true;
        }

        /** Back to before the first entry. */
        void reset() noexcept { m_entry = nullptr; m_slot = -1; }

        KeyType getKey() const { return m_entry != nullptr ? m_entry->key : KeyType(); }
        ValueType getValue() const { return m_entry != nullptr ? m_entry->value : ValueType(); }

    private:
        const PooledHashMap& m_map;
        HashEntry* m_entry = nullptr;
        int m_slot = -1;
    };

    /** Calls fn (const KeyType&, ValueType&) on every entry; fn must not add or remove entries. */
    template <typename Fn>
    void forEach (Fn&& fn)
    {
        for (auto* slot : m_slots)
            for (auto* entry = slot; entry != nullptr; entry = entry->nextEntry)
                fn (entry->key, entry->value);
    }

private:
    std::size_t hashOf (KeyTypeParameter key, int numSlots) const
    {
        const int hash = m_hashFunction.generateHash (key, numSlots);
        jassert (juce::isPositiveAndBelow (hash, numSlots));
        return (std::size_t) hash;
    }

    std::size_t slotOf (KeyTypeParameter key) const { return hashOf (key, getNumSlots()); }

    static HashEntry* entryInChain (HashEntry* entry, KeyTypeParameter key) noexcept
    {
        for (; entry != nullptr; entry = entry->nextEntry)
            if (entry->key == key)
                return entry;
        return nullptr;
    }

    HashEntry* findEntry (KeyTypeParameter key) const { return entryInChain (m_slots[slotOf (key)], key); }

    HashEntry* insertNew (std::size_t index, KeyTypeParameter key, ValueTypeParameter value)
    {
        auto* entry = new HashEntry (key, value, m_slots[index]);
        m_slots[index] = entry;

        if (++m_numItems > (getNumSlots() * 3) / 2)
            remapTable (getNumSlots() * 2);

        return entry;
    }

    HashFunctionType m_hashFunction;
    std::vector<HashEntry*> m_slots;
    int m_numItems = 0;
};
