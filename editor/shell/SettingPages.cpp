/*
 * Wires the settings controls to named calls in both directions. A gesture on a control runs its
 * callback, which updates the value text and sends the value out; a paramValueChanged broadcast
 * runs a functor that asks for the parameter's record again and moves the slider and text to it.
 * The window follows 42, 43, 48 and 759 itself, while the page that owns it follows the thresholds
 * 38 to 41, re-reads most controls at each opening and runs the fades. Changes that need consent
 * go through an asynchronous question first, and menu and dialog answers check that their target
 * still exists.
 */
#include "SettingPages.h"

#include "AppDataFiles.h"
#include "EditorDialogs.h"
#include "NamedCalls.h"
#include "OnlineSettings.h"
#include "DiagnosticsReport.h"
#include "ResourcesPool.h"

#include <cmath>
#include <cstdlib>

namespace
{
// Kept as shared constants because the same names are used by both the window and the page, and a
// call finds its method by name alone.
const juce::Identifier setParameterFloat ("setParameterFloat"), getParameterValue ("getParameterValue"),
    getParameterFactoryValue ("getParameterFactoryValue"), getParameterDefaultValue ("getParameterDefaultValue");

// A normalized position, handed to the chord slider as its default. It is fixed here, whereas the
// legato slider asks for its default each time.
constexpr float chordDefault = 0.44204187f;

// Falls back to an empty snapshot when the call gets no answer, so callers can go on without a
// separate error path. Those that need to tell the two cases apart test textFunction for null.
ParamSnapshot record (Object& on, const juce::Identifier& name, int index)
{
    return NamedCalls::ask<ParamSnapshot> (on, name, ParamSnapshot {}, index);
}

/** The integer a settings text starts with (blanks skipped, optional sign, digits; else 0). */
int leadingInteger (const juce::String& text)
{
    // Text without leading digits gives 0 rather than an error, so an empty settings file selects
    // the first choice. "2" followed by a line break still gives 2.
    return std::atoi (text.toRawUTF8());
}

/** The value texts' red: bright enough to read at 12 px on the window's dark body (about 5.5:1). */
constexpr juce::uint32 valueTextColour = 0xffff5a48;

void styleValueText (juce::Label& l)
{
    l.setFont (juce::Font ("vorlak", 12.0f, juce::Font::plain));
    l.setColour (juce::Label::textColourId, juce::Colour (valueTextColour));
    l.setJustificationType (juce::Justification::centred);
    l.setEditable (false, false, false);
    l.setColour (juce::Label::textWhenEditingColourId, juce::Colour (0xff000000));
    l.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    // The value texts overlap the lower edge of their sliders: the chord slider ends at y = 81 and
    // its text starts at 77. Letting clicks through keeps a text from taking a press meant for the
    // slider.
    l.setInterceptsMouseClicks (false, false);
}

// NaN has to be replaced before the clamp: every comparison with NaN is false, so jlimit would
// pass it through unchanged. Other values outside the range end at 0 or 1, for example 1.3 at 1.
void placeFor (VorlakRangeSilder2& slider, float v)
{
    slider.placePointer (juce::jlimit (0.0f, 1.0f, std::isnan (v) ? 0.0f : v));
}
} // namespace

