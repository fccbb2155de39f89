// The value read-out and its manager, the check box, the text field and the OK window: what
// they show, what each click or key does, and how a page's one read-out is replaced and faded.
#include "ComponentAction.h"
#include "FormWidgets.h"
#include "GuiTestSupport.h"
#include "ResourcesPool.h"
#include "SmallDisplay.h"
#include "VorlakLookAndFeel.h"

using namespace guitest;

namespace
{
// Shared by the tests below. The look-and-feel handle is built before a test body runs and lives
// until after its locals are gone, so widgets made in a test stay within its lifetime. Time moves
// only when a test advances the clock.
struct FormTest : GuiFixture
{
    SharedSingleton<VorlakLookAndFeel, true>::User lookAndFeel;
    const ResourcesPool& pool = ResourcesPool::get();
    ManualClock clock;
};

// Paints the component and its children straight into an image, with no window or message loop.
// The image starts cleared, so pixels nobody paints stay transparent. The `true` passed to the
// paint call ignores the component's own alpha level. The component needs a non-zero size first.
juce::Image render (juce::Component& c)
{
    juce::Image img (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (img);
    c.paintEntireComponent (g, true);
    return img;
}

// Looks at direct children only, in z-order from back to front. The pointers are borrowed and go
// stale once a manager replaces or fades its read-out.
std::vector<SmallDisplay*> displaysIn (juce::Component& parent)
{
    std::vector<SmallDisplay*> found;
    for (auto* c : parent.getChildren())
        if (auto* d = dynamic_cast<SmallDisplay*> (c))
            found.push_back (d);
    return found;
}

/** Pixels of the image that are not fully transparent. */
int litPixels (const juce::Image& img, juce::Rectangle<int> area)
{
    int n = 0;
    // Only pixels brighter than 0.8 add to the count, so white text registers while dark or
    // untouched pixels count as zero.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += img.getPixelAt (x, y).getBrightness() > 0.8f ? 1 : 0;
    return n;
}
} // namespace

//==============================================================================
TEST_F (FormTest, ReadOutPopsOnTopAndANewerOneReplacesItAtOnce)
{
    // The manager is given a reference to the actions, so the actions are declared first and
    // destroyed last.
    ComponentAction actions;
    SmallDisplay::Manager manager (actions);
    Component page;
    page.setSize (200, 100);
    juce::Component knob;
    // A sibling already on the page gives the topmost check below something to be in front of.
    page.addAndMakeVisible (knob);

    EXPECT_NO_THROW (manager.TryKillDisplay()) << "nothing shown: nothing to fade";
    EXPECT_EQ (actions.base().getNumRunning(), 0);

    // The last two arguments become the top-left corner; the read-out brings its own size of 41 by
    // 13.
    manager.popDisplay ([] { return juce::String ("0.50"); }, page, 30, 40);
    auto* first = manager.getCurrentDisplay();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getBounds(), juce::Rectangle<int> (30, 40, 41, 13));
    EXPECT_TRUE (first->isVisible());
    EXPECT_TRUE (first->isAlwaysOnTop());
    EXPECT_EQ (page.juce::Component::getChildren().getLast(), first) << "topmost child";
    EXPECT_FALSE (first->hitTest (5, 5));
    // Both flags start true, so the check passes only if the call really writes false into them.
    bool self = true, children = true;
    first->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);

    // A second gesture before the first read-out faded: exactly one read-out, the newer, and
    // the old one went without a fade (no snapshot runs).
    juce::Component::SafePointer<juce::Component> old (first);
    // From here `first` dangles. Only the safe pointer, which JUCE clears when its component is
    // deleted, may still be asked about the old read-out.
    manager.popDisplay ([] { return juce::String ("0.75"); }, page, 60, 40);
    EXPECT_EQ (old.getComponent(), nullptr);
    const auto shown = displaysIn (page);
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0]->currentText(), "0.75");
    EXPECT_EQ (actions.base().getNumRunning(), 0);
}

