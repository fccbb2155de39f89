/*
 * Turns mouse input into a value from 0 to 1, and also moves components that follow the pointer. A
 * press records the pointer position and calls m_beginFun; each drag event measures the travel
 * since the last one, smooths and shapes it, and sends the clamped value; the release restores
 * pointer and cursor and calls m_endFun. Wheel steps and double clicks make a complete begin, send
 * and end sequence of their own.
 */
#include "GUIMouseDrag.h"
#include "ScreenPointer.h"

#include <cmath>

GUIMouseDrag<float>::GUIMouseDrag (bool horizontal, float sensitivity, float wheelStep, bool inverted, bool ownsWheel)
    : m_ownsWheel (ownsWheel),
      m_invScreenWidth (1.0f / (float) ScreenPointer::firstDisplayArea().getWidth()),
      m_invScreenHeight (1.0f / (float) ScreenPointer::firstDisplayArea().getHeight()),
      m_horizontal (horizontal),
      m_inverted (inverted),
      m_sensitivity (sensitivity),
      m_wheelStep (wheelStep)
{
}

void GUIMouseDrag<float>::mouseDown (const juce::MouseEvent&)
{
    m_notDragged = true;
    m_startPos = m_lastPos = ScreenPointer::getPosition();
    m_savedCursor = getMouseCursor();
    setMouseCursor (juce::MouseCursor::NoCursor);
    m_smoothedStep = 0.0f;
    m_beginFun();
}

void GUIMouseDrag<float>::mouseDrag (const juce::MouseEvent& e)
{
    m_notDragged = false;

    const auto p = ScreenPointer::getPosition();
    // Screen y grows downwards, so the operands are swapped to make upward movement positive.
    const int d = m_horizontal ? p.x - m_lastPos.x : m_lastPos.y - p.y;
    m_lastPos = p;

    const float scale = m_horizontal ? m_invScreenWidth : m_invScreenHeight;
    // With sensitivity 1, 192 pixels on a display 1920 wide change the value by 0.1.
    const float step = fineFactorOf (e.mods) * ((float) d * m_sensitivity) * scale * m_smoothing;
    // A running average: with m_smoothing 0.25 and a steady raw step of 0.04 it yields 0.01, then
    // 0.0175, approaching 0.04. At 1 the past has no weight.
    m_smoothedStep = (1.0f - m_smoothing) * m_smoothedStep + step;

    const float f = m_inverted ? -m_smoothedStep : m_smoothedStep;
    const float sign = f > 0.0f ? 1.0f : -1.0f;
    // The power is taken of the magnitude, because a negative base with a fractional exponent
    // gives NaN.
    m_value = juce::jlimit (0.0f, 1.0f, m_value + sign * std::pow (std::abs (f), m_exponent));

    m_sendFun (m_value);
    showValue (m_value);

    const bool moved = m_horizontal ? resetAtHorizontalEdge (e, m_startPos) : resetAtVerticalEdge (e, m_startPos);
    // Without this the next event would count the jump as travel.
    if (moved)
        m_lastPos = ScreenPointer::getPosition(); // the start position along the axis
}

bool GUIMouseDrag<float>::resetAtVerticalEdge (const juce::MouseEvent& e, juce::Point<int> start)
{
    const auto q = e.getScreenPosition();
    const auto area = ScreenPointer::userAreaOfDisplayAt (q);
    if (q.y <= 30 || q.y >= area.getHeight() - 30)
        return ScreenPointer::warpTo ({ q.x, start.y });
    return false;
}

bool GUIMouseDrag<float>::resetAtHorizontalEdge (const juce::MouseEvent& e, juce::Point<int> start)
{
    const auto q = e.getScreenPosition();
    const auto area = ScreenPointer::userAreaOfDisplayAt (q);
    if (q.x <= 1 || q.x >= area.getWidth() - 1)
        return ScreenPointer::warpTo ({ start.x, q.y });
    return false;
}

void GUIMouseDrag<float>::mouseUp (const juce::MouseEvent&)
{
    auto start = m_startPos;
    m_restoreFun (start);
    ScreenPointer::warpTo (m_startPos);
    setMouseCursor (m_savedCursor);
    showValue (m_value);
    m_endFun();
}

void GUIMouseDrag<float>::mouseDoubleClick (const juce::MouseEvent& e)
{
    // A click that became a drag keeps its dragged value, and third or later clicks do nothing.
    if (! m_notDragged || e.getNumberOfClicks() != 2)
        return;

    m_value = m_defaultFun();
    m_beginFun();
    m_sendFun (m_value);
    m_endFun();
    showValue (m_value);
}

void GUIMouseDrag<float>::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const bool command = e.mods.isCommandDown();
    if (! command && ! m_ownsWheel)
    {
        if (auto* parent = getParentComponent())
            parent->mouseWheelMove (e.getEventRelativeTo (parent), wheel);
        return;
    }

    // Without wheel ownership the command key is what admits the wheel, so it does not also select
    // fine steps.
    const float factor = m_ownsWheel ? fineFactorOf (e.mods) : 1.0f;
    m_value = juce::jlimit (0.0f, 1.0f, m_value + wheel.deltaY * m_wheelStep * factor);
    m_beginFun();
    m_sendFun (m_value);
    m_endFun();
    showValue (m_value);
}

//==============================================================================
void DragableComponent::mouseDown (const juce::MouseEvent&)
{
    // The corner relative to the pointer: corner (100, 100) and pointer (110, 105) give (-10, -5).
    // With the pointer later at (150, 125), the corner goes to (140, 120) on screen.
    m_grabOffset = getScreenPosition() - ScreenPointer::getPosition();
    if (m_hideCursor)
    {
        m_savedCursor = getMouseCursor();
        setMouseCursor (juce::MouseCursor::NoCursor);
    }
    dragStarted();
}

void DragableComponent::mouseDrag (const juce::MouseEvent& e)
{
    const auto t = e.getScreenPosition() + m_grabOffset;
    // Without a parent the origin is (0, 0), so the target stays in screen coordinates.
    const auto parentOrigin = getParentComponent() != nullptr ? getParentComponent()->getScreenPosition() : juce::Point<int>();
    moveDraggedTo (t - parentOrigin);
}

void DragableComponent::mouseUp (const juce::MouseEvent&)
{
    // m_hideCursor must not change during a drag, as only mouseDown saves the cursor restored
    // here.
    if (m_hideCursor)
        setMouseCursor (m_savedCursor);
    dragEnded();
}
