#pragma once

#include "GUIMouseDrag.h"
#include "ScreenPointer.h"

#include <cmath>

/** The framework's slider: a track with one thumb, upright (value 1 at the top) or lying (value
    1 at the right). Dragging the thumb changes the value by the distance the pointer travels,
    scaled by the screen size and shaped by `m_exponent`; the pointer is hidden during the drag
    and put back on the thumb at the grabbed spot afterwards; the wheel steps the value; a double
    click on the thumb restores the default.

    P is the thumb's look: a framework Component with a constructor taking `const juce::Image&`,
    a public `juce::Image m_image` (the layout sizes the thumb to it) and a paint. Talks to its
    owner only through ValueSender/ValueRequest. Message thread only. */
template <class P>
class ZSlider : public Component,
                public ValueSender<float>,
                public ValueRequest<float>
{
public:
    /** The thumb: P plus the mouse handling. */
    class PointerType : public P
    {
    public:
        PointerType (ZSlider* owner, bool vertical, const juce::Image& image, float wheelStep)
            : P (image),
              m_invScreenWidth (1.0f / (float) ScreenPointer::firstDisplayArea().getWidth()),
              m_invScreenHeight (1.0f / (float) ScreenPointer::firstDisplayArea().getHeight()),
              m_owner (owner),
              m_wheelStep (wheelStep),
              m_vertical (vertical)
        {
        }

        void mouseDown (const juce::MouseEvent& e) override
        {
            m_notDragged = true;
            m_savedCursor = this->getMouseCursor();
            this->setMouseCursor (juce::MouseCursor::NoCursor);
            const auto s = e.getScreenPosition();
            m_grabOffset = this->getScreenPosition() - s;
            m_lastAxisPos = m_vertical ? s.y : s.x;
            m_owner->m_beginFun();
        }

        void mouseDrag (const juce::MouseEvent& e) override
        {
            m_notDragged = false;
            auto& o = *m_owner;
            const float start = o.m_value;

            const auto s = e.getScreenPosition();
            const int p = m_vertical ? s.y : s.x;
            const float direction = m_vertical ? -1.0f : 1.0f;
            const float d = direction * (float) (p - m_lastAxisPos) * o.m_sensitivity;
            m_lastAxisPos = p;

            const float sign = d > 0.0f ? 1.0f : -1.0f;
            const float scale = m_vertical ? m_invScreenHeight : m_invScreenWidth;
            const float step = sign * std::pow (std::abs (d), o.m_exponent) * scale * fineFactorOf (e.mods);

            const float target = start + step;
            o.m_smoothedValue = (1.0f - o.m_smoothing) * o.m_smoothedValue + o.m_smoothing * target;
            o.placePointer (juce::jlimit (0.0f, 1.0f, o.m_smoothedValue));
            o.m_sendFun (o.m_value);
        }

        void mouseUp (const juce::MouseEvent&) override
        {
            ScreenPointer::warpTo (this->getScreenPosition() - m_grabOffset);
            this->setMouseCursor (m_savedCursor);
            m_owner->m_endFun();
            m_lastAxisPos = 0;
        }

        void mouseDoubleClick (const juce::MouseEvent& e) override
        {
            auto& o = *m_owner;
            if (o.m_noDoubleClickReset || ! m_notDragged || e.getNumberOfClicks() != 2)
                return;
            const float r = o.m_defaultFun();
            o.placePointer (juce::jlimit (0.0f, 1.0f, r));
            o.m_beginFun();
            o.m_sendFun (r);
            o.m_endFun();
        }

        float m_invScreenWidth;
        float m_invScreenHeight;
        ZSlider* m_owner;
        juce::MouseCursor m_savedCursor;
        juce::Point<int> m_grabOffset;
        float m_wheelStep;
        bool m_vertical;
        int m_lastAxisPos = 0;
        bool m_notDragged = true;
    };

    /** vertical: upright; image: the thumb picture; wheelStep: value change per wheel unit. */
    ZSlider (bool vertical, const juce::Image& image, float wheelStep)
        : m_pointer (this, vertical, image, wheelStep)
    {
        addAndMakeVisible (m_pointer);
    }

    /** Stores `v` as the value and places the thumb for it (below 0 the thumb stays at the
        start); sends nothing. Owners use it when the value changed elsewhere. */
    void placePointer (float v)
    {
        m_value = v;
        const int w = m_pointer.getWidth(), h = m_pointer.getHeight();
        if (m_pointer.m_vertical)
            m_pointer.setBounds (0, juce::jmax (0, (int) ((float) (getHeight() - h) * (1.0f - v))), w, h);
        else
            m_pointer.setBounds (juce::jmax (0, (int) (v * (float) (getWidth() - w))), 0, w, h);
    }

    /** Places the thumb, sized to its picture, for the value the owner reports now. */
    void resized() override
    {
        const float v = m_requestFun();
        const auto& image = m_pointer.m_image;
        const int iw = image.isValid() ? image.getWidth() : 0;
        const int ih = image.isValid() ? image.getHeight() : 0;
        if (m_pointer.m_vertical)
            m_pointer.setBounds (0, (int) ((double) (getHeight() - ih) * (1.0 - (double) v)), iw, ih);
        else
            m_pointer.setBounds ((int) (v * (float) (getWidth() - iw)), 0, iw, ih);
    }

    /** Steps the value by the wheel (over the track or the thumb); never passed to the parent. */
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel) override
    {
        const float deltaY = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
        placePointer (juce::jlimit (0.0f, 1.0f, m_value + deltaY * m_pointer.m_wheelStep));
        m_beginFun();
        m_sendFun (m_value);
        m_endFun();
    }

    PointerType m_pointer;
    float m_value = 0.0f;
    float m_exponent = 1.0f;
    float m_sensitivity = 1.0f;
    bool m_noDoubleClickReset = false;
    float m_smoothing = 1.0f;
    float m_smoothedValue = 0.0f;
};
