/*
 * Builds the plug-in's 1075 x 557 main page and keeps it in step with the engine. The constructor
 * makes the controls, places them, registers the handlers called by name and attaches the
 * captions; the order of adding decides what lies on top. From then on the timer tick asks the
 * plug-in for its state through `ask` and hands the answers to the controls. The learn, rack and
 * loops pages are children laid over this page and are released when their fade-out ends. While
 * the rack or loops page is there, `m_overlayPageOpen` cuts the tick short after the logo lights.
 */
#include "PlayingPageBase.h"

#include "Animation.h"
#include "ComponentAction.h"
#include "DisplayState.h"
#include "LayoutCaptions.h"
#include "PresetPanel.h"
#include "ResourcesPool.h"

#include <cmath>
#include <cstring>

namespace
{
const ResourcesPool& pool() { return ResourcesPool::get(); }

// Names the refresh calls every tick, made once.
const juce::Identifier idJustPlayed ("GetStringJustPlayed");
const juce::Identifier idMasterLevel ("getMasterLevelmeter");
const juce::Identifier idDropA ("getDropAIsOn");
const juce::Identifier idChord ("getChordDisplay");
const juce::Identifier idSpecTech ("getSpecTech");
const juce::Identifier idSlideIn ("getSlideInOn");
const juce::Identifier idFeedback ("isFeedbackOn");
const juce::Identifier idSweep ("isSweep");
const juce::Identifier idRelease ("isReleaseOn");
const juce::Identifier idRepeat ("isRepeatOn");
const juce::Identifier idBend ("GetPitchbendValue");
const juce::Identifier idModWheel ("getCC1Value");
const juce::Identifier idMuting ("GetMutingValue");
const juce::Identifier idFret ("GetThisStringPlayingFret");
const juce::Identifier idCounter ("GetThisStringPlayingCounter");
const juce::Identifier idLastString ("GetLastPlayingString");
const juce::Identifier idAutoFret ("isAutoFretFind");
const juce::Identifier idValue ("getParameterValue");
const juce::Identifier idFretJustPlayed ("isSomeFretJustPlayed");
const juce::Identifier idWhammy ("GetWhammybarValue");

// The ink of the page's captions, as of the words on the other backgrounds.
constexpr juce::uint32 captionInk = 0xffd8cccc;

// The plug-in numbers its strings 0 (the highest) to 6; the page 1 to 7.
std::int8_t pluginString (int s) noexcept { return (std::int8_t) (s - 1); }

// Called every tick, so the comparison with the shown value saves a repaint of the picture while
// nothing moves.
void setImageValue (ImageSequenceComponent<float>& c, float v)
{
    if (c.m_value != v)
    {
        c.m_value = v;
        c.repaint();
    }
}

// A child added later lies in front of the ones added before it, so the order of the calls is the
// stacking order, except for children set to stay on top. It also makes the control visible: one
// that should start hidden must be hidden after this call.
void place (juce::Component& page, juce::Component& c, int x, int y, int w, int h)
{
    page.addAndMakeVisible (c);
    c.setBounds (x, y, w, h);
}
} // namespace

// Rows are parameter index, x and y; the first puts the box of parameter 23 at 155, 104. Row i
// belongs to `m_ctrlBoxes[i]`, so both arrays must keep the same length. The order of the rows
// matters only for stacking, as lookups go by parameter.
const std::array<PlayingPageBase::CtrlBoxPlace, 30> PlayingPageBase::ctrlBoxTable { {
    { 23, 155, 104 }, { 24, 155, 198 }, { 752, 155, 156 }, { 6, 163, 291 }, { 15, 108, 344 },
    { 16, 108, 385 }, { 14, 331, 431 }, { 13, 308, 392 }, { 12, 308, 359 }, { 17, 470, 336 },
    { 18, 470, 368 }, { 19, 470, 400 }, { 20, 578, 336 }, { 21, 578, 368 }, { 22, 578, 400 },
    { 44, 665, 407 }, { 3, 892, 384 }, { 1, 1002, 408 }, { 2, 1023, 341 }, { 4, 1042, 215 },
    { 5, 1025, 138 }, { 9, 885, 91 }, { 10, 885, 139 }, { 0, 795, 175 }, { 8, 818, 67 },
    { 7, 818, 100 }, { 47, 947, 176 }, { 45, 52, 313 }, { 46, 959, 197 }, { 11, 255, 329 },
} };

