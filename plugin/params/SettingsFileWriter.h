#pragma once

#include "SettingWrites.h"

namespace gvn::params
{
/** The writer that SettingWrites hands its values to: the per-user settings setters (normalised
    values clamped to 0..1, the preload size to 15..300 kB). A write that fails shows the
    write-failure notice once (AppDataWriteFailure) and the value stays in effect in the running
    plug-in. Message thread. */
SettingWrites::Writer settingsFileWriter();
} // namespace gvn::params
