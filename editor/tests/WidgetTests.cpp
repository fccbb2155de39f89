// The shared widgets of the editor pages, headless: the flash envelope and the values the meters
// derive from it, what the meters and lights paint, the buttons' click rules, and a snapshot of
// every widget written as a PNG under the build tree for review.
#include "EditorButtons.h"
#include "GuiTestSupport.h"
#include "LevelMeters.h"
#include "ParameterBoxes.h"
#include "ResourcesPool.h"
#include "VorlakLookAndFeel.h"

#include "ComponentAction.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace guitest;

namespace
{
// The look-and-feel user lives as long as each test. Comparing a widget's image with a pool member
// by == asks whether both are the same shared image, not whether their pixels are alike.
struct WidgetTest : GuiFixture
{
    SharedSingleton<VorlakLookAndFeel, true>::User lookAndFeel;
    const ResourcesPool& pool = ResourcesPool::get();
};

/** Counts the notifications of the flash envelope. */
struct CountingFlash : MidiFlash
{
    int applied = 0;
    // The level as it stood at each notification, in order: shown[0] belongs to the first one, so
    // shown.size() equals applied.
    std::vector<float> shown;
    void applyFlash() override
    {
        ++applied;
        shown.push_back (level);
    }
};

juce::Image render (juce::Component& c)
{
    // Starts fully transparent, so any pixel with alpha afterwards was painted by the component or
    // its children. The tests for lit and dark areas rest on this.
    juce::Image img (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (img);
    c.paintEntireComponent (g, true);
    return img;
}

/** Columns [x0, x1) with at least one pixel that is not fully transparent. */
bool anyLit (const juce::Image& img, juce::Rectangle<int> area)
{
    // Right and bottom edges are exclusive and the search stops at the first hit. An empty
    // rectangle gives false, so a darkness check on one passes without looking at anything.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (img.getPixelAt (x, y).getAlpha() > 0)
                return true;
    return false;
}

// Returns void because the ASSERT macros need it; a failed one leaves this function but not the
// test that called it.
void writePng (const juce::Image& img, const juce::String& name)
{
    const juce::File dir (GORVANTH_GUI_SNAPSHOT_DIR);
    ASSERT_TRUE (dir.createDirectory());
    const auto file = dir.getChildFile (name);
    // A FileOutputStream on an existing file writes from its end, so without the delete a second
    // run would append a new PNG to the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    juce::PNGImageFormat png;
    ASSERT_TRUE (png.writeImageToStream (img, out));
}

/** A level the flash widgets reach from rest in one step. */
template <typename W>
void flashTo (W& w, float level)
{
    // Clearing the envelope first drops what earlier steps left. Without it, a level of 0 right
    // after 0.25 would show the decayed rest, 0.225, instead of 0.
    w.envelope = 0.0f;
    w.flashStep (level);
}
} // namespace

//==============================================================================
TEST (MidiFlash, DecaysFollowsTheInputAndNotifiesOnlyOnChange)
{
    CountingFlash f;
    f.flashStep (0.0f);
    EXPECT_EQ (f.applied, 1) << "the first step replaces the initial shown level 0.01 with 0";

    f.flashStep (0.5f);
    f.flashStep (0.0f);
    // The three notifications are 0, 0.5 and 0.45: with silence as input the envelope keeps nine
    // tenths per step.
    ASSERT_EQ (f.shown.size(), 3u);
    EXPECT_FLOAT_EQ (f.shown[1], 0.5f);
    EXPECT_FLOAT_EQ (f.shown[2], 0.45f);

    // Above 1 the envelope keeps its sum but the level stays at 1, and an unchanged level
    // notifies nothing.
    f.flashStep (3.0f);
    EXPECT_FLOAT_EQ (f.level, 1.0f);
    const int afterBurst = f.applied;
    f.flashStep (0.0f);
    // The burst left the envelope at 3 or more, and one decay by 0.9 still leaves at least 2.7.
    // The level is therefore 1 before and after the step, and the count must not move.
    EXPECT_GT (f.envelope, 1.0f);
    EXPECT_EQ (f.applied, afterBurst);

    // Silence: the level decays to exactly 0 (below 0.0005) and from then on nothing is notified.
    for (int i = 0; i < 200; ++i)
        f.flashStep (0.0f);
    // From about 3, a factor of 0.9 per step falls below 0.0005 after some 83 steps, so 200 are
    // plenty. The comparison is exact because the level has to snap to 0 rather than creep towards
    // it.
    EXPECT_EQ (f.level, 0.0f);
    const int settled = f.applied;
    for (int i = 0; i < 50; ++i)
        f.flashStep (0.0f);
    EXPECT_EQ (f.applied, settled);
    EXPECT_EQ (f.shown.back(), 0.0f);

    // A bad reading does not poison the envelope.
    f.flashStep (std::numeric_limits<float>::quiet_NaN());
    // The step after the NaN has to give exactly its own input, which shows that the bad reading
    // added nothing and that the envelope can still be used.
    f.flashStep (0.3f);
    EXPECT_FLOAT_EQ (f.level, 0.3f);
    EXPECT_TRUE (std::isfinite (f.envelope));
}

TEST (MidiFlash, IntroAttackRisesPastOneToThePeakThenDecays)
{
    CountingFlash f;
    f.envelope = 0.0f;
    f.decay = 0.9f;
    f.attackStep = 0.11f;
    f.peak = 2.0f;
    f.attacking = true;

    int steps = 0;
    // The cap of 100 turns an attack that does not end into a failed step count instead of a
    // hanging test.
    while (f.attacking && steps < 100)
    {
        f.flashStep (0.0f);
        ++steps;
        EXPECT_EQ (f.envelope, f.level);
    }
    // 18 steps make 1.98, still under the peak; the 19th makes 2.09 and ends the attack.
    EXPECT_EQ (steps, 19) << "0.11 per step reaches 2.0 on the 19th";
    EXPECT_GT (f.level, 2.0f) << "the level is not limited while attacking";
    EXPECT_EQ (MidiFlash::displayValue (f.level), 1.0f);

    f.flashStep (0.0f);
    // shown[18] is the level notified by the 19th step, about 2.09. The first decay takes the
    // envelope to about 1.88, while the level is limited to 1 again now that the attack is over.
    EXPECT_FLOAT_EQ (f.envelope, f.shown[18] * 0.9f);
    EXPECT_EQ (f.level, 1.0f);
}

TEST (MidiFlash, DisplayValueIsTheClampedRootNeverBelowOneThousandth)
{
    const std::pair<float, float> cases[] = {
        { 0.25f, 0.5f }, { 1.0f, 1.0f }, { 2.0f, 1.0f }, { 0.0f, 0.001f }, { -1.0f, 0.001f },
        { 1e-7f, 0.001f }, { std::numeric_limits<float>::quiet_NaN(), 0.001f },
        { std::numeric_limits<float>::infinity(), 1.0f },
    };
    // The root of 1e-7 is about 0.0003 and is lifted to 0.001, the same floor that zero, negative
    // and NaN levels get. Infinity ends at the upper limit of 1.
    for (auto [level, expected] : cases)
        EXPECT_FLOAT_EQ (MidiFlash::displayValue (level), expected) << "level " << level;
}

//==============================================================================
TEST_F (WidgetTest, FlashWidgetsDeriveBarGlowAndBrightnessFromTheLevel)
{
    VorlakLogoLevelMeter left (false), right (true);
    VorlakLogoDubLight dub;
    VorlakMixerLevel mixer;

    // Before any flash step the widgets show their resting values: full brightness for the mixer
    // light and an empty bar, not the 0.001 that a step at level 0 gives.
    EXPECT_EQ (mixer.getBrightness(), 1.0f);
    EXPECT_EQ (right.getBarLevel(), 0.0f);

    const std::pair<float, float> cases[] = { { 0.25f, 0.5f }, { 0.0f, 0.001f }, { 1.0f, 1.0f }, { 0.04f, 0.2f } };
    for (auto [level, v] : cases)
    {
        flashTo (left, level);
        flashTo (right, level);
        flashTo (dub, level);
        flashTo (mixer, level);
        EXPECT_FLOAT_EQ (left.getBarLevel(), v) << level;
        EXPECT_FLOAT_EQ (right.getBarLevel(), v) << level;
        EXPECT_FLOAT_EQ (dub.getGlow(), v) << level;
        // Brightness runs from just above 0.77 to 1. Level 0.25 has the root 0.5, which gives 0.77
        // + 0.115 = 0.885, the figure checked by itself below.
        EXPECT_FLOAT_EQ (mixer.getBrightness(), 0.77f + 0.23f * v) << level;
    }
    flashTo (mixer, 0.25f);
    EXPECT_FLOAT_EQ (mixer.getBrightness(), 0.885f);

    // Both start as true so that the call has to clear them; the check then fails if either one is
    // left set.
    bool self = true, children = true;
    left.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children) << "the meter ignores the mouse";
    EXPECT_FALSE (mixer.hitTest (3, 3));
}