// The picture order differs by group: the switches get their "on" or "dn" picture first, while the
// bend steppers and the load, save, effects, patterns and setting buttons get "up" first. Follow
// the group's order when adding a control.
PlayingPageBase::PlayingPageBase (VorlakKeyboardState& keyboardState, ComponentAction& action)
    : m_action (action),
      m_keyboardState (&keyboardState),
      m_keyboard (keyboardState),
      m_neck (&m_keyboard, action),
      m_logoLight (action, m_levelMeterLeft, m_levelMeterRight),
      m_background (&pool().bg),
      m_pickupSelector (pool().guitar_pickup, 3, true, true),
      m_mutingPedal (pool().muting_pedal, 12, 0.0f),
      m_whammyBar (pool().whmmy_bar, 31, 0.0f),
      m_muteSpeedSwitch (pool().mute_speed_on, pool().mute_speed_off),
      m_muteVelSwitch (pool().mute_vel_on, pool().mute_vel_off),
      m_muteCcSwitch (pool().mute_cc_on, pool().mute_cc_off),
      m_autoFretSwitch (pool().auto_fret_on, pool().auto_fret_off),
      m_bendDownLeftButton (pool().pb_range_button_left_up, pool().pb_range_button_left_dn),
      m_bendDownRightButton (pool().pb_range_button_right_up, pool().pb_range_button_right_dn),
      m_bendUpLeftButton (pool().pb_range_button_left_up, pool().pb_range_button_left_dn),
      m_bendUpRightButton (pool().pb_range_button_right_up, pool().pb_range_button_right_dn),
      m_bendDownDisplay (pool().midi_down_range),
      m_bendUpDisplay (pool().midi_up_range),
      m_vibSyncSwitch (pool().sync_dn, pool().sync_up),
      m_strumSyncSwitch (pool().sync_dn, pool().sync_up),
      m_playOctavesSwitch (pool().play_octaves_button_dn, pool().play_octaves_button_up),
      m_simpleChordSwitch (pool().simple_chord_button_dn, pool().simple_chord_button_up),
      m_oneKeyFifthSwitch (pool().one_key_fifth_button_dn, pool().one_key_fifth_button_up),
      m_legatoModeSwitch (pool().legato_mode_button_dn, pool().legato_mode_button_up),
      m_unisonBendSwitch (pool().unison_bend_button_dn, pool().unison_bend_button_up),
      m_glideModeSwitch (pool().glide_mode_button_dn, pool().glide_mode_button_up),
      m_sustainPedalSwitch (pool().sustain_pedal_button_dn, pool().sustain_pedal_button_up),
      m_velMutingSwitch (pool().vel_muting_button_dn, pool().vel_muting_button_up),
      m_downPickingSwitch (pool().guitar_down_picking_button_dn, pool().guitar_down_picking_button_up),
      m_higherFretsSwitch (pool().guitar_higher_frets_button_dn, pool().guitar_higher_frets_button_up),
      m_doublingSwitch (pool().guitar_doubling_button_dn, pool().guitar_doubling_button_up),
      m_dropASwitch (pool().dropA_button_dn, pool().dropA_button_up),
      m_loadButton (pool().load_button_up, pool().load_button_dn),
      m_saveButton (pool().save_button_up, pool().save_button_dn),
      m_effectsButton (pool().effects_button_up, pool().effects_button_dn),
      m_patternsButton (pool().patterns_button_up, pool().patterns_button_dn),
      m_settingButton (pool().setting_button_up, pool().setting_button_dn)
{
    // The boxes must exist before `placeControls`, which dereferences every one of them.
    for (size_t i = 0; i < m_ctrlBoxes.size(); ++i)
        m_ctrlBoxes[i] = std::make_unique<VorlakCtrlBox> (ctrlBoxTable[i].parameter);

    setSize (1075, 557);
    placeControls();
    registerNamedMethods();
    attachCaptions();

    // The logo's meters and glow stay above everything added later.
    for (juce::Component* c : { (juce::Component*) &m_levelMeterRight, (juce::Component*) &m_levelMeterLeft, (juce::Component*) &m_dubLight })
    {
        // Each `toFront` lifts its component above the one before, so the light ends up over both
        // meters. The `false` leaves the keyboard focus where it is.
        c->setAlwaysOnTop (true);
        c->toFront (false);
    }

    // The slider covers rows 233 to 257 and the three mute switches start at row 257. They share
    // that row, so the switches are added after the slider to lie above it.
    place (*this, m_pmPressureSlider, 903, 233, 93, 25);
    place (*this, m_autoFretSwitch, 157, 274, 27, 12);
    place (*this, m_muteSpeedSwitch, 973, 257, 32, 12);
    place (*this, m_ctrlBoxPmPressure, 969, 222, 21, 11);
    place (*this, m_muteVelSwitch, 941, 257, 27, 12);
    place (*this, m_muteCcSwitch, 909, 257, 27, 12);
}

