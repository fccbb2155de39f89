/*
 * Checks the shared JUCE look and feel from outside: which typeface a font request yields and how
 * faces are cached by height, the colours and sizes it gives to buttons, progress bars and menu
 * items, and how a bitmap switch looks enlarged. Drawing goes into off-screen images whose pixels
 * are then read. The fixture starts JUCE, holds one user of the singleton and works on the
 * instance; a separate test does without the fixture so that it can see the last user leave.
 */
#include "BitmapWidgets.h"
#include "FreeTypeFaces.h"
#include "ImagePainter.h"
#include "ResourcesPool.h"
#include "VorlakLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
class LookAndFeelTest : public ::testing::Test
{
protected:
    // Members are built in this order and destroyed in reverse: JUCE has to run before the look
    // and feel exists and until it is gone, and getInstance() gives null without a user, so lf
    // must come last.
    juce::ScopedJuceInitialiser_GUI gui;
    SharedSingleton<VorlakLookAndFeel, true>::User user;
    VorlakLookAndFeel& lf = *SharedSingleton<VorlakLookAndFeel, true>::getInstance();

    juce::Typeface::Ptr typefaceAt (float height, int style = juce::Font::plain)
    {
        return lf.getTypefaceForFont (juce::Font ("Any Name", height, style));
    }
};

juce::Colour centrePixel (const std::function<void (juce::Graphics&)>& draw, int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    {
        // The inner scope destroys the Graphics before the pixel is read, so the drawing is
        // finished by then.
        juce::Graphics g (image);
        draw (g);
    }
    return image.getPixelAt (w / 2, h / 2);
}
} // namespace

TEST_F (LookAndFeelTest, EveryFontIsThePlainDisplayFontCachedByHeight)
{
    ASSERT_GT (lf.getFontData().getSize(), 0u);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &lf);

    // Name and style are ignored: a bold italic 12-px font gets the plain face hinted for 12 px.
    auto bold = typefaceAt (12.0f, juce::Font::bold | juce::Font::italic);
    ASSERT_NE (bold, nullptr);
    EXPECT_EQ (bold->getName(), "gvn");
    auto* hinted = dynamic_cast<FreeTypeHintedFace*> (bold.get());
    ASSERT_NE (hinted, nullptr);
    EXPECT_EQ (hinted->hintedHeight, 12.0f);
    EXPECT_EQ (typefaceAt (12.0f), bold) << "the same height gives the same object";

    // Heights a hundredth apart share a slot but are two entries.
    const int before = lf.getNumCachedTypefaces();
    auto other = typefaceAt (12.05f);
    EXPECT_NE (other, bold);
    EXPECT_EQ (lf.getNumCachedTypefaces(), before + 1);

    // Hinted inside 5..70 px (ends included), unhinted outside.
    const std::pair<float, bool> heights[] = { { 5.0f, true }, { 70.0f, true }, { 4.5f, false }, { 80.0f, false } };
    for (auto [h, expectHinted] : heights)
    {
        auto t = typefaceAt (h);
        ASSERT_NE (t, nullptr) << h;
        EXPECT_EQ (t->isHinted(), expectHinted) << h;
        EXPECT_EQ (t->getName(), "gvn");
    }

    // JUCE's own fonts go through it: text of any family is drawn with the display font.
    EXPECT_EQ (juce::Font ("Sans", 17.0f, juce::Font::bold).getTypefacePtr()->getName(), "gvn");
}

TEST_F (LookAndFeelTest, CacheGrowsAndKeepsEveryHeight)
{
    const int slots = lf.getNumCacheSlots();
    std::vector<std::pair<float, juce::Typeface::Ptr>> seen;
    // Quarter pixels are exact floats, so each pass asks for a new height and adds an entry. With
    // 100 slots the loop would stop at 151 entries, just past the point where the table doubles.
    for (int i = 0; lf.getNumCachedTypefaces() <= slots * 3 / 2; ++i)
    {
        const float h = 100.0f + (float) i * 0.25f;
        // Holding the pointers keeps the faces alive, so an equal address later means the same
        // object and not a new one at a reused address.
        seen.emplace_back (h, typefaceAt (h));
    }
    EXPECT_EQ (lf.getNumCacheSlots(), slots * 2) << "the table doubles past one and a half entries a slot";
    for (auto& [h, t] : seen)
        EXPECT_EQ (typefaceAt (h), t) << h;
}

