#pragma once

#include <cstdint>

/** The clock of animations, transitions and delayed calls: whole milliseconds that never go
    backwards (a monotonic source, unlike the time of day). Tests replace the source. */
namespace GuiClock
{
/** Milliseconds of the current source. */
int64_t nowMs() noexcept;

/** A source of milliseconds. */
using Source = int64_t (*)() noexcept;

/** Replaces the source (null restores the monotonic system clock). Message thread, or before
    any GUI runs. */
void setSource (Source source) noexcept;
} // namespace GuiClock