void PlayingPageBase::placeControls()
{
    place (*this, m_levelMeterLeft, 19, 0, 411, 23);
    place (*this, m_levelMeterRight, 645, 0, 411, 23);
    place (*this, m_logoLight, 424, 0, 224, 89);
    place (*this, m_dubLight, 424, 0, 224, 89);

    static constexpr int faderX[7] = { 196, 231, 267, 303, 340, 377, 414 };
    // Fader and light overlap: the first fader spans x 196 to 210, its light 198 to 214. The
    // lights are added first so that the faders lie over them and get the mouse there.
    for (size_t i = 0; i < 7; ++i)
        place (*this, m_stringLevels[i], faderX[i] + 2, 87, 17, 100);
    for (size_t i = 0; i < 7; ++i)
        place (*this, m_stringVolSliders[i], faderX[i], 87, 15, 100);

    place (*this, m_keyboard, 168, 486, 896, 71);
    place (*this, m_pitchWheel, 100, 493, 30, 51);
    place (*this, m_modWheel, 130, 493, 30, 51);
    place (*this, m_bendUpDisplay, 16, 495, 29, 16);
    place (*this, m_bendDownDisplay, 16, 533, 29, 16);
    place (*this, m_bendUpLeftButton, 46, 492, 20, 21);
    place (*this, m_bendUpRightButton, 62, 492, 20, 21);
    place (*this, m_bendDownLeftButton, 46, 530, 20, 21);
    place (*this, m_bendDownRightButton, 62, 530, 20, 21);

    // The neck, its strings, markers, lights, picks and fret slider; the markers and lights lie
    // above the fret slider, the picks above all of them.
    m_neck.placeOn (*this);
    // `toBehind` works between children of the same parent, so it has to follow `placeOn`. The
    // strings are indexed from 1 here, as elsewhere on the page.
    m_neck.fretSlider.toBehind (&m_neck.strings[1]->marker);
    for (auto* pick : { &m_neck.pickImage, &m_neck.pickImage2 })
    {
        pick->setImagePlacement (juce::RectanglePlacement::centred);
        // The picks lie above the strings and the fret slider and are moved by the tick, so they
        // let clicks through to what is under them.
        pick->setInterceptsMouseClicks (false, false);
        pick->setVisible (true);
    }
    m_neck.pickImage.setImage (pool().guitar_pick);
    m_neck.pickImage2.setImage (pool().guitar_pick2);

    place (*this, m_volKnob, 931, 361, 50, 50);
    place (*this, m_toneKnob, 863, 330, 50, 50);
    place (*this, m_susKnob, 998, 166, 50, 50);
    place (*this, m_modKnob, 973, 88, 50, 50);
    place (*this, m_resonanceKnob, 327, 371, 40, 40);
    place (*this, m_tensionKnob, 327, 337, 40, 40);
    place (*this, m_pmMixKnob, 834, 118, 40, 40);
    place (*this, m_attackVolKnob, 834, 70, 40, 40);
    place (*this, m_masterVolKnob, 116, 83, 40, 40);
    place (*this, m_masterTuneKnob, 116, 178, 40, 40);
    place (*this, m_pitchKnob, 116, 135, 40, 40);
    place (*this, m_pickupSelector, 975, 312, 17, 26);
    place (*this, m_whammyBar, 738, 283, 215, 81);
    place (*this, m_mutingPedal, 864, 197, 30, 100);
    place (*this, m_vibSpeedSlider, 4, 357, 138, 25);
    place (*this, m_vibDepthSlider, 4, 396, 138, 25);
    place (*this, m_strumSpeedSlider, 182, 418, 138, 25);

    place (*this, m_playOctavesSwitch, 387, 344, 92, 30);
    place (*this, m_simpleChordSwitch, 387, 376, 92, 30);
    place (*this, m_oneKeyFifthSwitch, 387, 407, 92, 30);
    place (*this, m_legatoModeSwitch, 494, 344, 92, 30);
    place (*this, m_unisonBendSwitch, 494, 376, 92, 30);
    place (*this, m_glideModeSwitch, 494, 407, 92, 30);
    place (*this, m_sustainPedalSwitch, 609, 424, 102, 24);
    place (*this, m_velMutingSwitch, 713, 424, 102, 24);
    place (*this, m_downPickingSwitch, 714, 108, 118, 30);
    place (*this, m_higherFretsSwitch, 737, 73, 95, 30);
    place (*this, m_doublingSwitch, 711, 185, 93, 31);
    place (*this, m_dropASwitch, 177, 332, 79, 31);
    place (*this, m_loadButton, 5, 81, 92, 30);
    place (*this, m_saveButton, 5, 114, 92, 30);
    place (*this, m_effectsButton, 5, 147, 92, 30);
    place (*this, m_patternsButton, 5, 179, 92, 30);
    place (*this, m_settingButton, 5, 209, 92, 30);
    place (*this, m_aboutButton, 1042, 422, 33, 24);
    place (*this, m_lowStringButton, 714, 73, 23, 30);
    place (*this, m_chordLabel, 462, 180, 162, 37);
    m_chordLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    m_chordLabel.setFont (juce::Font (14.0f));
    m_chordLabel.setJustificationType (juce::Justification::centred);
    m_chordLabel.setInterceptsMouseClicks (false, false);

    // The boxes of "vib. cc" and "muting cc" go last, above the controls they overlap.
    for (size_t i = 0; i < m_ctrlBoxes.size(); ++i)
        if (ctrlBoxTable[i].parameter != 45 && ctrlBoxTable[i].parameter != 46)
            place (*this, *m_ctrlBoxes[i], ctrlBoxTable[i].x, ctrlBoxTable[i].y, 21, 11);
    for (size_t i = 0; i < m_ctrlBoxes.size(); ++i)
        if (ctrlBoxTable[i].parameter == 45 || ctrlBoxTable[i].parameter == 46)
            place (*this, *m_ctrlBoxes[i], ctrlBoxTable[i].x, ctrlBoxTable[i].y, 21, 11);
    place (*this, m_strumSyncSwitch, 327, 415, 26, 11);
    place (*this, m_vibSyncSwitch, 134, 344, 26, 11);
}

