#pragma once

#include "Component.h"

#include <functional>
#include <memory>

class ComponentAction;

/** The value read-out that pops up beside a knob, slider or switch while the user moves it:
    41 x 13 px, white text over "/display_mask.png". The text comes from a function asked at every
    paint, so the read-out always shows the current value. It never takes the mouse.

    A page (or a rack bus) owns one `SmallDisplay::Manager`, which owns at most one read-out at a
    time. Message thread only. */
class SmallDisplay : public Component
{
public:
    using TextFunction = std::function<juce::String()>;

    static constexpr int width = 41, height = 13;

    /** An empty function shows no text. */
    explicit SmallDisplay (TextFunction textFunction);

    bool hitTest (int, int) override { return false; }
    void paint (juce::Graphics&) override;

    /** The text the read-out shows now (empty when it has no function). */
    juce::String currentText() const;

    /** Owner of the one read-out of a page. Bindings call `popDisplay` when a gesture begins,
        `repaintDisplay` after every value and `TryKillDisplay` when the gesture ends. */
    class Manager
    {
    public:
        /** `actions` runs the fade-out; it must outlive the manager's fades (the editor's). */
        explicit Manager (ComponentAction& actions);

        /** Deletes the read-out it still shows (no fade). */
        virtual ~Manager();

        /** Shows a new read-out with `textFunction` at (x, y) in `parent`, on top of its
            children. The read-out shown before is deleted at once, without a fade. */
        void popDisplay (TextFunction textFunction, juce::Component& parent, int x, int y);

        /** Fades the read-out out (80 ms, shrinking) and forgets it; nothing without one. */
        void TryKillDisplay();

        /** Repaints the read-out shown now, if any (after each new value of a gesture). */
        void repaintDisplay();

        /** The read-out shown now, or null. */
        SmallDisplay* getCurrentDisplay() const noexcept { return current.get(); }

    private:
        std::unique_ptr<SmallDisplay> current;
        ComponentAction& actionManager;

        JUCE_DECLARE_NON_COPYABLE (Manager)
    };

private:
    TextFunction textFunction;
    const juce::Image& mask;
};
