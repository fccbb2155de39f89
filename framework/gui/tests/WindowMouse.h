#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>

namespace guitest
{
/** Drives a window's peer as the window system would, warping the real pointer along. */
struct WindowMouse
{
    juce::Component& window;
    juce::int64 time = 10000;

    void send (juce::Point<int> local, juce::ModifierKeys mods)
    {
        juce::Desktop::setMousePosition (window.localPointToGlobal (local));
        juce::ModifierKeys::currentModifiers = mods;
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, local.toFloat(), mods,
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation, time += 20);
    }

    /** Press at `from`, move by each step in turn with the button held, release. */
    void drag (juce::Point<int> from, std::initializer_list<juce::Point<int>> steps)
    {
        time += 2000;
        const juce::ModifierKeys held (juce::ModifierKeys::leftButtonModifier);
        send (from, {});
        send (from, held);
        auto p = from;
        for (auto s : steps)
            send (p += s, held);
        send (p, {});
    }

    /** Press at `from`, move by `by` in `steps` equal steps with the button held, release. */
    void dragBy (juce::Point<int> from, juce::Point<int> by, int steps = 4)
    {
        time += 2000;
        const juce::ModifierKeys held (juce::ModifierKeys::leftButtonModifier);
        send (from, {});
        send (from, held);
        auto p = from;
        for (int i = 0; i < steps; ++i)
            send (p += by / steps, held);
        send (p, {});
    }

    void click (juce::Point<int> at) { drag (at, {}); }
};
} // namespace guitest