TEST_F (WidgetTest, LogoMetersGrowFromOppositeEdges)
{
    // Without a loaded image the meters would have nothing to draw and the dark checks would pass
    // for the wrong reason.
    ASSERT_TRUE (pool.logo_level_meter_left_action.isValid());
    ASSERT_TRUE (pool.logo_level_meter_right_action.isValid());

    struct Case
    {
        bool rightHand;
        float level;
        juce::Rectangle<int> lit, dark;  // lit must show something, dark nothing
    };
    // The page gives each meter its image's size, 411 x 23. A level of 0.25 shows half the bar.
    const Case cases[] = {
        { true, 0.25f, { 0, 0, 205, 23 }, { 206, 0, 205, 23 } },
        { false, 0.25f, { 206, 0, 205, 23 }, { 0, 0, 205, 23 } },
        { true, 1.0f, { 0, 0, 411, 23 }, {} },
        { true, 0.0f, {}, { 0, 0, 411, 23 } },   // 0.001 of 411 truncates to nothing
        { false, 0.0f, {}, { 0, 0, 411, 23 } },
    };
    // Half of 411 is 205.5, so column 205 belongs to neither rectangle and its state is left open.
    // The right meter fills from its left edge, the left meter from its right edge.
    for (const auto& c : cases)
    {
        VorlakLogoLevelMeter meter (c.rightHand);
        meter.setBounds (0, 0, 411, 23);
        flashTo (meter, c.level);
        const auto img = render (meter);
        SCOPED_TRACE (juce::String (c.rightHand ? "right " : "left ") + juce::String (c.level));
        if (! c.lit.isEmpty())
        {
            // Lit near both ends of the expected span, so a half-width bar really is half.
            EXPECT_TRUE (anyLit (img, c.lit.withWidth (20)));
            // The last 20 columns of the span: for the 205-wide one starting at 0 these are
            // columns 185 to 204. An empty rectangle in a case means that side is not checked.
            EXPECT_TRUE (anyLit (img, c.lit.withLeft (c.lit.getRight() - 20)));
        }
        if (! c.dark.isEmpty())
        {
            EXPECT_FALSE (anyLit (img, c.dark));
        }
    }
}

