#pragma once

#include "EditorButtons.h"
#include "EffectGlutBase.h"
#include "PedalControllerBox.h"

#include <array>
#include <functional>

/** The WahX's panel: the table's switches and knobs, the wah type (label, menu button, menu and
    Ctrl-wheel over the label), whose picture and knob and pedal strips the panel shows, and the
    Pedal, which every 33 ms follows where the effect's wah stands (envelope and LFO included)
    without writing the Pedal parameter. Message thread only. */
class WahXEffectGlut : public TablePanel,
                       public juce::Timer
{
public:
    static constexpr int numTypes = 7;

    /** `pedalPosition` answers the effect's current wah position (any value; shown clamped to
        0..1); `pedalPluginIndex` is the Pedal parameter's plug-in index, for the controller box. */
    WahXEffectGlut (std::function<float()> pedalPosition, int pedalPluginIndex);
    ~WahXEffectGlut() override;

    struct TypeLook
    {
        const char* name;
        const char* picture;   ///< drawn at (320, 32) behind the Min, Max and Q knobs
        const char* knobStrip; ///< the Min, Max and Q strip
        const char* pedalStrip;
    };
    static const std::array<TypeLook, numTypes> types;

    /** The user's choice of type (menu, wheel): shown and, when it differs, sent as one gesture
        on parameter 1. Clamped to the list. */
    void chooseType (int type);

    /** The type as the plug-in reports it: shown, never sent back. Clamped to the list. */
    void showType (int type);

    int getType() const noexcept { return type; }

    /** Opens the type menu at the label; the picked item becomes the user's choice. */
    void openTypeMenu();

    /** The menu as it is shown: item k + 1 for type k. */
    juce::PopupMenu buildTypeMenu() const;

    void paint (juce::Graphics& g) override;
    void parentHierarchyChanged() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void timerCallback() override;

    juce::Label* typeLabel = nullptr;
    EffectPopupButton* typeButton = nullptr;
    PedalControllerBox controllerBox;
    BitmapKnob* pedal = nullptr;
    std::array<BitmapKnob*, 3> typeKnobs {};   // Min, Max, Q

    float wheelSum = 0.0f;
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
