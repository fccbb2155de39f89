// The on-screen keyboard against the plug-in's real keyboard state (the words the audio thread
// reads) and a stand-in for the plug-in's "getDropAIsOn": the key layout and styles per note
// range, the velocity rule, which key a point plays, the request words of presses and drags, the
// key display poll, the drop-A keys and the captions' fades.
#include "ComponentAction.h"
#include "DisplayState.h"
#include "GuiTestSupport.h"
#include "ResourcesPool.h"
#include "VorlakKeyboard.h"
#include "VorlakLookAndFeel.h"

using namespace guitest;

namespace
{
using Stack = helper::DynamicMethodParamStack;

/** The plug-in above the keyboard: answers "getDropAIsOn" unless `answers` is false. */
struct FakePlugin : Component
{
    bool dropA = false, answers = true;
    FakePlugin()
    {
        getRawFunctor ("getDropAIsOn") = [this] (Stack& s) {
            if (answers)
                s.result<bool>() = dropA;
        };
    }
};

/** The keyboard, recording the order of its request writes. */
struct Keyboard : VorlakKeyboard
{
    using VorlakKeyboard::VorlakKeyboard;
    std::vector<std::string> writes;
    void writeNoteOn (Key& key, int velocity) override
    {
        writes.push_back ("on " + std::to_string (key.stateIndex - 12) + " " + std::to_string (velocity));
        VorlakKeyboard::writeNoteOn (key, velocity);
    }
    void writeNoteOff (Key& key) override
    {
        writes.push_back ("off " + std::to_string (key.stateIndex - 12));
        VorlakKeyboard::writeNoteOff (key);
    }
    std::vector<std::string> take() { auto w = std::move (writes); writes.clear(); return w; }
};

using Writes = std::vector<std::string>;

struct KeyboardTest : GuiFixture
{
    SharedSingleton<VorlakLookAndFeel, true>::User lookAndFeel;
    const ResourcesPool& pool = ResourcesPool::get();
    VorlakKeyboardState state;
    FakePlugin plugin;
    Keyboard keyboard { state };

    KeyboardTest()
    {
        plugin.setBounds (0, 0, 1075, 557);
        plugin.addAndMakeVisible (keyboard);
        keyboard.setBounds (168, 486, 896, 71);
    }

    /** Mouse events at a point of the keyboard. */
    juce::MouseEvent at (int x, int y) { return eventAt (keyboard, keyboard.getScreenPosition() + juce::Point<int> (x, y), button); }

    /** What the audio thread would do with a block's MIDI: one display word per note. */
    void display (int index, int value)
    {
        auto& w = state.keyDisplay[(size_t) index];
        w.store ((int32_t) (((((uint32_t) w.load() >> 16) + 1u) << 16) | (uint32_t) value));
    }
};

bool isBlack (int note)
{
    const int n = note % 12;
    return n == 1 || n == 3 || n == 6 || n == 8 || n == 10;
}
} // namespace

//==============================================================================
TEST_F (KeyboardTest, KeysLieInOctavesOf112PixelsWithBlackKeysInFront)
{
    ASSERT_EQ (keyboard.keys.size(), 96);
    EXPECT_EQ (keyboard.whiteKeys.size(), 56);
    EXPECT_EQ (keyboard.blackKeys.size(), 40);

    // One octave's layout, then the same shifted by an octave and at the top end.
    const int octaveX[12] = { 0, 11, 16, 27, 32, 48, 59, 64, 75, 80, 91, 96 };
    for (int note : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 * 3 + 1, 12 * 5 + 4, 95 })
    {
        const auto* key = keyboard.keys[note];
        const int x = 112 * (note / 12) + octaveX[note % 12];
        const auto expected = isBlack (note) ? juce::Rectangle<int> (x, 0, 13, 45) : juce::Rectangle<int> (x, 0, 16, 71);
        EXPECT_EQ (key->getBounds(), expected) << note;
        EXPECT_EQ (key->isWhite(), ! isBlack (note)) << note;
        EXPECT_EQ (key->stateIndex, note + 12);
    }
    EXPECT_EQ (keyboard.keys[95]->getRight(), 896);

    for (int note = 0; note < 96; ++note)
    {
        if (! isBlack (note))
            continue;
        const int z = keyboard.getIndexOfChildComponent (keyboard.keys[note]);
        EXPECT_GT (z, keyboard.getIndexOfChildComponent (keyboard.keys[note - 1])) << note;
        EXPECT_GT (z, keyboard.getIndexOfChildComponent (keyboard.keys[note + 1])) << note;
    }

    for (int note = 0; note < 96; ++note)
    {
        const auto expected = note % 12 == 0 ? "C" + juce::String (note / 12 - 2) : juce::String();
        EXPECT_EQ (keyboard.keys[note]->label, expected) << note;
        bool self = true, children = true;
        keyboard.keys[note]->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self || children);
    }
    EXPECT_EQ (keyboard.keys[0]->label, "C-2");
    EXPECT_EQ (keyboard.keys[84]->label, "C5");
}

