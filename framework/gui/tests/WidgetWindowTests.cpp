// The widgets in a real window on an X display (a private Xvfb when none is set), driven through
// JUCE's own mouse path (the window's peer) with the real pointer warped along: drags, the
// fine key, the wheel, double clicks. Each widget's snapshot is written as a PNG under the build
// tree and compared with a small checked-in golden (every channel of every pixel within
// `goldenTolerance` levels). GORVANTH_UPDATE_GOLDEN=1 rewrites the goldens.
#include "Golden.h"
#include "BitmapWidgets.h"
#include "GuiTestSupport.h"
#include "WindowTestSupport.h"
#include "ZSlider.h"

#include <cmath>

using namespace guitest;

namespace
{
constexpr int goldenTolerance = 8;

// Runs while statics are initialised, so the display is chosen before a fixture starts JUCE.
const bool display = useXDisplay();

/** A knob strip: a dark disc with a light pointer turning from -135 to +135 degrees. */
juce::Image knobStrip (int frames, int size)
{
    // Frames are stacked downwards on a transparent background, frame i starting at y = i x size.
    juce::Image strip (juce::Image::ARGB, size, size * frames, true);
    juce::Graphics g (strip);
    for (int i = 0; i < frames; ++i)
    {
        const auto area = juce::Rectangle<float> (0.0f, (float) (i * size), (float) size, (float) size).reduced (3.0f);
        g.setColour (juce::Colour (0xff2b2f36));
        g.fillEllipse (area);
        g.setColour (juce::Colour (0xff8a93a3));
        g.drawEllipse (area, 2.0f);
        // Dividing by frames - 1 puts the last frame exactly on +135, so at least two frames are
        // needed. With 32 frames, i = 0 gives -135 and i = 31 gives 135.
        const float angle = juce::degreesToRadians (-135.0f + 270.0f * (float) i / (float) (frames - 1));
        const auto c = area.getCentre();
        // Angle 0 points straight up and grows clockwise; the cosine is negated because y grows
        // downwards.
        const auto tip = c + juce::Point<float> (std::sin (angle), -std::cos (angle)) * (area.getWidth() * 0.42f);
        g.setColour (juce::Colour (0xfff2c14e));
        g.drawLine ({ c, tip }, 3.0f);
    }
    return strip;
}

juce::Image lamp (bool lit, int w, int h)
{
    juce::Image img (juce::Image::ARGB, w, h, true);
    juce::Graphics g (img);
    g.setColour (juce::Colour (0xff1e2126));
    g.fillRoundedRectangle (img.getBounds().toFloat(), 4.0f);
    g.setColour (lit ? juce::Colour (0xff5ee06b) : juce::Colour (0xff3a4a3c));
    // The last call fixes the size, so the lamp is a circle half as wide as the image is high: 12
    // pixels for a height of 24.
    g.fillEllipse (img.getBounds().toFloat().reduced ((float) h * 0.25f).withSizeKeepingCentre ((float) h * 0.5f, (float) h * 0.5f));
    return img;
}

juce::Image buttonFace (bool down, int w, int h)
{
    juce::Image img (juce::Image::ARGB, w, h, true);
    juce::Graphics g (img);
    g.setColour (down ? juce::Colour (0xff44607e) : juce::Colour (0xff6f8fb3));
    g.fillRect (img.getBounds());
    g.setColour (down ? juce::Colour (0xff22303f) : juce::Colour (0xffdbe6f2));
    g.drawRect (img.getBounds(), 2);
    return img;
}

struct ThumbLook : Component
{
    explicit ThumbLook (const juce::Image& image) : m_image (image) {}
    void paint (juce::Graphics& g) override { g.drawImageAt (m_image, 0, 0); }
    juce::Image m_image;
};

struct TestWindow : Component
{
    BitmapKnob knob { knobStrip (32, 48), 32, false, true };
    BitmapSwitch toggle { lamp (true, 40, 24), lamp (false, 40, 24) };
    BitmapButton button { buttonFace (false, 48, 24), buttonFace (true, 48, 24) };
    // A horizontal slider 200 wide with a 16-pixel thumb leaves 184 pixels of travel, the figure
    // behind the positions expected below.
    ZSlider<ThumbLook> slider { false, buttonFace (false, 16, 16), 0.1f };
    // Thirteen frames, numbered 0 to 12, match the factor 12 in the knob's send callback.
    ImageSequenceComponent<int> sequence { makeStrip (13, 16, 64) };

