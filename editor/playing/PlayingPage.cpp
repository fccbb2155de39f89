/*
 * Connects the controls of the playing page to the plug-in's parameters, plays the intro lights,
 * and loads and saves presets. The constructor walks one binding table, and the kind in each row
 * picks the _init_ method that fills in the control's hooks. A user's gesture goes out as begin,
 * set and end calls; a change of a parameter comes back through a handler named after its index,
 * which reads the value again and redraws. The wheels are the exception and write MIDI into the
 * keyboard state. Work that finishes later, such as file choosers and timed lights, first checks
 * that the page still exists.
 */
#include "PlayingPage.h"

#include "UpdateCheck.h"

#include "ComponentAction.h"
#include "DisplayState.h"
#include "UserDataFolder.h"

#include <cmath>
#include <filesystem>

namespace
{
using Stack = helper::DynamicMethodParamStack;

// The methods are found by name at run time, so a misspelt name here still compiles and shows up
// only as a call without an answer.
const juce::Identifier idValue ("getParameterValue");
const juce::Identifier idDefault ("getParameterDefaultValue");
const juce::Identifier idSetNorm ("setParameterNorm");
const juce::Identifier idSetInt ("setParameterInt");
const juce::Identifier idBegin ("beginParameterChange");
const juce::Identifier idEnd ("endParameterChange");
const juce::Identifier idAutoFret ("isAutoFretFind");

// The lambdas capture nothing and take the page as an argument, so one static table serves
// whichever page is being built.
#define GVN_CONTROL(member) [] (PlayingPage& p) -> juce::Component& { return p.member; }
#define GVN_FADER(string) [] (PlayingPage& p) -> juce::Component& { return p.stringSlider (string); }

using K = PlayingPage::BindingKind;
} // namespace

// The kind must fit the real type of the control, because _prepare_parameter_mapping casts on it
// unchecked. Keep the count in step with the rows: one row too many does not compile, but one too
// few leaves a default entry at the end. Parameter 8 has two rows, for the higher-frets switch and
// the lowest-string button, and -1 marks the wheels, which have no parameter.
const std::array<PlayingPage::Binding, 46> PlayingPage::bindingTable { {
    { 0, K::button, GVN_CONTROL (m_doublingSwitch) },
    { 1, K::knob, GVN_CONTROL (m_volKnob) },
    { 2, K::knob, GVN_CONTROL (m_pickupSelector) },
    { 3, K::knob, GVN_CONTROL (m_toneKnob) },
    { 4, K::knob, GVN_CONTROL (m_susKnob) },
    { 5, K::knob, GVN_CONTROL (m_modKnob) },
    { 7, K::button, GVN_CONTROL (m_downPickingSwitch) },
    { 9, K::knob, GVN_CONTROL (m_attackVolKnob) },
    { 10, K::knob, GVN_CONTROL (m_pmMixKnob) },
    { 11, K::button, GVN_CONTROL (m_dropASwitch) },
    { 12, K::knob, GVN_CONTROL (m_tensionKnob) },
    { 13, K::knob, GVN_CONTROL (m_resonanceKnob) },
    { 14, K::slider, GVN_CONTROL (m_strumSpeedSlider) },
    { 15, K::slider, GVN_CONTROL (m_vibSpeedSlider) },
    { 16, K::slider, GVN_CONTROL (m_vibDepthSlider) },
    { 17, K::button, GVN_CONTROL (m_playOctavesSwitch) },
    { 18, K::button, GVN_CONTROL (m_simpleChordSwitch) },
    { 19, K::button, GVN_CONTROL (m_oneKeyFifthSwitch) },
    { 20, K::button, GVN_CONTROL (m_legatoModeSwitch) },
    { 21, K::button, GVN_CONTROL (m_unisonBendSwitch) },
    { 22, K::button, GVN_CONTROL (m_glideModeSwitch) },
    { 23, K::knob, GVN_CONTROL (m_masterVolKnob) },
    { 24, K::knob, GVN_CONTROL (m_masterTuneKnob) },
    { 752, K::knob, GVN_CONTROL (m_pitchKnob) },
    { 754, K::slider, GVN_CONTROL (m_pmPressureSlider) },
    { 755, K::button, GVN_CONTROL (m_muteSpeedSwitch) },
    { 756, K::button, GVN_CONTROL (m_muteVelSwitch) },
    { 753, K::button, GVN_CONTROL (m_autoFretSwitch) },
    { 757, K::button, GVN_CONTROL (m_muteCcSwitch) },
    { 8, K::higherFrets, GVN_CONTROL (m_higherFretsSwitch) },
    { 31, K::mixerSlider, GVN_FADER (7) },
    { 30, K::mixerSlider, GVN_FADER (6) },
    { 29, K::mixerSlider, GVN_FADER (5) },
    { 28, K::mixerSlider, GVN_FADER (4) },
    { 27, K::mixerSlider, GVN_FADER (3) },
    { 26, K::mixerSlider, GVN_FADER (2) },
    { 25, K::mixerSlider, GVN_FADER (1) },
    { 36, K::button, GVN_CONTROL (m_sustainPedalSwitch) },
    { 37, K::button, GVN_CONTROL (m_velMutingSwitch) },
    { 34, K::button, GVN_CONTROL (m_vibSyncSwitch) },
    { 35, K::button, GVN_CONTROL (m_strumSyncSwitch) },
    { 6, K::fretSlider, GVN_CONTROL (m_neck.fretSlider) },
    { 33, K::bendRange, GVN_CONTROL (m_bendDownLeftButton) },
    { 32, K::bendRange, GVN_CONTROL (m_bendUpLeftButton) },
    { -1, K::wheels, GVN_CONTROL (m_pitchWheel) },
    { 8, K::lowString, GVN_CONTROL (m_lowStringButton) },
} };

