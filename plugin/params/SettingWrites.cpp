/*
 * Keeps the newest value for each settings file in an atomic word until a flush hands it to the
 * writer.
 */
#include "SettingWrites.h"

#include <cstring>

namespace gvn::params
{
SettingWrites::SettingWrites (Writer w) : writer (std::move (w))
{
}

SettingWrites::~SettingWrites()
{
    stopTimer();
    flush();
}

void SettingWrites::post (SettingFile file, float value) noexcept
{
    if (! armed.load())
        return;
    uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    // The extra bit tells a posted 0.0f, whose own bits are all zero, from an empty slot.
    pending[(size_t) file].store (pendingBit | bits);
}

void SettingWrites::flush()
{
    for (size_t i = 0; i < pending.size(); ++i)
    {
        // Reading and clearing in one step leaves a value posted meanwhile for the next flush.
        const auto word = pending[i].exchange (0);
        if ((word & pendingBit) == 0 || ! writer)
            continue;
        const auto bits = (uint32_t) (word & 0xffffffffu);
        float value;
        std::memcpy (&value, &bits, sizeof value);
        writer ((SettingFile) i, value);
    }
}
} // namespace gvn::params
