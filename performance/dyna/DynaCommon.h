#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

/** Shapes shared by the dynamics tables.

    Every table is a literal class of plain fields whose default member initialisers are the tuned
    values; its one instance is constant data in the program image (`getInstance()` returns it), so
    reading a table allocates nothing, takes no lock and is safe on the audio thread. Nothing ever
    writes a table. */
namespace dyna
{
/** Entries indexed by string number 1 (highest) to 7 (lowest); entry 0 is 0 and unread, except
    where a table says it is a common entry added for every string. */
using ByString = std::array<float, 8>;

/** Sixteen equaliser or filter-bank entries. */
using Bands = std::array<float, 16>;

/** A pair of values: the first for a pluck whose played articulation is open, the second for
    every other (muted) pluck. */
template <typename T>
struct OpenMuted
{
    T open {};
    T muted {};

    /** The open value when `isOpen`, else the muted one. */
    constexpr const T& pick (bool isOpen) const noexcept { return isOpen ? open : muted; }
};

/** A by-string row whose strings 1 to 7 all hold `value`. */
constexpr ByString sameForEveryString (float value) noexcept
{
    return { 0.0f, value, value, value, value, value, value, value };
}

/** A by-string row from the values of strings 1 to 7. */
constexpr ByString strings (float s1, float s2, float s3, float s4, float s5, float s6, float s7) noexcept
{
    return { 0.0f, s1, s2, s3, s4, s5, s6, s7 };
}

/** The one constant instance of a table. */
template <typename Table>
inline constexpr Table instanceOf {};
} // namespace dyna