TEST_F (KeyboardTest, StylesMarkTheZonesOfTheInstrument)
{
    struct Case
    {
        int first, last, style;
        const juce::Image *whiteUp, *whiteDown, *blackUp, *blackDown;
    };
    const auto& p = pool;
    const Case cases[] = {
        { 0, 2, 3, &p.keyboard_wihte_key_ks_up, &p.keyboard_wihte_key_ks_dn, &p.keyboard_black_key_ks_up, &p.keyboard_black_key_ks_dn },
        { 3, 23, 4, &p.keyboard_wihte_key_rep_up, &p.keyboard_wihte_key_rep_dn, &p.keyboard_black_key_rep_up, &p.keyboard_black_key_rep_dn },
        { 24, 29, 2, &p.keyboard_wihte_key_Npitch_up, &p.keyboard_wihte_key_Npitch_dn, &p.keyboard_black_key_Npitch_up, &p.keyboard_black_key_Npitch_dn },
        { 30, 31, 4, &p.keyboard_wihte_key_rep_up, &p.keyboard_wihte_key_rep_dn, &p.keyboard_black_key_rep_up, &p.keyboard_black_key_rep_dn },
        { 32, 32, 5, &p.keyboard_wihte_key_up_4, &p.keyboard_wihte_key_dn_4, &p.keyboard_black_key_up_4, &p.keyboard_black_key_dn_4 },
        { 33, 34, 0, &p.keyboard_wihte_key_up, &p.keyboard_wihte_key_dn, &p.keyboard_black_key_up, &p.keyboard_black_key_dn },
        { 35, 88, 0, &p.keyboard_wihte_key_up, &p.keyboard_wihte_key_dn, &p.keyboard_black_key_up, &p.keyboard_black_key_dn },
        { 89, 95, 4, &p.keyboard_wihte_key_rep_up, &p.keyboard_wihte_key_rep_dn, &p.keyboard_black_key_rep_up, &p.keyboard_black_key_rep_dn },
    };
    for (const auto& c : cases)
        for (int note = c.first; note <= c.last; ++note)
        {
            const auto* key = keyboard.keys[note];
            EXPECT_EQ (key->style, c.style) << note;
            EXPECT_EQ (key->upImage, key->isWhite() ? c.whiteUp : c.blackUp) << note;
            EXPECT_EQ (key->downImage, key->isWhite() ? c.whiteDown : c.blackDown) << note;
            ASSERT_TRUE (key->upImage->isValid()) << note;
        }

    // An unknown style number takes the plain images.
    keyboard.keys[60]->setStyle (9);
    EXPECT_EQ (keyboard.keys[60]->upImage, &p.keyboard_wihte_key_up);
}

