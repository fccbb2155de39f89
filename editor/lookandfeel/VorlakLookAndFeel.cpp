/*
 * Draws the program's JUCE widgets and dialogs and supplies the typefaces their text uses. The
 * constructor joins the embedded font pieces into one block, registers it, builds the source of
 * redrawn pictures on it, sets the dialog colours and installs the object as JUCE's default
 * look-and-feel. From then on JUCE calls the drawing methods, and each font they set can reach
 * getTypefaceForFont, which keeps its faces in a chained hash table keyed by height alone. The
 * destructor first withdraws the object from the global places it was put in, then frees the
 * pictures, the font bytes and the table.
 */
#include "VorlakLookAndFeel.h"

#include "EmbeddedResources.h"
#include "FreeTypeFaces.h"
#include "ResourceManifest.h"
#include "ResourcesPool.h"
#include "SharpPictures.h"
#include "BitmapWidgets.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace
{
// Starting size of the typeface table. addToCache doubles it once the entries exceed one and a
// half times the slots: 101 * 3 / 2 is 151, so the 152nd entry makes it 202.
constexpr int initialSlots = 101;
constexpr float minHinted = 5.0f, maxHinted = 70.0f;
} // namespace

VorlakLookAndFeel::VorlakLookAndFeel()
{
    (void) HashEntry::Pool::getInstance();   // the entry pool exists before the first entry
    slots.assign (initialSlots, nullptr);

    // The font is stored in numbered pieces, "/gvn.wtf.00" first. They must be appended in index
    // order, because the joined bytes are read as one font file; an empty piece is passed over.
    for (int i = 0; i < gvn::resources::fontPieceCount; ++i)
    {
        char name[16];
        std::snprintf (name, sizeof (name), "/gvn.wtf.%02d", i);
        const auto piece = gvn::getEmbeddedResource (name);
        if (piece.data != nullptr && piece.size > 0)
            fontData.append (piece.data, (size_t) piece.size);
    }
    // Without font bytes neither the face nor the picture source is set up: sharpPictures stays
    // null, which the destructor checks, and getTypefaceForFont falls back to JUCE's own face.
    if (fontData.getSize() > 0)
    {
        FreeTypeFacesImplementation::getInstance()->addFace (fontData.getData(), (int) fontData.getSize(), minHinted, maxHinted);
        // Switches and buttons drawn enlarged get their pictures drawn again at the scale.
        if (auto face = juce::Typeface::createSystemTypefaceFor (fontData.getData(), fontData.getSize()))
        {
            sharpPictures = std::make_unique<SharpPictures> (face);
            // The callback captures this and uses sharpPictures without a null check, so it is
            // installed only after the object exists and has to be withdrawn before the object
            // goes.
            setSharperPictureSource ([this] (const juce::Image& picture, float scale) { return sharpPictures->at (picture, scale); });
        }
    }

    using C = DialogColours;
    const std::pair<int, juce::uint32> dialogColours[] = {
        { juce::AlertWindow::backgroundColourId, C::bodyTop },
        { juce::AlertWindow::textColourId, C::text },
        { juce::AlertWindow::outlineColourId, C::outline },
        { juce::FileChooserDialogBox::titleTextColourId, C::text },
        { juce::DirectoryContentsDisplayComponent::highlightColourId, C::highlight },
        { juce::DirectoryContentsDisplayComponent::textColourId, C::text },
        { juce::DirectoryContentsDisplayComponent::highlightedTextColourId, 0xffffffff },
        { juce::FileBrowserComponent::currentPathBoxBackgroundColourId, C::field },
        { juce::FileBrowserComponent::currentPathBoxTextColourId, C::text },
        { juce::FileBrowserComponent::currentPathBoxArrowColourId, C::dimText },
        { juce::FileBrowserComponent::filenameBoxBackgroundColourId, C::field },
        { juce::FileBrowserComponent::filenameBoxTextColourId, C::text },
        { juce::TextEditor::highlightColourId, C::highlight },
        { juce::TextEditor::highlightedTextColourId, 0xffffffff },
        { juce::CaretComponent::caretColourId, C::text },
        { juce::TooltipWindow::backgroundColourId, C::bodyTop },
        { juce::TooltipWindow::textColourId, C::text },
        { juce::TooltipWindow::outlineColourId, C::outline },
    };
    // Colours set here are look-and-feel defaults: a component that has had its own colour set for
    // the same id keeps that one.
    for (auto [id, colour] : dialogColours)
        setColour (id, juce::Colour (colour));

    juce::LookAndFeel::setDefaultLookAndFeel (this);
}

