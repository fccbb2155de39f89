#pragma once

#include "RackEffectBusUI.h"

#include "LevelMeters.h"

#include <functional>
#include <memory>

/** The effect-rack page, 1075 x 557: the chain view over the rack background, the go-back button
    (in the effects-only plug-in a switch for the stereo input, row 0, in its place), the
    bypass-all switch (row 49), the patch and preset name bars and the place of the effect-chain
    preset panel. The playing page creates it, calls `refresh` and fades it in; the go-back button
    calls "effectPageClose". Message thread only. */
class RackEffectPage : public Component
{
public:
    /** `effectsOnly` puts the stereo-in switch where the go-back button is. */
    RackEffectPage (ComponentAction& actions, bool effectsOnly);
    ~RackEffectPage() override;

    /** Chain view, bypass switch and preset lists up to date, then a repaint. */
    void refresh();

    void mouseDown (const juce::MouseEvent&) override;
    void paintOverChildren (juce::Graphics&) override;

    /** The place of the preset panel (897, 90, 177, 465): a panel given here is added there. */
    void setPresetPanel (std::unique_ptr<juce::Component> panel);

    /** Run by `refresh` to rescan the preset panel's lists; does nothing until set. */
    std::function<void()> m_rescanPresets = [] {};

    /** Where the shade of bypass-all starts (slot column, page pixels). */
    static constexpr int shadeX = 218, shadeY = 108, shadeWidth = 643;

    juce::Image shadowImage;
    RackEffectBusUI bus;
    juce::ImageComponent background;
    std::unique_ptr<BitmapButton> closeButton;       ///< instrument
    std::unique_ptr<BitmapSwitch> stereoInSwitch;    ///< effects-only plug-in
    std::unique_ptr<juce::Component> presetPanel;
    BitmapSwitch bypassAllSwitch;
    ActivedNameBar patchNameBar, presetNameBar;

private:
    /** Reads a switch's state from a plug-in row ("getParameterValue"); repaints on a change. */
    void readSwitch (BitmapSwitch& toggle, int row);
    bool isBypassed();
    void bindSwitchToRow (BitmapSwitch& toggle, int row, bool repaintPage);

    JUCE_DECLARE_NON_COPYABLE (RackEffectPage)
};