//==============================================================================
SettingWindow::SettingWindow (const juce::Image& saveUp, const juce::Image& saveDown, const juce::Image& restoreUp,
                              const juce::Image& restoreDown, const juce::Image& thumb, const juce::Image& lockDown,
                              const juce::Image& lockUp, const juce::Image&)
    : saveAsDefaultButton (saveUp, saveDown),
      restoreButton (restoreUp, restoreDown),
      bufferSizeSlider (thumb), chordSlider (thumb), sampleStartSlider (thumb), legatoSlider (thumb), lightSlider (thumb),
      lockDownImage (lockDown), lockUpImage (lockUp)
{
    // This slider gets no m_defaultFun below, so there is no default for a double click to go back
    // to.
    bufferSizeSlider.m_noDoubleClickReset = true;

    for (auto* c : std::initializer_list<juce::Component*> {
             &chordSlider, &bufferSizeSlider, &lightSlider, &legatoSlider, &restoreButton, &saveAsDefaultButton,
             &lightText, &bufferSizeText, &sampleStartText, &chordText, &legatoText,
             &threshold41, &threshold40, &threshold39, &threshold38, &sampleStartSlider, &sustainCheckBox })
        addAndMakeVisible (c);

    restoreButton.setBounds (62, 72, 124, 29);
    saveAsDefaultButton.setBounds (62, 126, 124, 29);
    threshold38.setBounds (358, 67, 21, 11);
    threshold39.setBounds (358, 94, 21, 11);
    threshold40.setBounds (358, 136, 21, 11);
    threshold41.setBounds (358, 163, 21, 11);
    sustainCheckBox.setBounds (357, 201, 22, 21);
    chordSlider.setBounds (410, 56, 200, 25);
    chordText.setBounds (551, 77, 57, 23);
    sampleStartSlider.setBounds (410, 106, 200, 25);
    sampleStartText.setBounds (551, 127, 57, 23);
    bufferSizeSlider.setBounds (410, 155, 200, 25);
    bufferSizeText.setBounds (551, 176, 57, 23);
    legatoSlider.setBounds (410, 204, 200, 25);
    legatoText.setBounds (551, 225, 57, 23);
    lightSlider.setBounds (410, 252, 200, 25);
    lightText.setBounds (551, 275, 57, 23);
    for (auto* l : { &lightText, &bufferSizeText, &sampleStartText, &chordText, &legatoText })
        styleValueText (*l);

    sustainCheckBox.m_triggerFun = [this] (bool on) { NamedCalls::call (*this, "set_sustain_default_state", on); };

    // While the chord slider moves, only its text follows; parameter 42 is written once, in
    // m_endFun. Sample start, legato and light send their value from m_sendFun instead.
    chordSlider.m_defaultFun = [] { return chordDefault; };
    chordSlider.m_sendFun = [this] (float v) { chordText.setText (parameterTextOf (42, v), juce::dontSendNotification); };
    chordSlider.m_endFun = [this] { NamedCalls::call (*this, setParameterFloat, 42, chordSlider.m_value); };

    sampleStartSlider.m_defaultFun = [] { return 0.0f; };
    sampleStartSlider.m_sendFun = [this] (float v)
    {
        NamedCalls::call (*this, setParameterFloat, 48, v);
        sampleStartText.setText (parameterTextOf (48, v), juce::dontSendNotification);
    };

    // The text previews the new size during the gesture, but parameter 43 is not written here. The
    // end of the gesture opens a question, and bufferSizeAnswered either writes the value or puts
    // the slider back.
    bufferSizeSlider.m_sendFun = [this] (float v) { bufferSizeText.setText (parameterTextOf (43, v), juce::dontSendNotification); };
    bufferSizeSlider.m_endFun = [this] { confirmBufferSize(); };

    legatoSlider.m_defaultFun = [this] { return record (*this, getParameterDefaultValue, 759).value.value; };
    legatoSlider.m_sendFun = [this] (float v)
    {
        NamedCalls::call (*this, setParameterFloat, 759, legatoSlider.m_value);
        legatoText.setText (legatoTextOf (v), juce::dontSendNotification);
    };

    // The middle position, which lightTextOf shows as "0".
    lightSlider.m_defaultFun = [] { return 0.5f; };
    lightSlider.m_sendFun = [this] (float v)
    {
        NamedCalls::call (*this, "setLight", v);
        lightText.setText (lightTextOf (v), juce::dontSendNotification);
    };

    // The light: the window reads the file itself (a missing file is made with "0.5"; one that
    // cannot be had gives 0.5 in memory, the editor tells the user).
    juce::String lightSetting;
    if (! readAppDataFile (lightSetting, AppData::instrument, "light.txt", "0.5"))
        lightSetting = "0.5";
    const auto light = (float) numberOfSettingText (lightSetting, 0.0);
    // The position and the text are set separately because placeFor handles only the pointer. A
    // stored 0.75 puts the pointer at three quarters and the text at "50".
    placeFor (lightSlider, light);
    lightText.setText (lightTextOf (light), juce::dontSendNotification);

    // Each functor captures its parameter number by value, since the loop variable is gone when a
    // broadcast arrives. The broadcast's own arguments are ignored; followParameter asks for the
    // current record instead. Parameters 38 to 41 are registered by SettingPage.
    for (int parameter : { 42, 48, 43, 759 })
        broadcastObject.getRawFunctor (indexedMethodName ("paramValueChanged", parameter))
            = [this, parameter] (helper::DynamicMethodParamStack&) { followParameter (parameter); };

    for (auto* field : { &resampleField, &scaleField })
    {
        addAndMakeVisible (*field);
        field->setFont (juce::Font (13.0f, juce::Font::plain));
        field->setColour (juce::Label::textColourId, juce::Colour (valueTextColour));
        field->setJustificationType (juce::Justification::centred);
        field->setEditable (false, false, false);
        // The fields are plain labels that cannot be edited, so the window listens to their mouse
        // events and opens the menu from mouseDown. The destructor takes the listener off again.
        field->addMouseListener (this, false);
    }
    resampleField.setBounds (63, 211, 97, 20);
    resampleField.setText (_resampleLevelText(), juce::dontSendNotification);
    // Item ids start at 1 because a popup menu reports 0 when it is dismissed. resampleChosen
    // subtracts the 1 again: "mid" is level 3 and has id 4. The scale menu below works the same
    // way.
    for (int i = 0; i < 7; ++i)
        resampleMenu.addItem (i + 1, resampleLevelName (i));
    scaleField.setBounds (63, 269, 97, 20);
    scaleField.setText (_scaleText(), juce::dontSendNotification);
    for (int i = 0; i < 5; ++i)
        scaleMenu.addItem (i + 1, scaleName (i));

    addAndMakeVisible (resampleArrow);
    addAndMakeVisible (scaleArrow);
    resampleArrow.setBounds (163, 212, 20, 21);
    scaleArrow.setBounds (163, 270, 20, 21);
    // The arrow and the field beside it open the same menu, so both ways end in the same answer
    // function.
    resampleArrow.m_triggerFun = [this] { resampleChoice(); };
    scaleArrow.m_triggerFun = [this] { scaleChoice(); };

    // The online section, under the choices: two switches in one row, then what a report holds.
    for (auto* c : std::initializer_list<juce::Component*> { &updateCheckBox, &diagnosticsCheckBox, &updateCheckName,
                                                             &diagnosticsName, &reportFieldsText })
        addAndMakeVisible (c);
    for (auto* name : { &updateCheckName, &diagnosticsName })
    {
        name->setFont (juce::Font (12.0f, juce::Font::plain));
        name->setColour (juce::Label::textColourId, juce::Colour (0xffd0c8c8));
        name->setJustificationType (juce::Justification::centredLeft);
        name->setInterceptsMouseClicks (false, false);
    }
    updateCheckName.setText ("check for updates", juce::dontSendNotification);
    diagnosticsName.setText ("send diagnostics reports", juce::dontSendNotification);
    reportFieldsText.setText (DiagnosticsReport::fieldListText, juce::dontSendNotification);
    reportFieldsText.setFont (juce::Font (10.5f, juce::Font::plain));
    reportFieldsText.setColour (juce::Label::textColourId, juce::Colour (0xff9c9090));
    reportFieldsText.setJustificationType (juce::Justification::topLeft);
    // A minimum scale of 1 keeps the label from squeezing the letters horizontally to make the
    // long list fit; it has to wrap within its bounds.
    reportFieldsText.setMinimumHorizontalScale (1.0f);
    reportFieldsText.setBorderSize ({ 0, 0, 0, 0 });
    reportFieldsText.setInterceptsMouseClicks (false, false);

    updateCheckBox.setBounds (62, 306, 22, 21);
    updateCheckName.setBounds (90, 308, 150, 18);
    diagnosticsCheckBox.setBounds (250, 306, 22, 21);
    diagnosticsName.setBounds (278, 308, 200, 18);
    reportFieldsText.setBounds (64, 334, 430, 58);

    updateCheckBox.m_triggerFun = [this] (bool on)
    {
        // When the setting cannot be stored, both switches are read back, so the box returns to
        // the stored state instead of showing a choice that was not kept. The diagnostics switch
        // does the same.
        if (! OnlineSettings::setUpdateCheckEnabled (on))
            refreshOnlineSwitches();
    };
    diagnosticsCheckBox.m_triggerFun = [this] (bool on)
    {
        if (! OnlineSettings::setDiagnosticsEnabled (on))
            refreshOnlineSwitches();
    };
    refreshOnlineSwitches();
}

