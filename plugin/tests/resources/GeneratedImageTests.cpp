#include "EmbeddedResources.h"
#include "ImagePainter.h"
#include "PageLayouts.h"
#include "ResourceManifest.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

namespace res = gvn::resources;

namespace
{
juce::Image decode (const char* name)
{
    const auto r = gvn::getEmbeddedResource (name);
    if (r.data == nullptr)
        return {};
    return juce::ImageFileFormat::loadFrom (r.data, (size_t) r.size);
}

/** Share of pixels whose alpha is below 16. */
double clearShare (const juce::Image& image)
{
    const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readOnly);
    long clear = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            clear += bits.getPixelColour (x, y).getAlpha() < 16 ? 1 : 0;
    return (double) clear / ((double) image.getWidth() * image.getHeight());
}

/** Count of pixels that differ by more than a little between two same-sized images. */
long differingPixels (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    long n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = da.getPixelColour (x, y), q = db.getPixelColour (x, y);
            n += std::abs (p.getAlpha() - q.getAlpha()) + std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) > 24 ? 1 : 0;
        }
    return n;
}

juce::Image frame (const juce::Image& strip, const res::Entry& e, int index)
{
    return strip.getClippedImage ({ 0, index * e.frameHeight(), e.width, e.frameHeight() });
}

juce::File reviewFolder()
{
    juce::File folder (GORVANTH_RESOURCES_OUTPUT_DIR);
    folder.createDirectory();
    return folder;
}

/** A contact sheet of a sample of the images (strips show frames 0, a third, two thirds and the
    last), on a mid-grey ground so glows and dark images both show, written for review. */
void writeContactSheet (const std::map<std::string, juce::Image>& decoded)
{
    const int cell = 132, columns = 9;
    std::vector<std::pair<juce::String, juce::Image>> tiles;
    for (const auto& row : res::manifest())
    {
        if (! row.isImage() || row.width > 1000)
            continue;
        const auto& image = decoded.at (row.name);
        if (row.frames > 1)
            for (int f : { 0, row.frames / 3, 2 * row.frames / 3, row.frames - 1 })
                tiles.emplace_back (juce::String (row.name).substring (1) + " #" + juce::String (f), frame (image, row, f));
        else
            tiles.emplace_back (juce::String (row.name).substring (1), image);
    }
    const int rowsPerSheet = 8, perSheet = columns * rowsPerSheet;
    for (int first = 0, sheetNumber = 1; first < (int) tiles.size(); first += perSheet, ++sheetNumber)
    {
        const int count = juce::jmin (perSheet, (int) tiles.size() - first);
        juce::Image sheet (juce::Image::RGB, cell * columns, cell * ((count + columns - 1) / columns), true);
        juce::Graphics g (sheet);
        g.fillAll (juce::Colour (0xff606068));
        for (int i = 0; i < count; ++i)
        {
            const auto area = juce::Rectangle<int> ((i % columns) * cell, (i / columns) * cell, cell, cell).reduced (3);
            const auto& [label, tile] = tiles[(size_t) (first + i)];
            const auto box = area.withTrimmedBottom (14);
            const bool fits = tile.getWidth() <= box.getWidth() && tile.getHeight() <= box.getHeight();
            g.drawImageWithin (tile, box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                               juce::RectanglePlacement::centred | (fits ? juce::RectanglePlacement::doNotResize : 0));
            g.setColour (juce::Colours::white);
            g.setFont (10.0f);
            g.drawFittedText (label, area.withTop (area.getBottom() - 13), juce::Justification::centred, 1, 0.5f);
        }
        juce::File out = reviewFolder().getChildFile ("contact_sheet_" + juce::String (sheetNumber).paddedLeft ('0', 2) + ".png");
        out.deleteFile();
        juce::FileOutputStream stream (out);
        juce::PNGImageFormat().writeImageToStream (sheet, stream);
    }
    for (const char* page : { "/bg.png", "/effect_bg.png", "/effect_bg_Boost.png", "/effect_bg_MetalBall.png", "/effect_bg_Cabinets.png",
                              "/effect_bg_TapDelay.png", "/effect_bg_Stepper.png", "/effect_bg_WahX.png", "/effect_bg_Chorus.png" })
    {
        juce::File pageFile = reviewFolder().getChildFile (juce::String (page).substring (1));
        pageFile.replaceWithData (gvn::getEmbeddedResource (page).data, (size_t) gvn::getEmbeddedResource (page).size);
    }
}
} // namespace

