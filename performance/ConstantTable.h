#pragma once

/** The one holder of this area's constant lookup tables (neck, maps, fallback table, mapper).

    Every table is a process-wide object of destruction priority 100, built once (at load or
    on first use, whichever comes first, concurrent first users waiting for the one
    construction) and read-only afterwards, so readers on any thread take no lock. */
template <typename Table>
struct ConstantTable
{
    /** Destruction priority of every constant table. */
    static constexpr int priority = 100;

    /** The one instance, built on the first call. */
    static Table& get()
    {
        static Table instance;
        return instance;
    }
};
