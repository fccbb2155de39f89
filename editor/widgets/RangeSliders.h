#pragma once

#include "Component.h"
#include "ZSlider.h"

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
    explicit VorlakRangeSilder2 (const juce::Image& thumb)
        : ZSlider<VorlakRangeSilderPointer2> (false, thumb, 0.1f)
    {
        m_exponent = 0.9729f;
        m_sensitivity = 7.4604f;
        m_smoothing = 0.99346697f;
    }
};