TEST (GeneratedImages, EveryImageDecodesAtItsManifestSizeAndFrames)
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::map<std::string, juce::Image> decoded;
    for (const auto& row : res::manifest())
    {
        if (! row.isImage())
            continue;
        SCOPED_TRACE (row.name);
        const auto image = decode (row.name);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), row.width);
        EXPECT_EQ (image.getHeight(), row.height);
        ASSERT_GE (row.frames, 1);
        EXPECT_EQ (row.height % row.frames, 0) << "frames must cut the strip evenly";
        EXPECT_LT (clearShare (image), 0.999) << "nothing drawn";
        decoded[row.name] = image;
    }
    writeContactSheet (decoded);
}

TEST (GeneratedImages, StripsChangeFromFrameToFrame)
{
    juce::ScopedJuceInitialiser_GUI gui;
    for (const auto& row : res::manifest())
    {
        if (! row.isImage() || row.frames < 2)
            continue;
        SCOPED_TRACE (row.name);
        const auto strip = decode (row.name);
        ASSERT_TRUE (strip.isValid());
        const auto first = frame (strip, row, 0), middle = frame (strip, row, row.frames / 2), last = frame (strip, row, row.frames - 1);
        EXPECT_GT (differingPixels (first, last), 0);
        EXPECT_GT (differingPixels (first, middle), 0);
        if (row.kind == res::Kind::knobLight)
        {
            EXPECT_GT (clearShare (first), 0.5) << "a light strip is mostly transparent";
        }
    }
}

namespace
{
/** How strongly each pixel is inked (its red channel, 0..1): the digits are light on a near-black well. */
std::vector<float> inkOf (const juce::Image& image)
{
    std::vector<float> ink;
    const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ink.push_back (bits.getPixelColour (x, y).getFloatRed());
    return ink;
}

/** Reads the number a display frame shows: the number from 0 to `highest` whose lettering, set in
    the display font over the frame, matches the frame's ink best. */
int readNumber (const juce::Image& frameImage, juce::Typeface::Ptr typeface, int highest)
{
    const auto seen = inkOf (frameImage);
    int best = -1;
    double bestError = 1.0e30;
    for (int n = 0; n <= highest; ++n)
    {
        juce::Image lettering (juce::Image::ARGB, frameImage.getWidth(), frameImage.getHeight(), true, juce::SoftwareImageType());
        {
            juce::Graphics g (lettering);
            g.fillAll (juce::Colours::black);
            g.setColour (juce::Colours::white);
            g.setFont (juce::Font (typeface).withHeight ((float) frameImage.getHeight() * 0.8f));
            g.drawFittedText (juce::String (n), lettering.getBounds(), juce::Justification::centred, 2, 0.6f);
        }
        const auto expected = inkOf (lettering);
        double error = 0.0;
        for (size_t i = 0; i < seen.size(); ++i)
            error += (seen[i] - expected[i]) * (seen[i] - expected[i]);
        if (error < bestError)
        {
            bestError = error;
            best = n;
        }
    }
    return best;
}
} // namespace

// The playing page shows a bend range of r semitones (up or down) as frame 12 - r of its strip,
// so each frame must carry that number: frame 0 "12", frame 10 "2", frame 12 "0".
TEST (GeneratedImages, BendRangeFramesShowTheRangeThePageMeans)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto font = gvn::getEmbeddedResource ("/gvn.wtf.00");
    auto typeface = juce::Typeface::createSystemTypefaceFor (font.data, (size_t) font.size);
    ASSERT_NE (typeface, nullptr);
    for (const char* name : { "/midi_up_range.png", "/midi_down_range.png" })
    {
        SCOPED_TRACE (name);
        const auto* row = res::find (name);
        ASSERT_NE (row, nullptr);
        ASSERT_EQ (row->kind, res::Kind::numbers);
        ASSERT_EQ (row->frames, 13);
        const auto strip = decode (name);
        ASSERT_TRUE (strip.isValid());
        for (int k = 0; k < row->frames; ++k)
        {
            EXPECT_EQ (res::numberShown (*row, k), 12 - k);
            EXPECT_EQ (readNumber (frame (strip, *row, k), typeface, 12), 12 - k) << "frame " << k;
        }
    }
}

