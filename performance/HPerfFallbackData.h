#pragma once

#include "HPerf.h"

#include <array>
#include <cstdint>

/** For every sample set, the one to try instead when its samples are missing, and how the
    library's search proceeds before it takes that replacement.

    Every "fast" set falls back to its "slow" twin; "slow" sets change technique (m2o to opn,
    o2m to mut, pknharm to pkn, pknsuper to pknharm) or, for mut, opn and pkn, step their
    motion towards a plainer one; the special block has its own rows. Every chain ends at -2
    ("empty") without a cycle, whatever value it starts from: the table is computed at compile
    time and the build fails if it ever held a cycle.

    One per process, a Singleton of priority 100 built at load or on first use; read-only
    afterwards and safe on any thread, the audio thread included. */
class HPerfFallbackData
{
public:
    static constexpr std::int32_t modeUnnamed = 0;        ///< values without a name
    static constexpr std::int32_t modeOtherLayersFirst = 1; ///< try the set's other layers, nearest first, before the fallback
    static constexpr std::int32_t modeSameLayer = 2;      ///< try every set at the requested layer only

    /** The set to try instead of the given one; -2 ends the search. Values without a name
        answer 0 (the table's initial fill); values outside 0 to 1631 answer -2. */
    static HPerf fallbackOf (HPerf value) noexcept;

    /** The search mode of the given set; 0 for values without a name or outside 0 to 1631. */
    static std::int32_t modeOf (HPerf value) noexcept;

    /** Number of sets on the longest chain, its start included ("idea12" down to "idea00"). */
    static int longestChain() noexcept;

    /** Fills the table from the rules (at compile time as well). */
    constexpr HPerfFallbackData() noexcept;

    /** The entry of a value 0 to 1631, without reaching the instance (compile-time checks). */
    constexpr std::int32_t fallbackEntry (int value) const noexcept { return m_fallback[(std::size_t) value]; }

    /** The mode of a value 0 to 1631, without reaching the instance. */
    constexpr std::int32_t modeEntry (int value) const noexcept { return m_mode[(std::size_t) value]; }

private:
    static const HPerfFallbackData& instance() noexcept;

    std::array<std::int32_t, HPerf::tableSize> m_fallback {};
    std::array<std::int32_t, HPerf::tableSize> m_mode {};
};
