#pragma once

#include "ChoiceSelector.h"
#include "PedalControllerBox.h"

#include <array>
#include <functional>

/** The WahX's panel: the table's switches and knobs, the wah type (label, menu button, menu and
    Ctrl-wheel over the label), whose picture and knob and pedal strips the panel shows, and the
    Pedal, which every 33 ms follows where the effect's wah stands (envelope and LFO included)
    without writing the Pedal parameter. Message thread only. */
class WahXEffectGlut : public ChoicePanel,
                       public juce::Timer
{
public:
    static constexpr int numTypes = 7;
    /** Where the type's picture stands: behind the Min, Max and Q knobs, under the type label. */
    static constexpr int pictureX = 320, pictureY = 32;

    /** `pedalPosition` answers the effect's current wah position (any value; shown clamped to
        0..1); `pedalPluginIndex` is the Pedal parameter's plug-in index, for the controller box. */
    WahXEffectGlut (std::function<float()> pedalPosition, int pedalPluginIndex);
    ~WahXEffectGlut() override;

    struct TypeLook
    {
        const char* name;
        const char* picture;   ///< drawn at (pictureX, pictureY); carries the three knobs' captions
        const char* knobStrip; ///< the Min, Max and Q strip
        const char* pedalStrip;
    };
    static const std::array<TypeLook, numTypes> types;

    /** The type selector (label, menu button, menu, Ctrl-wheel): only the user's choice is sent. */
    ChoiceSelector& typeSelector() { return selector (0); }
    int getType() const noexcept { return type; }

    void paint (juce::Graphics& g) override;
    void parentHierarchyChanged() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void timerCallback() override;

    PedalControllerBox controllerBox;
    BitmapKnob* pedal = nullptr;
    std::array<BitmapKnob*, 3> typeKnobs {};   // Min, Max, Q

    bool pedalHeld = false;
    int pedalHoldOff = 0;

protected:
    void customValueChanged (const Control& c, const ParamSnapshot& value) override;

private:
    void applyLook (int type);

    std::function<float()> pedalPosition;
    int type = -1;
    juce::Image picture;
};
