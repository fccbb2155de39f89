/*
 * Gives chord detection a fixed key set without the note engine, holding the order that a KeyArray
 * reader expects whatever order a test writes.
 */
#pragma once

#include "chords/BarChordDict.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

/** A held key set for chord detection tests: distinct keys, ascending. */
class TestKeys final : public BarChordDict::KeyArray
{
public:
    TestKeys (std::initializer_list<int> keys) : m_keys (keys.begin(), keys.end()) { normalise(); }
    explicit TestKeys (std::vector<int> keys) : m_keys (std::move (keys)) { normalise(); }

    std::int16_t keyAt (int index) const noexcept override { return (std::int16_t) m_keys[(size_t) index]; }
    std::int32_t size() const noexcept override { return (int) m_keys.size(); }

private:
    std::vector<int> m_keys;

    void normalise()
    {
        /* Sorting must come first, since std::unique only drops equal neighbours: 60, 48, 60
           becomes 48, 60. */
        std::sort (m_keys.begin(), m_keys.end());
        m_keys.erase (std::unique (m_keys.begin(), m_keys.end()), m_keys.end());
    }
};
