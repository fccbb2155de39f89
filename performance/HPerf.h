#pragma once

#include <compare>
#include <cstdint>

/** An articulation (sample-set) identifier.

    Grid values 0 to 1598 pack four fields: technique (bits 0-2, 0 to 6), solo flag (bit 3),
    motion (bits 4-9, 0 to 35) and slow flag (bit 10). Values 1600 to 1631 are the special
    block (1600 + special index 0 to 31). -2 is "empty" (no sample set), -1 "unknown".
    The numbering is shared with the sample library's catalogue and must never change. */
struct HPerf
{
    /** The raw identifier. */
    std::int32_t value = emptyValue;

    static constexpr std::int32_t emptyValue = -2;    ///< no sample set ("empty")
    static constexpr std::int32_t unknownValue = -1;  ///< "unknown"
    static constexpr int numTechniques = 7;           ///< technique field values that carry a name
    static constexpr int numMotions = 36;             ///< motion field values that carry a name
    static constexpr int numSpecials = 32;            ///< size of the special block
    static constexpr int firstSpecial = 1600;         ///< 1024 + 16 x 36: where motion 36 with the slow flag would lie
    static constexpr int highestGrid = 1598;          ///< "pknsuper_solo_upper_morph_slow"
    static constexpr int tableSize = 1632;            ///< values 0 to 1631 may carry a name

    /** Empty ("no sample set") by default. */
    constexpr HPerf() noexcept = default;

    /** Wraps a raw identifier. */
    constexpr explicit HPerf (std::int32_t v) noexcept : value (v) {}

    /** The identifier -2, "empty". */
    static constexpr HPerf empty() noexcept { return HPerf (emptyValue); }

    /** The identifier -1, "unknown". */
    static constexpr HPerf unknown() noexcept { return HPerf (unknownValue); }

    /** Composes a grid value from its fields (fields combined by bitwise or). */
    static constexpr HPerf grid (int technique, bool solo, int motion, bool slow) noexcept
    {
        return HPerf ((technique & 7) | (solo ? 8 : 0) | ((motion & 63) << 4) | (slow ? 1024 : 0));
    }

    /** A value of the special block: index 0 to 31 gives 1600 + index, any other index "empty". */
    static constexpr HPerf special (int index) noexcept
    {
        return (index >= 0 && index < numSpecials) ? HPerf (firstSpecial + index) : empty();
    }

    /** True for -2. */
    constexpr bool isEmpty() const noexcept { return value == emptyValue; }

    /** True for 0 to 1631, the values the tables are indexed by. */
    constexpr bool isInTable() const noexcept { return value >= 0 && value < tableSize; }

    /** True for 0 to 1598, whose fields below mean something. */
    constexpr bool isGrid() const noexcept { return value >= 0 && value <= highestGrid; }

    /** True for the special block 1600 to 1631. */
    constexpr bool isSpecial() const noexcept { return value >= firstSpecial && value < tableSize; }

    /** True for the 1040 values that carry a name (-2 and -1 excluded). */
    constexpr bool hasName() const noexcept
    {
        return isSpecial() || (isGrid() && technique() < numTechniques && motion() < numMotions);
    }

    /** Technique field (bits 0-2); meaningful for grid values only. */
    constexpr int technique() const noexcept { return value & 7; }

    /** Solo flag (bit 3): "solo" when set, "chord" otherwise. */
    constexpr bool isSolo() const noexcept { return (value & 8) != 0; }

    /** Motion field (bits 4-9). */
    constexpr int motion() const noexcept { return (value >> 4) & 63; }

    /** Slow flag (bit 10): "slow" when set, "fast" otherwise. */
    constexpr bool isSlow() const noexcept { return (value & 1024) != 0; }

    /** Index in the special block (0 to 31) for special values. */
    constexpr int specialIndex() const noexcept { return value - firstSpecial; }

    friend constexpr bool operator== (HPerf, HPerf) noexcept = default;
    friend constexpr auto operator<=> (HPerf, HPerf) noexcept = default;
};

static_assert (sizeof (HPerf) == 4);
static_assert (HPerf::grid (6, true, 35, true).value == HPerf::highestGrid);
static_assert (HPerf::grid (0, false, 36, true).value == HPerf::firstSpecial);