TEST_F (FormTest, KillFadesASnapshotAndForgetsTheReadOut)
{
    ComponentAction actions;
    SmallDisplay::Manager manager (actions);
    Component page;
    page.setSize (200, 100);

    manager.popDisplay ([] { return juce::String ("12"); }, page, 10, 10);
    manager.TryKillDisplay();
    EXPECT_EQ (manager.getCurrentDisplay(), nullptr);
    EXPECT_TRUE (displaysIn (page).empty()) << "the read-out itself is gone at once";
    EXPECT_EQ (actions.base().getNumRunning(), 1) << "its snapshot fades";
    // No read-out is left on the page, so this single child is the fading snapshot.
    EXPECT_EQ (page.getNumChildComponents(), 1);

    manager.TryKillDisplay();
    EXPECT_EQ (actions.base().getNumRunning(), 1) << "a second kill does nothing";

    // Advancing the clock runs nothing by itself; the timer callback is called by hand to make the
    // fade notice. One tick after 100 units must be enough to finish it.
    clock.advance (100);
    actions.base().timerCallback();
    EXPECT_EQ (actions.base().getNumRunning(), 0);
    EXPECT_EQ (page.getNumChildComponents(), 0) << "the snapshot leaves at the end";

    // A manager that goes with its read-out still shown deletes it.
    juce::Component::SafePointer<juce::Component> left;
    {
        // The inner scope ends this manager while the page and the actions live on, so the
        // deletion can be observed from outside.
        SmallDisplay::Manager other (actions);
        other.popDisplay ([] { return juce::String ("x"); }, page, 0, 0);
        left = other.getCurrentDisplay();
    }
    EXPECT_EQ (left.getComponent(), nullptr);
    EXPECT_EQ (page.getNumChildComponents(), 0);
}

TEST_F (FormTest, ReadOutAsksForItsTextAtEveryPaint)
{
    ComponentAction actions;
    SmallDisplay::Manager manager (actions);
    Component page;
    page.setSize (100, 40);

    // Both variables are captured by reference, so a later write to `value` reaches the read-out
    // without popping a new one.
    float value = 0.0f;
    int asked = 0;
    manager.popDisplay ([&] { ++asked; return juce::String (value, 2); }, page, 0, 0);
    auto& display = *manager.getCurrentDisplay();

    const auto before = render (display);
    value = 0.5f;
    manager.repaintDisplay();
    const auto after = render (display);
    // Two renders, two calls: neither popDisplay nor repaintDisplay may ask for the text itself.
    // The first render draws 0.00 and the second 0.50.
    EXPECT_EQ (asked, 2);
    EXPECT_GT (litPixels (before, display.getLocalBounds()), 0) << "white text over the mask";
    // Scans the full 41 by 13 read-out and stops at the first pixel that differs.
    bool differs = false;
    for (int y = 0; y < 13 && ! differs; ++y)
        for (int x = 0; x < 41 && ! differs; ++x)
            differs = before.getPixelAt (x, y) != after.getPixelAt (x, y);
    EXPECT_TRUE (differs) << "the new value shows at the next paint";

    // A read-out without a function shows the bare mask and does not throw from its paint.
    manager.popDisplay ({}, page, 0, 0);
    EXPECT_NO_THROW (render (*manager.getCurrentDisplay()));
    EXPECT_EQ (manager.getCurrentDisplay()->currentText(), "");
}

