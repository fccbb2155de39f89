/*
 * Shows the controller's text once the query gets an answer, and the placeholder until then.
 */
#include "PedalControllerBox.h"

PedalControllerBox::PedalControllerBox (int pluginIndex) : VorlakCtrlBox (pluginIndex)
{
    setText (noController);
}

void PedalControllerBox::refresh()
{
    // Zero counts as an answer; a negative result does not.
    const bool answered = ask ("getMidiController", -1, controlledParameter) >= 0;
    setText (answered ? getControllerText() : juce::String (noController));
    repaint();
}
