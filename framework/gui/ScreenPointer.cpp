/*
 * Sends pointer reads and warps to the installed backend when there is one, and to the JUCE
 * desktop otherwise. The display queries bypass the backend: they ask the desktop directly and
 * fall back to one fixed area when it reports no display.
 */
#include "ScreenPointer.h"

namespace
{
ScreenPointer::Backend* installed = nullptr;
const juce::Rectangle<int> defaultArea (0, 0, 1920, 1080);

const juce::Displays::Display* displayAt (juce::Point<int> position)
{
    auto& displays = juce::Desktop::getInstance().getDisplays();
    if (displays.displays.isEmpty())
        return nullptr;
    // The display containing the point, else the one whose centre is nearest.
    return displays.getDisplayForPoint (position, false);
}
} // namespace

juce::Point<int> ScreenPointer::getPosition()
{
    if (installed != nullptr)
        return installed->getPosition();
    return juce::Desktop::getInstance().getMousePosition();
}

bool ScreenPointer::warpTo (juce::Point<int> position)
{
    if (installed != nullptr)
        return installed->warpTo (position);
    // The call returns nothing, so success is judged by reading the position back; a refused move
    // gives false.
    juce::Desktop::setMousePosition (position);
    return juce::Desktop::getInstance().getMousePosition() == position;
}

juce::Rectangle<int> ScreenPointer::firstDisplayArea()
{
    auto& displays = juce::Desktop::getInstance().getDisplays();
    // An empty area counts as no display too, so callers may divide by the width and height.
    if (displays.displays.isEmpty() || displays.displays.getReference (0).totalArea.isEmpty())
        return defaultArea;
    return displays.displays.getReference (0).totalArea;
}

juce::Rectangle<int> ScreenPointer::userAreaOfDisplayAt (juce::Point<int> position)
{
    if (auto* d = displayAt (position))
        return d->userArea;
    return defaultArea;
}

void ScreenPointer::setBackend (Backend* backend)
{
    installed = backend;
}
