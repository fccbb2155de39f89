#pragma once

#include "MidiFlash.h"
#include "ZSlider.h"

/** The thumb of a string fader: "/mixer_silder_pointer.png" with "/mixer_silder_pointer_light.png"
    over it, the light's opacity following the flash level (max(0.001, sqrt(level))), so the
    thumb glows when its string is played. */
class VorlakRangeSilderPointer : public Component,
                                 public MidiFlash
{
public:
    explicit VorlakRangeSilderPointer (const juce::Image& image);

    void paint (juce::Graphics& g) override;
    void applyFlash() override { repaint(); }

    juce::Image m_image;
    juce::Image m_light;
};

/** The thumb of the horizontal sliders: "/range_pointer.png" drawn once at its own size. */
class VorlakRangeSilderPointer2 : public Component
{
public:
    explicit VorlakRangeSilderPointer2 (const juce::Image& image);

    void paint (juce::Graphics& g) override;

    juce::Image m_image;
};

/** Puts a slider's smoothing back on its current value when its thumb is pressed, so a drag that
    follows a change from elsewhere (host, preset) starts from the value shown, not with a jump
    towards the value the last drag left behind. */
template <class Slider>
struct SmoothingReset : juce::MouseListener
{
    explicit SmoothingReset (Slider& s) : slider (s) { slider.m_pointer.addMouseListener (this, false); }
    ~SmoothingReset() override { slider.m_pointer.removeMouseListener (this); }
    void mouseDown (const juce::MouseEvent&) override { slider.m_smoothedValue = slider.m_value; }
    Slider& slider;
};

/** The string mixer's upright fader: value 1 at the top, wheel step 0.1, drags shaped by the
    exponent 0.9729 with the gain 4.8699 and smoothed by 0.99346697. */
class VorlakRangeSilder : public ZSlider<VorlakRangeSilderPointer>
{
public:
    VorlakRangeSilder();

private:
    SmoothingReset<VorlakRangeSilder> reset { *this };
};

/** The playing page's horizontal slider (vibrato, strumming, P.M. pressure): value 1 at the right,
    wheel step 0.1, exponent 0.9729, gain 7.4604, smoothing 0.99346697. */
class VorlakRangeSilder2 : public ZSlider<VorlakRangeSilderPointer2>
{
public:
    VorlakRangeSilder2();

private:
    SmoothingReset<VorlakRangeSilder2> reset { *this };
};