TEST (GeneratedImages, StatesAndNamesLookDifferent)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const std::pair<const char*, const char*> differentPairs[] = {
        { "/play_octaves_button_up.png", "/play_octaves_button_dn.png" },   // switch unlit / lit
        { "/mute_cc_off.png", "/mute_cc_on.png" },
        { "/checkbox.png", "/checkbox_selected.png" },
        { "/key0.png", "/key1.png" },                                       // A and A#
        { "/key3.png", "/key10.png" },                                      // C and G
        { "/keyboard_wihte_key_up.png", "/keyboard_wihte_key_dn.png" },
        { "/keyboard_wihte_key_up.png", "/keyboard_wihte_key_ks_up.png" },
        { "/fever1.png", "/fever7.png" },
        { "/effect_bg_Boost.png", "/effect_bg_Reverb.png" },                // same size, other name
    };
    for (auto [a, b] : differentPairs)
    {
        const auto ia = decode (a), ib = decode (b);
        ASSERT_TRUE (ia.isValid() && ib.isValid()) << a << " " << b;
        ASSERT_EQ (ia.getBounds(), ib.getBounds());
        EXPECT_GT (differingPixels (ia, ib), 20) << a << " looks like " << b;
    }
}

// A pressed white key must read as pressed at a glance: most of it changes, not only an edge.
TEST (GeneratedImages, PressedWhiteKeyChangesMostOfTheKey)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto up = decode ("/keyboard_wihte_key_up.png"), down = decode ("/keyboard_wihte_key_dn.png");
    ASSERT_TRUE (up.isValid() && down.isValid());
    ASSERT_EQ (up.getBounds(), down.getBounds());
    EXPECT_GT ((double) differingPixels (up, down) / (up.getWidth() * up.getHeight()), 0.8);
}

TEST (GeneratedImages, RedrawingGivesTheSameBytes)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto font = gvn::getEmbeddedResource ("/gvn.wtf.00");
    auto typeface = juce::Typeface::createSystemTypefaceFor (font.data, (size_t) font.size);
    ASSERT_NE (typeface, nullptr);
    const ImagePainter painter (typeface);
    // One row of each kind is enough to show the drawing depends on nothing but its inputs.
    std::map<res::Kind, const res::Entry*> oneOfEach;
    for (const auto& row : res::manifest())
        if (row.isImage() && row.height * row.width < 400000)
            oneOfEach.emplace (row.kind, &row);
    oneOfEach[res::Kind::page] = res::find ("/bg.png");
    for (auto [kind, row] : oneOfEach)
    {
        juce::MemoryOutputStream png;
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (painter.paint (*row), png));
        const auto embedded = gvn::getEmbeddedResource (row->name);
        ASSERT_EQ (png.getDataSize(), embedded.size) << row->name;
        EXPECT_EQ (std::memcmp (png.getData(), embedded.data, png.getDataSize()), 0) << row->name;
    }
}

namespace
{
/** The largest distance from the image's centre of a pixel at least this opaque. */
float opaqueRadius (const juce::Image& image, int minAlpha = 64)
{
    const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readOnly);
    const juce::Point<float> centre (image.getWidth() * 0.5f, image.getHeight() * 0.5f);
    float r = 0.0f;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (bits.getPixelColour (x, y).getAlpha() >= minAlpha)
                r = juce::jmax (r, centre.getDistanceFrom ({ (float) x + 0.5f, (float) y + 0.5f }));
    return r;
}

/** Rows above and below the image's middle that hold a pixel passing `test`. */
std::pair<int, int> rowsAboutTheMiddle (const juce::Image& image, std::function<bool (juce::Colour)> test)
{
    const juce::Image::BitmapData bits (image, juce::Image::BitmapData::readOnly);
    const int middle = image.getHeight() / 2;
    int above = 0, below = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (test (bits.getPixelColour (x, y)))
            {
                above = juce::jmax (above, middle - y);
                below = juce::jmax (below, y - middle + 1);
            }
    return { above, below };
}
} // namespace

