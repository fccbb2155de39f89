#pragma once

#include "BitmapWidgets.h"
#include "MidiFlash.h"

/** A value as a film strip shows it: limited to 0..1, NaN as 0. Host and preset values go
    through this before they pick a frame, so a bad value shows the first frame, never nothing. */
inline float stripValue (float v) noexcept
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

/** The pitch-bend and modulation wheels beside the on-screen keyboard: "/midi_wheel.png", 128
    frames of 30 x 52. Only the left 12-px column takes the mouse. While the mouse holds the wheel
    `followsHost` is false, so the page's timer leaves the value alone; a spring-back wheel (pitch
    bend) sends the centre 0.5 once at the release, after the gesture's end. Double clicks and the
    mouse wheel do nothing (and the wheel event does not scroll the page). */
class VorlakMidiWheel : public BitmapKnob
{
public:
    explicit VorlakMidiWheel (bool springBack);

    const bool springBack;
    bool followsHost = true;

    /** As the base, but the stored value is limited to 0..1 (NaN as 0) before it is shown. */
    void showValue (float v) override;

    bool hitTest (int x, int y) override { return x >= 0 && x <= 11 && y >= 0 && y <= 50; }
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
};

/** A film-strip knob with a bright second strip laid over it whose opacity follows the flash
    level (max(0.001, sqrt(level))); the light strip always shows the frame of the last value
    shown, so the lit overlay turns with the knob. Drags are tuned slower and slightly curved
    (speed 3.33757, exponent 0.97947, smoothing 0.994982). */
class FlashKnob : public BitmapKnob,
                  public MidiFlash
{
public:
    FlashKnob (const juce::Image& strip, const juce::Image& lightStripImage);

    /** Moves the light strip to v (limited to 0..1, NaN as 0) and, when v is the knob's value,
        the knob's own strip too; the stored value is limited the same way then. */
    void showValue (float v) override;

    /** Sets the light strip's opacity from the flash level. */
    void applyFlash() override;

    /** The light strip's opacity as last set (the component's alpha is quantised to 1/255). */
    float getLightOpacity() const noexcept { return lightOpacity; }

    ImageSequenceComponent<float> lightStrip;

private:
    float lightOpacity = 1.0f;
};

/** The four large guitar-body knobs: "/guitar_knob.png" under "/guitar_knob_light.png", 128
    frames of 50 x 50. */
class VorlakGuitarKnob : public FlashKnob
{
public:
    VorlakGuitarKnob();
};

/** The playing page's small knobs, 128 frames of 40 x 40: "/small_knob.png" under
    "/small_knob_light.png", or in the pitch style "/pitch.png" under "/pitch_light.png". */
class SmallKnob : public FlashKnob
{
public:
    explicit SmallKnob (bool pitchStyle);

    const bool pitchStyle;
};
