// The drag control, the movable component and the thumb slider, driven with mouse events made
// in the test and a pointer the test moves (so the pointer-warping paths are seen too).
#include "BitmapWidgets.h"
#include "GuiTestSupport.h"
#include "ZSlider.h"

#include <cmath>

using namespace guitest;

namespace
{
/** Everything the owner's callables saw, in order. */
struct Gesture
{
    // One log takes both callbacks and values, so a test can compare the whole sequence, not only
    // the final value.
    std::vector<std::string> log;

    // Works for any control with these three callables. They capture this Gesture, so it must
    // outlive the bound control; the fixture holds it while the knobs and sliders are locals of
    // the test bodies.
    template <class C>
    void bind (C& c)
    {
        c.m_beginFun = [this] { log.push_back ("begin"); };
        c.m_endFun = [this] { log.push_back ("end"); };
        // Values are stored as text with four decimals, so 0.65f compares as "0.6500" and tiny
        // float differences don't matter.
        c.m_sendFun = [this] (float v) { log.push_back (juce::String (v, 4).toStdString()); };
    }
    // A moved-from vector has an unspecified content, so the clear is what guarantees that the
    // next gesture starts from an empty log.
    std::vector<std::string> take() { auto l = std::move (log); log.clear(); return l; }
};

using Log = std::vector<std::string>;

struct Knob : BitmapKnob
{
    Knob (bool inverted = false, bool ownsWheel = true) : BitmapKnob (makeStrip (16, 20, 20), 16, inverted, ownsWheel)
    {
        // Fixed fractions replace the real display size, which keeps the expected numbers the same
        // on every machine: one pixel of vertical travel is 9 / 900 = 0.01.
        m_invScreenWidth = 1.0f / 1600.0f;
        m_invScreenHeight = 1.0f / 900.0f;
        setBounds (100, 300, 20, 20);
    }
    std::vector<float> shown;
    // Records first and then forwards, so the frame view still receives the value that the tests
    // check afterwards.
    void showValue (float v) override { shown.push_back (v); BitmapKnob::showValue (v); }
};

struct DragControls : GuiFixture
{
    // Installs itself as the pointer backend when built and removes itself when destroyed, so each
    // test starts with its own position and an empty warp list.
    FakePointer pointer;
    Gesture gesture;

    /** Press at `from`, move the pointer by each step (one drag event per step), release. */
    template <class C>
    void drag (C& c, juce::Point<int> from, std::initializer_list<juce::Point<int>> steps, juce::ModifierKeys mods = button)
    {
        pointer.position = from;
        c.mouseDown (eventAt (c, from, mods));
        for (auto s : steps)
        {
            // Steps are added to wherever the pointer is now, which may be a place the control
            // warped it to. The event is made from the same position, so the two agree.
            pointer.position += s;
            c.mouseDrag (eventAt (c, pointer.position, mods));
        }
        c.mouseUp (eventAt (c, pointer.position, mods));
    }
};

struct ThumbLook : Component
{
    explicit ThumbLook (const juce::Image& image) : m_image (image) {}
    void paint (juce::Graphics& g) override { g.drawImageAt (m_image, 0, 0); }
    juce::Image m_image;
};
using Slider = ZSlider<ThumbLook>;
} // namespace

// Each row makes one press, one drag event and one release. With exponent 2 the distance is
// squared but keeps its sign: 0.1 becomes 0.01, so 0.2 goes to 0.21 or 0.19. The clamped rows move
// 200 pixels, which is 2.0 and far past either end.
TEST_F (DragControls, DraggingMovesTheValueByScreenDistanceWithFineAndInvertedForms)
{
    struct Case
    {
        const char* name;
        bool inverted;
        float exponent;
        juce::ModifierKeys mods;
        int dy; // pointer movement, screen pixels (negative is up)
        float start, expected;
    };
    // Sensitivity 9 over a 900-pixel screen: 10 pixels make 0.1.
    const Case cases[] = {
        { "up raises", false, 1.0f, button, -10, 0.2f, 0.3f },
        { "down lowers", false, 1.0f, button, 10, 0.2f, 0.1f },
        { "command is ten times finer", false, 1.0f, ctrl, -10, 0.2f, 0.21f },
        { "inverted lowers going up", true, 1.0f, button, -10, 0.2f, 0.1f },
        { "exponent 2 squares +0.1", false, 2.0f, button, -10, 0.2f, 0.21f },
        { "exponent 2 squares -0.1", false, 2.0f, button, 10, 0.2f, 0.19f },
        { "clamped at 1", false, 1.0f, button, -200, 0.5f, 1.0f },
        { "clamped at 0", false, 1.0f, button, 200, 0.5f, 0.0f },
    };
    for (auto& c : cases)
    {
        Knob knob (c.inverted);
        knob.m_exponent = c.exponent;
        knob.m_value = c.start;
        gesture.bind (knob);
        drag (knob, { 110, 500 }, { { 0, c.dy } }, c.mods);
        EXPECT_NEAR (knob.m_value, c.expected, 1e-6) << c.name;
        auto log = gesture.take();
        // Stops here on a wrong count, because front() and back() below need a log that isn't
        // empty.
        ASSERT_EQ (log.size(), 3u) << c.name; // begin, one value, end: the release sends nothing
        EXPECT_EQ (log.front(), "begin");
        EXPECT_EQ (log.back(), "end");
        EXPECT_EQ (knob.shown.back(), knob.m_value) << "the release shows the value";
        EXPECT_EQ (knob.m_frameView.m_value, knob.m_value);
    }
}

