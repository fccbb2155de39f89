// The wheels and knobs of the playing page: the strips they show, the wheel's mouse rules and
// spring-back, the knobs' drag tuning, light strip and flash opacity, and host or preset values
// out of range (limited to 0..1, NaN as 0) before they pick a frame.
#include "GuiTestSupport.h"
#include "Knobs.h"
#include "ResourcesPool.h"
#include "VorlakLookAndFeel.h"

#include <cmath>
#include <limits>

using namespace guitest;

namespace
{
using Log = std::vector<std::string>;

// Widgets are driven by handing them mouse events directly; what they report comes back through
// bind's callbacks as text in log, so a test can compare a whole gesture, values and order
// together.
struct KnobTest : GuiFixture
{
    SharedSingleton<VorlakLookAndFeel, true>::User lookAndFeel;
    const ResourcesPool& pool = ResourcesPool::get();
    FakePointer pointer;
    Log log;

    // The callbacks capture the fixture, so a bound control must not outlive it; the tests bind
    // only their own locals. The default of 0.77 is a value no test here sets otherwise, which
    // makes it easy to recognise in the log.
    template <class C>
    void bind (C& c)
    {
        c.m_beginFun = [this] { log.push_back ("begin"); };
        c.m_endFun = [this] { log.push_back ("end"); };
        c.m_sendFun = [this] (float v) { log.push_back (juce::String (v, 3).toStdString()); };
        c.m_defaultFun = [] { return 0.77f; };
    }

    Log take() { auto l = std::move (log); log.clear(); return l; }

    // One whole gesture with a single drag step. Screen y grows downwards, so a negative dy moves
    // up and raises the value. The fake pointer is moved before each event so that it and the
    // event's position agree.
    template <class C>
    void drag (C& c, juce::Point<int> from, int dy, juce::ModifierKeys mods = button)
    {
        pointer.position = from;
        c.mouseDown (eventAt (c, from, mods));
        pointer.position.y += dy;
        c.mouseDrag (eventAt (c, pointer.position, mods));
        c.mouseUp (eventAt (c, pointer.position, mods));
    }
};

/** Frame `index` of a pool strip of 128 frames. */
juce::Image frameOf (const juce::Image& strip, int index)
{
    // The frames are stacked downwards: with 50-px frames the strip is 6400 px high and frame 100
    // starts at y = 5000.
    const int h = strip.getHeight() / 128;
    return strip.getClippedImage ({ 0, index * h, strip.getWidth(), h });
}

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
} // namespace

