#pragma once

#include "BitmapWidgets.h"
#include "EditorButtons.h"
#include "GuitarNeck.h"
#include "Knobs.h"
#include "LevelMeters.h"
#include "LoopsWindow.h"
#include "ParameterBoxes.h"
#include "PlayingPageSeam.h"
#include "PlayingOverlays.h"
#include "RackEffectPage.h"
#include "RangeSliders.h"
#include "VorlakKeyboard.h"

#include <array>
#include <memory>
#include <vector>

class ComponentAction;
class VorlakKeyboardState;

/** The frame of the editor's main page (1075 x 557): every widget of the playing page at its
    fixed place and stacking order, the page's own named methods (MIDI learn, closing the rack
    page), the 20 ms refresh that shows what the plug-in plays, and the opening and closing of
    the pages laid over it. `PlayingPage` binds the widgets to the host parameters.

    Everything runs on the message thread and reaches the plug-in only through named methods on
    the page's Object (and the keyboard state's shared words). The timer is started by the
    editor, never by the page. */
class PlayingPageBase : public EditorPlayingPage,
                        public juce::Timer
{
public:
    PlayingPageBase (VorlakKeyboardState& keyboardState, ComponentAction& action);
    ~PlayingPageBase() override;

    void paint (juce::Graphics& g) override;

    /** One refresh: asks the plug-in for its display state and moves the widgets to match. */
    void timerCallback() override;

    /** The editor starts the refresh (every 20 ms) once the page is in place. */
    /** Starts the refresh tick, which also polls the keyboard's keys: the keyboard's own
        50 ms poll stops then. */
    void startRefresh (int periodMs) override
    {
        m_keyboard.stopPolling();
        startTimer (periodMs);
    }

    /** The effect-rack page over the whole page (in the effects-only plug-in with the stereo-in
        switch in place of the way back); nothing while one is open. */
    void openEffectRackPage (bool fadeIn = true) override;
    /** Fades the rack page out and deletes it at the end of the fade. */
    void closeEffectRackPage();
    /** The loops page (a veil until the loop browser exists); nothing while one is open. */
    void openLoopsPage();
    /** Fades the loops page out and deletes it at the end of the fade. */
    void closeLoopsPage();

    //==============================================================================
    // Members, in the order the page builds them (the keyboard comes first: the strings keep a
    // pointer to it).
    ComponentAction& m_action;
    VorlakKeyboardState* const m_keyboardState;
    VorlakKeyboard m_keyboard;
    VorlakGuitarNeck m_neck;
    VorlakLogoLevelMeter m_levelMeterLeft { false };
    VorlakLogoLevelMeter m_levelMeterRight { true };
    VorlakLogoLight m_logoLight;
    VorlakLogoDubLight m_dubLight;

    /** The thirty controller boxes beside the controls, in the order of `ctrlBoxTable`. */
    std::array<std::unique_ptr<VorlakCtrlBox>, 30> m_ctrlBoxes;
    struct CtrlBoxPlace
    {
        int parameter, x, y;
    };
    static const std::array<CtrlBoxPlace, 30> ctrlBoxTable;

    const juce::Image* m_background;
    VorlakGuitarKnob m_volKnob, m_toneKnob, m_susKnob, m_modKnob;
    BitmapKnob m_pickupSelector;
    SmallKnob m_tensionKnob { false }, m_resonanceKnob { false }, m_attackVolKnob { false }, m_pmMixKnob { false };
    ImageSequenceComponent<float> m_mutingPedal;
    ImageSequenceComponent<float> m_whammyBar;
    VorlakRangeSilder2 m_vibSpeedSlider, m_vibDepthSlider, m_strumSpeedSlider, m_pmPressureSlider;
    VorlakCtrlBox m_ctrlBoxPmPressure { 754 };
    BitmapSwitch m_muteSpeedSwitch, m_muteVelSwitch, m_muteCcSwitch, m_autoFretSwitch;
    VorlakMidiWheel m_pitchWheel { true }, m_modWheel { false };
    BitmapButton m_bendDownLeftButton, m_bendDownRightButton, m_bendUpLeftButton, m_bendUpRightButton;
    ImageSequenceComponent<int> m_bendDownDisplay, m_bendUpDisplay;
    BitmapSwitch m_vibSyncSwitch, m_strumSyncSwitch;
    BitmapSwitch m_playOctavesSwitch, m_simpleChordSwitch, m_oneKeyFifthSwitch;
    BitmapSwitch m_legatoModeSwitch, m_unisonBendSwitch, m_glideModeSwitch;
    BitmapSwitch m_sustainPedalSwitch, m_velMutingSwitch, m_downPickingSwitch, m_higherFretsSwitch;
    LowStrNumButton m_lowStringButton;
    BitmapSwitch m_doublingSwitch, m_dropASwitch;
    BitmapButton m_loadButton, m_saveButton, m_effectsButton, m_patternsButton, m_settingButton;
    /** Left to right: the faders of strings 7 .. 1 and the lights beside them. */
    std::array<VorlakRangeSilder, 7> m_stringVolSliders;
    std::array<VorlakMixerLevel, 7> m_stringLevels;
    SmallKnob m_masterVolKnob { false }, m_masterTuneKnob { false }, m_pitchKnob { true };
    AboutButton m_aboutButton;
    juce::ImageComponent m_dropAHint;
    KeyboardText m_tappingText, m_ideaLightText, m_tremoloText, m_slideInText;
    KeyboardText m_repeatText, m_releaseText, m_feedbackText, m_sweepText;
    std::unique_ptr<PlayingPageVeil> m_loopsPage;
    std::unique_ptr<LoopsWindow> m_loopsWindow;   ///< on m_loopsPage while the loops page is open
    std::unique_ptr<RackEffectPage> m_rackPage;
    juce::Label m_chordLabel;
    const float m_vibRateRange[2] = { 2.3666666f, 7.1166668f };   ///< vibrato drawn on the whammy bar, Hz
    float m_vibAnimValue = 0.0f;
    std::unique_ptr<PlayingLearnPage> m_learnWindow;
    bool m_pickToggle = false;
    bool m_overlayPageOpen = false;   ///< the rack or loops page covers the page
    float m_pickStrike = 0.0f;        ///< pick stroke, 1 at a pluck, tweened back to 0

    /** The fader and light of string s (1..7): the rightmost is string 1. */
    VorlakRangeSilder& stringSlider (int s) { return m_stringVolSliders[(size_t) (7 - s)]; }
    VorlakMixerLevel& stringLevel (int s) { return m_stringLevels[(size_t) (7 - s)]; }

    /** The controller box of a parameter, or null. */
    VorlakCtrlBox* ctrlBoxFor (int parameter) const;

    /** The MIDI-learn prompt shown now (null when none). */
    PlayingLearnPage* getLearnPage() const noexcept { return m_learnWindow.get(); }

    /** A named call on the page's Object with arguments (by value) and a prepared result; the
        result is read through slot 15 (a callee may point it at storage of its own). */
    template <typename R, typename... Args>
    R ask (const juce::Identifier& name, R prepared, Args... args)
    {
        helper::DynamicMethodParamStack stack;
        int k = 0;
        (stack.setArg (k++, &args), ...);
        stack.setResult (&prepared);
        callDynamicMethod (name, stack);
        return *static_cast<R*> (stack[helper::DynamicMethodParamStack::resultSlot]);
    }

    /** The value record of a host parameter ("getParameterValue"); unanswered: {0, 1, none}. */
    ParamSnapshot parameterRecord (int index);

    /** The page's named calls whose results it does not use. */
    template <typename... Args>
    void tell (const juce::Identifier& name, Args... args)
    {
        int unused = 0;
        ask (name, unused, args...);
    }

    /** Opens the MIDI-learn prompt for a host parameter (replacing one still open). */
    void openLearnPage (int parameterIndex);
    /** Fades the MIDI-learn prompt out and deletes it; nothing when none is open. */
    void closeLearnPage();
    /** A controller was learned: offered to the plug-in for the prompt's parameter; when another
        parameter holds it the user is asked before it moves. The prompt closes. */
    void learnedController (int controller);

    /** The property under which the page's message boxes keep their text. */
    static inline const juce::Identifier messageProperty { "message" };

    /** The overwrite question shown now (null when none); tests answer it. */
    juce::Component* getOverwritePrompt() const noexcept { return overwritePrompt.getComponent(); }

private:
    juce::Component::SafePointer<juce::Component> overwritePrompt;
    std::array<float, 8> just {};   ///< last tick's "just played" per string (1..7)
    bool rackClosing = false, loopsClosing = false;
    std::vector<std::unique_ptr<juce::Component>> closingPages;   ///< learn prompts fading out

    void forgetClosingPage (juce::Component* c);

    void placeControls();
    void registerNamedMethods();
    void attachCaptions();
};