// Each 20-pixel step is worth 0.2, so the first one already takes 0.95 past the end. The later two
// change nothing, yet the value is still sent once per drag event.
TEST_F (DragControls, ValueStaysAtOneAndIsSentAgainAndTheCursorComesBack)
{
    Knob knob;
    knob.m_value = 0.95f;
    gesture.bind (knob);
    pointer.position = { 110, 500 };
    knob.mouseDown (eventAt (knob, pointer.position));
    EXPECT_EQ (knob.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NoCursor));
    for (int i = 0; i < 3; ++i)
    {
        pointer.position.y -= 20;
        knob.mouseDrag (eventAt (knob, pointer.position));
    }
    knob.mouseUp (eventAt (knob, pointer.position));
    EXPECT_EQ (gesture.take(), (Log { "begin", "1.0000", "1.0000", "1.0000", "end" }));
    EXPECT_EQ (knob.getMouseCursor(), juce::MouseCursor());
    EXPECT_EQ (pointer.position, (juce::Point<int> (110, 500))) << "the pointer reappears at the press point";
}

TEST_F (DragControls, NearTheScreenEdgeThePointerIsBroughtBackOrDragsOnRelativelyWhenWarpingIsRefused)
{
    for (bool refuse : { false, true })
    {
        Knob knob;
        knob.m_value = 0.0f;
        // Both passes share the fixture's pointer, so the flag and the list of warps are set
        // afresh for each.
        pointer.refuseWarps = refuse;
        pointer.warps.clear();
        pointer.position = { 110, 60 };
        knob.mouseDown (eventAt (knob, pointer.position));
        pointer.position.y = 25; // 35 pixels up, within 30 of the top
        knob.mouseDrag (eventAt (knob, pointer.position));
        EXPECT_NEAR (knob.m_value, 0.35f, 1e-6);
        // FakePointer records a warp before deciding whether to refuse it, so this check and the
        // next hold in both passes.
        ASSERT_FALSE (pointer.warps.empty());
        EXPECT_EQ (pointer.warps.back(), (juce::Point<int> (110, 60)));

        // After an accepted warp the pointer goes from 60 to 55, after a refused one from 25 to
        // 20. Both must add 5 x 0.01 = 0.05. A control that took the refused warp as done would
        // measure 20 against 60 and add 0.4 instead.
        pointer.position.y -= 5; // five more pixels up from wherever the pointer now is
        knob.mouseDrag (eventAt (knob, pointer.position));
        EXPECT_NEAR (knob.m_value, 0.4f, 1e-6) << "refused " << refuse;
        knob.mouseUp (eventAt (knob, pointer.position));
    }
}

TEST_F (DragControls, DoubleClickRestoresTheDefaultOnlyOnAnUndraggedSecondClick)
{
    Knob knob;
    knob.m_defaultFun = [] { return 0.5f; };
    gesture.bind (knob);
    const juce::Point<int> at { 110, 310 };

    knob.mouseDown (eventAt (knob, at));
    knob.mouseDoubleClick (eventAt (knob, at, button, 2));
    EXPECT_EQ (knob.m_value, 0.5f);
    // The first "begin" belongs to the press and the other three entries to the double click; no
    // release is sent in between.
    EXPECT_EQ (gesture.take(), (Log { "begin", "begin", "0.5000", "end" }));

    knob.m_value = 0.1f;
    knob.mouseDoubleClick (eventAt (knob, at, button, 3)); // a third click does nothing
    pointer.position = at;
    knob.mouseDown (eventAt (knob, at));
    // A single pixel is enough to count as a drag. It adds 0.01 to 0.1, and the double click that
    // follows must leave 0.11 alone.
    pointer.position.y -= 1;
    knob.mouseDrag (eventAt (knob, pointer.position));
    knob.mouseDoubleClick (eventAt (knob, at, button, 2)); // dragged since the press
    EXPECT_NEAR (knob.m_value, 0.11f, 1e-6);
}

