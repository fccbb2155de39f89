// Film strips, frame choice, switch and button gestures, and the rotated picture, checked on
// pixels rendered into images made in the test.
#include "BitmapWidgets.h"
#include "GuiTestSupport.h"

using namespace guitest;

namespace
{
struct BitmapWidgets : GuiFixture
{
    FakePointer pointer;
};

// Draws the component at scale 1, so a pixel's coordinates in the image are the component's own
// coordinates.
juce::Image render (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}
} // namespace

TEST_F (BitmapWidgets, FloatFrameChoiceAndStripCutting)
{
    ImageSequenceComponent<float> view (makeStrip (128, 4, 4), 128, 0.0f);
    // The frame is the value times the 128 frames, cut towards zero: 0.99 gives 126.72 and so 126,
    // and -1/256 gives -0.5 and so 0. From 1.0 on the result is held at the last frame, 127.
    // Clearly negative values, NaN and numbers far beyond the range of int give -1, meaning no
    // frame.
    const std::pair<float, int> cases[] = {
        { 0.0f, 0 }, { 0.5f, 64 }, { 0.99f, 126 }, { 1.0f, 127 }, { 1.5f, 127 },
        { -1.0f / 256.0f, 0 }, { -0.5f, -1 }, { std::numeric_limits<float>::quiet_NaN(), -1 }, { 1.0e30f, -1 },
    };
    for (auto [value, frame] : cases)
        EXPECT_EQ (view.frameIndexFor (value), frame) << value;

    // 1000 rows do not divide by 3: each frame gets 333 rows and the last row of the strip belongs
    // to none.
    ImageSequenceComponent<float> tall (makeStrip (1, 8, 1000), 3, 0.0f);
    EXPECT_EQ (tall.m_frameHeight, 333);
    // An ASSERT, not an EXPECT, because the lines below index the third frame.
    ASSERT_EQ (tall.m_frames.size(), 3);
    EXPECT_EQ (tall.m_frames[2].getBounds(), juce::Rectangle<int> (0, 0, 8, 333));

    // The frames share the strip's pixels: frame 2 starts at row 666 of the strip.
    juce::Image strip (juce::Image::ARGB, 2, 1000, true);
    strip.setPixelAt (0, 666, juce::Colours::red);
    tall.setFilmStrip (strip, 3);
    EXPECT_EQ (tall.m_frames[2].getPixelAt (0, 0), juce::Colours::red);
    // Row 332 of frame 1 is row 333 + 332 = 665 of the strip, the one just above the red pixel, so
    // a cut that is off by one row shows here.
    EXPECT_EQ (tall.m_frames[1].getPixelAt (0, 332), juce::Colour());

    ImageSequenceComponent<float> empty (juce::Image(), 4, 0.5f);
    empty.setSize (10, 10);
    EXPECT_EQ (empty.m_frameHeight, 0);
    render (empty); // draws nothing, crashes nothing
}

TEST_F (BitmapWidgets, TheDrawnFrameIsTheChosenOne)
{
    const auto strip = makeStrip (13, 10, 10);
    ImageSequenceComponent<int> view (strip);
    view.setSize (10, 10);
    for (int index : { 0, 7, 12 })
    {
        view.m_value = index;
        // Frame 7 begins at row 70 of the strip, so its pixel (1, 1) is the strip's (1, 71).
        EXPECT_EQ (render (view).getPixelAt (1, 1), strip.getPixelAt (1, index * 10 + 1)) << index;
    }
    for (int outside : { 13, -1 })
    {
        // An int index outside 0 to 12 draws nothing at all; it is not held at the nearest frame
        // as a float value of 1.5 is.
        view.m_value = outside;
        EXPECT_EQ (render (view).getPixelAt (1, 1).getAlpha(), 0) << outside;
    }
    // The view refuses the mouse even at its middle, which leaves clicks to the component that
    // contains it.
    EXPECT_FALSE (view.hitTest (5, 5));
}

TEST_F (BitmapWidgets, AKnobShowsOnlyItsOwnValue)
{
    BitmapKnob knob (makeStrip (64, 16, 12), 64, false, true);
    EXPECT_EQ (knob.m_frameView.getBounds(), juce::Rectangle<int> (0, 0, 16, 12));
    knob.setSize (100, 100);
    EXPECT_EQ (knob.m_frameView.getBounds(), juce::Rectangle<int> (0, 0, 16, 12)) << "the face keeps its size";

    knob.m_value = 0.25f;
    // The knob holds 0.25, so a request to show 0.75 is ignored and the face stays at its initial
    // 0. Only the matching 0.25 gets through.
    knob.showValue (0.75f);
    EXPECT_EQ (knob.m_frameView.m_value, 0.0f);
    knob.showValue (0.25f);
    EXPECT_EQ (knob.m_frameView.m_value, 0.25f);
    EXPECT_FALSE (knob.m_inverted);
    EXPECT_EQ (knob.m_sensitivity, 9.0f);
    EXPECT_EQ (knob.m_wheelStep, 0.3f);
}

