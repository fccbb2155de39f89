#pragma once

#include "Array.h"
#include "DummyCriticalSection.h"
#include "ObjectPool.h"
#include "RefCountObject.h"
#include "String.h"

#include <cstdint>
#include <utility>

namespace ostrel
{
/** The text hash of the library: h = h × 31 + code point over the text's characters, 32-bit wrapping. */
struct DefaultHashFunctions
{
    static uint32_t generateHash (const String& key) noexcept
    {
        uint32_t h = 0;
        const auto* p = reinterpret_cast<const unsigned char*> (key.toRawUTF8());
        while (*p != 0)
        {
            uint32_t c = *p++;
            int extra = 0;
            if (c >= 0xF0) { c &= 0x07; extra = 3; }
            else if (c >= 0xE0) { c &= 0x0F; extra = 2; }
            else if (c >= 0xC0) { c &= 0x1F; extra = 1; }
            while (extra-- > 0 && (*p & 0xC0) == 0x80)
                c = (c << 6) | (*p++ & 0x3F);
            h = h * 31 + c;
        }
        return h;
    }
};

namespace impl
{
struct HashMapItem
{
    String key;
    String value;
};

struct HashEntry
{
    HashMapItem item;
    HashEntry* next;
};

using HashEntryPool = ObjectPool<HashEntry, true, 4096>;
} // namespace impl

/** A chained hash map from texts to texts whose nodes come from a process-wide lock-free pool.

    101 slots at construction; doubles when it averages more than 1.5 entries per slot; never
    shrinks. Not synchronised: one thread at a time (the lock parameter is the family's). */
template <typename KeyType = String, typename ValueType = String, typename HashFunctions = DefaultHashFunctions, typename Lock = DummyCriticalSection>
class HashMap : public RefCountObject
{
    static_assert (std::is_same_v<KeyType, String> && std::is_same_v<ValueType, String>, "the pooled map holds texts");

public:
    using HashEntry = impl::HashEntry;

    HashMap() { m_slots.insertCopies (0, nullptr, 101); }

    HashMap (const HashMap& other) : RefCountObject() { copyFrom (other); }

    HashMap& operator= (const HashMap& other)
    {
        if (this != &other)
        {
            clear();
            copyFrom (other);
        }
        return *this;
    }

    ~HashMap() override { clear(); }

    int size() const noexcept { return m_numEntries; }
    int getNumSlots() const noexcept { return m_slots.size(); }

    /** Sets the value of a key (inserting it when missing). */
    void set (const String& key, const String& value)
    {
        if (HashEntry* e = find (key))
            e->item.value = value;
        else
            insert (key, value);
    }

    /** The value stored for the key; a missing key is first inserted with an empty value. */
    String& findOrAdd (const String& key)
    {
        if (HashEntry* e = find (key))
            return e->item.value;
        return insert (key, String())->item.value;
    }

    /** The entry with an equal key, or null. */
    HashEntry* find (const String& key) const noexcept
    {
        for (HashEntry* e = m_slots[slotOf (key, m_slots.size())]; e != nullptr; e = e->next)
            if (e->item.key == key)
                return e;
        return nullptr;
    }

    bool contains (const String& key) const noexcept { return find (key) != nullptr; }

    /** Redistributes every entry over n slots (n at least 1); no entry is copied. */
    void rehash (int n)
    {
        if (n < 1)
            n = 1;
        Array<HashEntry*> fresh;
        fresh.insertCopies (0, nullptr, n);

        for (int i = 0; i < m_slots.size(); ++i)
        {
            for (HashEntry* e = m_slots[i]; e != nullptr;)
            {
                HashEntry* const next = e->next;
                const int s = slotOf (e->item.key, n);
                e->next = fresh[s];
                fresh[s] = e;
                e = next;
            }
        }
        m_slots = std::move (fresh);
    }

    /** Gives every entry back to the pool; the slots stay. */
    void clear()
    {
        for (int i = m_slots.size(); --i >= 0;)
        {
            HashEntry* e = m_slots[i];
            m_slots[i] = nullptr;
            while (e != nullptr)
            {
                HashEntry* const next = e->next;
                e->item.value.~String();
                e->item.key.~String();
                impl::HashEntryPool::getInstance()->recycleItem (e);
                e = next;
            }
        }
        m_numEntries = 0;
    }

    /** Visits every entry: slots in index order, each chain from first to last. */
    template <typename Fn>
    void forEach (Fn&& fn) const
    {
        for (int i = 0; i < m_slots.size(); ++i)
            for (HashEntry* e = m_slots[i]; e != nullptr; e = e->next)
                fn (e->item.key, e->item.value);
    }

private:
    static int slotOf (const String& key, int numSlots) noexcept
    {
        return static_cast<int> (HashFunctions::generateHash (key) % static_cast<uint32_t> (numSlots));
    }

    HashEntry* makeEntry (const String& key, const String& value, HashEntry* next)
    {
        HashEntry* e = impl::HashEntryPool::getInstance()->acquireItem();
        try
        {
            new (e) HashEntry { { key, value }, next };
        }
        catch (...)
        {
            impl::HashEntryPool::getInstance()->recycleItem (e);
            throw;
        }
        return e;
    }

    HashEntry* insert (const String& key, const String& value)
    {
        const int s = slotOf (key, m_slots.size());
        HashEntry* e = makeEntry (key, value, m_slots[s]);
        m_slots[s] = e;
        ++m_numEntries;

        if (static_cast<float> (m_numEntries) / static_cast<float> (m_slots.size()) > 1.5f)
            rehash (m_slots.size() * 2);
        return e;
    }

    void copyFrom (const HashMap& other)
    {
        Array<HashEntry*> fresh;
        fresh.insertCopies (0, nullptr, other.m_slots.size());
        m_slots = std::move (fresh);

        for (int i = 0; i < other.m_slots.size(); ++i)
            for (HashEntry* e = other.m_slots[i]; e != nullptr; e = e->next)
                m_slots[i] = makeEntry (e->item.key, e->item.value, m_slots[i]);

        m_numEntries = other.m_numEntries;
    }

    int m_numEntries = 0;
    Array<HashEntry*> m_slots;
};
} // namespace ostrel
