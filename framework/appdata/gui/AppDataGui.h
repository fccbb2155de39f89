#pragma once

/** The GUI side of the per-user settings files. */
namespace AppDataGui
{
/** Makes AppDataWriteFailure::show() open JUCE's asynchronous warning box (buttons "OK" and
    "Cancel"; the answer is ignored) on the message thread. */
void installWriteFailureBox();

/** Applies the display scale stored in "scale.txt" to JUCE's desktop when it differs (the
    program's load-time step; a changed scale takes effect at the next load). Message thread. */
void applyDisplayScaleAtLoad();
} // namespace AppDataGui