TEST_F (BitmapWidgets, ASwitchSendsEachStateAsAWholeGesture)
{
    BitmapSwitch sw (makeImage (8, 8, juce::Colours::green), makeImage (4, 4, juce::Colours::blue));
    sw.setSize (8, 8);
    std::vector<std::string> log;
    sw.m_beginFun = [&] { log.push_back ("begin"); };
    // Any value other than exactly 0 or 1 is logged as "?", so an intermediate value would fail
    // the comparison of the whole log.
    sw.m_sendFun = [&] (float v) { log.push_back (v == 1.0f ? "1" : v == 0.0f ? "0" : "?"); };
    sw.m_endFun = [&] { log.push_back ("end"); };

    // The off picture is only 4 x 4, so unscaled it would not reach pixel (4, 4); finding blue
    // there shows that it was stretched to 8 x 8.
    EXPECT_EQ (render (sw).getPixelAt (4, 4), juce::Colours::blue) << "off picture scaled to the component";
    sw.mouseDown (eventAt (sw, { 2, 2 }));
    EXPECT_EQ (render (sw).getPixelAt (4, 4), juce::Colours::green);
    // No release is sent between the two presses: each press alone flips the state and sends a
    // complete gesture.
    sw.mouseDown (eventAt (sw, { 2, 2 }));
    EXPECT_EQ (log, (std::vector<std::string> { "begin", "1", "end", "begin", "0", "end" }));
    EXPECT_FALSE (sw.m_state);
}

TEST_F (BitmapWidgets, AButtonTriggersOnReleaseOverItOrAtThePress)
{
    Component parent;
    parent.setSize (100, 100);
    parent.setVisible (true);
    BitmapButton b (makeImage (10, 10, juce::Colours::grey), makeImage (10, 10, juce::Colours::white));
    b.setBounds (10, 10, 10, 10);
    parent.addAndMakeVisible (b);
    int triggered = 0;
    b.m_triggerFun = [&] { ++triggered; };

    // The event positions are in the parent's space, where the button covers 10 to 19 on both
    // axes: 15 and 16 lie over it, 60 does not.
    b.mouseDown (eventAt (b, { 15, 15 }));
    EXPECT_TRUE (b.m_isDown);
    EXPECT_EQ (render (b).getPixelAt (5, 5), juce::Colours::white);
    b.mouseUp (eventAt (b, { 60, 60 })); // released outside
    EXPECT_FALSE (b.m_isDown);
    EXPECT_EQ (triggered, 0);

    b.mouseDown (eventAt (b, { 15, 15 }));
    b.mouseUp (eventAt (b, { 16, 16 }));
    EXPECT_EQ (triggered, 1);

    // Now the press itself triggers and the release adds nothing, while the second flag keeps the
    // button down after the release.
    b.m_triggerOnDown = true;
    b.m_stayDown = true;
    b.mouseDown (eventAt (b, { 15, 15 }));
    EXPECT_EQ (triggered, 2);
    b.mouseUp (eventAt (b, { 60, 60 }));
    EXPECT_EQ (triggered, 2);
    EXPECT_TRUE (b.m_isDown) << "stays down until the owner lifts it";
}

TEST_F (BitmapWidgets, ARotatedPictureTurnsAboutTheCentreAfterScaling)
{
    juce::Image picture (juce::Image::ARGB, 4, 2, true);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            picture.setPixelAt (x, y, x < 2 ? juce::Colours::red : juce::Colours::blue);

    SimpleImageComponent c (picture);
    c.setSize (40, 20);
    auto plain = render (c);
    EXPECT_EQ (plain.getPixelAt (5, 10), juce::Colours::red);
    EXPECT_EQ (plain.getPixelAt (35, 10), juce::Colours::blue);

    // The picture is first stretched to 40 x 20 and then turned about (20, 10), so it covers x
    // from 10 to 30 and is cut off above and below. That is why (20, 3) is red, (20, 17) is blue
    // and (3, 10) lies outside it and stays transparent.
    c.m_rotation = 0.25; // a quarter turn clockwise: the left half goes to the top
    auto turned = render (c);
    EXPECT_EQ (turned.getPixelAt (20, 3).getRed(), 255);
    EXPECT_EQ (turned.getPixelAt (20, 17).getBlue(), 255);
    EXPECT_EQ (turned.getPixelAt (3, 10).getAlpha(), 0);
}
