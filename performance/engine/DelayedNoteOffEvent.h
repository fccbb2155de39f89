#pragma once

#include "MultiKeyPackage.h"

/** A delayed release: a key's package note-off (key 0..127), a stop of everything (254, the stop
    gesture) or a release of every package without held keys (255, sustain pedal up). Pooled in
    blocks of 65536 so that releases do not allocate in normal playing; audio thread only. */
class DelayedNoteOffEvent final : public DelayedEvent, public CreateFromPool<DelayedNoteOffEvent, true, 65536>
{
public:
    static constexpr std::uint8_t stopAllKey = 254;
    static constexpr std::uint8_t releasedOnlyKey = 255;
    static constexpr std::int32_t stopAllRestrike = -2147483647;

    DelayedNoteOffEvent (std::uint8_t k, EngineTime due, std::int32_t restrike, MultiKeyPackage* p) noexcept
        : package (p), key (k), dueAt (due), restrikeCount (restrike)
    {
    }

    ~DelayedNoteOffEvent() override { package.reset(); }

    EngineTime dueTime() const noexcept override { return dueAt; }

    LinkedWeakPtr<MultiKeyPackage> package;   ///< null for 254 and 255 and once the package died
    std::uint8_t key;
    EngineTime dueAt;
    std::int8_t stopKind = 1;                 ///< key 254: velocity class when scheduled
    std::int32_t restrikeCount;
};
