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

/** Lowers the applied display scale, when a window of windowWidth x windowHeight (logical pixels)
    would not fit the main display's user area at it, to the largest choice that fits; "scale.txt"
    keeps the user's choice. Returns true when it lowered the scale. Message thread. */
bool capDisplayScaleToFit (int windowWidth, int windowHeight);

/** The scale choice a window of that size may open at on the main display (see
    ConfigOnMyComputer::fittingScaleChoice). */
int fittingScaleChoiceOnScreen (int choice, int windowWidth, int windowHeight);
} // namespace AppDataGui