#undef GVN_CONTROL
#undef GVN_FADER

//==============================================================================
PlayingPage::PlayingPage (VorlakKeyboardState& keyboardState, ComponentAction& action)
    : PlayingPageBase (keyboardState, action),
      SmallDisplay::Manager (action)
{
    // These two act on the press and then stay down, so something else has to raise them again.
    m_patternsButton.m_triggerOnDown = m_patternsButton.m_stayDown = true;
    m_settingButton.m_triggerOnDown = m_settingButton.m_stayDown = true;

    m_patternsButton.m_triggerFun = [this] { openLoopsPage(); };
    m_settingButton.m_triggerFun = [this]
    {
        if (m_openSettings)
            m_openSettings (*this);
        else
        {
            // With no settings hook, no page opens that could raise the button later, so it is
            // raised here.
            m_settingButton.m_isDown = false;
            m_settingButton.repaint();
        }
    };
    m_aboutButton.m_triggerFun = [this]
    {
        if (m_openAbout)
            m_openAbout (*this);
    };
    m_loadButton.m_triggerFun = [this] { loadPreset(); };
    m_saveButton.m_triggerFun = [this] { savePreset(); };
    m_effectsButton.m_triggerFun = [this] { openEffectRackPage(); };

    _prepare_parameter_mapping();
    setSize (1075, 557);
    // This comes after the mapping, so that any paramValueChanged call it leads to finds its
    // handler already in place.
    tell ("fetchAllParameters");
    // The first playing page of the process starts the one update check.
    UpdateChecker::startOncePerProcess();
}

PlayingPage::~PlayingPage()
{
    // Whatever the hooks hold (pages laid over this one) goes while the page is still whole.
    m_openSettings = nullptr;
    m_openAbout = nullptr;
    // A dismissed box has already deleted itself; the pointer then reads null and the delete does
    // nothing.
    delete presetMessage.getComponent();
}

//==============================================================================
float PlayingPage::requestOf (const juce::Identifier& method, int index)
{
    // The empty ParamSnapshot is the fallback for an unanswered call. A record without a
    // textFunction is taken as no answer and reads 0.
    const auto record = ask (method, ParamSnapshot {}, index);
    return record.textFunction != nullptr ? record.value.value : 0.0f;
}

