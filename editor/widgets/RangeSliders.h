#pragma once

#include "Component.h"
#include "MidiFlash.h"
#include "ResourcesPool.h"
#include "ZSlider.h"

/** Puts a slider's smoothing back on its current value when its thumb is pressed, so a drag that
    follows a change from elsewhere (host, preset) starts from the value shown instead of jumping
    towards the value the last drag left behind. */
template <class Slider>
struct SmoothingReset : juce::MouseListener
{
    explicit SmoothingReset (Slider& s) : slider (s) { slider.m_pointer.addMouseListener (this, false); }
    ~SmoothingReset() override { slider.m_pointer.removeMouseListener (this); }
    void mouseDown (const juce::MouseEvent&) override { slider.m_smoothedValue = slider.m_value; }
    Slider& slider;
};

/** The thumb of the lying range sliders: a plain picture ("/range_pointer.png" on the playing page
    and in the settings window), drawn at its own size. */
class VorlakRangeSilderPointer2 : public Component
{
public:
    explicit VorlakRangeSilderPointer2 (const juce::Image& image) : m_image (image) {}

    void paint (juce::Graphics& g) override
    {
        g.setOpacity (1.0f);
        if (m_image.isValid())
            g.drawImageAt (m_image, 0, 0);
    }

    juce::Image m_image;
};

/** A lying range slider (value 1 at the right) with the drag response of this slider kind:
    exponent 0.9729, gain 7.4604, smoothing 0.99346697; wheel step 0.1. The playing page's
    performance sliders and the settings window's five sliders are of this kind. */
class VorlakRangeSilder2 : public ZSlider<VorlakRangeSilderPointer2>
{
public:
    explicit VorlakRangeSilder2 (const juce::Image& thumb = ResourcesPool::get().range_pointer)
        : ZSlider<VorlakRangeSilderPointer2> (false, thumb, 0.1f)
    {
        m_exponent = 0.9729f;
        m_sensitivity = 7.4604f;
        m_smoothing = 0.99346697f;
    }

private:
    SmoothingReset<VorlakRangeSilder2> reset { *this };
};

/** The thumb of a string fader: "/mixer_silder_pointer.png" with "/mixer_silder_pointer_light.png"
    over it at the flash level's brightness (max(0.001, sqrt(level))), so the thumb glows when its
    string is played. */
class VorlakRangeSilderPointer : public Component,
                                 public MidiFlash
{
public:
    explicit VorlakRangeSilderPointer (const juce::Image& image)
        : m_image (image), m_light (ResourcesPool::get().mixer_silder_pointer_light)
    {
    }

    void paint (juce::Graphics& g) override
    {
        if (g.getClipBounds().isEmpty())
            return;
        g.setColour (juce::Colours::black);
        g.setOpacity (1.0f);
        if (m_image.isValid())
            g.drawImageAt (m_image, 0, 0);
        g.setOpacity (displayValue (level));
        if (m_light.isValid())
            g.drawImageAt (m_light, 0, 0);
        g.setOpacity (1.0f);
    }

    void applyFlash() override { repaint(); }

    juce::Image m_image;
    juce::Image m_light;
};

/** The string mixer's upright fader: value 1 at the top, wheel step 0.1, exponent 0.9729,
    gain 4.8699 (a fader covers its range in about a fifth of the display height), smoothing
    0.99346697. */
class VorlakRangeSilder : public ZSlider<VorlakRangeSilderPointer>
{
public:
    VorlakRangeSilder()
        : ZSlider<VorlakRangeSilderPointer> (true, ResourcesPool::get().mixer_silder_pointer, 0.1f)
    {
        m_exponent = 0.9729f;
        m_sensitivity = 4.8699f;
        m_smoothing = 0.99346697f;
    }

private:
    SmoothingReset<VorlakRangeSilder> reset { *this };
};
