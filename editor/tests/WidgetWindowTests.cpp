// The editor's widgets in real windows on an X display (a private Xvfb when none is set), driven
// through JUCE's own mouse path (the window's peer) with the real pointer warped along: the
// instrument widgets laid out as the playing page lays them out, over a stand-in for the page
// that answers the plug-in's named methods, and the settings widgets on the OK window. Each
// test writes a screenshot under build/gui-snapshots for review.
#include "ComponentAction.h"
#include "DisplayState.h"
#include "FormWidgets.h"
#include "GuiTestSupport.h"
#include "GuitarNeck.h"
#include "Knobs.h"
#include "ResourcesPool.h"
#include "SmallDisplay.h"
#include "VorlakKeyboard.h"
#include "VorlakLookAndFeel.h"
#include "WindowMouse.h"
#include "WindowTestSupport.h"

using namespace guitest;

namespace
{
using Stack = helper::DynamicMethodParamStack;

const bool display = useXDisplay();

using Mouse = guitest::WindowMouse;

/** The playing page's instrument widgets at their places, over a page that answers the named
    methods they call. */
struct Page : Component
{
    VorlakKeyboardState state;
    ComponentAction actions;
    VorlakKeyboard keyboard { state };
    VorlakGuitarNeck neck { &keyboard, actions };
    VorlakMidiWheel pitchWheel { true }, modWheel { false };
    VorlakGuitarKnob guitarKnobs[4];
    SmallKnob smallKnobs[4] { SmallKnob (false), SmallKnob (false), SmallKnob (false), SmallKnob (true) };
    KeyboardText caption;
    SmallDisplay::Manager readOuts { actions };

    std::vector<std::pair<int, int>> played;
    std::vector<std::string> sent;
    bool dropA = false;

    Page()
    {
        setOpaque (true);
        getRawFunctor ("playNote") = [this] (Stack& s) { played.emplace_back ((int) s.arg<std::uint8_t> (0), (int) s.arg<std::int16_t> (1)); };
        getRawFunctor ("getDropAIsOn") = [this] (Stack& s) { s.result<bool>() = dropA; };

        addAndMakeVisible (keyboard);
        keyboard.setBounds (168, 486, 896, 71);
        neck.placeOn (*this);
        addAndMakeVisible (pitchWheel);
        pitchWheel.setBounds (100, 493, 30, 51);
        addAndMakeVisible (modWheel);
        modWheel.setBounds (130, 493, 30, 51);
        for (int i = 0; i < 4; ++i)
        {
            addAndMakeVisible (guitarKnobs[i]);
            guitarKnobs[i].setBounds (770 + 60 * (i % 2), 80 + 60 * (i / 2), 50, 50);
            addAndMakeVisible (smallKnobs[i]);
            smallKnobs[i].setBounds (40 + 50 * i, 330, 40, 40);
        }
        caption.setImage (actions, makeImage (60, 14, juce::Colour (0xffc80000)), *this, 400, 468);

        auto record = [this] (const std::string& who) {
            return [this, who] (float v) { sent.push_back (who + " " + juce::String (v, 3).toStdString()); };
        };
        pitchWheel.m_sendFun = record ("bend");
        modWheel.m_sendFun = record ("mod");
        guitarKnobs[0].m_sendFun = record ("knob");
        neck.fretSlider.m_sendFun = [this] (int f) { sent.push_back ("fret " + std::to_string (f)); };
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff17110e));
        g.setColour (juce::Colour (0xff3a2a1e));   // where the neck picture lies on the real page
        g.fillRect (neck.getBounds().expanded (14, 0));
    }

    /** Finishes every running fade (the runner's clock is the test's). */
    void settle (ManualClock& clock)
    {
        for (int i = 0; i < 40 && actions.base().getNumRunning() > 0; ++i)
        {
            clock.advance (20);
            actions.base().timerCallback();
        }
    }
};