TEST_F (KeyboardTest, DropAKeysAreIgnoredWhileTheTuningIsOff)
{
    struct Case
    {
        const char* what;
        bool answers, dropA;
        int style;
    };
    const Case cases[] = {
        { "off", true, false, 1 }, { "on", true, true, 0 }, { "off again", true, false, 1 },
        { "nobody answers: off", false, true, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        plugin.answers = c.answers;
        plugin.dropA = c.dropA;
        keyboard.updateDropA();
        for (int note : { 33, 34 })
        {
            auto* key = keyboard.keys[note];
            EXPECT_EQ (key->style, c.style);
            if (c.style == 1)
            {
                // Both states show the ignore picture, so a held key does not light.
                EXPECT_EQ (key->upImage, key->downImage);
                EXPECT_EQ (key->upImage, key->isWhite() ? &pool.keyboard_wihte_ignore_key_up : &pool.keyboard_black_ignore_key_up);
            }
        }
        EXPECT_EQ (keyboard.keys[35]->style, 0) << "the rest of the range never changes";
        EXPECT_EQ (keyboard.keys[32]->style, 5);
    }
}

//==============================================================================
TEST_F (KeyboardTest, VelocityGrowsTowardsTheBottomOfTheKey)
{
    struct Case
    {
        int y, h;
        bool limitBelow;
        int velocity;
    };
    const Case cases[] = {
        { 0, 71, false, 30 }, { 49, 71, false, 30 }, { 50, 71, false, 31 }, { 70, 71, false, 119 },
        { 44, 45, false, 116 }, { 60, 45, true, 127 }, { 500, 71, false, 127 }, { -60, 71, true, 30 },
        { -71, 71, false, 127 },  // a press never comes from above the keys; the rule is as written
    };
    for (const auto& c : cases)
        EXPECT_EQ (VorlakKeyboard::velocityFor (c.y, c.h, c.limitBelow), c.velocity) << c.y << "/" << c.h;
}

TEST_F (KeyboardTest, PressesPlayTheKeyUnderTheMouseBlackKeysOverTheirLeftEightPixels)
{
    struct Case
    {
        int x, y, note;  // -1: nothing
    };
    const Case cases[] = {
        { 1, 10, 0 },       // C
        { 11, 10, 1 },      // C# at its left edge
        { 18, 44, 1 },      // C#, last pixel of its zone
        { 19, 10, 2 },      // 8 px right of C#'s edge: inside its picture, but D plays
        { 23, 10, 2 },      // 12 px right: still D
        { 12, 50, 0 },      // below the black keys: C
        { 895, 70, 95 },
        { 896, 10, -1 },    // right of the keyboard
        { 40, 71, -1 },     // below it
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + "," + juce::String (c.y));
        auto* key = keyboard.keyAt ({ c.x, c.y });
        EXPECT_EQ (key == nullptr ? -1 : key->stateIndex - 12, c.note);
    }

    // The request words: counter + 1 and the velocity in the low half, then the release.
    keyboard.mouseDown (at (20, 70));
    EXPECT_EQ (keyboard.take(), (Writes { "on 2 119" }));
    EXPECT_EQ ((uint32_t) state.keyInput[14].load(), 0x10000u | 119u);
    keyboard.mouseUp (at (20, 70));
    EXPECT_EQ (keyboard.take(), (Writes { "off 2" }));
    EXPECT_EQ ((uint32_t) state.keyInput[14].load(), 0x20000u | 0xFFFFu);
    EXPECT_EQ (keyboard.getHeldKey(), nullptr);

    // Nothing under the mouse, or a release with nothing held: nothing written.
    keyboard.mouseDown (at (900, 10));
    keyboard.mouseUp (at (900, 10));
    EXPECT_TRUE (keyboard.take().empty());

    // The keys' own flags are left to the display: a press does not light a key.
    keyboard.mouseDown (at (1, 10));
    EXPECT_FALSE (keyboard.keys[0]->pressed);
    keyboard.mouseUp (at (1, 10));
}

TEST_F (KeyboardTest, DragsPlayTheNewKeyBeforeReleasingTheOld)
{
    keyboard.mouseDown (at (2, 60));   // C
    keyboard.mouseDrag (at (5, 65));   // still C: nothing
    keyboard.mouseDrag (at (13, 40));  // C#
    keyboard.mouseDrag (at (13, 300)); // off the keyboard: nothing
    keyboard.mouseDrag (at (-20, 10)); // still nothing
    keyboard.mouseDrag (at (20, -5));  // above D, outside: nothing
    keyboard.mouseDrag (at (20, 20));  // D
    keyboard.mouseUp (at (20, 20));
    EXPECT_EQ (keyboard.take(), (Writes { "on 0 64", "on 1 79", "off 0", "on 2 30", "off 1", "off 2" }));
}

