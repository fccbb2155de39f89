#include "VorlakLookAndFeel.h"

#include "EmbeddedResources.h"
#include "FreeTypeFaces.h"
#include "ResourceManifest.h"
#include "ResourcesPool.h"

#include <cmath>
#include <cstdio>

namespace
{
constexpr int initialSlots = 101;
constexpr float minHinted = 5.0f, maxHinted = 70.0f;
} // namespace

VorlakLookAndFeel::VorlakLookAndFeel()
{
    (void) HashEntry::Pool::getInstance();   // the entry pool exists before the first entry
    slots.assign (initialSlots, nullptr);

    for (int i = 0; i < gvn::resources::fontPieceCount; ++i)
    {
        char name[16];
        std::snprintf (name, sizeof (name), "/gvn.wtf.%02d", i);
        const auto piece = gvn::getEmbeddedResource (name);
        if (piece.data != nullptr && piece.size > 0)
            fontData.append (piece.data, (size_t) piece.size);
    }
    if (fontData.getSize() > 0)
        FreeTypeFacesImplementation::getInstance()->addFace (fontData.getData(), (int) fontData.getSize(), minHinted, maxHinted);

    juce::LookAndFeel::setDefaultLookAndFeel (this);
}

VorlakLookAndFeel::~VorlakLookAndFeel()
{
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    fontData.reset();
    for (auto it = slots.rbegin(); it != slots.rend(); ++it)
        for (auto* e = *it; e != nullptr;)
        {
            auto* next = e->next;
            delete e;
            e = next;
        }
    numEntries = 0;
    slots.clear();
}

juce::Typeface::Ptr VorlakLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    const float h = font.getHeight();
    for (auto* e = slots[(size_t) MyHashGenerator::generateHash (h, (int) slots.size())]; e != nullptr; e = e->next)
        if (e->height == h)
            return e->typeface;

    // Only the height counts: whatever name or style is asked for, the plain "gvn" face draws it.
    // The registry makes it hinted for heights 5 to 70 and unhinted outside.
    auto typeface = FreeTypeFacesImplementation::getInstance()->createFaceFor (
        juce::Font (gvn::resources::fontFamily, h, juce::Font::plain));
    if (typeface == nullptr)   // no display font in the resources: JUCE's own, rather than nothing
        typeface = juce::Font::getDefaultTypefaceForFont (font);
    addToCache (h, typeface);
    return typeface;
}

void VorlakLookAndFeel::addToCache (float height, juce::Typeface::Ptr typeface)
{
    auto* entry = new HashEntry();
    entry->height = height;
    entry->typeface = std::move (typeface);
    auto& head = slots[(size_t) MyHashGenerator::generateHash (height, (int) slots.size())];
    entry->next = head;
    head = entry;

    if (++numEntries > (int) slots.size() * 3 / 2)
    {
        std::vector<HashEntry*> grown (slots.size() * 2, nullptr);
        for (auto* chain : slots)
            for (auto* e = chain; e != nullptr;)
            {
                auto* next = e->next;
                auto& newHead = grown[(size_t) MyHashGenerator::generateHash (e->height, (int) grown.size())];
                e->next = newHead;
                newHead = e;
                e = next;
            }
        slots.swap (grown);
    }
}

void VorlakLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height, bool, int thumbStart,
                                       int thumbSize, bool, bool)
{
    const auto track = juce::Rectangle<int> (x, y, width, height).toFloat();
    g.setColour (juce::Colour (0xff000000));
    g.fillRoundedRectangle (track, 2.0f);
    g.setColour (juce::Colour (0xff213348));
    g.drawRoundedRectangle (track, 2.0f, 2.0f);
    // The thumb is always a vertical strip, whatever the orientation.
    g.fillRoundedRectangle ((float) x + 2.0f, (float) thumbStart + 2.0f, (float) width - 4.0f, (float) thumbSize - 4.0f, 2.5f);
}

void VorlakLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool isMouseOver, bool isDown)
{
    const float w = (float) button.getWidth(), h = (float) button.getHeight();
    const float r = (float) juce::jmin (std::nearbyint (0.4f * w), std::nearbyint (0.4f * h));
    juce::Path path;
    path.addRoundedRectangle (2.0f, 2.0f, w - 4.0f, h - 4.0f, r, r, true, true, true, true);
    g.setColour (! isMouseOver ? juce::Colour (0xff47000e) : isDown ? juce::Colour (0xff7b4852) : juce::Colour (0xff571723));
    g.fillPath (path);
}

void VorlakLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const int width = button.getWidth(), height = button.getHeight();
    const juce::Font font (juce::jmin (15.0f, (float) height * 0.6f));
    g.setFont (font);
    g.setColour (juce::Colour (0xffffffff));
    const int yIndent = juce::jmin (4, juce::roundToInt ((float) height * 0.3f));
    const int cornerSize = juce::jmin (width, height) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    g.drawFittedText (button.getButtonText(), leftIndent, yIndent, width - leftIndent - rightIndent, height - yIndent * 2,
                      juce::Justification::centred, 2);
}

void VorlakLookAndFeel::drawGlassBar (juce::Graphics& g, float w, float h, juce::Colour k)
{
    if (w <= 0.5f || h <= 0.5f)
        return;
    juce::Path outline;
    outline.addRectangle (1.0f, 1.0f, w, h);

    juce::ColourGradient body (k.darker (0.2f), 0.0f, 1.0f, k.darker (0.2f), 0.0f, 1.0f + h, false);
    body.addColour (0.03, k.withMultipliedAlpha (0.3f));
    body.addColour (0.4, k);
    body.addColour (0.97, k.withMultipliedAlpha (0.3f));
    g.setGradientFill (body);
    g.fillPath (outline);

    g.setGradientFill (juce::ColourGradient (k, 0.0f, 1.0f + 0.06f * h, k.brighter (0.1f), 0.0f, 1.0f + 0.4f * h, false));
    g.fillRect (1.0f, 1.0f, w, 0.4f * h);

    g.setColour (k.darker().withMultipliedAlpha (1.5f));
    g.strokePath (outline, juce::PathStrokeType (0.5f));
}

void VorlakLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar&, int width, int height, double progress, const juce::String&)
{
    const juce::Colour bar (0xff7e0012);
    g.fillAll (juce::Colour (0xff240006));
    if (progress >= 0.0 && progress < 1.0)
    {
        drawGlassBar (g, juce::jlimit (0.0f, (float) width - 2.0f, (float) progress * ((float) width - 2.0f)), (float) height - 2.0f, bar);
        return;
    }
    // Moving stripes for an unknown or finished amount.
    const float s = 2.0f * (float) height;
    const float p = std::fmod ((float) (juce::Time::getMillisecondCounter() / 15), s);
    juce::Path stripes;
    for (float x = -p; x < (float) width + s; x += s)
        stripes.addQuadrilateral (x, 0.0f, x + s * 0.5f, 0.0f, x, (float) height, x - s * 0.5f, (float) height);
    juce::Image fill (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    {
        juce::Graphics ig (fill);
        drawGlassBar (ig, (float) width - 2.0f, (float) height - 2.0f, bar);
    }
    g.setTiledImageFill (fill, 0, 0, 0.85f);
    g.fillPath (stripes);
}

void VorlakLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (auto* withImage = dynamic_cast<ImageBackground*> (&editor))
    {
        g.setColour (juce::Colour (0xff000000));
        g.drawImage (withImage->getBackgroundImage(), 0, 0, width, height, 0, 0, withImage->getBackgroundImage().getWidth(),
                     withImage->getBackgroundImage().getHeight());
        return;
    }
    g.fillAll (editor.findColour (juce::TextEditor::backgroundColourId));
}

void VorlakLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (juce::Colour (0xff000000));
    g.fillRect (0, 0, width, height);
}

void VorlakLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool, bool isHighlighted, bool, bool,
                                           const juce::String& text, const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    const auto& mask = ResourcesPool::get().pop_mask;
    g.setColour (juce::Colour (0xff000000));
    if (mask.isValid())
        g.drawImage (mask, 0, 0, area.getWidth(), area.getHeight(), 0, 0, mask.getWidth(), mask.getHeight());
    if (isHighlighted)
    {
        g.setColour (juce::Colour (0xff5c0000));
        g.fillRect (0, 0, area.getWidth(), area.getHeight());
    }
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffff0000), 32.0f, 8.0f, juce::Colour (0xff970000), 16.0f, -24.0f, false));
    g.setFont (getPopupMenuFont());
    g.drawText (text, 0, 0, area.getWidth(), area.getHeight(), juce::Justification::centred, true);
}

juce::Font VorlakLookAndFeel::getPopupMenuFont()
{
    return juce::Font ("vorlak", 12.0f, juce::Font::plain);
}

void VorlakLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth,
                                                   int& idealHeight)
{
    juce::LookAndFeel_V2::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
    idealWidth = juce::jmax (idealWidth, 60) - 10;
    idealHeight -= 1;
}

juce::Font VorlakLookAndFeel::getMenuBarFont (juce::MenuBarComponent&, int, const juce::String&)
{
    return juce::Font ("vorlak", 13.0f, juce::Font::plain);
}
