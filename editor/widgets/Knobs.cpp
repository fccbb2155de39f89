#include "Knobs.h"

#include "ResourcesPool.h"

#include <cmath>

namespace
{
constexpr int wheelFrames = 128, knobFrames = 128;

/** The knob's own strip takes the value only when it is the stored one (the base's rule); a
    stored value out of range or NaN is limited first, so drags go on from a real value. */
void showStoredValue (BitmapKnob& knob, float v)
{
    const bool stored = v == knob.m_value || (std::isnan (v) && std::isnan (knob.m_value));
    if (! stored)
        return;
    knob.m_value = stripValue (v);
    knob.BitmapKnob::showValue (knob.m_value);
}
} // namespace

VorlakMidiWheel::VorlakMidiWheel (bool spring)
    : BitmapKnob (ResourcesPool::get().midi_wheel, wheelFrames, false, true), springBack (spring)
{
}

void VorlakMidiWheel::showValue (float v)
{
    showStoredValue (*this, v);
}

void VorlakMidiWheel::mouseDown (const juce::MouseEvent& e)
{
    followsHost = false;
    BitmapKnob::mouseDown (e);
}

void VorlakMidiWheel::mouseUp (const juce::MouseEvent& e)
{
    followsHost = true;
    BitmapKnob::mouseUp (e);
    if (springBack)
        m_sendFun (0.5f);
}

//==============================================================================
FlashKnob::FlashKnob (const juce::Image& strip, const juce::Image& lightStripImage)
    : BitmapKnob (strip, knobFrames, false, true),
      lightStrip (lightStripImage, knobFrames, 0.0f)
{
    addAndMakeVisible (lightStrip);
    const int frame = lightStrip.m_frameHeight;
    lightStrip.setBounds (0, 0, frame, frame);

    m_sensitivity = 3.33757f;
    m_exponent = 0.97947f;
    m_smoothing = 0.994982f;

    // Until the page's first flash step the overlay shows the initial level.
    lightOpacity = MidiFlash::displayValue (shownLevel);
    lightStrip.setAlpha (lightOpacity);
}

void FlashKnob::showValue (float v)
{
    lightStrip.m_value = stripValue (v);
    lightStrip.repaint();
    showStoredValue (*this, v);
}

void FlashKnob::applyFlash()
{
    lightOpacity = MidiFlash::displayValue (level);
    lightStrip.setAlpha (lightOpacity);
}

VorlakGuitarKnob::VorlakGuitarKnob()
    : FlashKnob (ResourcesPool::get().guitar_knob, ResourcesPool::get().guitar_knob_light)
{
}

SmallKnob::SmallKnob (bool pitch)
    : FlashKnob (pitch ? ResourcesPool::get().pitch : ResourcesPool::get().small_knob,
                 pitch ? ResourcesPool::get().pitch_light : ResourcesPool::get().small_knob_light),
      pitchStyle (pitch)
{
}
