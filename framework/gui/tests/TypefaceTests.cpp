// Typefaces from font bytes in memory: registration (once, with the registry's own copy),
// matching, hinted and unhinted faces, glyph outlines, kerning, and text rendered through them.
// The font is Debian's DejaVu Sans (fonts-dejavu-core).
#include "FreeTypeFaces.h"
#include "GuiTestSupport.h"

#include <atomic>
#include <thread>

#include <ft2build.h>
#include FT_FREETYPE_H

using namespace guitest;

namespace
{
// A failed read leaves the block empty instead of reporting an error; the size check in SetUp
// turns that into a clear failure.
juce::MemoryBlock fontBytes()
{
    juce::MemoryBlock bytes;
    juce::File (GORVANTH_DEJAVU_FONT).loadFileAsData (bytes);
    return bytes;
}

struct Typefaces : GuiFixture
{
    juce::MemoryBlock bytes = fontBytes();
    // The base class is built before the members, so JUCE is already running when the registry is
    // fetched.
    FreeTypeFacesImplementation& registry = *FreeTypeFacesImplementation::getInstance();

    void SetUp() override
    {
        // A failed assertion here keeps the test body from running, and the message shows which
        // path was tried.
        ASSERT_GT (bytes.getSize(), 100000u) << GORVANTH_DEJAVU_FONT;
        ASSERT_TRUE (registry.addFace (bytes.getData(), (int) bytes.getSize(), 5.0f, 70.0f));
    }

    // Asks the registry directly, without JUCE's own font lookup, so a null result means that the
    // registry has no match for this name and style.
    juce::Typeface::Ptr faceFor (float height, int style = juce::Font::plain)
    {
        return registry.createFaceFor (juce::Font ("DejaVu Sans", height, style));
    }
};

// A null face also gives false, because dynamic_cast passes null through.
bool hinted (const juce::Typeface::Ptr& f) { return dynamic_cast<FreeTypeHintedFace*> (f.get()) != nullptr; }
} // namespace

TEST_F (Typefaces, RegisteredOnceFromACopyTheRegistryOwns)
{
    // Counted after SetUp has registered the font, so the repeat below must leave the number as it
    // is.
    const int entries = registry.getNumEntries();
    {
        juce::MemoryBlock again = fontBytes();
        EXPECT_TRUE (registry.addFace (again.getData(), (int) again.getSize(), 5.0f, 70.0f));
        again.fillWith (0); // the caller's bytes change and go away
    }
    EXPECT_EQ (registry.getNumEntries(), entries);

    // This is the block SetUp registered. A face still reading from it would find 0xAB bytes
    // instead of a font.
    bytes.fillWith (0xAB);
    auto face = faceFor (20.0f);
    ASSERT_NE (face, nullptr);
    juce::Path p;
    juce::Font font (face);
    font.setHeight (20.0f);
    EXPECT_GT (font.getStringWidthFloat ("Gorvanth"), 50.0f) << "the entry reads its own copy";

    const char junk[] = "not a font at all";
    EXPECT_FALSE (registry.addFace (junk, (int) sizeof (junk), 5.0f, 70.0f));
    EXPECT_FALSE (registry.addFace (nullptr, 10, 5.0f, 70.0f));
    EXPECT_EQ (registry.getNumEntries(), entries);
}

TEST_F (Typefaces, HeightsInsideTheRangeGetHintedFacesAndSuitabilityFollows)
{
    // Both ends of the registered range, 5 and 70, count as inside.
    for (auto [h, expectHinted] : { std::pair { 5.0f, true }, { 70.0f, true }, { 4.9f, false }, { 70.5f, false } })
        EXPECT_EQ (hinted (faceFor (h)), expectHinted) << h;

    // A hinted face is fitted to one pixel size, so even 12.5 needs another face.
    auto twelve = faceFor (12.0f);
    EXPECT_TRUE (twelve->isSuitableForFont (juce::Font (12.0f)));
    EXPECT_FALSE (twelve->isSuitableForFont (juce::Font (12.5f)));
    EXPECT_TRUE (twelve->isHinted());

    // An unhinted face scales freely, so it serves every tested height outside 5 to 70, but leaves
    // 12 to a hinted one.
    auto big = faceFor (80.0f);
    EXPECT_FALSE (big->isHinted());
    for (auto [h, suitable] : { std::pair { 100.0f, true }, { 3.0f, true }, { 0.5f, true }, { 12.0f, false } })
        EXPECT_EQ (big->isSuitableForFont (juce::Font (h)), suitable) << h;

    // A style that was not registered gives null rather than the plain face in its place.
    EXPECT_EQ (faceFor (12.0f, juce::Font::bold), nullptr);
    EXPECT_EQ (faceFor (12.0f, juce::Font::italic), nullptr);
    EXPECT_EQ (registry.createFaceFor (juce::Font ("dejavu sans", 12.0f, juce::Font::plain)), nullptr) << "exact name";
}