// Teardown order matters: the global references go first, then the pictures, then the bytes
// beneath them, and last the cached entries.
VorlakLookAndFeel::~VorlakLookAndFeel()
{
    // Another look-and-feel may have become the default in the meantime; it is left in place.
    // Passing nullptr returns JUCE to its built-in one.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    if (sharpPictures != nullptr)
        setSharperPictureSource ({});
    sharpPictures.reset();   // before the font bytes its typeface reads
    fontData.reset();
    for (auto it = slots.rbegin(); it != slots.rend(); ++it)
        for (auto* e = *it; e != nullptr;)
        {
            // The link is read before the entry is deleted, since it lives inside the entry.
            // Deleting an entry also drops its reference to the typeface.
            auto* next = e->next;
            delete e;
            e = next;
        }
    numEntries = 0;
    slots.clear();
}

// Looks the height up in its slot's chain and, on a miss, creates the face and caches it, so each
// height is created once. The fallback face is cached too, under the height alone: the first font
// to ask at that height decides the face for later ones.
juce::Typeface::Ptr VorlakLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    const float h = font.getHeight();
    // Heights are compared exactly, without rounding, so 12.0 and 12.5 are separate entries. The
    // slot depends on the current table size and has to be worked out anew for each lookup.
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

// Puts a new entry at the head of its chain. It does not look for an existing one: the caller must
// already have missed on this height, or the chain would hold it twice.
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
        // A slot number holds for one table size only, so growing means hashing every entry again.
        // The entries themselves are relinked rather than copied, and no typeface is touched.
        std::vector<HashEntry*> grown (slots.size() * 2, nullptr);
        for (auto* chain : slots)
            for (auto* e = chain; e != nullptr;)
            {
                // Saved before e->next is overwritten with the new chain's head; otherwise the
                // rest of the old chain would be lost.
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
    // This colour serves twice: for the track's outline and, as nothing changes it in between, for
    // filling the thumb below.
    g.setColour (juce::Colour (0xff213348));
    g.drawRoundedRectangle (track, 2.0f, 2.0f);
    // The thumb is always a vertical strip, whatever the orientation.
    g.fillRoundedRectangle ((float) x + 2.0f, (float) thumbStart + 2.0f, (float) width - 4.0f, (float) thumbSize - 4.0f, 2.5f);
}

void VorlakLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool isMouseOver, bool isDown)
{
    const float w = (float) button.getWidth(), h = (float) button.getHeight();
    // The radius is two fifths of the shorter side, rounded. A 100 by 24 button gets min (40, 10)
    // = 10, half of the 20 pixel high body, so its ends are full half circles.
    const float r = (float) juce::jmin (std::nearbyint (0.4f * w), std::nearbyint (0.4f * h));
    juce::Path path;
    path.addRoundedRectangle (2.0f, 2.0f, w - 4.0f, h - 4.0f, r, r, true, true, true, true);
    // The pressed colour needs the mouse over the button as well: a button held down with the
    // pointer elsewhere shows the resting colour.
    g.setColour (! isMouseOver ? juce::Colour (0xff47000e) : isDown ? juce::Colour (0xff7b4852) : juce::Colour (0xff571723));
    g.fillPath (path);
}

// Fits the caption into the button, shrinking font and margins with its size. For a free-standing
// button of 100 by 24 the font is 14.4 high, yIndent is 4, cornerSize 12 and both side indents min
// (9, 2 + 12 / 2) = 8, which leaves 84 by 16 for up to two lines.
void VorlakLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const int width = button.getWidth(), height = button.getHeight();
    const juce::Font font (juce::jmin (15.0f, (float) height * 0.6f));
    g.setFont (font);
    g.setColour (juce::Colour (0xffffffff));
    const int yIndent = juce::jmin (4, juce::roundToInt ((float) height * 0.3f));
    const int cornerSize = juce::jmin (width, height) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    // A side joined to a neighbouring button gets the smaller indent: in the same example 2 + 12 /
    // 4 = 5 instead of 8.
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    g.drawFittedText (button.getButtonText(), leftIndent, yIndent, width - leftIndent - rightIndent, height - yIndent * 2,
                      juce::Justification::centred, 2);
}