//==============================================================================
TEST_F (FormTest, CheckBoxFlipsOnEveryReleaseAndReportsTheNewState)
{
    CheckBox box;
    box.setBounds (0, 0, 22, 21);
    EXPECT_TRUE (box.selected);
    EXPECT_EQ (box.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_NO_THROW (box.mouseUp (eventAt (box, { 3, 3 }))) << "unset callback does nothing";
    EXPECT_FALSE (box.selected);

    std::vector<bool> reported;
    box.m_triggerFun = [&] (bool b) { reported.push_back (b); };
    box.selected = true;   // the owner's direct write calls nothing
    EXPECT_TRUE (reported.empty());

    box.mouseUp (eventAt (box, { 3, 3 }));
    box.mouseUp (eventAt (box, { 300, 300 }));   // released far away: still a click
    // Starting from true, the first release reports false and the second true: the callback gets
    // the state after the flip.
    EXPECT_EQ (reported, (std::vector<bool> { false, true }));

    // Validity comes first because two null images would compare equal. JUCE's image comparison
    // checks for the same shared pixel data, not for similar pixels.
    ASSERT_TRUE (pool.checkbox.isValid() && pool.checkbox_selected.isValid());
    EXPECT_TRUE (box.currentImage() == pool.checkbox_selected);
    const auto on = render (box);
    box.selected = false;
    EXPECT_TRUE (box.currentImage() == pool.checkbox);
    const auto off = render (box);
    // Samples the middle of the 22 by 21 box and expects the same pixel at the same coordinates in
    // the source picture.
    for (auto [img, src] : { std::pair (on, pool.checkbox_selected), std::pair (off, pool.checkbox) })
        EXPECT_EQ (img.getPixelAt (11, 10), src.getPixelAt (11, 10));
}

//==============================================================================
TEST_F (FormTest, TextFieldIsOneLineWithAGreyPlaceholderOverItsImage)
{
    VorlakTextEditor field ("new preset name");
    EXPECT_EQ (field.getBounds(), juce::Rectangle<int> (300, 200, 368, 24));
    EXPECT_EQ (field.getTextToShowWhenEmpty(), "new preset name");
    EXPECT_FALSE (field.isMultiLine());
    EXPECT_FALSE (field.isReadOnly());
    EXPECT_FALSE (field.isPopupMenuEnabled());
    EXPECT_FALSE (field.isTabKeyUsedAsCharacter());
    EXPECT_EQ (field.getFont().getTypefaceName(), "vorlak");
    EXPECT_EQ (field.findColour (juce::TextEditor::textColourId), juce::Colour (0xffffffff));
    EXPECT_EQ (field.findColour (juce::TextEditor::highlightColourId), juce::Colour (0x27ff0000));
    EXPECT_EQ (field.findColour (juce::TextEditor::highlightedTextColourId), juce::Colour (0xffff8888));
    EXPECT_EQ (field.findColour (juce::CaretComponent::caretColourId), juce::Colour (0xffff0000));
    EXPECT_TRUE (field.getBackgroundImage() == pool.text_mask);

    // Return and tab are taken by the field but type nothing.
    field.setText ("Crunch", false);
    field.moveCaretToEnd();
    // Return reports true, so it is consumed. Tab reports false, which in JUCE lets the key travel
    // on to the parent component.
    EXPECT_TRUE (field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (field.keyPressed (juce::KeyPress (juce::KeyPress::tabKey)));
    EXPECT_EQ (field.getText(), "Crunch");
    // The caret was moved to the end above, so the insertion appends.
    field.insertTextAtCaret (" 2");
    EXPECT_EQ (field.getText(), "Crunch 2");
    field.insertTextAtCaret ("\nthree");
    EXPECT_FALSE (field.getText().containsChar ('\n')) << "a pasted line break does not start a line";

    // The placeholder shows in grey only while the field is empty; the background is the image.
    field.setBounds (0, 0, 200, 24);
    field.setText ({}, false);
    const auto empty = render (field);
    auto hasGrey = [] (const juce::Image& img) {
        for (int y = 0; y < img.getHeight(); ++y)
            for (int x = 0; x < img.getWidth(); ++x)
            {
                const auto c = img.getPixelAt (x, y);
                // Accepts an opaque pixel with three equal channels between 131 and 141, that is
                // 0x88 give or take 5. White text at 255 falls outside, but a background picture
                // with such a grey would match too.
                if (c.getAlpha() == 255 && std::abs (c.getRed() - 0x88) < 6 && c.getRed() == c.getGreen() && c.getGreen() == c.getBlue())
                    return true;
            }
        return false;
    };
    EXPECT_TRUE (hasGrey (empty));
    field.setText ("x", false);
    EXPECT_FALSE (hasGrey (render (field)));
}

//==============================================================================
TEST_F (FormTest, OkWindowTakesItsPictureSizeAndLetsClicksThroughTheBackground)
{
    PopWindowHasOKButtonOnly window;
    // Without this check, a picture that failed to load would let the size comparisons pass as
    // zero against zero.
    ASSERT_TRUE (pool.setting_bg.isValid());
    EXPECT_EQ (window.getWidth(), pool.setting_bg.getWidth());
    EXPECT_EQ (window.getHeight(), pool.setting_bg.getHeight());
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (0, 0, 662, 401));
    EXPECT_EQ (window.background.getBounds(), window.getLocalBounds());
    EXPECT_EQ (window.okButton.getBounds(), juce::Rectangle<int> (452, 268, 92, 30));
    ASSERT_EQ (window.getNumChildComponents(), 2);
    // Child 0 is the rearmost, so the button lies in front of the background.
    EXPECT_EQ (window.getChildComponent (0), &window.background);
    EXPECT_EQ (window.getChildComponent (1), &window.okButton);
    EXPECT_TRUE (window.okButton.m_imageUp == pool.ok_button_up);
    EXPECT_TRUE (window.okButton.m_imageDown == pool.ok_button_dn);

    // JUCE's getComponentAt finds nothing in a hidden component, so the window must be visible
    // first.
    window.setVisible (true);
    EXPECT_EQ (window.getComponentAt (100, 100), &window) << "the background passes the click on";
    // The button spans x 452 to 543 and y 268 to 297, so this point is inside it, while 100, 100
    // hits only the background.
    EXPECT_EQ (window.getComponentAt (460, 280), &window.okButton);

    int ok = 0;
    window.okButton.m_triggerFun = [&] { ++ok; };
    // The point is built from the button's screen position: with the window at the origin, 457,
    // 273. A press and release together must fire the callback exactly once.
    window.okButton.mouseDown (eventAt (window.okButton, window.okButton.getScreenPosition() + juce::Point<int> (5, 5), button));
    window.okButton.mouseUp (eventAt (window.okButton, window.okButton.getScreenPosition() + juce::Point<int> (5, 5)));
    EXPECT_EQ (ok, 1);
}
