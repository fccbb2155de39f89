/*
 * Connects the per-user settings to JUCE's desktop: a failed write becomes a warning box, and the
 * stored scale choice becomes the global scale factor. The load step must come before the cap,
 * because run afterwards it would put the stored scale back. The cap changes only the desktop, so
 * the user's choice survives for a larger screen.
 */
#include "AppDataGui.h"

#include "AppDataFiles.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

void AppDataGui::installWriteFailureBox()
{
    AppDataWriteFailure::setPresenter ([] (const juce::String& title, const juce::String& text) {
        // The box opens after the presenter has returned, so both strings are captured by value
        // rather than by reference.
        juce::MessageManager::callAsync ([title, text] {
            juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                              .withIconType (juce::MessageBoxIconType::WarningIcon)
                                              .withTitle (title)
                                              .withMessage (text)
                                              .withButton ("OK")
                                              .withButton ("Cancel"),
                                          nullptr);
        });
    });
}

void AppDataGui::applyDisplayScaleAtLoad()
{
    const float scale = ConfigOnMyComputer::GetDisplayScale();
    auto& desktop = juce::Desktop::getInstance();
    if (desktop.getGlobalScaleFactor() != scale)
        desktop.setGlobalScaleFactor (scale);
}

int AppDataGui::fittingScaleChoiceOnScreen (int choice, int windowWidth, int windowHeight)
{
    auto& desktop = juce::Desktop::getInstance();
    const auto* display = desktop.getDisplays().getPrimaryDisplay();
    // With no display to measure, the choice stands and nothing is capped.
    if (display == nullptr)
        return choice;
    // The user area is in logical pixels of the current scale; times that scale it is in the
    // units of a window at scale 1.
    const auto area = display->userArea.toDouble() * (double) desktop.getGlobalScaleFactor();
    // Rounding down keeps a part of a pixel from counting as room.
    return ConfigOnMyComputer::fittingScaleChoice (choice, windowWidth, windowHeight,
                                                   (int) std::floor (area.getWidth()), (int) std::floor (area.getHeight()));
}

bool AppDataGui::capDisplayScaleToFit (int windowWidth, int windowHeight)
{
    const int stored = ConfigOnMyComputer::readScaleChoice();
    const int fitting = fittingScaleChoiceOnScreen (stored, windowWidth, windowHeight);
    // A stored 9 already runs at 100%, yet its fitting choice 0 is below 9; without the range test
    // this would report a lowering.
    if (stored < 0 || stored > 4 || fitting >= stored)
        return false;
    juce::Desktop::getInstance().setGlobalScaleFactor (ConfigOnMyComputer::displayScaleForChoice (fitting));
    return true;
}