TEST_F (WidgetTest, MixerLightShowsOnlyTheBottomCutOffRows)
{
    ASSERT_TRUE (pool.mixer_slider_light.isValid());
    const int imageHeight = pool.mixer_slider_light.getHeight();

    struct Case
    {
        int cutOff, firstLitRow;  // -1: nothing lit
    };
    // On a 100-px component the 96-px light covers rows 0..95.
    const Case cases[] = { { 40, 60 }, { 100, 0 }, { 500, 0 }, { 0, -1 }, { -7, -1 }, { 1, 99 } };
    // The first lit row is the component's height less the cut-off: 100 - 40 = 60. A cut-off above
    // the height acts as the full height, and zero or less lights nothing.
    for (auto [cutOff, firstLit] : cases)
    {
        VorlakMixerLevel light;
        light.setBounds (0, 0, 9, 100);
        light.cutOff = cutOff;
        const auto img = render (light);
        SCOPED_TRACE (cutOff);
        if (firstLit < 0)
        {
            EXPECT_FALSE (anyLit (img, img.getBounds()));
            continue;
        }
        EXPECT_FALSE (anyLit (img, { 0, 0, 9, firstLit }));
        // A cut-off of 1 starts at row 99, below the 96-row image, so there is nothing to find lit
        // and only the dark rows above it are checked.
        if (firstLit < imageHeight)
        {
            // Looks at up to four rows from the first lit one, rows 60 to 63 for a cut-off of 40,
            // and stops at the image's lower edge.
            EXPECT_TRUE (anyLit (img, { 0, firstLit, 9, juce::jmin (imageHeight, firstLit + 4) - firstLit }));
        }
    }
}