//==============================================================================
TEST_F (KeyboardTest, KeysLightForTheNotesThePlugInReports)
{
    display (72, 1);   // MIDI 60
    display (12, 1);   // MIDI 0
    display (11, 1);   // below the keyboard
    display (108, 1);  // above it
    keyboard.poll();
    EXPECT_TRUE (keyboard.keys[60]->pressed);
    EXPECT_TRUE (keyboard.keys[0]->pressed);
    int lit = 0;
    for (auto* k : keyboard.keys)
        lit += k->pressed ? 1 : 0;
    EXPECT_EQ (lit, 2);

    // An unchanged counter is not read again, even where the flag changed meanwhile.
    keyboard.keys[60]->pressed = false;
    keyboard.poll();
    EXPECT_FALSE (keyboard.keys[60]->pressed);

    display (72, 0);
    display (12, 0);
    keyboard.poll();
    EXPECT_FALSE (keyboard.keys[0]->pressed);

    // A keyboard opened later (the editor reopened) shows what still sounds at its first poll.
    display (72, 1);
    keyboard.poll();
    Keyboard reopened (state);
    reopened.poll();
    EXPECT_TRUE (reopened.keys[60]->pressed);
    EXPECT_FALSE (reopened.keys[0]->pressed);
}

TEST_F (KeyboardTest, PressedKeysDrawTheirDownPicture)
{
    auto render = [] (juce::Component& c) {
        juce::Image img (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (img);
        c.paintEntireComponent (g, true);
        return img;
    };
    auto* key = keyboard.keys[62];   // D, plain style
    const auto up = render (*key);
    key->pressed = true;
    const auto down = render (*key);
    EXPECT_EQ (up.getPixelAt (8, 20), pool.keyboard_wihte_key_up.getPixelAt (8, 20));
    EXPECT_EQ (down.getPixelAt (8, 20), pool.keyboard_wihte_key_dn.getPixelAt (8, 20));
}

//==============================================================================
TEST_F (KeyboardTest, CaptionsFadeInAndOutOnlyWhenTheirStateChanges)
{
    ManualClock clock;
    ComponentAction actions;
    KeyboardText caption;
    const auto image = makeImage (40, 12, juce::Colours::orange);
    juce::Component other;
    plugin.addAndMakeVisible (other);
    caption.setImage (actions, image, plugin, 300, 470);
    EXPECT_EQ (caption.getBounds(), juce::Rectangle<int> (300, 470, 40, 12));
    EXPECT_FALSE (caption.isVisible());
    EXPECT_EQ (plugin.juce::Component::getChildren().getLast(), &caption);
    bool self = true, children = true;
    caption.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);

    caption.tryRepaint (false);
    EXPECT_EQ (actions.base().getNumRunning(), 0) << "already hidden: no animation";

    caption.tryRepaint (true);
    EXPECT_EQ (actions.base().getNumRunning(), 1);
    caption.tryRepaint (true);
    EXPECT_EQ (actions.base().getNumRunning(), 1);
    clock.advance (60);
    actions.base().timerCallback();
    EXPECT_TRUE (caption.isVisible());
    EXPECT_EQ (caption.getAlpha(), 1.0f);

    caption.tryRepaint (false);
    EXPECT_FALSE (caption.isVisible());
    clock.advance (40);
    actions.base().timerCallback();
    EXPECT_EQ (actions.base().getNumRunning(), 0);
    EXPECT_FALSE (caption.isVisible()) << "stays hidden after the fade";

    // Before it has a runner the caption simply shows and hides.
    KeyboardText bare;
    bare.tryRepaint (true);
    EXPECT_TRUE (bare.isVisible());
    EXPECT_TRUE (bare.isShown());
}