void PlayingPageBase::attachCaptions()
{
    struct Caption
    {
        KeyboardText& text;
        const char* image;
        int x, y;
    };
    // Several captions share a place. Tapping and tremolo can both stand at 462, 457 because the
    // tick picks them by different values of one code; slide-in and release stand there too but
    // follow flags of their own.
    const Caption captions[] = {
        { m_tappingText, "/tapping.png", 462, 457 },   { m_ideaLightText, "/ideaLight.png", 272, 439 },
        { m_tremoloText, "/tremolo.png", 462, 457 },   { m_slideInText, "/slidein.png", 462, 457 },
        { m_sweepText, "/sweep.png", 272, 457 },       { m_feedbackText, "/feedback.png", 272, 457 },
        { m_repeatText, "/repeat.png", 410, 457 },     { m_releaseText, "/release.png", 462, 457 },
    };
    for (const auto& c : captions)
        c.text.setImage (m_action, ResourcesPool::load (c.image), *this, c.x, c.y);

    m_dropAHint.setImage (ResourcesPool::load ("/dropAKnobToRot.png"), juce::RectanglePlacement::centred);
    m_dropAHint.setInterceptsMouseClicks (false, false);
    place (*this, m_dropAHint, 128, 303, 25, 23);
    // `place` has just made the hint visible, so it is hidden again here; the tick shows it while
    // drop A is on.
    m_dropAHint.setVisible (false);
}

void PlayingPageBase::registerNamedMethods()
{
    using Stack = helper::DynamicMethodParamStack;
    // A call without an argument leaves `s[0]` null and is ignored, because `arg` would have
    // nothing to read. The "midiLearnHasLearnedSomething" handler keeps the same rule.
    getRawFunctor ("popAMidiLearningWindowPlease") = [this] (Stack& s)
    {
        if (s[0] != nullptr)
            openLearnPage (s.arg<int> (0));
    };
    getRawFunctor ("forceKillMidiLearningWindowIfNeeded") = [this] (Stack&) { closeLearnPage(); };
    getRawFunctor ("effectPageClose") = [this] (Stack&) { closeEffectRackPage(); };
    // This one is registered on the broadcast object, unlike the three above, which are registered
    // on the page itself.
    broadcastObject.getRawFunctor ("midiLearnHasLearnedSomething") = [this] (Stack& s)
    {
        if (s[0] != nullptr)
            learnedController (s.arg<int> (0));
    };
}

// The timer stops first, so no tick can reach for pages that are already gone. The prompt is not a
// child of the page and is not held by a `unique_ptr`, so it is deleted by hand; if it has already
// closed, the pointer is null and the delete does nothing. The loops window goes before the veil
// that is its parent, and learn pages still fading out go with `closingPages`.
PlayingPageBase::~PlayingPageBase()
{
    stopTimer();
    delete overwritePrompt.getComponent();
    m_learnWindow.reset();
    m_rackPage.reset();
    m_loopsWindow.reset();
    m_loopsPage.reset();
    closingPages.clear();
}

// Called at the end of a learn page's fade. The pointer serves as a key to find the owner in the
// list, and erasing that owner deletes the page; a pointer that is not in the list changes
// nothing.
void PlayingPageBase::forgetClosingPage (juce::Component* c)
{
    for (auto it = closingPages.begin(); it != closingPages.end(); ++it)
        if (it->get() == c)
        {
            // Erasing invalidates the iterator, so the loop must be left at once.
            closingPages.erase (it);
            return;
        }
}

// Finds the controller box of a parameter by searching the table, and returns null for a parameter
// without a box, which callers must check for. Parameter 754 has a member of its own outside the
// table and is tested first; the cast is needed there because this method is const.
VorlakCtrlBox* PlayingPageBase::ctrlBoxFor (int parameter) const
{
    if (parameter == 754)
        return const_cast<VorlakCtrlBox*> (&m_ctrlBoxPmPressure);
    for (size_t i = 0; i < m_ctrlBoxes.size(); ++i)
        if (ctrlBoxTable[i].parameter == parameter)
            return m_ctrlBoxes[i].get();
    return nullptr;
}

// The empty record is the fallback given to `ask`, so callers get a record to read in any case.
ParamSnapshot PlayingPageBase::parameterRecord (int index)
{
    return ask (idValue, ParamSnapshot {}, index);
}