//==============================================================================
TEST_F (WidgetTest, AboutButtonHoversAndFiresOnlyOnAReleaseOverIt)
{
    AboutButton b;
    b.setBounds (0, 0, 33, 24);
    int fired = 0;
    b.m_triggerFun = [&] { ++fired; };

    EXPECT_TRUE (b.currentImage() == pool.about_button_up);
    b.mouseEnter (eventAt (b, { 5, 5 }));
    EXPECT_TRUE (b.isHovered());
    EXPECT_TRUE (b.currentImage() == pool.about_button_dn);

    b.mouseDown (eventAt (b, { 5, 5 }, button));
    EXPECT_EQ (fired, 0) << "a press alone does nothing";
    b.mouseUp (eventAt (b, { 5, 5 }));
    EXPECT_EQ (fired, 1);

    b.mouseDown (eventAt (b, { 5, 5 }, button));
    // x = 80 lies outside the 33-pixel-wide button, so this release must not count although the
    // press was on it.
    b.mouseUp (eventAt (b, { 80, 5 }));
    EXPECT_EQ (fired, 1) << "released outside";

    b.mouseExit (eventAt (b, { 80, 5 }));
    EXPECT_TRUE (b.currentImage() == pool.about_button_up);

    AboutButton unset;  // the default trigger does nothing and never throws
    unset.setBounds (0, 0, 33, 24);
    EXPECT_NO_THROW (unset.mouseUp (eventAt (unset, { 3, 3 })));
}

TEST_F (WidgetTest, EffectPopupButtonFiresOnEveryReleaseWherever)
{
    EffectPopupButton b;
    b.setBounds (0, 0, 20, 21);
    int fired = 0;
    b.m_triggerFun = [&] { ++fired; };

    b.mouseDown (eventAt (b, { 4, 4 }, button));
    EXPECT_TRUE (b.isPressed());
    EXPECT_TRUE (b.currentImage() == pool.effect_button3_dn);
    EXPECT_EQ (fired, 0);
    // Unlike the about button, this one has no check of where the release falls: far outside its
    // 20 x 21 area it still fires and returns to the raised image.
    b.mouseUp (eventAt (b, { 300, 300 }));
    EXPECT_FALSE (b.isPressed());
    EXPECT_TRUE (b.currentImage() == pool.effect_button3_up);
    EXPECT_EQ (fired, 1) << "released outside still triggers";
}