int PlayingPage::stepOf (int index)
{
    return parameterStep (parameterRecord (index));
}

bool PlayingPage::autoFretOff()
{
    // Unanswered reads 0: taken as "found automatically", so nothing is written.
    return ask (idAutoFret, (std::int32_t) 0) < 0;
}

void PlayingPage::onParameterChange (int index, std::function<void()> show)
{
    // Assigning replaces the handler held under that name, so a parameter has one handler at a
    // time. That is why the handler for parameter 8, set in _init_low_string, updates both of its
    // controls.
    broadcastObject.getRawFunctor (indexedMethodName ("paramValueChanged", index)) = [show = std::move (show)] (Stack&) { show(); };
}

// Fills in the five hooks shared by knobs and sliders. The read-out opens when the gesture begins,
// is redrawn after each value sent, and closes when the gesture ends.
template <class Control>
void PlayingPage::bindWithReadOut (Control& control, int index)
{
    control.m_defaultFun = [this, index] { return requestOf (idDefault, index); };
    control.m_requestFun = [this, index] { return requestOf (idValue, index); };
    control.m_sendFun = [this, index] (float v)
    {
        tell (idSetNorm, index, v);
        repaintDisplay();
    };
    control.m_beginFun = [this, index, &control]
    {
        tell (idBegin, index);
        // The read-out is given a function instead of a finished text, so the text can be worked
        // out from the current record. It stands 15 pixels above the control's top edge.
        popDisplay ([this, index] { return evaluateStringResult (parameterRecord (index)); }, *this, control.getX(), control.getY() - 15);
    };
    control.m_endFun = [this, index]
    {
        tell (idEnd, index);
        TryKillDisplay();
    };
}

void PlayingPage::_init_button (BitmapSwitch& sw, int index)
{
    sw.m_beginFun = [this, index] { tell (idBegin, index); };
    sw.m_endFun = [this, index] { tell (idEnd, index); };
    sw.m_sendFun = [this, index] (float v) { tell (idSetNorm, index, v); };
    // The switch counts as on at step 1 only, and an unanswered record shows as off. Setting
    // m_state directly, without m_sendFun, keeps a change that came from the parameter from being
    // sent back to it.
    onParameterChange (index, [this, index, &sw]
    {
        const auto record = parameterRecord (index);
        const bool on = record.textFunction != nullptr && parameterStep (record) == 1;
        if (on != sw.m_state)
        {
            sw.m_state = on;
            sw.repaint();
        }
    });
}

void PlayingPage::_init_knob (BitmapKnob& knob, int index)
{
    bindWithReadOut (knob, index);
    onParameterChange (index, [this, index, &knob]
    {
        knob.m_value = parameterRecord (index).value.value;
        knob.showValue (knob.m_value);
    });
}

void PlayingPage::_init_silder (VorlakRangeSilder2& slider, int index)
{
    bindWithReadOut (slider, index);
    onParameterChange (index, [this, index, &slider]
    {
        const auto v = requestOf (idValue, index);
        // jlimit would let a NaN through, because comparisons with it are false, so non-finite
        // values become 0 before they can place the thumb.
        slider.placePointer (std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f);
    });
}

void PlayingPage::_init_mixer_silder (VorlakRangeSilder& slider, VorlakMixerLevel& meter, int index)
{
    // The light is lit from the thumb down.
    const auto couple = [&slider, &meter]
    {
        // The result falls as the thumb moves down: with the slider at y 100, a thumb at 130 gives
        // -30 and one at 150 gives -50.
        meter.cutOff = slider.getY() - slider.m_pointer.getY();
        meter.repaint();
    };
    bindWithReadOut (slider, index);
    // This replaces the m_sendFun that bindWithReadOut has just set, so it must come second; the
    // other way round the light would no longer follow a drag.
    slider.m_sendFun = [this, index, couple] (float v)
    {
        tell (idSetNorm, index, v);
        couple();
        repaintDisplay();
    };
    onParameterChange (index, [this, index, &slider, couple]
    {
        const auto v = requestOf (idValue, index);
        slider.placePointer (std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f);
        couple();
    });
}