struct WidgetWindow : StyledWindowTest<SharedSingleton<VorlakLookAndFeel, true>::User>
{
    static void open (juce::Component& c, int w, int h)
    {
        c.setBounds (20, 20, w, h);
        c.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        c.setVisible (true);
        ASSERT_NE (c.getPeer(), nullptr);
    }
};
} // namespace

TEST_F (WidgetWindow, InstrumentWidgetsPlayThroughTheWindowsMousePath)
{
    ManualClock clock;
    Page page;
    open (page, 1075, 557);
    Mouse mouse { page };

    // A key near its bottom edge: D4 (MIDI 62) at y = 70 of the key plays 119.
    const int dX = 168 + 112 * 5 + 16 + 4;
    mouse.click ({ dX, 486 + 70 });
    EXPECT_EQ ((uint32_t) page.state.keyInput[62 + 12].load(), 0x20000u | 0xFFFFu) << "pressed, then released";

    // Along the neck's top string from fret 3 to fret 5, then released.
    const auto neckAt = [&] (int string, int fret) {
        return page.neck.getPosition() + juce::Point<int> ((int) ((fret + 0.5f) * 524.0f / 24.0f), 2 + (int) ((string - 0.5f) * 66.0f / 7.0f));
    };
    const auto f3 = neckAt (1, 3);
    mouse.drag (f3, { neckAt (1, 4) - f3, neckAt (1, 5) - neckAt (1, 4) });
    const std::vector<std::pair<int, int>> expectedNotes { { 1, 3 }, { 1, -1 }, { 1, 4 }, { 1, -1 }, { 1, 5 }, { 1, -1 } };
    EXPECT_EQ (page.played, expectedNotes);

    // The fret slider's handle, dragged two frets to the right.
    const auto handle = page.neck.fretSlider.getPosition() + juce::Point<int> (14, 50);
    mouse.drag (handle, { { 22, 0 }, { 22, 0 } });
    ASSERT_GE (page.sent.size(), 2u);
    EXPECT_EQ (page.sent.back(), "fret 10");
    EXPECT_EQ (page.neck.fretSlider.getX(), 177 + 22 * 10 - 3);
    page.sent.clear();

    // The pitch-bend wheel: dragged up, released: the centre goes out once, last.
    page.pitchWheel.m_value = 0.5f;
    mouse.drag ({ 105, 510 }, { { 0, -12 } });
    ASSERT_FALSE (page.sent.empty());
    EXPECT_EQ (page.sent.back(), "bend 0.500");
    EXPECT_EQ (page.sent.front().rfind ("bend 0.", 0), 0u);
    EXPECT_TRUE (page.pitchWheel.followsHost);
    // Right of its 12-px column the wheel is not hit.
    page.sent.clear();
    mouse.drag ({ 120, 510 }, { { 0, -12 } });
    EXPECT_TRUE (page.sent.empty());

    // A guitar knob turned up.
    page.guitarKnobs[0].m_value = 0.2f;
    mouse.drag (page.guitarKnobs[0].getBounds().getCentre(), { { 0, -20 }, { 0, -20 } });
    EXPECT_GT (page.guitarKnobs[0].m_value, 0.2f);
    EXPECT_EQ (page.sent.back(), "knob " + juce::String (page.guitarKnobs[0].m_value, 3).toStdString());

    // What the plug-in reports, as the page's timer shows it: notes on the keyboard, sounding
    // strings with their markers, drop-A tuning, lit knobs, a caption and a value read-out.
    page.dropA = true;
    page.keyboard.updateDropA();
    for (int note : { 40, 47, 52, 64 })
        page.state.keyDisplay[(size_t) note + 12].store (0x10001);   // the audio thread's display words
    page.keyboard.poll();
    const int frets[8] = { 0, 0, 1, 2, 2, 2, 0, 5 };
    for (int s = 1; s <= 7; ++s)
        page.neck.setStringFret (s, s == 6 ? -1 : frets[s], 1);
    page.neck.fretSlider.showFret (5);
    const float knobValues[] = { 0.1f, 0.4f, 0.7f, 1.0f };
    for (int i = 0; i < 4; ++i)
    {
        for (FlashKnob* k : { (FlashKnob*) &page.guitarKnobs[i], (FlashKnob*) &page.smallKnobs[i] })
        {
            k->m_value = knobValues[i];
            k->showValue (k->m_value);
            k->envelope = 0.0f;
            k->flashStep ((float) i / 3.0f);
        }
    }
    page.modWheel.m_value = 0.8f;
    page.modWheel.showValue (0.8f);
    page.caption.tryRepaint (true);
    page.readOuts.popDisplay ([] { return juce::String ("0.70"); }, page, 95, 318);
    page.settle (clock);

    EXPECT_TRUE (page.neck.strings[7]->marker.isVisible());
    EXPECT_TRUE (page.neck.strings[7]->marker.getImage() == ResourcesPool::get().key[(33 + 5) % 12]) << "drop A: D at fret 5";
    EXPECT_FALSE (page.neck.strings[6]->marker.isVisible());
    EXPECT_TRUE (page.keyboard.keys[64]->pressed);
    EXPECT_EQ (page.keyboard.keys[33]->style, 0);

    const auto shot = page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f);
    writeSnapshot (shot, "editor-instrument-widgets.png");
    writeSnapshot (shot.getClippedImage ({ 160, 200, 760, 357 }).rescaled (1520, 714, juce::Graphics::lowResamplingQuality),
              "editor-neck-keyboard-zoom.png");
    // The widgets drew: the keyboard's lit key differs from an unlit one.
    EXPECT_NE (shot.getPixelAt (168 + 112 * 5 + 32 + 8, 486 + 60), shot.getPixelAt (168 + 112 * 5 + 48 + 8, 486 + 60));
}

