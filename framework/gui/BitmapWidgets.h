#pragma once

#include "Component.h"
#include "GUIMouseDrag.h"
#include "ValueBindings.h"

#include <functional>

/** Where bitmap switches and buttons get a sharper picture when they are drawn enlarged (at a
    display scale above 100 %): given the picture and the scale, the same picture drawn at that
    scale, or a null image for none. Unset, the picture is resampled. Message thread only. */
using SharperPictureSource = std::function<juce::Image (const juce::Image& picture, float scale)>;
void setSharperPictureSource (SharperPictureSource source);

/** Draws `picture` filling `area`: from the sharper-picture source when the context is scaled up
    and the source has one, else the picture itself, resampled. */
void drawPictureSharp (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> area);

/** Shows one picture scaled to fill its bounds (proportions not kept) and turned about its
    centre by `m_rotation` whole turns. The context's opacity is left alone, so a parent's fading
    applies. */
class SimpleImageComponent : public Component
{
public:
    /** Rotation 0; the picture is shared, not copied. */
    explicit SimpleImageComponent (const juce::Image& image);

    void paint (juce::Graphics& g) override;
    void resized() override { repaint(); }

    double m_rotation = 0.0;
    juce::Image m_image;
};

/** One frame of a film strip (frames stacked top to bottom), chosen by a value 0..1 (float form)
    or by an index 0..12 of a 13-frame strip (int form). Never takes mouse events: they go to
    what lies beneath, normally the knob that owns it. Frames share the strip's pixels. */
template <typename T>
class ImageSequenceComponent;

template <>
class ImageSequenceComponent<float> : public Component
{
public:
    /** Cuts `strip` into `frameCount` frames (at least 1) and shows the one for `value`. */
    ImageSequenceComponent (const juce::Image& strip, int frameCount, float value);

    /** Cuts a new strip (rows left over at the bottom are never shown) and repaints; the size
        of the component does not change. */
    void setFilmStrip (const juce::Image& strip, int frameCount);

    /** The frame the value shows: count x value truncated, at most count - 1; -1 when that is
        outside the frames held (a negative value below -1/count, or not a number). */
    int frameIndexFor (float value) const noexcept;

    bool hitTest (int, int) override { return false; }
    void paint (juce::Graphics& g) override;
    void resized() override {}

    juce::Array<juce::Image> m_frames;
    int m_frameCount = 0;
    int m_frameHeight = 0;
    float m_value = 0.0f;
};

template <>
class ImageSequenceComponent<int> : public Component
{
public:
    /** The number of frames of the int form. */
    static constexpr int frameCount = 13;

    /** Cuts `strip` into 13 frames; shows frame 0. */
    explicit ImageSequenceComponent (const juce::Image& strip);

    bool hitTest (int, int) override { return false; }
    void paint (juce::Graphics& g) override;
    void resized() override {}

    juce::Array<juce::Image> m_frames;
    int m_frameHeight = 0;
    int m_value = 0;
};

/** A drag control (GUIMouseDrag) whose face is a film strip: vertical, not inverted,
    sensitivity 9 (a drag over a ninth of the screen height sweeps the range), wheel step 0.3.
    The face keeps the size it got at construction (the width of a frame by the frame height). */
class BitmapKnob : public GUIMouseDrag<float>
{
public:
    BitmapKnob (const juce::Image& strip, int frameCount, bool inverted, bool ownsWheel);

    /** Shows `value` on the face, but only when it equals `m_value` (set `m_value` first). */
    void showValue (float value) override;

    void resized() override {}

    ImageSequenceComponent<float> m_frameView;
};

/** A two-state switch: each press flips the state and sends 1 (on) or 0 (off) as one gesture. */
class BitmapSwitch : public Component,
                     public ValueSender<float>
{
public:
    BitmapSwitch (const juce::Image& imageOn, const juce::Image& imageOff);

    /** Sets the state, sends it (begin, value, end) and repaints. An owner showing a state from
        elsewhere sets `m_state` directly and repaints instead. */
    void setState (bool on);

    void mouseDown (const juce::MouseEvent&) override { setState (! m_state); }
    void paint (juce::Graphics& g) override;

    juce::Image m_imageOn, m_imageOff;
    bool m_state = false;
};

/** A push button with an up and a down picture. It triggers at the release over the button, or
    at the press when `m_triggerOnDown` is set; with `m_stayDown` it stays down until its owner
    clears `m_isDown`. */
class BitmapButton : public Component
{
public:
    BitmapButton (const juce::Image& imageUp, const juce::Image& imageDown);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics& g) override;

    std::function<void()> m_triggerFun = [] {};
    juce::Image m_imageUp, m_imageDown;
    bool m_triggerOnDown = false;
    bool m_isDown = false;
    bool m_stayDown = false;
};