// Knobs of the playing page that sit closer than their frames (the tension and resonance knobs
// overlap by 6 px) must still show two separate caps, or they read as one figure eight.
TEST (GeneratedImages, PlayingPageKnobCapsLeaveTheirNeighboursRoom)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto* layout = res::layoutFor ("/bg.png");
    ASSERT_NE (layout, nullptr);
    std::map<int, float> capRadius;   // by knob size: the strip the page draws there
    for (auto [size, name] : { std::pair { 40, "/small_knob.png" }, { 40, "/pitch.png" }, { 50, "/guitar_knob.png" } })
    {
        const auto* e = res::find (name);
        ASSERT_NE (e, nullptr);
        const auto strip = decode (name);
        for (int k : { 0, e->frames / 2, e->frames - 1 })
            capRadius[size] = juce::jmax (capRadius[size], opaqueRadius (frame (strip, *e, k)));
    }
    int closePairs = 0;
    for (const auto& a : layout->rows)
        for (const auto& b : layout->rows)
            if (&a < &b && a.well == res::Well::round && b.well == res::Well::round)
            {
                const auto ca = juce::Rectangle<int> (a.x, a.y, a.width, a.height).toFloat().getCentre();
                const auto cb = juce::Rectangle<int> (b.x, b.y, b.width, b.height).toFloat().getCentre();
                const float distance = ca.getDistanceFrom (cb);
                closePairs += distance < (float) (a.width + b.width) * 0.5f ? 1 : 0;
                EXPECT_LT (capRadius[a.width] + capRadius[b.width] + 2.0f, distance) << a.member << " and " << b.member;
            }
    EXPECT_GE (closePairs, 1) << "the tension and resonance knobs overlap by their frames";
}

// The strings end where the fretboard ends instead of running on under the muting pedal.
TEST (GeneratedImages, StringLanesEndWithTheFretboard)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const int end = res::neckEndX - res::stringLaneX;
    for (const char* name : { "/str_sus.png", "/str_2.png", "/str_3.png" })
    {
        const auto lane = decode (name);
        ASSERT_LT (end, lane.getWidth()) << name;
        EXPECT_GT (1.0 - clearShare (lane.getClippedImage ({ 0, 0, end, lane.getHeight() })), 0.1) << name;
        EXPECT_EQ (clearShare (lane.getClippedImage ({ end, 0, lane.getWidth() - end, lane.getHeight() })), 1.0) << name;
    }
}

// A chord stacks its note markers on one fret, one per string, 9 px apart at the closest: no
// marker may reach the letters of its neighbour's marker.
TEST (GeneratedImages, NoteMarkersOfNeighbouringStringsLeaveEachOthersLettersFree)
{
    juce::ScopedJuceInitialiser_GUI gui;
    constexpr int closestStrings = 9;   // strings 1 and 2 lie at y 224 and 233
    int reachAbove = 0, reachBelow = 0, lettersAbove = 0, lettersBelow = 0;
    for (int i = 0; i < 12; ++i)
    {
        const auto name = "/key" + juce::String (i) + ".png";
        const auto marker = decode (name.toRawUTF8());
        ASSERT_TRUE (marker.isValid()) << name;
        const auto [oa, ob] = rowsAboutTheMiddle (marker, [] (juce::Colour c) { return c.getAlpha() >= 48; });
        const auto [la, lb] = rowsAboutTheMiddle (marker, [] (juce::Colour c) {
            return c.getAlpha() > 200 && c.getGreen() > 150 && c.getBlue() > 150;   // white letters, not the red badge
        });
        EXPECT_GE (la + lb, 6) << name << " shows its letters";
        reachAbove = juce::jmax (reachAbove, oa);
        reachBelow = juce::jmax (reachBelow, ob);
        lettersAbove = juce::jmax (lettersAbove, la);
        lettersBelow = juce::jmax (lettersBelow, lb);
    }
    EXPECT_LE (reachBelow + lettersAbove, closestStrings) << "a marker covers the letters of the one below it";
    EXPECT_LE (reachAbove + lettersBelow, closestStrings) << "a marker covers the letters of the one above it";
}
