/*
 * Draws the lights that follow the playing, plus the logo and the preset name bar. In the flash
 * widgets, flashStep calls applyFlash when the level changed; that turns the level into a display
 * value, compares it with the one behind the last repaint and asks for a new paint only if they
 * differ. The paint call comes later and reads the stored value, so applyFlash must store before
 * it repaints.
 */
#include "LevelMeters.h"

#include "BitmapWidgets.h"
#include "ResourcesPool.h"

namespace
{
int truncated (float v) noexcept { return (int) v; }
} // namespace

// The meter keeps a reference to the pool's image, not a copy, so the pool's image must outlive
// it.
VorlakLogoLevelMeter::VorlakLogoLevelMeter (bool isRight)
    : image (isRight ? ResourcesPool::get().logo_level_meter_right_action
                     : ResourcesPool::get().logo_level_meter_left_action),
      rightHand (isRight)
{
    setInterceptsMouseClicks (false, false);
}

void VorlakLogoLevelMeter::applyFlash()
{
    barLevel = displayValue (level);
    if (barLevel != drawnBarLevel)
    {
        repaint();
        drawnBarLevel = barLevel;
    }
}

void VorlakLogoLevelMeter::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black);
    g.setOpacity (1.0f);
    if (! image.isValid())
        return;

    const float L = barLevel;
    const int W = getWidth(), H = getHeight(), w = image.getWidth(), h = image.getHeight();
    const int sourceWidth = truncated (L * (float) w);
    const int destWidth = truncated ((float) W * L);
    // Silence ends here: the display value never falls below 0.001, and a 200-pixel bar then
    // truncates to 0 columns.
    if (sourceWidth <= 0 || destWidth <= 0)
        return;

    // The left-hand bar grows from the right edge; the source offset is the destination offset,
    // which matches when the meter has its image's size, as the page gives it.
    const int dx = rightHand ? 0 : truncated ((1.0f - L) * (float) W);
    // Level 0.25 gives L = 0.5: a 200-pixel left-hand meter copies columns 100 to 199 onto
    // themselves, so the picture is uncovered rather than moved or stretched.
    g.drawImage (image, dx, 0, destWidth, H, dx, 0, sourceWidth, h);
}

//==============================================================================
VorlakLogoDubLight::VorlakLogoDubLight() = default;

void VorlakLogoDubLight::applyFlash()
{
    glow = displayValue (level);
    if (glow != drawnGlow)
    {
        repaint();
        drawnGlow = glow;
    }
}

void VorlakLogoDubLight::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black);
    // Opacity is set after the colour, because setColour replaces the whole fill and would undo
    // it.
    g.setOpacity (glow);
    g.drawImageAt (ResourcesPool::get().logo_dub_light, 0, 0);
}

//==============================================================================
VorlakLogoLight::VorlakLogoLight (ComponentAction& a, VorlakLogoLevelMeter& left, VorlakLogoLevelMeter& right)
    : juce::ImageComponent (juce::String()), actions (a), leftMeter (left), rightMeter (right)
{
    setImage (ResourcesPool::get().logo_action, juce::RectanglePlacement::centred);
}

//==============================================================================
VorlakMixerLevel::VorlakMixerLevel() = default;

void VorlakMixerLevel::applyFlash()
{
    // Level 0.25 displays as 0.5 and gives 0.885; silence stays near 0.77, so the light dims but
    // does not go out. A change of cutOff alone causes no repaint here.
    brightness = 0.77f + 0.23f * displayValue (level);
    if (brightness != drawnBrightness)
    {
        repaint();
        drawnBrightness = brightness;
    }
}

void VorlakMixerLevel::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black);
    // With height 100 and cutOff 30 the top 70 rows leave the clip and the bottom 30 stay. The
    // image is still drawn from the top, so its rows keep their place as cutOff moves.
    g.excludeClipRegion ({ 0, 0, getWidth(), getHeight() - cutOff });
    if (cutOff <= 0 || g.isClipEmpty())
        return;
    g.setOpacity (brightness);
    g.drawImageAt (ResourcesPool::get().mixer_slider_light, 0, 0);
}

//==============================================================================
ActivedNameBar::ActivedNameBar()
{
    label.setFont (juce::Font (14.0f, juce::Font::plain));
    label.setColour (juce::Label::textColourId, juce::Colour (0xffff0000));
    label.setInterceptsMouseClicks (false, false);
    label.setVisible (true);
    addAndMakeVisible (label);
}

void ActivedNameBar::resized()
{
    label.setBounds (5, 0, getWidth() - 10, getHeight());
}

void ActivedNameBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff11020a));
    g.setColour (juce::Colour (0xff2f3b54));
    g.drawRect (getLocalBounds().toFloat(), 1.0f);
}

void VorlakLogoLight::paint (juce::Graphics& g)
{
    const auto& image = getImage();
    g.setOpacity (1.0f);
    // Uses the placement given to setImage, so this drawing lands where the base class would put
    // the image.
    drawPictureSharp (g, image, getImagePlacement().appliedTo (image.getBounds(), getLocalBounds()));
}