//==============================================================================
void PlayingPageBase::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.setColour (juce::Colours::black);
    // Images are drawn with the opacity of the current colour, so it is set to full before the
    // background is drawn.
    g.setOpacity (1.0f);
    if (m_background != nullptr && m_background->isValid() && ! g.getClipBounds().isEmpty())
        g.drawImageAt (*m_background, 0, 0);
    // The finer resampling is meant for the background alone and is switched back before the
    // captions are painted. Without a layout for the background picture no captions are drawn.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // The captions are set over the background here, in the display font, so they stay sharp at
    // every scale.
    if (const auto* layout = gvn::resources::layoutFor ("/bg.png"))
        gvn::resources::paintCaptions (g, *layout, juce::Font ("vorlak", 10.0f, juce::Font::plain), juce::Colour (captionInk));
}

// One refresh of the page. The logo lights are fed first and on every tick; the captions, keys,
// knobs, wheels, neck, whammy bar and string lights follow only while no rack or loops page is
// open. The plucks read at the start are kept in `just` for the string lights at the end.
void PlayingPageBase::timerCallback()
{
    // Glow inputs: which strings were plucked since the last tick (the plug-in clears them on
    // reading, so this tick is their only reader) and the output level.
    float sum = 0.0f, jMax = 0.0f;
    for (int s = 1; s <= 7; ++s)
    {
        // The plug-in answers the bits of a float (1.0 or 0) in a 32-bit word.
        const auto bits = ask (idJustPlayed, (std::int32_t) 0, pluginString (s));
        float j;
        // Copies the bits instead of converting the number: the word 0x3f800000 becomes 1.0f,
        // where a cast would give 1065353216.
        std::memcpy (&j, &bits, sizeof j);
        // One NaN or infinity would spread through `sum` into both meters and the logo light, so
        // it counts as no pluck.
        if (! std::isfinite (j))
            j = 0.0f;
        just[(size_t) s] = j;
        sum += j;
        jMax = juce::jmax (jMax, j);
    }
    // Each full pluck adds 0.1125. With one string plucked and a left level of 1, the left meter
    // gets ((0.55 + 0.1125) * 0.5) to the power 0.65, about 0.49. The exponent below 1 lifts quiet
    // levels so that they stay visible.
    const float a = sum * 0.25f * 0.45f;
    const float mL = ask (idMasterLevel, 0.0f, (std::int32_t) 0);
    const float mR = ask (idMasterLevel, 0.0f, (std::int32_t) 1);
    const float left = std::pow ((mL * 0.55f + a) * 0.5f, 0.65f);
    const float right = std::pow ((a + mR * 0.55f) * 0.5f, 0.65f);
    m_levelMeterRight.flashStep (right);
    m_levelMeterLeft.flashStep (left);
    m_dubLight.flashStep (juce::jmax (left, right));

    // The plucks were still read above, so those made while an overlay page is open are used up by
    // the logo lights and do not flash the strings later.
    if (m_overlayPageOpen)
        return;

    const bool dropA = ask (idDropA, false);
    m_dropAHint.setVisible (dropA);

    // The chord name is the plug-in's copy, never a pointer into the engine.
    m_chordLabel.setText (ask (idChord, juce::String()), juce::dontSendNotification);

    // One code drives three captions: 1 is tapping, 2 is tremolo and 4 to 22 is the idea light. 0,
    // 3 and values above 22 show none of them.
    const int t = ask (idSpecTech, (std::int32_t) 0);
    m_tappingText.tryRepaint (t == 1);
    m_tremoloText.tryRepaint (t == 2);
    m_ideaLightText.tryRepaint (t >= 4 && t <= 22);
    m_slideInText.tryRepaint (ask (idSlideIn, false));
    m_feedbackText.tryRepaint (ask (idFeedback, false));
    m_sweepText.tryRepaint (ask (idSweep, false));
    m_releaseText.tryRepaint (ask (idRelease, false));
    m_repeatText.tryRepaint (ask (idRepeat, false));

    m_keyboard.updateDropA();
    // Keys follow the notes on this tick; the keyboard's own 50 ms poll is off while the tick
    // runs (startRefresh), so an idle page wakes the timer thread for one timer less. Under the
    // rack or loops page nobody polls: the first tick after it closes catches up.
    m_keyboard.poll();

    // The knobs take the strongest pluck, not the sum, so a chord lights them no brighter than its
    // strongest string would alone. The casts give the list one common element type.
    for (FlashKnob* k : { (FlashKnob*) &m_volKnob, (FlashKnob*) &m_toneKnob, (FlashKnob*) &m_susKnob, (FlashKnob*) &m_modKnob,
                          (FlashKnob*) &m_tensionKnob, (FlashKnob*) &m_resonanceKnob, (FlashKnob*) &m_attackVolKnob,
                          (FlashKnob*) &m_pmMixKnob, (FlashKnob*) &m_masterTuneKnob, (FlashKnob*) &m_pitchKnob,
                          (FlashKnob*) &m_masterVolKnob })
        k->flashStep (jMax);

    // While `followsHost` is false the wheel keeps its own value; without this test the tick would
    // overwrite it with the plug-in's. The modulation wheel works the same way.
    if (m_pitchWheel.followsHost)
    {
        m_pitchWheel.m_value = ask (idBend, 0.0f);
        m_pitchWheel.showValue (m_pitchWheel.m_value);
    }
    if (m_modWheel.followsHost)
    {
        m_modWheel.m_value = ask (idModWheel, 0.0f);
        m_modWheel.showValue (m_modWheel.m_value);
    }

    setImageValue (m_mutingPedal, ask (idMuting, 0.0f));

    // Both arrays are indexed by the page's string numbers, so element 0 stays unused. A fret of
    // -1 means that the string is not sounding and is also the fallback; the whammy bar's silence
    // test further down relies on it.
    int fret[8] = {}, count[8] = {};
    for (int s = 1; s <= 7; ++s)
        fret[s] = ask (idFret, (std::int32_t) -1, pluginString (s));
    for (int s = 1; s <= 7; ++s)
        count[s] = ask (idCounter, (std::int32_t) 0, pluginString (s));
    for (int s = 1; s <= 7; ++s)
        m_neck.setStringFret (s, fret[s], (unsigned) count[s]);

    // The pick stands at the string played last, the two pictures taking turns every tick.
    const int answer = ask (idLastString, (std::int32_t) -1);
    // Turns the plug-in's 0 to 6 into the page's 1 to 7. Any negative answer becomes -1, which
    // makes both picks fully transparent below, so the y worked out for it does not matter.
    const int last = answer < 0 ? -1 : answer + 1;
    // The strings lie 10 pixels apart: with `m_pickStrike` at 0, string 1 gives 206, string 2
    // gives 216 and string 7 gives 265, one less than the even spacing.
    const int y = 206 + 10 * (last - 1) - (last == 7 ? 1 : 0) - 5 * (int) (m_pickStrike * m_pickStrike);
    auto& pick = m_neck.pickImage;
    auto& pick2 = m_neck.pickImage2;
    pick.setAlpha (last == -1 ? 0.0f : (m_pickToggle ? 1.0f : 0.0f));
    pick.setBounds (836, y, 31, 39);
    pick2.setAlpha (last == -1 ? 0.0f : (m_pickToggle ? 0.0f : 1.0f));
    // Must come after both alphas are set: flipped between them, the two pictures would both show
    // or both vanish on the same tick.
    m_pickToggle = ! m_pickToggle;
    pick2.setBounds (836, y, 31, 39);

    // The fret slider shows the fret found automatically, else the parameter.
    int p = ask (idAutoFret, (std::int32_t) 0);
    // Zero counts as a fret and is shown; only a negative answer hands over to the step of
    // parameter 6.
    if (p < 0)
        p = parameterStep (parameterRecord (6));
    m_neck.fretSlider.showFret (p);

    if (ask (idFretJustPlayed, false))
    {
        // The pick's y was worked out earlier in this tick, so the strike shows from the next tick
        // on.
        m_pickStrike = 1.0f;
        addAnimator (new TweenAnimator<float> (m_pickStrike, 0.0f, 100, easeOutBack, false));
    }

    // The whammy bar shows the whammy value plus the vibrato while a string sounds.
    const bool silent = (fret[1] & fret[2] & fret[3] & fret[4] & fret[5] & fret[6] & fret[7]) == -1;
    const auto now = (std::int64_t) juce::Time::currentTimeMillis();
    const float speed = parameterRecord (15).value.value;
    // Parameter 15 picks a rate between the two ends of the range: with ends of 2 and 8, a speed
    // of 0.5 gives 5 cycles per second.
    float rate = m_vibRateRange[0] + (m_vibRateRange[1] - m_vibRateRange[0]) * speed;
    // The rate is a divisor below, so zero, negative and non-finite values fall back to the lower
    // end of the range.
    if (! std::isfinite (rate) || rate <= 0.0f)
        rate = m_vibRateRange[0];
    // Length of one cycle in milliseconds, 200 at a rate of 5. The lower limit of 1 keeps the
    // remainder below from dividing by zero when the rate is above 1000.
    const auto period = juce::jmax ((std::int64_t) 1, (std::int64_t) (1000.0f / rate));
    const auto phase = now % period;
    // The phase is the time within the current cycle, which keeps the sine's argument within about
    // one turn instead of growing with the clock. At a rate of 5 and a phase of 50 ms it is a
    // quarter turn, so the wave is 1.
    const double wave = std::sin ((double) rate * (double) phase * 2.0 * juce::MathConstants<double>::pi / 1000.0);
    // Averages the new wave with the last shown value to soften the steps between ticks: from 0, a
    // wave held at 1 gives 0.5, then 0.75. It runs on while the strings are silent; silence only
    // zeroes the amount added to the bar.
    m_vibAnimValue = (float) (0.5 * wave + 0.5 * (double) m_vibAnimValue);
    const float controller = parameterRecord (45).value.value;
    // The vibrato moves the bar by at most 0.4 either way when parameters 45 and 16 are both at 1.
    // A whammy value of 0.5 then swings between 0.1 and 0.9.
    float amount = silent ? 0.0f : m_vibAnimValue * 0.4f * controller;
    amount *= parameterRecord (16).value.value;
    const float bar = amount + ask (idWhammy, 0.0f);
    // With the whammy at 0 the lower half of the vibrato is cut off here, so the bar moves to one
    // side of its rest only. A NaN would pass through no limit and never compare equal in
    // `setImageValue`, so it is replaced by 0.
    setImageValue (m_whammyBar, std::isfinite (bar) ? juce::jlimit (0.0f, 1.0f, bar) : 0.0f);

    for (int s = 1; s <= 7; ++s)
        stringLevel (s).flashStep (just[(size_t) s]);
    for (int s = 1; s <= 7; ++s)
        stringSlider (s).m_pointer.flashStep (just[(size_t) s]);

    // The lowest-string number and the higher-frets switch follow "string ctrl".
    const int n = m_lowStringButton.m_requireFun();
    if (n != m_lowStringButton.getNumber())
    {
        // An answer out of range is limited before it is compared again. If it stays at 9 while
        // the button already shows 7, the second test keeps `setNumber` from being called on every
        // tick.
        const int clamped = juce::jlimit (0, 7, n);
        if (clamped != m_lowStringButton.getNumber())
            m_lowStringButton.setNumber (clamped);
    }
    // Any nonzero number turns the switch on, and it is repainted only when its state changes.
    if (m_higherFretsSwitch.m_state != (n != 0))
    {
        m_higherFretsSwitch.m_state = n != 0;
        m_higherFretsSwitch.repaint();
    }
}