// Paints a bar of w by h with its corner at (1, 1), not at the origin. Callers therefore pass
// their size less 2 to keep a one pixel margin all round.
void VorlakLookAndFeel::drawGlassBar (juce::Graphics& g, float w, float h, juce::Colour k)
{
    if (w <= 0.5f || h <= 0.5f)
        return;
    juce::Path outline;
    outline.addRectangle (1.0f, 1.0f, w, h);

    // Both end points share x = 0, so the shading runs straight down: dark edges, a more
    // transparent line just inside each, and the full colour at 40 % of the height.
    juce::ColourGradient body (k.darker (0.2f), 0.0f, 1.0f, k.darker (0.2f), 0.0f, 1.0f + h, false);
    body.addColour (0.03, k.withMultipliedAlpha (0.3f));
    body.addColour (0.4, k);
    body.addColour (0.97, k.withMultipliedAlpha (0.3f));
    g.setGradientFill (body);
    g.fillPath (outline);

    // A second, lighter layer over the top 40 % only, which makes the glassy upper half end in a
    // visible edge.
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
    // The offset grows by one pixel every 15 ms and wraps at the stripe period s, where the
    // pattern repeats, so no jump shows. At height 20 the period is 40 and a cycle takes 600 ms.
    // The movement advances only when the bar is repainted.
    const float p = std::fmod ((float) (juce::Time::getMillisecondCounter() / 15), s);
    juce::Path stripes;
    // Starts up to one period left of the bar and runs one past its right end, because each stripe
    // leans: its lower edge lies s / 2 to the left of its upper one. Without the overrun the right
    // corner would show gaps.
    for (float x = -p; x < (float) width + s; x += s)
        stripes.addQuadrilateral (x, 0.0f, x + s * 0.5f, 0.0f, x, (float) height, x - s * 0.5f, (float) height);
    // The whole glass bar is drawn into an image that then fills the stripes, so the shading stays
    // still while the stripes slide over it. The sizes are held to at least 1 because an image
    // needs a positive width and height.
    juce::Image fill (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    {
        // The inner scope ends this drawing context before the image is used as a fill.
        juce::Graphics ig (fill);
        drawGlassBar (ig, (float) width - 2.0f, (float) height - 2.0f, bar);
    }
    g.setTiledImageFill (fill, 0, 0, 0.85f);
    g.fillPath (stripes);
}

void VorlakLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Editors that also derive from ImageBackground get their picture stretched over the whole
    // area; others get their plain background colour.
    if (auto* withImage = dynamic_cast<ImageBackground*> (&editor))
    {
        // drawImage uses the context's current opacity, so an opaque colour is set first to have
        // the picture drawn at full strength.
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

// Paints a row in layers: the mask picture, the highlight, then the text. The highlight is opaque
// and hides the mask completely. The unnamed parameters have no effect on the row.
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
    // The gradient runs from (32, 8) up and to the left. Beyond its start the colour stays
    // constant, so text to the right of and below that point is plain bright red and darkens only
    // towards the upper left.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffff0000), 32.0f, 8.0f, juce::Colour (0xff970000), 16.0f, -24.0f, false));
    g.setFont (getPopupMenuFont());
    g.drawText (text, 0, 0, area.getWidth(), area.getHeight(), juce::Justification::centred, true);
}

juce::Font VorlakLookAndFeel::getPopupMenuFont()
{
    // The family name has no influence on the face, as getTypefaceForFont looks at the height
    // only; 12 falls in the hinted range.
    return juce::Font ("vorlak", 12.0f, juce::Font::plain);
}

void VorlakLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth,
                                                   int& idealHeight)
{
    juce::LookAndFeel_V2::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
    // The minimum of 60 applies before the 10 is taken off, so no row is narrower than 50: a
    // proposed 40 becomes 50, and 120 becomes 110.
    idealWidth = juce::jmax (idealWidth, 60) - 10;
    idealHeight -= 1;
}

juce::Font VorlakLookAndFeel::getMenuBarFont (juce::MenuBarComponent&, int, const juce::String&)
{
    return juce::Font ("vorlak", 13.0f, juce::Font::plain);
}