    // Starts outside the 0 to 1 range, so a value that was never sent can't be mistaken for a real
    // one.
    float sent = -1.0f;
    int triggered = 0;

    TestWindow()
    {
        // An opaque component must paint its whole area; the fillAll in paint keeps that promise.
        setOpaque (true);
        knob.setBounds (20, 20, 48, 48);
        toggle.setBounds (20, 80, 40, 24);
        button.setBounds (70, 80, 48, 24);
        slider.setBounds (90, 30, 200, 16);
        sequence.setBounds (320, 20, 16, 64);
        // The casts give the list a single element type, which it needs for deduction from five
        // different classes.
        for (juce::Component* c : { (juce::Component*) &knob, (juce::Component*) &toggle, (juce::Component*) &button,
                                    (juce::Component*) &slider, (juce::Component*) &sequence })
            addAndMakeVisible (c);

        // The bindings an owner makes: the knob drives the frame of the sequence.
        knob.m_defaultFun = [] { return 0.25f; };
        // Rounds to the nearest frame, so the default of 0.25 selects 0.25 x 12 = 3.
        knob.m_sendFun = [this] (float v)
        {
            sent = v;
            sequence.m_value = juce::roundToInt (v * 12.0f);
            sequence.repaint();
        };
        button.m_triggerFun = [this] { ++triggered; };
        slider.m_sensitivity = 10.0f;
        slider.m_defaultFun = [] { return 0.5f; };
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff101215));
        g.setColour (juce::Colour (0xff3c4250)); // the slider's track
        g.fillRect (slider.getBounds().withSizeKeepingCentre (slider.getWidth(), 4));
    }
};

/** Drives the window's peer as the window system would, warping the real pointer along. */
struct Mouse
{
    // Both references must stay valid for as long as this object is used, so the fixture destroys
    // it before the window.
    TestWindow& window;
    juce::ComponentPeer& peer;
    juce::int64 time = 10000;

    void send (juce::Point<int> local, juce::ModifierKeys mods)
    {
        // The real pointer moves before the event is delivered, so a control that asks the desktop
        // for the position finds the same point as in the event.
        juce::Desktop::setMousePosition (window.localPointToGlobal (local));
        juce::ModifierKeys::currentModifiers = mods; // the keys, as the window system's key events would set them
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, local.toFloat(), mods,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time += 20);
    }

    /** A press, moves by `steps`, a release; `mods` may add the command key. */
    void drag (juce::Point<int> from, std::initializer_list<juce::Point<int>> steps, juce::ModifierKeys mods = {})
    {
        time += 2000; // never part of an earlier click run
        const auto held = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
        // A move without a button comes first, so the widget is already under the mouse when the
        // press arrives.
        send (from, {});
        send (from, held);
        auto p = from;
        // Steps add up from the press point in window coordinates, whatever warping the control
        // does; each send puts the real pointer back on that path.
        for (auto s : steps)
            send (p += s, held);
        send (p, mods);
    }

    // With no steps, a drag is only a press and a release at the same point.
    void click (juce::Point<int> at) { drag (at, {}); }

    void doubleClick (juce::Point<int> at)
    {
        // The second press comes 40 ms after the first at the same point, and without the 2000 ms
        // gap that drag adds, so JUCE counts it as a double click.
        click (at);
        send (at, juce::ModifierKeys::leftButtonModifier);
        send (at, {});
    }

    void wheel (juce::Point<int> at, float deltaY, juce::ModifierKeys mods = {})
    {
        // Puts the pointer on the target and sets the modifier keys first, since the wheel call
        // itself carries no modifiers.
        send (at, mods);
        juce::MouseWheelDetails w {};
        w.deltaY = deltaY;
        peer.handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), time += 20, w);
    }
};