void PlayingPage::_init_higher_frets()
{
    // On selects "7" (step 1), off "auto" (step 0); the timer and the "string ctrl" handler of
    // the lowest-string button keep it showing the parameter.
    m_higherFretsSwitch.m_beginFun = [this] { tell (idBegin, 8); };
    m_higherFretsSwitch.m_endFun = [this] { tell (idEnd, 8); };
    // Sent as a step and not as a normalised value like the other switches, because parameter 8
    // has more than two steps: the lowest-string button shows 0 to 7.
    m_higherFretsSwitch.m_sendFun = [this] (float v) { tell (idSetInt, 8, v >= 0.5f ? 1 : 0); };
}

void PlayingPage::_init_fret_slider()
{
    auto& slider = m_neck.fretSlider;
    // Each hook asks autoFretOff again at the moment it runs. While the fret is found
    // automatically, the slider neither writes parameter 6 nor is moved by its handler.
    slider.m_sendFun = [this] (int fret)
    {
        if (autoFretOff())
            tell (idSetInt, 6, juce::jlimit (0, 24, fret));
    };
    slider.m_beginFun = [this]
    {
        if (autoFretOff())
            tell (idBegin, 6);
    };
    slider.m_endFun = [this]
    {
        if (autoFretOff())
            tell (idEnd, 6);
    };
    onParameterChange (6, [this]
    {
        if (autoFretOff())
            m_neck.fretSlider.showFret (stepOf (6));
    });
}

void PlayingPage::_init_bend_range (int index)
{
    // Up range (32): steps "+0" .. "+12" on frames 12 .. 0; down range (33): "-12" .. "-0" on
    // frames 0 .. 12. Each press is a whole gesture, so a host records it.
    const bool up = index == 32;
    auto& display = up ? m_bendUpDisplay : m_bendDownDisplay;
    const auto show = [&display, up] (int step)
    {
        // The up frames run backwards: up step 2 (+2) is frame 12 - 2 = 10, while down step 10
        // (-2) is frame 10 as it stands.
        const int frame = up ? 12 - step : step;
        if (display.m_value != frame)
        {
            display.m_value = frame;
            display.repaint();
        }
    };
    // Builds the press handler for one direction. The left buttons add a step and the right ones
    // take one away, so the left down button goes from step 10 (-2) to 11 (-1). At either end the
    // clamp repeats the same step, and the gesture is still sent.
    const auto stepper = [this, index, show] (int direction)
    {
        return [this, index, show, direction]
        {
            const int s = stepOf (index);
            const int next = juce::jlimit (0, 12, s + direction);
            tell (idBegin, index);
            tell (idSetInt, index, next);
            tell (idEnd, index);
            // Shows the new step at once, without waiting for the parameter's own handler.
            show (next);
        };
    };
    (up ? m_bendUpLeftButton : m_bendDownLeftButton).m_triggerFun = stepper (1);
    (up ? m_bendUpRightButton : m_bendDownRightButton).m_triggerFun = stepper (-1);
    onParameterChange (index, [this, index, show] { show (juce::jlimit (0, 12, stepOf (index))); });
}

void PlayingPage::_init_wheels()
{
    // The wheels write MIDI into the keyboard state; the plug-in's next block plays it. The
    // centre 0.5 is the MIDI centre 8192.
    m_pitchWheel.m_sendFun = [this] (float v)
    {
        // Non-finite input falls back to the centre, which means no bend; converting it to int
        // would be undefined.
        const float x = std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.5f;
        // Adding 0.5 before the floor rounds to the nearest value: 0 gives 0, 0.5 gives 8192 and 1
        // gives 16383, the top of the 14-bit range.
        m_keyboardState->writePitchBend ((int) std::floor (x * 16383.0f + 0.5f));
    };
    m_pitchWheel.m_defaultFun = [] { return 0.5f; };
    m_modWheel.m_sendFun = [this] (float v)
    {
        const float x = std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;
        // Controller 1 is the MIDI modulation wheel. The cast cuts off the fraction, so 0.5 gives
        // 63, and 127 is reached only at 1.
        m_keyboardState->writeController (1, (int) (x * 127.0f));
    };
}