TEST_F (DragControls, TheWheelStepsOwnedControlsAndOtherwiseScrollsTheParent)
{
    // Stands in for a scrolling parent and counts the wheel events that a child passes up. It is
    // declared before the knobs, so it outlives its child.
    struct Scroller : Component
    {
        int scrolled = 0;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++scrolled; }
    } parent;

    Knob owning (false, true), notOwning (false, false);
    parent.addAndMakeVisible (notOwning);
    for (auto* k : { &owning, &notOwning })
        k->m_value = 0.5f;
    gesture.bind (owning);

    // Half a wheel unit is worth 0.15, and a tenth of that, 0.015, with the command key. The step
    // of -5 would be -1.5, so it stops at 0.
    owning.mouseWheelMove (eventAt (owning, { 110, 310 }), wheel (0.5f));
    EXPECT_FLOAT_EQ (owning.m_value, 0.65f);
    EXPECT_EQ (gesture.take(), (Log { "begin", "0.6500", "end" }));
    owning.mouseWheelMove (eventAt (owning, { 110, 310 }, ctrl), wheel (0.5f));
    EXPECT_FLOAT_EQ (owning.m_value, 0.665f);
    owning.mouseWheelMove (eventAt (owning, { 110, 310 }), wheel (-5.0f));
    EXPECT_EQ (owning.m_value, 0.0f);

    notOwning.mouseWheelMove (eventAt (notOwning, { 110, 310 }), wheel (0.5f));
    EXPECT_EQ (parent.scrolled, 1);
    EXPECT_EQ (notOwning.m_value, 0.5f);
    // For a knob that doesn't own the wheel, the command key decides who gets the event rather
    // than how fine the step is: the knob moves by the full 0.15 and the parent's count stays at
    // 1.
    notOwning.mouseWheelMove (eventAt (notOwning, { 110, 310 }, ctrl), wheel (0.5f)); // full step with command
    EXPECT_FLOAT_EQ (notOwning.m_value, 0.65f);
    EXPECT_EQ (parent.scrolled, 1);
}

TEST_F (DragControls, ADragableComponentKeepsTheGrabbedPointUnderThePointer)
{
    Component parent;
    parent.setBounds (50, 40, 400, 300);
    DragableComponent mover;
    mover.setBounds (100, 100, 30, 20);
    parent.addAndMakeVisible (mover);

    // The parent has no parent of its own, so its bounds are screen coordinates and the component
    // starts at 150, 140 on the screen.
    pointer.position = { 50 + 100 + 7, 40 + 100 + 5 }; // 7, 5 inside the component
    mover.mouseDown (eventAt (mover, pointer.position));
    EXPECT_EQ (mover.getMouseCursor(), juce::MouseCursor()); // stays visible without m_hideCursor
    // Only the event carries the new point; the fake pointer stays at 157, 145. The expected
    // position is 193, 155 within the parent.
    mover.mouseDrag (eventAt (mover, { 250, 200 }));
    EXPECT_EQ (mover.getPosition(), (juce::Point<int> (250 - 7 - 50, 200 - 5 - 40)));
    mover.mouseUp (eventAt (mover, { 250, 200 }));
}