//==============================================================================
void PlayingPageBase::openLearnPage (int parameterIndex)
{
    // The old page goes before the new one is built; assigning alone would destroy it only
    // afterwards. A request made while a learn page is open thus replaces it with one for the new
    // parameter.
    m_learnWindow.reset();
    m_learnWindow = std::make_unique<PlayingLearnPage> (m_action, parameterIndex);
    addAndMakeVisible (*m_learnWindow);
    m_learnWindow->setBounds (0, 0, 1075, 557);
    // Over the rack page (always on top) too: its pedal panels' controller boxes open it.
    m_learnWindow->setAlwaysOnTop (true);
    m_learnWindow->toFront (false);
    m_learnWindow->show();
}

void PlayingPageBase::closeLearnPage()
{
    if (m_learnWindow == nullptr)
        return;
    // The page keeps the fading prompt until the fade ends, so a page closed meanwhile still
    // deletes it.
    auto* closing = m_learnWindow.get();
    // The move empties `m_learnWindow`, so a second close returns early and a new learn page can
    // open while this one fades. The raw pointer had to be taken before it.
    closingPages.push_back (std::move (m_learnWindow));
    juce::Component::SafePointer<PlayingPageBase> page (this);
    m_action.FadeOut (*closing, 100, 0.7, easeInBack, -0.01, easeInBack, 0.8, easeLinear, [page, closing]
    {
        if (page != nullptr)
            page->forgetClosingPage (closing);
    }, true);
}