TEST_F (WidgetTest, LowStringButtonStepsThroughTheStringsAndFollowsTheParameter)
{
    struct Case
    {
        const char* what;
        int parameter;        // the step the parameter holds before the click
        bool accepts;         // the parameter takes what the button asks for
        int expectedRequest;  // -1: no request
        int expectedNumber;
    };
    const Case cases[] = {
        { "steps up", 3, true, 4, 4 },
        { "7 wraps to 1", 7, true, 1, 1 },
        { "automatic: a click only resynchronises", 0, true, -1, 0 },
        { "out-of-range parameter shows 7, steps to 1", 12, true, 1, 1 },
        { "negative parameter shows the automatic choice", -3, true, -1, 0 },
        { "a refused request shows what the parameter kept", 2, false, 3, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LowStrNumButton b;
        b.setBounds (0, 0, 23, 30);
        int parameter = c.parameter;
        // -1 stands for no request, since the strings asked for run from 1 to 7.
        int requested = -1;
        b.m_requireFun = [&] { return parameter; };
        b.m_triggerFun = [&] (int n) {
            requested = n;
            if (c.accepts)
                parameter = n;
        };
        // The press alone does the work: the button reads the parameter, asks for the next string
        // and then shows what the parameter holds. When 2 refuses the request for 3, reading it
        // again brings the button back to 2.
        b.mouseDown (eventAt (b, { 3, 3 }, button));
        EXPECT_EQ (requested, c.expectedRequest);
        EXPECT_EQ (b.getNumber(), c.expectedNumber);
    }

    // Unset callables: the parameter reads 1, so a click asks for 2, nobody takes it, and the
    // button falls back to 1.
    LowStrNumButton fresh;
    EXPECT_EQ (fresh.getNumber(), 0);
    fresh.mouseDown (eventAt (fresh, { 1, 1 }, button));
    EXPECT_EQ (fresh.getNumber(), 1);
}

TEST_F (WidgetTest, LowStringButtonImagesCountStringsFromTheTop)
{
    const std::pair<int, const juce::Image*> cases[] = {
        { 0, &pool.feverA }, { 1, &pool.fever7 }, { 2, &pool.fever6 }, { 4, &pool.fever4 },
        { 7, &pool.fever1 }, { 8, &pool.fever7 }, { -1, &pool.fever7 },
    };
    // Number n from 1 to 7 shows the picture numbered 8 - n, so 2 gives fever6 and 4 gives fever4.
    // 0 has its own picture, and numbers outside 0 to 7 fall back to the one for 1.
    for (auto [n, image] : cases)
    {
        ASSERT_TRUE (image->isValid()) << n;
        EXPECT_TRUE (LowStrNumButton::imageForNumber (n) == *image) << n;
    }
}

TEST_F (WidgetTest, NameBarPaintsItsFrameAndPlacesItsLabel)
{
    ActivedNameBar bar;
    bar.setBounds (0, 0, 200, 24);
    // The label is inset by 5 pixels on the left and right, 200 - 10 = 190, and keeps the bar's
    // full height.
    EXPECT_EQ (bar.label.getBounds(), juce::Rectangle<int> (5, 0, 190, 24));
    bool self = true, children = true;
    bar.label.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_EQ (bar.label.findColour (juce::Label::textColourId), juce::Colour (0xffff0000));
    EXPECT_FLOAT_EQ (bar.label.getFont().getHeight(), 14.0f);

    const auto img = render (bar);
    // Halfway down, the outermost columns carry the frame colour and the middle shows the fill; no
    // text has been set that could cover it.
    EXPECT_EQ (img.getPixelAt (0, 12), juce::Colour (0xff2f3b54));
    EXPECT_EQ (img.getPixelAt (199, 12), juce::Colour (0xff2f3b54));
    EXPECT_EQ (img.getPixelAt (100, 12), juce::Colour (0xff11020a));
}

//==============================================================================
// Every widget on one dark panel, written for review as editor-widgets.png.
TEST_F (WidgetTest, SnapshotOfEveryWidget)
{
    // Declared before the widgets, so they are destroyed first and take themselves off a panel
    // that still exists. The panel does not own them.
    Component panel;
    panel.setSize (900, 260);

    ComponentAction actions;
    VorlakLogoLevelMeter leftMeter (false), rightMeter (true), leftFull (false), rightFull (true);
    VorlakLogoDubLight dub;
    // Built from the actions and two meters declared above it, and so destroyed before them.
    VorlakLogoLight logo (actions, leftMeter, rightMeter);
    AboutButton about, aboutHover;
    EffectPopupButton popup, popupDown;
    LowStrNumButton numbers[8];
    VorlakMixerLevel mixers[4];
    ActivedNameBar bar;

    struct Backdrop : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff202228)); }
    } backdrop;
    backdrop.setBounds (panel.getLocalBounds());
    // Added first, so it lies behind everything placed later and gives the transparent picture a
    // dark ground.
    panel.addAndMakeVisible (backdrop);

    auto place = [&] (juce::Component& c, int x, int y, int w, int h) {
        c.setBounds (x, y, w, h);
        panel.addAndMakeVisible (c);
    };
    place (leftMeter, 10, 10, 411, 23);
    place (rightMeter, 440, 10, 411, 23);
    place (leftFull, 10, 40, 411, 23);
    place (rightFull, 440, 40, 411, 23);
    place (dub, 10, 80, 224, 89);
    place (logo, 250, 80, 224, 89);
    place (about, 500, 80, 33, 24);
    place (aboutHover, 540, 80, 33, 24);
    place (popup, 500, 115, 20, 21);
    place (popupDown, 540, 115, 20, 21);
    place (bar, 600, 80, 200, 24);
    bar.label.setText ("Clean Crunch", juce::dontSendNotification);
    for (int i = 0; i < 8; ++i)
    {
        place (numbers[i], 10 + i * 30, 190, 23, 30);
        numbers[i].setNumber (i);
    }
    // On 96-pixel-high lights these show the whole light, its lower 60 rows, its lower 20 rows and
    // nothing.
    const int cutOffs[] = { 96, 60, 20, 0 };
    for (int i = 0; i < 4; ++i)
    {
        place (mixers[i], 300 + i * 20, 150, 9, 96);
        mixers[i].cutOff = cutOffs[i];
    }

    flashTo (leftMeter, 0.25f);
    flashTo (rightMeter, 0.25f);
    flashTo (leftFull, 1.0f);
    flashTo (rightFull, 1.0f);
    flashTo (dub, 0.25f);
    aboutHover.mouseEnter (eventAt (aboutHover, aboutHover.getScreenPosition()));
    // No release follows, so the button is still held down when the panel is painted.
    popupDown.mouseDown (eventAt (popupDown, popupDown.getScreenPosition(), button));

    VorlakCtrlBox boxes[4] { VorlakCtrlBox (1), VorlakCtrlBox (2), VorlakCtrlBox (3), VorlakCtrlBox (4) };
    VorlakThresholdBox threshold (38, 39, -1);
    const char* boxTexts[] = { "064", "----", "A.T.", "---" };
    for (int i = 0; i < 4; ++i)
    {
        boxes[i].setTopLeftPosition (600 + i * 30, 130);
        panel.addAndMakeVisible (boxes[i]);
        boxes[i].setText (boxTexts[i]);
    }
    threshold.setTopLeftPosition (720, 130);
    threshold.setText ("093");
    panel.addAndMakeVisible (threshold);

    const auto img = render (panel);
    writePng (img, "editor-widgets.png");
    // The crop is in doubled coordinates: it covers x 590 to 760 and y 120 to 150 of the panel,
    // the row with the parameter boxes. Low resampling quality keeps the enlarged pixels
    // hard-edged.
    writePng (img.rescaled (img.getWidth() * 2, img.getHeight() * 2, juce::Graphics::lowResamplingQuality)
                  .getClippedImage ({ 1180, 240, 340, 60 }),
              "editor-boxes-zoom.png");

    // The same panel painted again is the same picture: painting changes no state.
    EXPECT_TRUE (samePixels (img, render (panel)));
}