//==============================================================================
TEST_F (KnobTest, EachClassShowsItsOwnStripsWithTheLightStripOnTop)
{
    struct Case
    {
        const char* what;
        std::unique_ptr<FlashKnob> knob;
        const juce::Image *strip, *light;
        int frame;
    };
    Case cases[] = {
        { "guitar knob", std::make_unique<VorlakGuitarKnob>(), &pool.guitar_knob, &pool.guitar_knob_light, 50 },
        { "small knob", std::make_unique<SmallKnob> (false), &pool.small_knob, &pool.small_knob_light, 40 },
        { "pitch knob", std::make_unique<SmallKnob> (true), &pool.pitch, &pool.pitch_light, 40 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (c.strip->isValid() && c.light->isValid());
        auto& k = *c.knob;
        EXPECT_EQ (k.m_frameView.m_frameCount, 128);
        EXPECT_EQ (k.m_frameView.m_frameHeight, c.frame);
        EXPECT_EQ (k.lightStrip.getBounds(), juce::Rectangle<int> (0, 0, c.frame, c.frame));
        ASSERT_EQ (k.getNumChildComponents(), 2);
        EXPECT_EQ (k.getChildComponent (1), &k.lightStrip) << "drawn over the knob's own strip";
        EXPECT_TRUE (samePixels (k.m_frameView.m_frames[100], frameOf (*c.strip, 100)));
        EXPECT_TRUE (samePixels (k.lightStrip.m_frames[100], frameOf (*c.light, 100)));
        EXPECT_FLOAT_EQ (k.m_sensitivity, 3.33757f);
        EXPECT_FLOAT_EQ (k.m_exponent, 0.97947f);
        EXPECT_FLOAT_EQ (k.m_smoothing, 0.994982f);
    }

    VorlakMidiWheel wheel (true);
    EXPECT_EQ (wheel.m_frameView.m_frameCount, 128);
    EXPECT_TRUE (samePixels (wheel.m_frameView.m_frames[7], frameOf (pool.midi_wheel, 7)));
    EXPECT_FLOAT_EQ (wheel.m_sensitivity, 9.0f) << "the wheels keep the framework's tuning";
    EXPECT_TRUE (wheel.followsHost);
}

TEST_F (KnobTest, HostValuesAreLimitedBeforeTheyPickAFrame)
{
    struct Case
    {
        float value;
        int frame;
        float stored;
    };
    // 1.0 must give 127, the last of 128 frames, and not 128. Infinity is limited like any large
    // number and goes to the top, while NaN goes to 0.
    const Case cases[] = {
        { 0.5f, 64, 0.5f }, { 1.0f, 127, 1.0f }, { 0.999f, 127, 0.999f }, { 0.0f, 0, 0.0f },
        { 1.5f, 127, 1.0f }, { -0.2f, 0, 0.0f }, { -7.0f, 0, 0.0f }, { notANumber, 0, 0.0f },
        { std::numeric_limits<float>::infinity(), 127, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        SmallKnob knob (false);
        VorlakMidiWheel wheel (false);
        // 0.3 belongs to none of the expected frames, so a showValue that left the strip alone
        // would fail each case.
        knob.m_frameView.m_value = wheel.m_frameView.m_value = 0.3f;   // a frame from before
        for (BitmapKnob* k : { (BitmapKnob*) &knob, (BitmapKnob*) &wheel })
        {
            k->m_value = c.value;   // what the page writes from the plug-in
            // The value shown has to be the control's own: another one moves just the light strip.
            // NaN is unequal even to itself, so comparing raw values would miss that case.
            k->showValue (k->m_value);
            EXPECT_EQ (k->m_frameView.frameIndexFor (k->m_frameView.m_value), c.frame);
            // showValue also writes the limited value back, 1.5 becoming 1.0, because a later drag
            // adds to m_value.
            EXPECT_EQ (k->m_value, c.stored) << "a drag goes on from a real value";
        }
        EXPECT_EQ (knob.lightStrip.frameIndexFor (knob.lightStrip.m_value), c.frame);
    }

    // A drag from a NaN the page wrote sends real values.
    SmallKnob knob (false);
    bind (knob);
    knob.m_value = notANumber;
    // This call replaces the NaN in m_value by 0; without that the drag's sum would be NaN again,
    // as any sum with NaN is.
    knob.showValue (notANumber);
    drag (knob, { 100, 500 }, -5);
    for (const auto& entry : take())
        EXPECT_EQ (entry.find ("nan"), std::string::npos) << entry;
}

TEST_F (KnobTest, ShowingAnotherValueMovesOnlyTheLightStrip)
{
    VorlakGuitarKnob knob;
    knob.m_value = 0.25f;
    knob.showValue (0.25f);
    EXPECT_EQ (knob.m_frameView.m_value, 0.25f);
    EXPECT_EQ (knob.lightStrip.m_value, 0.25f);

    // m_value still holds 0.25, and only a value equal to it moves the knob's own strip. The
    // comparisons here are exact because 0.25 and 0.75 have exact binary forms.
    knob.showValue (0.75f);
    EXPECT_EQ (knob.m_frameView.m_value, 0.25f);
    EXPECT_EQ (knob.lightStrip.m_value, 0.75f);
    EXPECT_EQ (knob.m_value, 0.25f);
}

TEST_F (KnobTest, FlashLevelSetsTheLightOpacity)
{
    // Opacity is the square root of the level, kept within 0.001..1: 0.64 gives 0.8, 3.0 stops at
    // 1 and 0 still leaves 0.001.
    const std::pair<float, float> cases[] = { { 0.0f, 0.001f }, { 0.25f, 0.5f }, { 0.64f, 0.8f }, { 1.0f, 1.0f }, { 3.0f, 1.0f } };
    for (auto [level, opacity] : cases)
    {
        SmallKnob knob (true);
        knob.envelope = 0.0f;
        knob.flashStep (level);
        EXPECT_FLOAT_EQ (knob.getLightOpacity(), opacity) << level;
        EXPECT_NEAR (knob.lightStrip.getAlpha(), opacity, 1.0f / 255.0f) << level;
    }

    // Decay by 0.9 per page tick: 1 -> 0.81 after two ticks, opacity 0.9.
    VorlakGuitarKnob knob;
    knob.envelope = 0.0f;
    knob.flashStep (1.0f);
    knob.flashStep (0.0f);
    knob.flashStep (0.0f);
    EXPECT_FLOAT_EQ (knob.getLightOpacity(), 0.9f);
}

TEST_F (KnobTest, KnobDragsAreSmoothedAndCurvedWheelsAreLinear)
{
    // One drag step of dy pixels upwards over a display of height H: the knob adds
    // (0.994982 x dy x 3.33757 / H)^0.97947, the wheel dy x 9 / H.
    for (int dy : { 10, 40 })
    {
        SCOPED_TRACE (dy);
        VorlakGuitarKnob knob;
        VorlakMidiWheel wheel (false);
        for (BitmapKnob* k : { (BitmapKnob*) &knob, (BitmapKnob*) &wheel })
        {
            k->setBounds (0, 0, 30, 50);
            // Starting low leaves room below 1: on a 1080-px display 40 pixels take the wheel to
            // about 0.433 and the knob to about 0.228, so no limit disturbs the formulas.
            k->m_value = 0.1f;
        }
        drag (knob, { 5, 500 }, -dy);
        drag (wheel, { 5, 500 }, -dy);

        const double H = 1.0 / knob.m_invScreenHeight;
        const double s = 0.994982 * dy * 3.33757 / H;
        EXPECT_NEAR (knob.m_value, 0.1 + std::pow (s, 0.97947), 1e-5);
        EXPECT_NEAR (wheel.m_value, 0.1 + dy * 9.0 / H, 1e-5);
    }

    // The knobs keep the base's double click (to the default) and wheel steps.
    SmallKnob knob (false);
    bind (knob);
    knob.mouseDown (eventAt (knob, { 3, 3 }, button));
    knob.mouseUp (eventAt (knob, { 3, 3 }));
    // A double click follows a first click; the entries of that click are dropped so that the log
    // holds just the double click's.
    take();
    knob.mouseDoubleClick (eventAt (knob, { 3, 3 }, button, 2));
    EXPECT_EQ (take(), (Log { "begin", "0.770", "end" }));
    knob.mouseWheelMove (eventAt (knob, { 3, 3 }), wheel (0.5f));
    EXPECT_FLOAT_EQ (knob.m_value, 0.92f);
}

//==============================================================================
TEST_F (KnobTest, WheelTakesTheMouseOnlyInItsLeftColumn)
{
    VorlakMidiWheel wheel (true);
    wheel.setBounds (0, 0, 30, 51);
    // The column is 12 px wide, x from 0 to 11, over the full height, y from 0 to 50. (29, 10)
    // lies inside the bounds and is still refused.
    const std::tuple<int, int, bool> cases[] = {
        { 0, 0, true }, { 11, 50, true }, { 6, 25, true }, { 12, 10, false }, { 29, 10, false },
        { 5, 51, false }, { -1, 5, false }, { 5, -1, false },
    };
    for (auto [x, y, hit] : cases)
        EXPECT_EQ (wheel.hitTest (x, y), hit) << x << ", " << y;
}

TEST_F (KnobTest, PitchWheelSpringsBackAfterTheGestureModulationWheelStays)
{
    struct Case
    {
        bool springBack;
        Log expected;
    };
    const Case cases[] = {
        { true, { "begin", "0.600", "end", "0.500" } },
        { false, { "begin", "0.600", "end" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.springBack);
        VorlakMidiWheel wheel (c.springBack);
        wheel.setBounds (0, 0, 30, 51);
        wheel.m_value = 0.5f;
        bind (wheel);

        pointer.position = { 5, 500 };
        wheel.mouseDown (eventAt (wheel, pointer.position, button));
        EXPECT_FALSE (wheel.followsHost) << "the page leaves a held wheel alone";
        // A whole number of pixels near 0.1 of travel: what it gives depends on the screen height.
        const int pixels = (int) std::lround (0.1 / 9.0 / wheel.m_invScreenHeight);
        // With a screen height of 1080 the 0.1 is exactly 12 pixels and moved is 0.6; with 1000 it
        // is 11 pixels and 0.599. Hence the expected value is worked out and not written down.
        const float moved = 0.5f + (float) pixels * 9.0f * wheel.m_invScreenHeight;
        pointer.position.y -= pixels;
        wheel.mouseDrag (eventAt (wheel, pointer.position, button));
        EXPECT_FALSE (wheel.followsHost);
        wheel.mouseUp (eventAt (wheel, { 400, 900 }));   // released anywhere
        EXPECT_TRUE (wheel.followsHost);
        auto sent = take();
        ASSERT_EQ (sent.size(), c.expected.size());
        EXPECT_NEAR (std::stof (sent[1]), moved, 0.0006f);
        // The measured value is checked above, so the nominal one takes its place and the rest
        // compares as text. The order matters: the pitch wheel's 0.500 goes out after "end",
        // outside the gesture.
        sent[1] = c.expected[1];
        EXPECT_EQ (sent, c.expected);
        EXPECT_NEAR (wheel.m_value, moved, 0.002f) << "the frame follows the plug-in on the next tick";
    }
}

TEST_F (KnobTest, WheelIgnoresDoubleClicksAndTheMouseWheelWithoutScrollingThePage)
{
    struct Page : Component
    {
        // Counts events that reach the parent: JUCE's default mouseWheelMove passes them upwards,
        // so the wheel has to swallow them to keep this at 0.
        int wheelEvents = 0;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++wheelEvents; }
    } page;
    page.setSize (200, 200);
    VorlakMidiWheel wheel (true);
    page.addAndMakeVisible (wheel);
    wheel.setBounds (10, 10, 30, 51);
    wheel.m_value = 0.3f;
    bind (wheel);

    wheel.mouseDoubleClick (eventAt (wheel, { 15, 15 }, button, 2));
    // Qualified because the local wheel hides the helper function of that name.
    wheel.mouseWheelMove (eventAt (wheel, { 15, 15 }), guitest::wheel (1.0f));
    wheel.mouseWheelMove (eventAt (wheel, { 15, 15 }, ctrl), guitest::wheel (-1.0f));
    EXPECT_TRUE (take().empty());
    EXPECT_EQ (wheel.m_value, 0.3f);
    EXPECT_EQ (page.wheelEvents, 0);
}
