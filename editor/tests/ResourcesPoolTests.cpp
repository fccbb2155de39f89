#include "EmbeddedResources.h"
#include "GuiTestSupport.h"
#include "ResourceManifest.h"
#include "ResourcesPool.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace res = gvn::resources;

TEST (ResourcesPool, EveryMemberIsItsManifestImage)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto& pool = ResourcesPool::get();
    EXPECT_EQ (&pool, &ResourcesPool::get());

    std::set<std::string> names;
    pool.forEachImage ([&] (std::string_view name, const juce::Image& image) {
        SCOPED_TRACE (std::string (name));
        EXPECT_TRUE (names.insert (std::string (name)).second) << "loaded twice";
        const auto* row = res::find (name);
        ASSERT_NE (row, nullptr);
        ASSERT_TRUE (row->isImage());
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), row->width);
        EXPECT_EQ (image.getHeight(), row->height);
        // The pool's handle is the image cache's: the same pixels, not a copy.
        EXPECT_EQ (image, juce::ImageCache::getFromMemory (gvn::getEmbeddedResource (row->name).data,
                                                           (int) gvn::getEmbeddedResource (row->name).size));
    });
    EXPECT_EQ (names.size(), 263u);
}

TEST (ResourcesPool, NoteNamesAreIndexedByPitchClass)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto& pool = ResourcesPool::get();
    // The pool outlives JUCE's image cache, which a host's last unload clears: compare pixels, not handles.
    // MIDI note -> resource: 33 (A) "/key0.png", 35 (B) "/key2.png", 36 (C) "/key3.png", 44 (G#) "/key11.png".
    const std::pair<int, const char*> cases[] = { { 33, "/key0.png" }, { 35, "/key2.png" }, { 36, "/key3.png" }, { 44, "/key11.png" } };
    for (auto [note, name] : cases)
    {
        EXPECT_TRUE (guitest::samePixels (pool.key[note % 12], ResourcesPool::load (name))) << note;
        for (auto [otherNote, otherName] : cases)
            if (otherNote != note)
            {
                EXPECT_FALSE (guitest::samePixels (pool.key[note % 12], ResourcesPool::load (otherName))) << note << " " << otherName;
            }
    }
}

TEST (ResourcesPool, MissingOrTooShortResourcesLoadAsNull)
{
    juce::ScopedJuceInitialiser_GUI gui;
    EXPECT_TRUE (ResourcesPool::load ("/no_such_image.png").isNull());
    EXPECT_TRUE (ResourcesPool::load ("/gvn.wtf.03").isNull());           // present, empty
    EXPECT_TRUE (ResourcesPool::load ("/paramXml.xml").isNull());         // bytes no image reader knows
    EXPECT_TRUE (ResourcesPool::load (nullptr).isNull());
    EXPECT_FALSE (ResourcesPool::load ("/bg.png").isNull());
}

TEST (ResourcesPool, PixelsAreDecodedAtFirstUseAndMatchTheFile)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto& pool = ResourcesPool::get();
    const int before = ResourcesPool::decodedImageCount();
    EXPECT_LT (before, 10) << "building the pool decodes (almost) nothing";

    // Size and format come from the header; nothing is decoded to lay a strip out.
    const auto& strip = pool.effect_knob0;
    ASSERT_TRUE (strip.isValid());
    EXPECT_EQ (strip.getFormat(), juce::Image::ARGB);
    const auto frame = strip.getClippedImage ({ 0, 48 * 64, 48, 48 });
    EXPECT_EQ (ResourcesPool::decodedImageCount(), before);

    // The first look at a frame's pixels decodes the strip once; they are the file's pixels.
    const auto resource = gvn::getEmbeddedResource ("/effect_knob0.png");
    const auto file = juce::ImageFileFormat::loadFrom (resource.data, (size_t) resource.size).convertedToFormat (juce::Image::ARGB);
    for (const auto& [x, y] : { std::pair { 24, 24 }, { 5, 40 }, { 40, 10 } })
        EXPECT_EQ (frame.getPixelAt (x, y).getARGB(), file.getPixelAt (x, 48 * 64 + y).getARGB()) << x << "," << y;
    EXPECT_EQ (ResourcesPool::decodedImageCount(), before + 1);

    // Drawn through a graphics context: the same pixels, no second decode.
    juce::Image canvas (juce::Image::ARGB, 48, 48, true);
    {
        juce::Graphics g (canvas);
        g.drawImageAt (frame, 0, 0);
    }
    EXPECT_EQ (canvas.getPixelAt (24, 24).getARGB(), file.getPixelAt (24, 48 * 64 + 24).getARGB());
    EXPECT_EQ (ResourcesPool::decodedImageCount(), before + 1);
}
