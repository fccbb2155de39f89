#pragma once

#include "Component.h"
#include "MidiFlash.h"

#include <cstdint>

class ComponentAction;

/** One of the two output bars of the playing page's logo. The right-hand meter grows from its
    left edge, the left-hand one from its right edge, each by the flash display value. It
    repaints only when that value changed and ignores the mouse (children too). */
class VorlakLogoLevelMeter : public Component,
                             public MidiFlash
{
public:
    explicit VorlakLogoLevelMeter (bool rightHand);

    float getBarLevel() const noexcept { return barLevel; }
    bool isRightHand() const noexcept { return rightHand; }

    void paint (juce::Graphics&) override;
    void applyFlash() override;

private:
    const juce::Image& image;
    float barLevel = 0.0f, drawnBarLevel = 0.0f;
    bool rightHand;
};

/** The glow over the logo: the dub-light image at the flash display value as opacity. */
class VorlakLogoDubLight : public Component,
                           public MidiFlash
{
public:
    VorlakLogoDubLight();

    float getGlow() const noexcept { return glow; }

    void paint (juce::Graphics&) override;
    void applyFlash() override;

private:
    float glow = 0.0f, drawnGlow = 0.0f;
};

/** The logo itself, centred; the page's intro fades it in through the editor's runner. */
class VorlakLogoLight : public juce::ImageComponent
{
public:
    VorlakLogoLight (ComponentAction& actions, VorlakLogoLevelMeter& left, VorlakLogoLevelMeter& right);

    /** The logo centred, drawn anew at a display scale above 100 % (sharp words). */
    void paint (juce::Graphics&) override;

    ComponentAction& actions;
    VorlakLogoLevelMeter& leftMeter;
    VorlakLogoLevelMeter& rightMeter;
};

/** The light beside a string fader: only the bottom `cutOff` rows of the light image show (none
    when 0 or negative, all at the full height or more). Brightness follows the flash level
    (0.77 + 0.23 x display value) and is drawn as the light's opacity. Never takes the mouse. */
class VorlakMixerLevel : public Component,
                         public MidiFlash
{
public:
    VorlakMixerLevel();

    float getBrightness() const noexcept { return brightness; }

    /** Rows, from the bottom, that show the light; written by the string-mixer binding. */
    int32_t cutOff = 0;

    bool hitTest (int, int) override { return false; }
    void paint (juce::Graphics&) override;
    void applyFlash() override;

private:
    float brightness = 1.0f, drawnBrightness = 0.0f;
};

/** The bar naming the active effect preset on the rack page: a dark bar with a thin frame and a
    red label (the owner writes the label's text). */
class ActivedNameBar : public Component
{
public:
    ActivedNameBar();

    juce::Label label;

    void paint (juce::Graphics&) override;
    void resized() override;
};