TEST_F (LookAndFeelTest, ButtonsProgressBarsAndMenuSizes)
{
    juce::TextButton button ("b");
    button.setSize (60, 24);
    // The order is over, down, colour. Down without over gives the idle colour, so a press shows
    // only while the mouse is on the button. The green passed in as background is in none of the
    // results.
    const std::tuple<bool, bool, juce::uint32> states[] = {
        { false, false, 0xff47000e }, { false, true, 0xff47000e }, { true, true, 0xff7b4852 }, { true, false, 0xff571723 }
    };
    for (auto [over, down, argb] : states)
        EXPECT_EQ (centrePixel ([&] (auto& g) { lf.drawButtonBackground (g, button, juce::Colours::green, over, down); }, 60, 24),
                   juce::Colour (argb))
            << over << down;

    // Half way on a 102-px bar: a 50-px glass bar from x = 1, the rest the bar's ground.
    double progress = 0.5;
    juce::ProgressBar bar (progress);
    juce::Image image (juce::Image::ARGB, 102, 20, true);
    {
        juce::Graphics g (image);
        lf.drawProgressBar (g, bar, 102, 20, 0.5, "text never drawn");
    }
    const juce::Colour ground (0xff240006);
    // The inner width is 102 - 2 = 100 and half of it 50, so the glass covers x = 1 to 50: 49 lies
    // just inside, 53 just outside.
    EXPECT_NE (image.getPixelAt (25, 10), ground);
    EXPECT_NE (image.getPixelAt (49, 10), ground);
    EXPECT_EQ (image.getPixelAt (53, 10), ground);
    EXPECT_EQ (image.getPixelAt (90, 10), ground);

    // Menu items: at least 50 wide (60 less 10), one pixel lower than the library's.
    int w = 0, h = 0;
    lf.getIdealPopupMenuItemSize ({}, true, 0, w, h);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 9);
    lf.getIdealPopupMenuItemSize ({}, false, 0, w, h);
    EXPECT_EQ (w, 50) << "16-px item, no text: 32 wide in the library";
    EXPECT_EQ (h, 15);
    lf.getIdealPopupMenuItemSize ("a much longer menu entry", false, 20, w, h);
    EXPECT_EQ (h, 19);
    EXPECT_GT (w, 60);
    EXPECT_EQ (lf.getPopupMenuFont().getHeight(), 12.0f);
}

TEST (LookAndFeel, TheLastUserTakesItOutOfUse)
{
    using Shared = SharedSingleton<VorlakLookAndFeel, true>;
    juce::ScopedJuceInitialiser_GUI gui;
    {
        Shared::User user;
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), Shared::getInstance());
        juce::Label label ({}, "text");
        EXPECT_EQ (&label.getLookAndFeel(), Shared::getInstance());
    }
    EXPECT_EQ (Shared::getInstance(), nullptr);
    EXPECT_EQ (dynamic_cast<VorlakLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    juce::Label label ({}, "text");
    EXPECT_EQ (dynamic_cast<VorlakLookAndFeel*> (&label.getLookAndFeel()), nullptr);
}

namespace
{
/** Pixels that differ by more than a little between two same-sized images. */
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            // Adds the red, green and alpha differences: 10 + 10 + 4 = 24 still passes as equal,
            // 25 counts as one pixel. The + binds tighter than the >, and that tighter than the
            // ?:, so the whole sum is compared.
            n += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getAlpha() - q.getAlpha()) > 24 ? 1 : 0;
        }
    return n;
}
} // namespace

// At 200 % a switch shows its picture drawn at 200 % (sharp words), not the 100 % picture
// resampled; at 100 % it shows the pool's picture itself.
TEST_F (LookAndFeelTest, SwitchesDrawnEnlargedShowTheirPictureDrawnAtTheScale)
{
    const auto& pool = ResourcesPool::get();
    BitmapSwitch sw (pool.play_octaves_button_dn, pool.play_octaves_button_up);
    sw.setBounds (0, 0, 92, 30);
    const auto* entry = gvn::resources::find ("/play_octaves_button_up.png");
    ASSERT_NE (entry, nullptr);

    const auto atOne = sw.createComponentSnapshot (sw.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (differingPixels (atOne, pool.play_octaves_button_up), 0);

    const auto atTwo = sw.createComponentSnapshot (sw.getLocalBounds(), true, 2.0f);
    ASSERT_EQ (atTwo.getWidth(), 184);
    const ImagePainter painter (juce::Typeface::createSystemTypefaceFor (lf.getFontData().getData(), lf.getFontData().getSize()));
    const auto drawnAtTwo = painter.paint (*entry, 2.0f);
    // Of 184 x 60 = 11040 pixels fewer than 20 may differ from the fresh drawing, while the
    // enlarged picture must differ in more than 200; the second bound shows that the first can
    // tell the two apart.
    EXPECT_LT (differingPixels (atTwo, drawnAtTwo), 20);
    const auto resampled = pool.play_octaves_button_up.rescaled (184, 60, juce::Graphics::highResamplingQuality);
    EXPECT_GT (differingPixels (atTwo, resampled), 200) << "the words are drawn anew, not enlarged";
}