void PlayingPageBase::learnedController (int controller)
{
    if (m_learnWindow == nullptr)
        return;
    const int p = m_learnWindow->parameterIndex;
    // The answer is the parameter that already holds the controller, or `p` itself when there is
    // no conflict. `p` is also the fallback, so no answer raises no prompt. If 12 is learning and
    // 30 comes back, the user is asked whether to overwrite 30's mapping.
    const int q = ask ("trySetNewMidiController", p, p, controller);
    if (q != p)
    {
        const auto name = ask ("getParameterName", juce::String(), q);
        // A prompt left from an earlier conflict is replaced, so two never stand open together.
        delete overwritePrompt.getComponent();
        const auto text = "The MIDI controller you selected is assigned to \"" + name + "\". Press OK to overwrite mapping.";
        auto* prompt = new juce::AlertWindow ({}, text, juce::MessageBoxIconType::QuestionIcon);
        prompt->getProperties().set (messageProperty, text);
        prompt->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
        prompt->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
        overwritePrompt = prompt;
        juce::Component::SafePointer<PlayingPageBase> page (this);
        // The call returns at once and the answer comes later, when the learn page has been told
        // to close. That is why the parameter and controller are copied into the callback and the
        // page is held by a safe pointer. The final `true` lets the prompt delete itself when
        // dismissed.
        prompt->enterModalState (true, juce::ModalCallbackFunction::create ([page, p, controller] (int result)
        {
            if (result == 1 && page != nullptr)
                page->tell ("Identifier forceSetNewMidiController", p, controller);
        }), true);
    }
    tell ("forceKillMidiLearningWindowIfNeeded");
}

