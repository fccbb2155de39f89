#include "RangeSliders.h"

#include "ResourcesPool.h"

namespace
{
// The drag response of both slider kinds: a pixel of travel moves the value by
// gain^exponent / display size, so the fader covers its range in about a fifth of the display
// height and the horizontal sliders in about a seventh of its width.
constexpr float dragExponent = 0.9729f;
constexpr float faderGain = 4.8699f;
constexpr float horizontalGain = 7.4604f;
constexpr float dragSmoothing = 0.99346697f;
constexpr float wheelStep = 0.1f;
} // namespace

VorlakRangeSilderPointer::VorlakRangeSilderPointer (const juce::Image& image)
    : m_image (image), m_light (ResourcesPool::get().mixer_silder_pointer_light)
{
}

void VorlakRangeSilderPointer::paint (juce::Graphics& g)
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

VorlakRangeSilderPointer2::VorlakRangeSilderPointer2 (const juce::Image& image) : m_image (image) {}

void VorlakRangeSilderPointer2::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black);
    if (m_image.isValid())
        g.drawImageAt (m_image, 0, 0);
}

VorlakRangeSilder::VorlakRangeSilder()
    : ZSlider<VorlakRangeSilderPointer> (true, ResourcesPool::get().mixer_silder_pointer, wheelStep)
{
    m_exponent = dragExponent;
    m_sensitivity = faderGain;
    m_smoothing = dragSmoothing;
}

VorlakRangeSilder2::VorlakRangeSilder2()
    : ZSlider<VorlakRangeSilderPointer2> (false, ResourcesPool::get().range_pointer, wheelStep)
{
    m_exponent = dragExponent;
    m_sensitivity = horizontalGain;
    m_smoothing = dragSmoothing;
}