void PlayingPage::_init_low_string()
{
    m_lowStringButton.m_requireFun = [this] { return stepOf (8); };
    m_lowStringButton.m_triggerFun = [this] (int k)
    {
        // A pick is sent as a complete gesture, with begin and end around the one value.
        tell (idBegin, 8);
        tell (idSetInt, 8, k);
        tell (idEnd, 8);
    };
    onParameterChange (8, [this]
    {
        const int s = stepOf (8);
        if (s != m_lowStringButton.getNumber())
        {
            // A step outside 0 to 7 is shown as the nearest end, so 9 shows as 7. The second
            // comparison avoids setting the same number again when the button already shows that
            // end.
            const int clamped = juce::jlimit (0, 7, s);
            if (clamped != m_lowStringButton.getNumber())
                m_lowStringButton.setNumber (clamped);
        }
        // Any step but 0 lights the switch, not just the step 1 that it sends itself, so picking
        // another string on the button turns it on too.
        if (m_higherFretsSwitch.m_state != (s != 0))
        {
            m_higherFretsSwitch.m_state = s != 0;
            m_higherFretsSwitch.repaint();
        }
    });
}

void PlayingPage::_prepare_parameter_mapping()
{
    for (const auto& b : bindingTable)
    {
        auto& control = b.control (*this);
        switch (b.kind)
        {
            case BindingKind::button:      _init_button (static_cast<BitmapSwitch&> (control), b.parameter); break;
            case BindingKind::knob:        _init_knob (static_cast<BitmapKnob&> (control), b.parameter); break;
            case BindingKind::slider:      _init_silder (static_cast<VorlakRangeSilder2&> (control), b.parameter); break;
            // The faders of strings 1 to 7 are parameters 25 to 31, so taking off 24 gives the
            // string whose light belongs to the fader: 31 - 24 = 7.
            case BindingKind::mixerSlider: _init_mixer_silder (static_cast<VorlakRangeSilder&> (control), stringLevel (b.parameter - 24), b.parameter); break;
            case BindingKind::higherFrets: _init_higher_frets(); break;
            case BindingKind::fretSlider:  _init_fret_slider(); break;
            case BindingKind::bendRange:   _init_bend_range (b.parameter); break;
            case BindingKind::wheels:      _init_wheels(); break;
            case BindingKind::lowString:   _init_low_string(); break;
        }
    }
}

//==============================================================================
void PlayingPage::poping()
{
    m_logoLight.setVisible (false);
    m_action.FadeIn (m_logoLight, 200, 1.0, easeLinear, 0.0, easeLinear, 0.0, easeOutBounce);

    // Restarts a light from dark. The envelope goes back to 0 before the attack is switched on, so
    // a light that is still glowing starts over as well.
    const auto ramp = [] (MidiFlash& f, float step)
    {
        f.decay = 0.9f;
        f.envelope = 0.0f;
        f.attacking = true;
        f.attackStep = step;
        f.peak = 2.0f;
    };
    // The casts give the list a single element type, which the compiler needs to deduce it from
    // controls of different classes.
    for (MidiFlash* f : { (MidiFlash*) &m_dubLight, (MidiFlash*) &m_levelMeterLeft, (MidiFlash*) &m_levelMeterRight })
        ramp (*f, 0.11f);

    // The string faders light up as a wave from string 1 (right) to string 7, the knobs between.
    struct Delayed
    {
        int ms;
        MidiFlash& flash;
    };
    // String n starts at 113 + 70 * (n - 1) ms, so string 7 starts at 533. The knobs use times
    // from the same grid: m_modKnob lights with string 4 at 323.
    const Delayed wave[] = {
        { 113, stringSlider (1).m_pointer }, { 183, stringSlider (2).m_pointer }, { 253, stringSlider (3).m_pointer },
        { 323, stringSlider (4).m_pointer }, { 393, stringSlider (5).m_pointer }, { 463, stringSlider (6).m_pointer },
        { 533, stringSlider (7).m_pointer }, { 323, m_modKnob }, { 393, m_susKnob }, { 183, m_toneKnob },
        { 253, m_volKnob }, { 253, m_tensionKnob }, { 253, m_resonanceKnob }, { 113, m_attackVolKnob },
        { 113, m_pmMixKnob },
    };
    juce::Component::SafePointer<PlayingPage> page (this);
    for (const auto& d : wave)
    {
        // The array is gone by the time the timer fires, so the callback takes a copy of the
        // pointer and not a reference to d. The light belongs to the page, so the pointer may be
        // used only after the page check.
        auto* flash = &d.flash;
        m_action.base().callAfter (d.ms, [page, flash, ramp]
        {
            if (page != nullptr)   // an editor closed within the intro
                ramp (*flash, 0.3f);
        });
    }
}