//==============================================================================
void VorlakLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                      juce::TextLayout& textLayout)
{
    using C = DialogColours;
    const auto bounds = alert.getLocalBounds().toFloat();
    g.setGradientFill (juce::ColourGradient (juce::Colour (C::bodyTop), 0.0f, 0.0f, juce::Colour (C::bodyBottom), 0.0f,
                                             bounds.getBottom(), false));
    g.fillAll();
    // A faint band behind the buttons, as the instrument's panels carry their controls.
    g.setColour (juce::Colour (0x14ffffff));
    // The band reaches from 18 pixels above the button height down to the bottom, then shrinks by
    // one pixel on each side to stay inside the outer frame line.
    g.fillRect (bounds.withTop (bounds.getBottom() - (float) getAlertWindowButtonHeight() - 18.0f).reduced (1.0f, 1.0f));

    int iconSpace = 0;
    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        // The badge is built as a path, so shadow, fill and rim all use the same shape. Its insets
        // at the bottom leave room for the shadow, which is shifted down by 2 pixels.
        const auto area = alertIconArea (textArea).toFloat();
        juce::Path shape;
        juce::Colour colour;
        juce::String mark;
        switch (alert.getAlertType())
        {
            case juce::MessageBoxIconType::WarningIcon:
                colour = juce::Colour (C::warning);
                mark = "!";
                shape.addTriangle (area.getCentreX(), area.getY() + 1.0f, area.getRight(), area.getBottom() - 3.0f, area.getX(),
                                   area.getBottom() - 3.0f);
                shape = shape.createPathWithRoundedCorners (5.0f);
                break;
            case juce::MessageBoxIconType::QuestionIcon:
                colour = juce::Colour (C::question);
                mark = "?";
                shape.addEllipse (area.reduced (2.0f));
                break;
            // NoIcon was excluded above, so this takes the information type and anything else that
            // may be passed.
            default:
                colour = juce::Colour (C::information);
                mark = "i";
                shape.addEllipse (area.reduced (2.0f));
                break;
        }
        g.setColour (juce::Colour (0x60000000));   // a soft shadow under the badge
        g.fillPath (shape, juce::AffineTransform::translation (0.0f, 2.0f));
        g.setGradientFill (juce::ColourGradient (colour.brighter (0.25f), area.getX(), area.getY(), colour.darker (0.45f), area.getX(),
                                                 area.getBottom(), false));
        g.fillPath (shape);
        g.setColour (colour.brighter (0.6f).withAlpha (0.7f));
        g.strokePath (shape, juce::PathStrokeType (1.0f));
        g.setColour (juce::Colour (C::text));
        g.setFont (juce::Font (area.getHeight() * 0.62f));
        // A triangle has its room low down, so the "!" is centred in the lower 78 % of the area;
        // the marks in the round badges use all of it.
        const auto markArea = mark == "!" ? area.withTrimmedTop (area.getHeight() * 0.22f) : area;
        g.drawText (mark, markArea, juce::Justification::centred, false);
        // Moves the message 80 pixels to the right of the badge; without an icon it starts at the
        // left of the text area.
        iconSpace = 80;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    textLayout.draw (g, textArea.withTrimmedLeft (iconSpace).toFloat());

    // The frame comes last so that nothing covers it: a dark line on the edge and a faint light
    // one just inside.
    g.setColour (juce::Colour (C::outline));
    g.drawRect (alert.getLocalBounds(), 1);
    g.setColour (juce::Colour (0x1affffff));
    g.drawRect (alert.getLocalBounds().reduced (1), 1);
}

void VorlakLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int buttonX, int buttonY, int buttonW, int buttonH,
                                      juce::ComboBox& box)
{
    using C = DialogColours;
    g.fillAll (box.findColour (juce::ComboBox::backgroundColourId));
    g.setColour (juce::Colour (C::outline).withAlpha (box.hasKeyboardFocus (true) ? 1.0f : 0.7f));
    g.drawRect (0, 0, width, height, 1);
    // The insets leave 40 % of the button's width and 24 % of its height for the arrow: 8 by 6
    // pixels in a button of 20 by 25.
    const auto arrow = juce::Rectangle<int> (buttonX, buttonY, buttonW, buttonH).toFloat().reduced ((float) buttonW * 0.3f,
                                                                                                     (float) buttonH * 0.38f);
    juce::Path p;
    p.addTriangle (arrow.getX(), arrow.getY(), arrow.getRight(), arrow.getY(), arrow.getCentreX(), arrow.getBottom());
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withMultipliedAlpha (box.isEnabled() ? 1.0f : 0.4f));
    g.fillPath (p);
}