// Assigns the states directly and then repaints, without running the m_triggerFun callbacks, so
// reading the settings does not write them again. Called on construction, at each opening and
// after a failed write.
void SettingWindow::refreshOnlineSwitches()
{
    updateCheckBox.selected = OnlineSettings::updateCheckEnabled();
    diagnosticsCheckBox.selected = OnlineSettings::diagnosticsEnabled();
    updateCheckBox.repaint();
    diagnosticsCheckBox.repaint();
}

SettingWindow::~SettingWindow()
{
    // The fields are members and are destroyed only after this body, so the listener is removed
    // while both sides still exist.
    resampleField.removeMouseListener (this);
    scaleField.removeMouseListener (this);
}

// The window keeps ownership of the box. Null for other parameters is a normal result that
// refreshThreshold checks for.
VorlakThresholdBox* SettingWindow::thresholdBox (int parameter) noexcept
{
    switch (parameter)
    {
        case 38: return &threshold38;
        case 39: return &threshold39;
        case 40: return &threshold40;
        case 41: return &threshold41;
        default: return nullptr;
    }
}

juce::String SettingWindow::resampleLevelName (int level)
{
    static const char* const names[] = { "very very low", "very low", "low", "mid", "high", "very high", "very very high" };
    // A level outside 0 to 6 reads as "high", the name of level 4. This differs from a call
    // without an answer, where _resampleLevelText passes 0 and shows "very very low".
    return juce::isPositiveAndBelow (level, 7) ? names[level] : "high";
}

