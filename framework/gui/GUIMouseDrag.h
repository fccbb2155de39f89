#pragma once

#include "Component.h"
#include "ValueBindings.h"

/** The fine factor of drags and wheel steps: 0.1 while the command key (Ctrl) is held. */
inline float fineFactorOf (const juce::ModifierKeys& mods) noexcept
{
    return mods.isCommandDown() ? 0.1f : 1.0f;
}

/** A value 0..1 that the user drags with the mouse, by the distance the pointer travels measured
    against the size of the first display (not the control's size). The pointer is hidden during
    the drag, brought back when it nears the edge of its display (so a drag never stops at the
    edge) and put back where the drag began at the release; where the window system refuses to
    move the pointer, the drag goes on by relative movement. A double click restores the
    default, the wheel steps the value, and the command key makes both ten times finer.

    Talks to its owner only through the ValueSender/ValueRequest callables; subclasses show the
    value in showValue. Message thread only. */
template <typename T>
class GUIMouseDrag;

template <>
class GUIMouseDrag<float> : public Component,
                            public ValueSender<float>,
                            public ValueRequest<float>
{
public:
    /** horizontal: follows left-right movement (else up-down); sensitivity: value change per
        screen width (or height) of travel; wheelStep: value change per unit of wheel movement;
        inverted: dragging the other way raises the value; ownsWheel: the wheel always changes
        the value (else only with the command key, and otherwise goes to the parent). */
    GUIMouseDrag (bool horizontal, float sensitivity, float wheelStep, bool inverted, bool ownsWheel);

    /** Shows a value; called after every change of `m_value` here and at the release. */
    virtual void showValue (float value) = 0;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    /** Moves the pointer back to the start height when it is within 30 pixels of the top or
        bottom of its display; true when it did (and the pointer is there). */
    bool resetAtVerticalEdge (const juce::MouseEvent& e, juce::Point<int> start);

    /** The same at the left and right edges (1-pixel margin), back to the start column. */
    bool resetAtHorizontalEdge (const juce::MouseEvent& e, juce::Point<int> start);

    bool m_ownsWheel;
    float m_invScreenWidth;
    float m_invScreenHeight;
    juce::MouseCursor m_savedCursor;
    juce::Point<int> m_startPos, m_lastPos;
    bool m_horizontal;
    bool m_inverted;
    float m_sensitivity;
    float m_wheelStep;
    float m_value = 0.0f;
    std::function<void (juce::Point<int>&)> m_restoreFun = [] (juce::Point<int>&) {};
    float m_exponent = 1.0f;
    float m_smoothing = 1.0f;
    float m_smoothedStep = 0.0f;
    bool m_notDragged = true;
};

/** A component the user moves with the mouse, keeping the grabbed point under the pointer; the
    subclass decides the placement in moveDraggedTo (the limits are for it to apply). */
class DragableComponent : public Component
{
public:
    DragableComponent() = default;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** The proposed top-left corner in the parent's coordinates; by default moves there. */
    virtual void moveDraggedTo (const juce::Point<int>& topLeft) { setBounds (topLeft.x, topLeft.y, getWidth(), getHeight()); }
    virtual void dragStarted() {}
    virtual void dragEnded() {}

    int m_minX = 0, m_maxX = 2147483647;
    int m_minY = 0, m_maxY = 2147483647;
    bool m_hideCursor = false;
    juce::MouseCursor m_savedCursor;
    juce::Point<int> m_grabOffset;
};
