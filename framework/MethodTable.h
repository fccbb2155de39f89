#pragma once

#include "DynamicMethod.h"
#include "PooledHashMap.h"

/** Hash of a name for the method tables: the address of its pooled text, as an unsigned 64-bit
    number, modulo the bucket count. Equal names share one pooled text, so the text is never read. */
struct IdentifierIdentityHash
{
    /** The identity of a name. */
    static juce::uint64 identityOf (const juce::Identifier& name) noexcept
    {
        return (juce::uint64) (juce::pointer_sized_uint) name.getCharPointer().getAddress();
    }

    /** The bucket of a name among `upperLimit` buckets. */
    int generateHash (const juce::Identifier& name, int upperLimit) const noexcept
    {
        return (int) (identityOf (name) % (juce::uint64) upperLimit);
    }
};

/** The named-method table of an Object: the framework's pooled hash map from Identifier to
    DynamicMethod, its entries taken from MethodEntryPool (128 entries per block).

    It starts with 101 buckets, puts a new entry at the head of its bucket and doubles the bucket
    count when an insertion finds at least 1.5 entries per bucket. Entries never move, so weak
    links to a DynamicMethod stay valid while the table grows; entries are only removed by the
    table's destruction. All map access of the Object code goes through this class. */
class MethodTable
{
    using Map = PooledHashMap<juce::Identifier, DynamicMethod, IdentifierIdentityHash>;

public:
    /** The process-wide pool of method-table entries (one per module, destroyed last). */
    using MethodEntryPool = ObjectPool<Map::HashEntry, true, 128>;

    MethodTable() = default;

    MethodTable (const MethodTable&) = delete;
    MethodTable& operator= (const MethodTable&) = delete;

    /** The method of `name`, or null when absent. */
    DynamicMethod* find (const juce::Identifier& name) noexcept
    {
        return map.contains (name) ? &map.getReference (name) : nullptr;
    }

    /** Whether `name` has an entry. */
    bool contains (const juce::Identifier& name) const noexcept { return map.contains (name); }

    /** The method of `name`, created with a do-nothing handler when absent. */
    DynamicMethod& getOrCreate (const juce::Identifier& name) { return map.getReference (name); }

    /** Calls fn (const Identifier&, DynamicMethod&) on every entry; fn must not add entries. */
    template <typename Fn>
    void forEach (Fn&& fn)
    {
        map.forEach (std::forward<Fn> (fn));
    }

    /** Number of entries. */
    int size() const noexcept { return map.size(); }

    /** Number of buckets. */
    int numBuckets() const noexcept { return map.getNumSlots(); }

    /** Makes sure the process-wide pool the entries come from exists. */
    static void ensureEntryPoolExists() { MethodEntryPool::getInstance(); }

private:
    Map map;
};