juce::String SettingWindow::scaleName (int index)
{
    static const char* const names[] = { "100%", "125%", "150%", "175%", "200%" };
    return juce::isPositiveAndBelow (index, 5) ? names[index] : "100%";
}

juce::String SettingWindow::legatoTextOf (float v)
{
    // The cast drops the fraction instead of rounding: 0.25 gives "50ms" and 0.999 gives "199ms".
    return juce::String ((int) (200.0f * v)) + "ms";
}

juce::String SettingWindow::lightTextOf (float v)
{
    // Maps 0 to 1 onto -100 to 100, so 0.25 gives "-50". The cast cuts toward zero, so values just
    // below the middle, such as 0.499, also show "0".
    return juce::String ((int) (200.0f * v - 100.0f));
}

juce::String SettingWindow::_resampleLevelText()
{
    return resampleLevelName (NamedCalls::ask<int> (*this, "getResampleLevel", 0));
}

juce::String SettingWindow::_scaleText()
{
    juce::String text;
    // The result is not tested because an empty text leads to index 0 as well, which is "100%". A
    // file holding "2" gives "150%", and an index above 4 falls back to "100%".
    readAppDataFile (text, AppData::instrument, ConfigOnMyComputer::scaleFile, "0");
    return scaleName (leadingInteger (text));
}

juce::String SettingWindow::parameterTextOf (int parameter, float v)
{
    const auto r = record (*this, parameter == 48 ? getParameterValue : getParameterFactoryValue, parameter);
    // Two tests are needed: the pointer may be null, and the function it points to may be empty,
    // which would throw when called.
    if (r.textFunction == nullptr || ! *r.textFunction)
        return {};
    // The value comes from the caller and only the choices from the record, so a slider position
    // can be shown as text before it has been written to the parameter.
    return (*r.textFunction) (ParamNormalizedValue { v, r.value.choices });
}

void SettingWindow::followParameter (int parameter)
{
    // The record is read once for position and text, so the two cannot disagree. Parameter 43
    // takes its own path, which is shared with a declined buffer-size change.
    const auto r = record (*this, getParameterValue, parameter);
    const float v = r.value.value;
    switch (parameter)
    {
        case 42: placeFor (chordSlider, v); chordText.setText (parameterTextOf (42, v), juce::dontSendNotification); break;
        case 48: placeFor (sampleStartSlider, v); sampleStartText.setText (parameterTextOf (48, v), juce::dontSendNotification); break;
        case 759: placeFor (legatoSlider, v); legatoText.setText (legatoTextOf (v), juce::dontSendNotification); break;
        case 43: _syncBufferSizeSlider(); break;
        default: break;
    }
}

