#include "AppDataGui.h"

#include "AppDataFiles.h"

#include <juce_gui_basics/juce_gui_basics.h>

void AppDataGui::installWriteFailureBox()
{
    AppDataWriteFailure::setPresenter ([] (const juce::String& title, const juce::String& text) {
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