struct WidgetWindow : WindowTest
{
    std::unique_ptr<TestWindow> window;
    std::unique_ptr<Mouse> mouse;

    void SetUp() override
    {
        WindowTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be checked here
        // before a window is made.
        if (IsSkipped())
            return;

        window = std::make_unique<TestWindow>();
        window->setBounds (100, 100, 360, 120);
        window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window->setVisible (true);
        // The peer exists only once the component is on the desktop, and Mouse takes a reference
        // to it.
        ASSERT_NE (window->getPeer(), nullptr);
        mouse = std::make_unique<Mouse> (Mouse { *window, *window->getPeer() });
    }

    void TearDown() override
    {
        // The mouse goes before the window it refers to. After a skip both pointers are null and
        // the resets do nothing.
        mouse.reset();
        window.reset();
        WindowTest::TearDown();
    }

    /** Writes the snapshot of `c` and compares it with its golden. */
    void checkSnapshot (juce::Component& c, const juce::String& name)
    {
        const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
        const auto outDir = juce::File (GORVANTH_GUI_SNAPSHOT_DIR);
        outDir.createDirectory();
        // Written before the comparison, so a failing run leaves its picture behind to look at.
        writePng (image, outDir.getChildFile (name + ".png"));

        const auto golden = juce::File (GORVANTH_GUI_GOLDEN_DIR).getChildFile (name + ".png");
        // The golden is written and then read back below, so an update run still checks that the
        // file can be loaded.
        if (gvn::test::updateGoldenRequested())
            writePng (image, golden);

        const auto expected = juce::ImageFileFormat::loadFrom (golden);
        ASSERT_TRUE (expected.isValid()) << "missing golden " << golden.getFullPathName();
        // Equal bounds are required before the loop, which reads both images at the same
        // coordinates.
        ASSERT_EQ (expected.getBounds(), image.getBounds()) << name;
        int worst = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto a = image.getPixelAt (x, y), b = expected.getPixelAt (x, y);
                // The channels are unsigned bytes that widen to int before the subtraction, so a
                // negative difference doesn't wrap around. Only the largest one over the whole
                // image is kept.
                worst = std::max ({ worst, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                    std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
            }
        EXPECT_LE (worst, goldenTolerance) << name << ": compare " << outDir.getChildFile (name + ".png").getFullPathName();
    }

    static void writePng (const juce::Image& image, const juce::File& file)
    {
        // JUCE's stream would otherwise add the new picture after the old one's bytes.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    // Bounds are relative to the parent, so the result is in window coordinates only for direct
    // children of the window.
    juce::Point<int> centreOf (juce::Component& c) { return c.getBounds().getCentre(); }
};
} // namespace

TEST_F (WidgetWindow, KnobFollowsDragsFineDragsWheelAndDoubleClick)
{
    auto& knob = window->knob;
    // These tests use the real display, so expected values are worked out from its size instead of
    // being fixed.
    const auto screenH = (float) juce::Desktop::getInstance().getDisplays().displays[0].totalArea.getHeight();
    ASSERT_FLOAT_EQ (knob.m_invScreenHeight, 1.0f / screenH);
    const auto press = window->localPointToGlobal (centreOf (knob));

    mouse->drag (centreOf (knob), { { 0, -16 }, { 0, -16 }, { 0, -16 }, { 0, -16 } });
    // Four steps of 16 make 64 pixels. On a screen 1080 high that is 64 x 9 / 1080 = 0.533, which
    // picks frame 17 of 32.
    const float afterDrag = 64.0f * 9.0f / screenH;
    EXPECT_NEAR (knob.m_value, afterDrag, 1e-5);
    EXPECT_EQ (window->sent, knob.m_value);
    EXPECT_EQ (juce::Desktop::getInstance().getMousePosition(), press) << "the pointer is put back where the drag began";
    EXPECT_EQ (knob.getMouseCursor(), juce::MouseCursor());
    EXPECT_EQ (knob.m_frameView.frameIndexFor (knob.m_frameView.m_value), (int) (32.0f * afterDrag));
    checkSnapshot (knob, "knob-dragged");

    mouse->drag (centreOf (knob), { { 0, -32 }, { 0, -32 } }, juce::ModifierKeys::ctrlModifier);
    // The same 64 pixels again, in two steps, add only a tenth: 0.053 on that screen.
    EXPECT_NEAR (knob.m_value, afterDrag + 0.1f * afterDrag, 1e-5) << "ten times finer with the command key";

    const float beforeWheel = knob.m_value;
    mouse->wheel (centreOf (knob), 0.5f);
    EXPECT_NEAR (knob.m_value, beforeWheel + 0.15f, 1e-5);

    mouse->doubleClick (centreOf (knob));
    EXPECT_EQ (knob.m_value, 0.25f);
    // The reset reaches the sequence through the send callback, which shows that a double click
    // informs the owner too.
    EXPECT_EQ (window->sequence.m_value, 3);
    checkSnapshot (window->sequence, "sequence-frame3");
}

TEST_F (WidgetWindow, SwitchAndButtonRespondToClicks)
{
    mouse->click (centreOf (window->toggle));
    EXPECT_TRUE (window->toggle.m_state);
    checkSnapshot (window->toggle, "switch-on");
    mouse->click (centreOf (window->toggle));
    EXPECT_FALSE (window->toggle.m_state);

    mouse->click (centreOf (window->button));
    EXPECT_EQ (window->triggered, 1);
    // From the button's centre at y = 92 the release lands at 152, below the window's height of
    // 120, and must not trigger.
    mouse->drag (centreOf (window->button), { { 0, 60 } }); // released outside
    EXPECT_EQ (window->triggered, 1);

    // With this set, the button keeps its pressed look after the release, which is what the
    // snapshot records.
    window->button.m_stayDown = true;
    mouse->click (centreOf (window->button));
    EXPECT_EQ (window->triggered, 2);
    checkSnapshot (window->button, "button-down");
}

TEST_F (WidgetWindow, ThumbSliderDragsWheelsResetsAndPutsThePointerBackOnTheThumb)
{
    auto& s = window->slider;
    const auto screenW = (float) juce::Desktop::getInstance().getDisplays().displays[0].totalArea.getWidth();
    // A lambda, because the thumb moves during the test and each use needs its present place. The
    // thumb's bounds are relative to the slider, so the slider's position is added.
    const auto thumbCentre = [&] { return s.getPosition() + s.m_pointer.getBounds().getCentre(); };

    mouse->drag (thumbCentre(), { { 30, 0 }, { 30, 0 }, { 32, 0 } });
    // The steps add up to 92 pixels. On a screen 1920 wide that gives 0.479 and a thumb at x = 88
    // of its 184 pixels of travel.
    const float expected = 92.0f * 10.0f / screenW;
    EXPECT_NEAR (s.m_value, expected, 1e-5);
    EXPECT_EQ (s.m_pointer.getX(), (int) (expected * (200.0f - 16.0f)));
    EXPECT_EQ (juce::Desktop::getInstance().getMousePosition(), window->localPointToGlobal (thumbCentre()))
        << "the pointer reappears on the thumb at the grabbed spot";
    checkSnapshot (s, "slider-dragged");

    mouse->wheel (thumbCentre(), 1.0f);
    EXPECT_NEAR (s.m_value, expected + 0.1f, 1e-5);

    mouse->doubleClick (thumbCentre());
    EXPECT_EQ (s.m_value, 0.5f);
    // Half of the 184 pixels of travel.
    EXPECT_EQ (s.m_pointer.getX(), 92);
}

TEST_F (WidgetWindow, TheWholeWindow)
{
    // Assigning the value runs no callback, and the picture changes only through showValue. Here
    // 0.6 selects frame 19 of 32.
    window->knob.m_value = 0.6f;
    window->knob.showValue (0.6f);
    window->toggle.m_state = true;
    window->slider.placePointer (0.3f);
    // Set by hand because the send callback has not run; 7 is also what it would choose for 0.6,
    // as 7.2 rounds to 7.
    window->sequence.m_value = 7;
    checkSnapshot (*window, "window");
}