TEST_F (WidgetWindow, SettingsWidgetsOnTheOkWindow)
{
    ManualClock clock;
    ComponentAction actions;
    PopWindowHasOKButtonOnly window;
    CheckBox box;
    VorlakTextEditor field ("preset name");
    VorlakTextEditor emptyField ("new group");
    SmallDisplay::Manager readOuts (actions);

    window.addAndMakeVisible (box);
    box.setBounds (60, 120, 22, 21);
    window.addAndMakeVisible (field);
    field.setBounds (60, 170, 368, 24);
    field.setText ("Clean Crunch 2", false);
    window.addAndMakeVisible (emptyField);
    emptyField.setBounds (60, 210, 368, 24);
    open (window, 662, 401);
    Mouse mouse { window };

    std::vector<bool> states;
    box.m_triggerFun = [&] (bool b) { states.push_back (b); };
    int ok = 0;
    window.okButton.m_triggerFun = [&] { ++ok; };

    mouse.click ({ 70, 130 });
    mouse.click ({ 70, 130 });
    mouse.click ({ 70, 130 });
    EXPECT_EQ (states, (std::vector<bool> { false, true, false }));
    mouse.click ({ 300, 60 });   // the background: nothing
    EXPECT_EQ (ok, 0);
    mouse.click ({ 470, 280 });
    EXPECT_EQ (ok, 1);

    readOuts.popDisplay ([] { return juce::String ("15.0ms"); }, window, 100, 260);
    readOuts.popDisplay ([] { return juce::String ("a value too long to fit"); }, window, 160, 260);
    EXPECT_EQ (readOuts.getCurrentDisplay()->getX(), 160);

    const auto shot = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
    writeSnapshot (shot, "editor-form-widgets.png");
    writeSnapshot (shot.getClippedImage ({ 40, 100, 440, 180 }).rescaled (880, 360, juce::Graphics::lowResamplingQuality),
              "editor-form-widgets-zoom.png");
    EXPECT_EQ (shot.getPixelAt (71, 130), ResourcesPool::get().checkbox.getPixelAt (11, 10)) << "unchecked after three clicks";
}