void SettingWindow::_syncBufferSizeSlider()
{
    const float v = record (*this, getParameterValue, 43).value.value;
    placeFor (bufferSizeSlider, v);
    // For this slider m_sendFun only sets the text, so calling it here neither writes the
    // parameter nor asks the question again. It must already be set, which the constructor does.
    bufferSizeSlider.m_sendFun (v);
}

void SettingWindow::mouseDown (const juce::MouseEvent& e)
{
    // originalComponent tells which field was pressed, as both report to this one listener.
    // Presses on the window itself match neither and are ignored.
    if (e.originalComponent == &resampleField)
        resampleChoice();
    else if (e.originalComponent == &scaleField)
        scaleChoice();
}

void SettingWindow::resampleChoice()
{
    // The menu answers later, when the window may already have been deleted. The safe pointer then
    // reads as null and the answer is dropped; a captured this would dangle. scaleChoice and the
    // dialogs use the same pattern.
    juce::Component::SafePointer<SettingWindow> self (this);
    resampleMenu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&resampleField).withMinimumWidth (97),
                                [self] (int id)
    {
        if (self != nullptr)
            self->resampleChosen (id);
    });
}

void SettingWindow::scaleChoice()
{
    juce::Component::SafePointer<SettingWindow> self (this);
    scaleMenu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&scaleField).withMinimumWidth (97),
                             [self] (int id)
    {
        if (self != nullptr)
            self->scaleChosen (id);
    });
}

void SettingWindow::resampleChosen (int id)
{
    if (id == 0)
        return;
    NamedCalls::call (*this, "setResampleLevel", id - 1);
    // The field shows the level read back after the call, not the chosen id, so it tells what is
    // in force even if the choice was not taken over.
    resampleField.setText (_resampleLevelText(), juce::dontSendNotification);
}

void SettingWindow::scaleChosen (int id)
{
    if (id == 0)
        return;
    NamedCalls::call (*this, "setScale", id - 1);
    // The name is read from the scale file straight after the call, so the new choice appears only
    // if the file has been written by the time setScale returns.
    scaleField.setText (_scaleText(), juce::dontSendNotification);
}

void SettingWindow::confirmBufferSize()
{
    juce::Component::SafePointer<SettingWindow> self (this);
    EditorDialogs::ask ("Change the disk-stream buffer size:",
                        "Are you sure you want to change the disk-stream buffer size? The change does not take effect "
                        "until you close all instances of Gorvanth and reopen a new one.",
                        [self] (int answer)
    {
        if (self != nullptr)
            self->bufferSizeAnswered (answer);
    });
}

void SettingWindow::bufferSizeAnswered (int answer)
{
    // The slider's value is read when the answer arrives, not when the question was asked. Every
    // answer other than yes, including a dismissed dialog, puts the slider and text back to the
    // parameter's value.
    if (answer == EditorDialogs::yes)
        NamedCalls::call (*this, setParameterFloat, 43, bufferSizeSlider.m_value);
    else
        _syncBufferSizeSlider();
}

//==============================================================================
SettingPage::SettingPage (ComponentAction& a)
    : action (a)
{
    const auto& pool = ResourcesPool::get();
    window = std::make_unique<SettingWindow> (pool.save_as_default_button_up, pool.save_as_default_button_dn,
                                              pool.restore_to_factory_setting_button_up,
                                              pool.restore_to_factory_setting_button_dn, pool.range_pointer,
                                              pool.param_lock_dn, pool.param_lock_up, juce::Image());
    addAndMakeVisible (*window);
    setSize (1075, 557);
    window->setBounds (205, 64, SettingWindow::width, SettingWindow::height);
    window->okButton.setBounds (517, 315, 92, 30);
    // The callbacks may capture this without a safe pointer because the page owns the window, so
    // the buttons cannot outlive it. The questions they open can, and those use one.
    window->saveAsDefaultButton.m_triggerFun = [this] { confirmSaveAsDefault(); };
    window->restoreButton.m_triggerFun = [this] { confirmFactoryReset(); };

    for (int parameter : { 41, 40, 39, 38 })
        broadcastObject.getRawFunctor (indexedMethodName ("paramValueChanged", parameter))
            = [this, parameter] (helper::DynamicMethodParamStack&) { refreshThreshold (parameter); };
}