//==============================================================================
juce::File PlayingPage::userDataFolder()
{
    return UserDataFolder::root();
}

std::unique_ptr<juce::FileChooser> PlayingPage::makeChooser (const juce::String& title)
{
    auto folder = userDataFolder().getChildFile ("presets");
    // Without a presets folder the chooser opens on the desktop.
    if (! folder.isDirectory())
        folder = juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
    return std::make_unique<juce::FileChooser> (title, folder, "*.gvn");
}

void PlayingPage::savePreset()
{
    // launchAsync returns at once and the dialog lives only as long as its FileChooser, so the
    // chooser is kept in a member.
    chooser = makeChooser ("Save a preset:");
    juce::Component::SafePointer<PlayingPage> page (this);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [page] (const juce::FileChooser& fc)
                          {
                              // An empty result means the user cancelled, and then nothing is
                              // written and no message appears.
                              if (page != nullptr && ! fc.getResults().isEmpty())
                                  page->savePresetTo (fc.getResult());
                          });
}

void PlayingPage::loadPreset()
{
    chooser = makeChooser ("Load a preset:");
    juce::Component::SafePointer<PlayingPage> page (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [page] (const juce::FileChooser& fc)
                          {
                              if (page != nullptr && ! fc.getResults().isEmpty())
                                  page->loadPresetFrom (fc.getResult());
                          });
}

bool PlayingPage::savePresetTo (const juce::File& file)
{
    // The false is the answer when nobody handles the call, so that case is reported to the user
    // as a failed save too.
    const bool ok = ask ("saveToFile", false, file, (int) -1);
    if (! ok)
        showPresetMessage ("Preset not saved", "The preset could not be written to " + file.getFullPathName() + ".");
    return ok;
}

bool PlayingPage::loadPresetFrom (const juce::File& file)
{
    // The file is the user's choice and may be anything: only a plain file of a preset's size
    // is read, and the plug-in refuses a state it cannot check whole.
    std::error_code error;
    // With the error_code overload a path that cannot be examined gives false instead of throwing.
    // Folders, pipes and devices are turned away here as well.
    const bool plain = std::filesystem::is_regular_file (file.getFullPathName().toStdString(), error);
    // The size is checked before the plug-in is asked to read anything; a file of exactly
    // maxPresetBytes still passes.
    bool ok = plain && file.getSize() <= maxPresetBytes;
    if (ok)
        ok = ask ("loadFromFile", false, file, (int) -1);
    if (! ok)
        showPresetMessage ("Preset not loaded",
                           file.getFileName() + " is damaged or is not a preset. Nothing was changed.");
    return ok;
}

void PlayingPage::showPresetMessage (const juce::String& title, const juce::String& text)
{
    // At most one message is open: an earlier box still on screen is removed before the new one is
    // made.
    delete presetMessage.getComponent();
    auto* box = new juce::AlertWindow (title, text, juce::MessageBoxIconType::WarningIcon);
    box->getProperties().set (messageProperty, text);
    box->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    presetMessage = box;
    // The call returns at once and the last argument makes the box delete itself when dismissed,
    // so it has to be created with new and is not deleted here.
    box->enterModalState (true, nullptr, true);
}