TEST_F (Typefaces, GlyphsKerningAndEmptyFaces)
{
    // Height 80 lies outside the hinted range, so this is the scalable face, whose outlines and
    // widths are in units of the font height.
    auto face = faceFor (80.0f);
    auto& custom = dynamic_cast<FreeTypeFace&> (*face);
    EXPECT_EQ (face->getName(), "DejaVu Sans");
    EXPECT_NEAR (face->getAscent() + face->getDescent(), 1.0f, 1e-6f);

    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    face->getGlyphPositions (" A", glyphs, offsets);
    ASSERT_EQ (glyphs.size(), 2);
    juce::Path space, a;
    face->getOutlineForGlyph (glyphs[0], space);
    face->getOutlineForGlyph (glyphs[1], a);
    EXPECT_TRUE (space.isEmpty());
    // Offsets start with 0 for the first glyph, so offsets[1] is where the "A" begins, which is
    // the advance of the space.
    EXPECT_GT (offsets[1], 0.1f) << "the space still advances";
    EXPECT_FALSE (a.isEmpty());
    EXPECT_LT (a.getBounds().getY(), -0.3f) << "capitals rise above the baseline (y grows downwards)";
    EXPECT_NEAR (a.getBounds().getBottom(), 0.0f, 0.01f) << "and stand on it";

    EXPECT_FALSE (custom.loadGlyphIfPossible (0x10FFFD)) << "a character the map lacks";

    // DejaVu kerns "AV" tighter than "AA"; the kerning table fills at loading.
    const float av = face->getStringWidth ("AV"), aa = face->getStringWidth ("AA");
    // Taking away the width of the last letter leaves the advance of the first "A" in each pair.
    // The margin of 0.01 keeps rounding from passing as kerning.
    const float vWidth = face->getStringWidth ("V"), aWidth = face->getStringWidth ("A");
    EXPECT_LT (av - vWidth, aa - aWidth - 0.01f);

    // A face that failed to load has no glyphs of its own (JUCE then draws missing characters
    // with its fallback typeface).
    FreeTypeFace empty (5.0f, 70.0f);
    // The same object goes through two failed loads, first without data and then with junk, and
    // must end without a face both times.
    empty.loadFace (nullptr, 0);
    EXPECT_FALSE (empty.loadGlyphIfPossible ('a'));
    const char junk[] = "junk";
    empty.loadFace (junk, 4);
    EXPECT_FALSE (empty.loadGlyphIfPossible ('a'));
    EXPECT_EQ (empty.face, nullptr);
}

TEST_F (Typefaces, TextRendersFromTheBytesHintedAndUnhinted)
{
    // One height falls inside the range and one outside, so both kinds of face draw through the
    // same code.
    for (float h : { 14.0f, 90.0f })
    {
        juce::Font font (faceFor (h));
        font.setHeight (h);
        // The baseline sits at y = h, which leaves 0.6 h below it for descenders.
        juce::Image img (juce::Image::RGB, 1000, (int) (h * 1.6f), true);
        {
            juce::Graphics g (img);
            g.fillAll (juce::Colours::white);
            g.setColour (juce::Colours::black);
            g.setFont (font);
            g.drawSingleLineText ("Gorvanth", 4, (int) h);
        }
        // Dark pixels are counted to show that glyphs were really drawn, and the rightmost one is
        // kept to compare the drawn width with the measured one.
        int inked = 0, right = 0;
        for (int y = 0; y < img.getHeight(); ++y)
            for (int x = 0; x < img.getWidth(); ++x)
                if (img.getPixelAt (x, y).getBrightness() < 0.5f)
                {
                    ++inked;
                    right = std::max (right, x);
                }
        EXPECT_GT (inked, (int) (h * h * 0.2f)) << h;
        if (auto dir = juce::SystemStats::getEnvironmentVariable ("GORVANTH_TYPEFACE_PNG_DIR", {}); dir.isNotEmpty())
        {
            const auto file = juce::File (dir).getChildFile ("typeface-" + juce::String ((int) h) + ".png");
            // JUCE's file stream continues at the end of an existing file, so an old picture has
            // to go first.
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (img, out);
        }
        // The text starts at x = 4. The tolerance grows with the height: 4.2 pixels at 14 and 27
        // at 90.
        EXPECT_NEAR ((float) right, 4.0f + font.getStringWidthFloat ("Gorvanth"), h * 0.3f) << h;
    }
}

TEST_F (Typefaces, AHintedHeightBelowOnePixelRequestsTheMinimumSize)
{
    // FreeType counts sizes in 64ths of a pixel. The sum gives 60.6, less than one pixel, so the
    // request has to be raised to 64.
    FreeTypeHintedFace tiny (1.1f); // 0.854 x 1.1 x 64 + 0.5 stays under 64
    tiny.loadFace (std::make_shared<const juce::MemoryBlock> (fontBytes()));
    ASSERT_NE (tiny.face, nullptr);
    EXPECT_EQ (static_cast<FT_Face> (tiny.face)->size->metrics.x_ppem, 1);
    EXPECT_GT (tiny.getStringWidth ("a"), 0.0f);
}

// SetUp has already added the font, so all eight threads bring a repeat. Each must be told true
// while the count stays at 1.
TEST_F (Typefaces, RegistrationFromSeveralThreadsKeepsOneEntry)
{
    FreeTypeFacesImplementation::getInstance(); // made before the threads, as at plug-in load
    std::vector<std::thread> threads;
    std::atomic<int> accepted { 0 };
    for (int i = 0; i < 8; ++i)
        threads.emplace_back ([&]
        {
            // Each thread's bytes die with its lambda, so an entry can't lean on them.
            const auto copy = fontBytes();
            if (FreeTypeFacesImplementation::getInstance()->addFace (copy.getData(), (int) copy.getSize(), 5.0f, 70.0f))
                ++accepted;
        });
    for (int i = 0; i < 4; ++i)
        EXPECT_NE (faceFor (10.0f + (float) i), nullptr); // faces opened meanwhile on this thread
    // The threads use `accepted` by reference, so they must finish before it is read or goes away;
    // destroying an unjoined std::thread would also end the program.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (accepted.load(), 8);
    EXPECT_EQ (registry.getNumEntries(), 1);
}