SettingPage::~SettingPage()
{
    // Deletes the window first, while the page its button callbacks point to is still whole.
    window.reset();
}

void SettingPage::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x26000000));
}

void SettingPage::refreshThreshold (int parameter)
{
    // A parameter without a box is skipped. The box itself is passed to getParameterText as the
    // object to ask through.
    if (auto* box = window->thresholdBox (parameter))
    {
        box->setText (getParameterText (*box, parameter));
        box->repaint();
    }
}

// Brings the controls up to date before the fade starts, so the window does not appear with old
// values. The light slider and the scale field are not read again here; they keep what the
// constructor and later choices gave them.
void SettingPage::show()
{
    auto& w = *window;
    const auto chord = record (*this, getParameterValue, 42);
    placeFor (w.chordSlider, chord.value.value);
    w.chordText.setText (evaluateStringResult (chord), juce::dontSendNotification);

    const auto buffer = record (*this, getParameterValue, 43);
    // A null text function marks a record that nobody supplied; the slider then goes to 0. The
    // sample start and legato sliders below follow the same rule.
    placeFor (w.bufferSizeSlider, buffer.textFunction != nullptr ? buffer.value.value : 0.0f);
    w.bufferSizeText.setText (evaluateStringResult (buffer), juce::dontSendNotification);

    const auto start = record (*this, getParameterValue, 48);
    placeFor (w.sampleStartSlider, start.textFunction != nullptr ? start.value.value : 0.0f);
    w.sampleStartText.setText (evaluateStringResult (start), juce::dontSendNotification);

    const auto legato = record (*this, getParameterValue, 759);
    const float legatoValue = legato.textFunction != nullptr ? legato.value.value : 0.0f;
    placeFor (w.legatoSlider, legatoValue);
    w.legatoText.setText (SettingWindow::legatoTextOf (legatoValue), juce::dontSendNotification);

    for (int parameter : { 40, 41, 39, 38 })
        refreshThreshold (parameter);

    w.resampleField.setText (w._resampleLevelText(), juce::dontSendNotification);
    w.sustainCheckBox.selected = NamedCalls::ask<bool> (*this, "get_sustain_default_state", false);
    w.refreshOnlineSwitches();

    action.FadeIn (w, 100, 0.7, easeOutBack, -0.08, easeOutBack, 0.8, easeLinear, [] {});
}

void SettingPage::hide (const std::function<void()>& done)
{
    juce::Component::SafePointer<SettingPage> self (this);
    // Only the window fades, so the veil keeps covering the playing page until the end. The
    // callback holds its own copy of done, because the caller's reference may be gone by then, and
    // calls it even when the page has been deleted in the meantime.
    action.FadeOut (*window, 70, 0.7, easeInBack, -0.01, easeInBack, 0.8, easeLinear, [self, done]
    {
        if (self != nullptr)
            self->setVisible (false);
        done();
    });
}

void SettingPage::confirmSaveAsDefault()
{
    juce::Component::SafePointer<SettingPage> self (this);
    EditorDialogs::ask ("Save the current state as default:", "Are you sure you want to save the current state as default?",
                        [self] (int answer)
    {
        if (self != nullptr)
            self->saveAsDefaultAnswered (answer);
    });
}

void SettingPage::confirmFactoryReset()
{
    juce::Component::SafePointer<SettingPage> self (this);
    EditorDialogs::ask ("Reset to factory defaults:", "Are you sure you want to reset to factory defaults?",
                        [self] (int answer)
    {
        if (self != nullptr)
            self->factoryResetAnswered (answer);
    });
}

void SettingPage::saveAsDefaultAnswered (int answer)
{
    // Only an explicit yes saves. The returned bool is not used, and the controls stay as they are
    // because saving does not change what they show.
    if (answer == EditorDialogs::yes)
        NamedCalls::ask<bool> (*this, "SaveStateToDefaultFileAndFetchDefaultState", false);
}

void SettingPage::factoryResetAnswered (int answer)
{
    // The controls are not refreshed here; they change when paramValueChanged arrives for their
    // parameter, or at the next show().
    if (answer == EditorDialogs::yes)
        NamedCalls::ask<bool> (*this, "LoadStateFromFactoryPresetAndFetchDefaultStateAndFetchDefaultFileAndBroadcast", false, 0);
}