// Returns a new button that the caller has to own and delete.
juce::Button* VorlakLookAndFeel::createFileBrowserGoUpButton()
{
    auto* up = new juce::DrawableButton ("up", juce::DrawableButton::ImageOnButtonBackground);
    juce::Path arrowPath;
    // The line runs from y = 100 to y = 0, so the arrow points up. Half its length is head, and
    // the head's width of 100 fills the square.
    arrowPath.addArrow ({ 50.0f, 100.0f, 50.0f, 0.0f }, 40.0f, 100.0f, 50.0f);
    juce::DrawablePath arrow;
    arrow.setFill (juce::Colour (DialogColours::text));
    arrow.setPath (arrowPath);
    // setImages takes its own copy of the drawable, so the local arrow may go out of scope
    // afterwards.
    up->setImages (&arrow);
    return up;
}

void VorlakLookAndFeel::layoutFileBrowserComponent (juce::FileBrowserComponent& browser, juce::DirectoryContentsDisplayComponent* list,
                                                    juce::FilePreviewComponent* preview, juce::ComboBox* pathBox,
                                                    juce::TextEditor* filenameBox, juce::Button* goUp)
{
    // The standard layout places the parts; the code after it only recolours them, again on every
    // layout.
    LookAndFeel_V2::layoutFileBrowserComponent (browser, list, preview, pathBox, filenameBox, goUp);
    // The list and the "file:" caption take their colours from JUCE's light defaults: give them
    // the dialog's.
    if (auto* listComponent = dynamic_cast<juce::Component*> (list))
    {
        listComponent->setColour (juce::ListBox::backgroundColourId, juce::Colour (DialogColours::field));
        listComponent->setColour (juce::ListBox::outlineColourId, juce::Colour (DialogColours::outline));
    }
    for (auto* child : browser.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            label->setColour (juce::Label::textColourId, juce::Colour (DialogColours::dimText));
}

// Draws one row of the file list: an icon in the first 32 pixels, then the name, with size and
// time added only for files in rows wider than 450. Folders and narrower rows give the name all
// the remaining width.
void VorlakLookAndFeel::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File&, const juce::String& filename,
                                            juce::Image* icon, const juce::String& size, const juce::String& time, bool isDirectory,
                                            bool isSelected, int, juce::DirectoryContentsDisplayComponent&)
{
    using C = DialogColours;
    if (isSelected)
        g.fillAll (juce::Colour (C::highlight));

    const int x = 32;
    // A missing or invalid icon is replaced by the default folder or document drawing, and if that
    // is null too the space stays empty. Pictures are only ever reduced to fit, not enlarged.
    if (icon != nullptr && icon->isValid())
        g.drawImageWithin (*icon, 2, 2, x - 4, height - 4, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                           false);
    else if (auto* d = isDirectory ? getDefaultFolderImage() : getDefaultDocumentFileImage())
        d->drawWithin (g, juce::Rectangle<float> (2.0f, 2.0f, (float) x - 4.0f, (float) height - 4.0f),
                       juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);

    g.setColour (juce::Colour (isSelected ? 0xffffffff : C::text));
    g.setFont ((float) height * 0.7f);
    if (width > 450 && ! isDirectory)
    {
        // The columns start at 70 % and 80 % of the width. At 500 the name takes 32 to 350, the
        // size 350 to 392 and the time 400 to 492, with 8 pixels kept free after each of the last
        // two.
        const auto sizeX = juce::roundToInt ((float) width * 0.7f), dateX = juce::roundToInt ((float) width * 0.8f);
        g.drawFittedText (filename, x, 0, sizeX - x, height, juce::Justification::centredLeft, 1);
        g.setFont ((float) height * 0.5f);
        g.setColour (juce::Colour (C::dimText));
        g.drawFittedText (size, sizeX, 0, dateX - sizeX - 8, height, juce::Justification::centredRight, 1);
        g.drawFittedText (time, dateX, 0, width - 8 - dateX, height, juce::Justification::centredRight, 1);
    }
    else
    {
        g.drawFittedText (filename, x, 0, width - x, height, juce::Justification::centredLeft, 1);
    }
}