TEST_F (DragControls, ThumbPlacementFollowsTheValue)
{
    // The thumb can travel 200 - 20 = 180 pixels, and an upright slider has 1 at the top, so y is
    // (1 - v) x 180.
    Slider upright (true, makeImage (20, 20, juce::Colours::red), 0.1f);
    upright.setSize (20, 200);
    for (auto [v, y] : { std::pair { 0.0f, 180 }, { 0.5f, 90 }, { 1.0f, 0 } })
    {
        upright.placePointer (v);
        EXPECT_EQ (upright.m_pointer.getY(), y) << v;
    }

    Slider lying (false, makeImage (30, 10, juce::Colours::red), 0.1f);
    // Must be set before setSize, which triggers the layout that asks for it. The thumb then lands
    // at 0.5 x (300 - 30) = 135.
    lying.m_requestFun = [] { return 0.5f; };
    lying.setSize (300, 10); // resized asks the owner for the value
    EXPECT_EQ (lying.m_pointer.getBounds(), juce::Rectangle<int> (135, 0, 30, 10));
    EXPECT_EQ (lying.m_value, 0.0f) << "the layout does not store the requested value";
    for (float v : { 0.0f, -0.3f })
    {
        lying.placePointer (v);
        EXPECT_EQ (lying.m_pointer.getX(), 0);
    }
}

TEST_F (DragControls, ThumbDragsWithExponentAndFineKeyAndPutsThePointerBackOnTheThumb)
{
    Slider s (true, makeImage (20, 20, juce::Colours::red), 0.1f);
    s.setBounds (0, 0, 20, 200);
    s.m_pointer.m_invScreenHeight = 1.0f / 900.0f;
    s.m_exponent = 2.0f;
    // Unlike the layout, placePointer stores the value as well as moving the thumb, so the drag
    // below starts from 0.5.
    s.placePointer (0.5f);
    gesture.bind (s);

    auto& thumb = s.m_pointer;
    const juce::Point<int> grab { 5, 95 }; // 5, 5 inside the thumb at y 90
    thumb.mouseDown (eventAt (thumb, grab));
    thumb.mouseDrag (eventAt (thumb, grab + juce::Point<int> (0, -3)));
    EXPECT_NEAR (s.m_value, 0.51f, 1e-6); // 3 pixels squared over 900
    // Distance is measured from the previous event: another 3 pixels give 0.01, and a tenth of it
    // with the command key. Measured from the press, 6 pixels squared would give 0.04 before the
    // fine factor.
    thumb.mouseDrag (eventAt (thumb, grab + juce::Point<int> (0, -6), ctrl));
    EXPECT_NEAR (s.m_value, 0.511f, 1e-6);
    thumb.mouseUp (eventAt (thumb, grab + juce::Point<int> (0, -6)));

    ASSERT_FALSE (pointer.warps.empty());
    // The thumb has moved since the press, so the target is its new position plus the grab offset
    // of 5, 5, not the old press point.
    EXPECT_EQ (pointer.warps.back(), thumb.getScreenPosition() + juce::Point<int> (5, 5));
    EXPECT_EQ (gesture.take().size(), 4u);

    // A default beyond the range shows the two paths apart: the slider keeps 1.0 while the owner
    // is sent 1.5.
    s.m_defaultFun = [] { return 1.5f; };
    thumb.mouseDown (eventAt (thumb, { 5, 95 }));
    thumb.mouseDoubleClick (eventAt (thumb, { 5, 95 }, button, 2));
    EXPECT_EQ (s.m_value, 1.0f);
    EXPECT_EQ (gesture.take(), (Log { "begin", "begin", "1.5000", "end" })); // sent unclamped

    s.m_noDoubleClickReset = true;
    s.placePointer (0.2f);
    thumb.mouseDown (eventAt (thumb, thumb.getScreenPosition()));
    thumb.mouseDoubleClick (eventAt (thumb, thumb.getScreenPosition(), button, 2));
    EXPECT_EQ (s.m_value, 0.2f);
}

TEST_F (DragControls, ThumbSliderWheelHonoursReversedDirectionAndClamps)
{
    Slider s (false, makeImage (30, 10, juce::Colours::red), 0.1f);
    s.setBounds (0, 0, 300, 10);
    gesture.bind (s);
    s.placePointer (0.5f);
    s.mouseWheelMove (eventAt (s, { 1, 1 }), wheel (1.0f));
    EXPECT_FLOAT_EQ (s.m_value, 0.6f);
    // The reversed flag turns the same positive delta into a step down, from 0.6 to 0.5.
    s.mouseWheelMove (eventAt (s, { 1, 1 }, ctrl), wheel (1.0f, true));
    EXPECT_FLOAT_EQ (s.m_value, 0.5f); // the command key plays no part
    s.placePointer (1.0f);
    gesture.take();
    // Already at the top, the slider still runs a full gesture and sends its unchanged value.
    s.mouseWheelMove (eventAt (s, { 1, 1 }), wheel (1.0f));
    EXPECT_EQ (gesture.take(), (Log { "begin", "1.0000", "end" }));
}
