#include "EmbeddedResources.h"
#include "ResourceManifest.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

namespace
{
/** The pieces "/gvn.wtf.00" to "/gvn.wtf.19", joined in order, empty ones skipped. */
juce::MemoryBlock joinedFont()
{
    juce::MemoryBlock font;
    for (int i = 0; i < gvn::resources::fontPieceCount; ++i)
    {
        char name[16];
        std::snprintf (name, sizeof (name), "/gvn.wtf.%02d", i);
        const auto piece = gvn::getEmbeddedResource (name);
        if (piece.data != nullptr && piece.size > 0)
            font.append (piece.data, (size_t) piece.size);
    }
    return font;
}

std::uint32_t be32 (const juce::MemoryBlock& b, size_t at)
{
    const auto* p = static_cast<const unsigned char*> (b.getData()) + at;
    return (std::uint32_t) p[0] << 24 | (std::uint32_t) p[1] << 16 | (std::uint32_t) p[2] << 8 | p[3];
}

std::uint16_t be16 (const juce::MemoryBlock& b, size_t at)
{
    const auto* p = static_cast<const unsigned char*> (b.getData()) + at;
    return (std::uint16_t) (p[0] << 8 | p[1]);
}

/** Offset and length of an sfnt table, read from the table directory (bounds checked). */
std::optional<std::pair<size_t, size_t>> findTable (const juce::MemoryBlock& font, const char* tag)
{
    if (font.getSize() < 12)
        return {};
    const size_t count = be16 (font, 4);
    for (size_t i = 0; i < count && 12 + 16 * (i + 1) <= font.getSize(); ++i)
    {
        const size_t rec = 12 + 16 * i;
        if (std::memcmp (static_cast<const char*> (font.getData()) + rec, tag, 4) == 0)
        {
            const size_t offset = be32 (font, rec + 8), length = be32 (font, rec + 12);
            if (offset + length <= font.getSize())
                return std::pair { offset, length };
        }
    }
    return {};
}

/** The Windows Unicode (3, 1, 0x409) name record of that id, from the 'name' table. */
juce::String nameRecord (const juce::MemoryBlock& font, int id)
{
    const auto table = findTable (font, "name");
    if (! table)
        return {};
    const auto [base, length] = *table;
    const size_t count = be16 (font, base + 2), strings = base + be16 (font, base + 4);
    for (size_t i = 0; i < count && 6 + 12 * (i + 1) <= length; ++i)
    {
        const size_t rec = base + 6 + 12 * i;
        if (be16 (font, rec) == 3 && be16 (font, rec + 2) == 1 && be16 (font, rec + 4) == 0x409 && be16 (font, rec + 6) == id)
        {
            const size_t len = be16 (font, rec + 8), at = strings + be16 (font, rec + 10);
            juce::String s;
            for (size_t k = 0; k + 1 < len && at + k + 1 < font.getSize(); k += 2)
                s += (juce::juce_wchar) be16 (font, at + k);
            return s;
        }
    }
    return {};
}
} // namespace

TEST (DisplayFont, PiecesJoinIntoATrueTypeFontNamedGvn)
{
    const auto font = joinedFont();
    ASSERT_GT (font.getSize(), 1000u);
    EXPECT_EQ (be32 (font, 0), 0x00010000u);
    for (const char* tag : { "cmap", "glyf", "head", "hmtx", "loca", "maxp", "name", "post", "kern" })
        EXPECT_TRUE (findTable (font, tag).has_value()) << tag;
    EXPECT_EQ (nameRecord (font, 1), gvn::resources::fontFamily);
    EXPECT_EQ (nameRecord (font, 2), "Regular");
    EXPECT_TRUE (nameRecord (font, 0).contains ("Bitstream")) << "the copyright notice stays with the font";
}

TEST (DisplayFont, RendersLatin1TextAndNothingBeyond)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto font = joinedFont();
    auto typeface = juce::Typeface::createSystemTypefaceFor (font.getData(), font.getSize());
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "gvn");
    EXPECT_EQ (typeface->getStyle(), "Regular");

    // Every printable Latin-1 character has its own outline.
    const juce::Font f (typeface);
    const juce::juce_wchar latin1[] = { 'A', 'g', '0', '#', 0xe9 /* e acute */, 0xdf /* sharp s */, 0xd6 /* O umlaut */, 0xb0 /* degree */ };
    for (juce::juce_wchar c : latin1)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (f.withHeight (20.0f), juce::String::charToString (c), 0.0f, 20.0f);
        ASSERT_EQ (glyphs.getNumGlyphs(), 1);
        juce::Path outline;
        glyphs.getGlyph (0).createPath (outline);
        EXPECT_FALSE (outline.isEmpty()) << (int) c;
    }
    // Outside Latin-1 there is no glyph of its own: a Cyrillic letter draws the same missing-glyph
    // box as a CJK ideograph.
    juce::Path cyrillic, ideograph, letter;
    typeface->getOutlineForGlyph (0x416, cyrillic);
    typeface->getOutlineForGlyph (0x5000, ideograph);
    typeface->getOutlineForGlyph ('A', letter);
    EXPECT_EQ (cyrillic.toString(), ideograph.toString()) << "the font still carries Cyrillic";
    EXPECT_NE (letter.toString(), ideograph.toString());

    // The font keeps its old-style kerning table, the one FreeType kerns from: "AV" closes up.
    const auto f20 = f.withHeight (20.0f);
    EXPECT_LT (f20.getStringWidthFloat ("AV"), f20.getStringWidthFloat ("A") + f20.getStringWidthFloat ("V") - 0.5f);

    // Text rendered with it puts ink where the words are, and wide letters are wider.
    EXPECT_GT (f.withHeight (20.0f).getStringWidthFloat ("WWWW"), 2.0f * f.withHeight (20.0f).getStringWidthFloat ("iiii"));
    juce::Image image (juce::Image::RGB, 200, 40, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        g.setColour (juce::Colours::black);
        g.setFont (f.withHeight (24.0f));
        g.drawText ("Gorvanth", 0, 0, 200, 40, juce::Justification::centred);
    }
    int ink = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x)
            ink += image.getPixelAt (x, y).getBrightness() < 0.5f ? 1 : 0;
    EXPECT_GT (ink, 150);
    EXPECT_LT (ink, 200 * 40 / 3);
}
