#pragma once

#include "ComponentAction.h"
#include "EditorButtons.h"
#include "FormWidgets.h"
#include "ParameterBoxes.h"
#include "RangeSliders.h"

#include <functional>
#include <memory>

/** The settings window (662 x 401 over "/setting_bg.png"): the chord detection time, sample
    start, disk-stream buffer size, legato release time and light sliders with their value texts,
    four threshold boxes, the sustain check box, the resampling and scale choices, the online
    section (update check and diagnostics switches, the list of what a report holds), and the
    restore and save-as-default buttons (whose actions the settings page supplies) beside the OK
    button (the playing page's). Talks to the plug-in and the editor only through named methods
    on its own Object; reads "scale.txt" and "light.txt" itself. Menus and the buffer-size
    confirmation are asynchronous; their answers act only while the window exists. */
class SettingWindow : public PopWindowHasOKButtonOnly
{
public:
    /** The button and thumb pictures: save up/down, restore up/down, the thumb and the two lock
        pictures (not shown). */
    SettingWindow (const juce::Image& saveUp, const juce::Image& saveDown, const juce::Image& restoreUp,
                   const juce::Image& restoreDown, const juce::Image& thumb, const juce::Image& lockDown,
                   const juce::Image& lockUp, const juce::Image& unused);
    ~SettingWindow() override;

    BitmapButton saveAsDefaultButton, restoreButton;
    VorlakRangeSilder2 bufferSizeSlider, chordSlider, sampleStartSlider, legatoSlider, lightSlider;
    juce::Label bufferSizeText, chordText, sampleStartText, lightText, legatoText;
    VorlakThresholdBox threshold41 { 41, 40, -1 }, threshold40 { 40, -127, 41 }, threshold39 { 39, 38, -1 },
        threshold38 { 38, -127, 39 };
    juce::PopupMenu resampleMenu, scaleMenu;
    juce::Label resampleField, scaleField;
    EffectPopupButton resampleArrow, scaleArrow;
    CheckBox sustainCheckBox;

    /** The online services: the update-check and diagnostics-report switches with their names,
        and the text that lists every field a report holds. Each switch writes its setting at
        once; show() reads them again. */
    CheckBox updateCheckBox, diagnosticsCheckBox;
    juce::Label updateCheckName, diagnosticsName, reportFieldsText;

    /** Reads the two switches from their settings. */
    void refreshOnlineSwitches();

    /** The box of a threshold parameter (38..41), or null. */
    VorlakThresholdBox* thresholdBox (int parameter) noexcept;

    void mouseDown (const juce::MouseEvent&) override;

    /** Opens a choice menu (asynchronous); the answer goes to the matching `...Chosen`. */
    void resampleChoice();
    void scaleChoice();
    /** Acts on a menu answer (0: dismissed). */
    void resampleChosen (int id);
    void scaleChosen (int id);

    /** Asks before the buffer size changes (after every gesture on its slider); the answer goes
        to bufferSizeAnswered. */
    void confirmBufferSize();
    void bufferSizeAnswered (int answer);

    /** The texts of the choices and values. */
    juce::String _resampleLevelText();
    static juce::String _scaleText();
    static juce::String resampleLevelName (int level);
    static juce::String scaleName (int index);
    static juce::String legatoTextOf (float v);
    static juce::String lightTextOf (float v);
    /** The parameter's text of v (its factory record's text function, or for 48 its current
        record's); empty when nobody answers. */
    juce::String parameterTextOf (int parameter, float v);

    /** Puts the buffer-size slider and text back to the parameter's value. */
    void _syncBufferSizeSlider();

    /** The slider and text of a followed parameter (42, 43, 48, 759). */
    void followParameter (int parameter);

    static constexpr int width = 662, height = 401;

private:
    juce::Image lockDownImage, lockUpImage;
};

/** The layer that carries the settings window over the playing page: a translucent black
    (0x26000000) that keeps clicks away from the page, the window at (205, 64), a refresh of the
    window's controls at each opening, the fades, the two confirmations (save as default, reset
    to factory; asynchronous) and the threshold boxes' texts. */
class SettingPage : public Component
{
public:
    explicit SettingPage (ComponentAction& action);
    ~SettingPage() override;

    /** Refreshes the window's controls from the plug-in and fades the window in. */
    void show();
    /** Fades the window out; then the page hides itself and calls done once. */
    void hide (const std::function<void()>& done);

    void paint (juce::Graphics&) override;

    /** The confirmations (asynchronous); the answers go to the `...Answered` functions. */
    void confirmSaveAsDefault();
    void confirmFactoryReset();
    void saveAsDefaultAnswered (int answer);
    void factoryResetAnswered (int answer);

    /** Sets the threshold box of a parameter to the parameter's text. */
    void refreshThreshold (int parameter);

    std::unique_ptr<SettingWindow> window;

private:
    ComponentAction& action;
};