//==============================================================================
void PlayingPageBase::openEffectRackPage (bool fadeIn)
{
    // The page stays in `m_rackPage` until its fade-out ends, so a request to open during the fade
    // is ignored too.
    if (m_rackPage != nullptr)
        return;
    m_overlayPageOpen = true;
    m_rackPage = std::make_unique<RackEffectPage> (m_action, ask (juce::Identifier ("isEffectsOnlyPlugin"), false));
    // The preset column: the page owns it and rescans the library on every refresh.
    auto presets = std::make_unique<PresetPanel>();
    // The pointer is taken before ownership moves to the rack page. The callback using it is
    // stored in that same page, and it is set before `refresh`, which rescans the library.
    auto* presetPanel = presets.get();
    m_rackPage->setPresetPanel (std::move (presets));
    m_rackPage->m_rescanPresets = [presetPanel] { presetPanel->rescanPresets(); };
    addAndMakeVisible (*m_rackPage);
    m_rackPage->setBounds (0, 0, 1075, 557);
    // Over the logo's meters too (they stay above the playing page's own controls).
    m_rackPage->setAlwaysOnTop (true);
    m_rackPage->toFront (false);
    m_rackPage->refresh();
    if (fadeIn)
        m_action.FadeIn (*m_rackPage, 110, 1.0, easeInBack, 0.0, easeLinear, 0.5, easeLinear);
}

// Starts the fade and leaves the release to its callback. `rackClosing` keeps a second call from
// starting another fade on the same page.
void PlayingPageBase::closeEffectRackPage()
{
    if (m_rackPage == nullptr || rackClosing)
        return;
    rackClosing = true;
    juce::Component::SafePointer<PlayingPageBase> page (this);
    m_action.FadeOut (*m_rackPage, 110, 1.0, easeInBack, 0.0, easeLinear, 0.5, easeLinear, [page]
    {
        if (page == nullptr)
            return;
        page->m_rackPage.reset();
        page->rackClosing = false;
        // The tick stays cut short if the loops page is still open; closing the loops page checks
        // for the rack in the same way.
        page->m_overlayPageOpen = page->m_loopsPage != nullptr;
    }, true);
}

void PlayingPageBase::openLoopsPage()
{
    if (m_loopsPage != nullptr)
        return;
    m_overlayPageOpen = true;
    m_loopsPage = std::make_unique<PlayingPageVeil> (juce::Colour (0x21000000));
    m_loopsPage->m_closeFun = [this] { closeLoopsPage(); };
    addAndMakeVisible (*m_loopsPage);
    m_loopsPage->setAlwaysOnTop (true);
    m_loopsPage->setBounds (0, 0, 1075, 557);
    auto* library = ask<LoopCollectionModel*> ("getLoopLibrary", nullptr);
    auto* preview = ask<LoopPreviewController*> ("getLoopPreview", nullptr);
    auto* plugin = ask<AudioPlugin*> ("getPlugin", nullptr);
    // If any of the three is missing, the veil opens without a window and can still be closed
    // through `m_closeFun`.
    if (library != nullptr && preview != nullptr && plugin != nullptr)
    {
        juce::Component::SafePointer<PlayingPageBase> self (this);
        m_loopsWindow = std::make_unique<LoopsWindow> (LoopBrowserLinks { *library, *preview, *plugin, [self]
        {
            return self != nullptr ? self->ask<float> ("getHostTempo", 0.0f) : 0.0f;
        } });
        m_loopsWindow->onClose = [this] { closeLoopsPage(); };
        // The window is a child of the veil, so it fades with it, while the page owns both.
        m_loopsPage->addAndMakeVisible (*m_loopsWindow);
        m_loopsWindow->setBounds (179, 41, LoopsWindow::width, LoopsWindow::height);
    }
    m_action.FadeIn (*m_loopsPage, 110, 0.9, easeOutBack, -0.03, easeOutBack, 0.5, easeLinear);
}

// The window's own `onClose` leads here, so the window must outlive this call; it is released in
// the fade's callback, before the veil that is its parent.
void PlayingPageBase::closeLoopsPage()
{
    if (m_loopsPage == nullptr || loopsClosing)
        return;
    loopsClosing = true;
    juce::Component::SafePointer<PlayingPageBase> page (this);
    m_action.FadeOut (*m_loopsPage, 110, 0.9, easeInBack, -0.005, easeInBack, 0.8, easeLinear, [page]
    {
        if (page == nullptr)
            return;
        page->m_loopsWindow.reset();
        page->m_loopsPage.reset();
        page->loopsClosing = false;
        page->m_overlayPageOpen = page->m_rackPage != nullptr;
        // The patterns button is shown released once the loops page has gone, not when the fade
        // begins.
        page->m_patternsButton.m_isDown = false;
        page->m_patternsButton.repaint();
    }, true);
}
