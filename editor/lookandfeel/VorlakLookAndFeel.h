#pragma once

#include "ObjectPool.h"
#include "SharedSingleton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class SharpPictures;

/** The one look and feel of the process: every typeface comes from the display font carried in
    the embedded resources ("/gvn.wtf.00" to "/gvn.wtf.19", family "gvn"), drawn through the
    framework's FreeType faces and cached by font height; the stock widgets the editor shows are
    drawn in the editor's dark red and black.

    Created by the first SharedSingleton<VorlakLookAndFeel>::User of the process (the plug-in
    object holds one), installed then as JUCE's default look and feel, deleted with the last user.
    Message thread only (painting and layout); the cache has no lock. */
class VorlakLookAndFeel : public juce::LookAndFeel_V1, public SharedSingleton<VorlakLookAndFeel, true>
{
public:
    VorlakLookAndFeel();
    ~VorlakLookAndFeel() override;

    /** The typeface cache's hash: (int) (height x 10) modulo the slot count. */
    struct MyHashGenerator
    {
        static int generateHash (float key, int upperLimit) noexcept { return ((int) (key * 10.0f)) % upperLimit; }
    };

    bool areScrollbarButtonsVisible() override { return false; }
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool isMouseOverButton,
                               bool isButtonDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;
    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                          const juce::String& textToShow) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                            bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight, int& idealWidth,
                                    int& idealHeight) override;
    juce::Font getMenuBarFont (juce::MenuBarComponent&, int itemIndex, const juce::String& itemText) override;

    // Message boxes and the file chooser: the instrument's dark body, light text, the icon
    // inside the box, the red buttons.
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea, juce::TextLayout&) override;
    juce::Font getAlertWindowTitleFont() override { return juce::Font (17.0f); }
    juce::Font getAlertWindowMessageFont() override { return juce::Font (14.0f); }
    juce::Font getAlertWindowFont() override { return juce::Font (13.0f); }
    int getAlertWindowButtonHeight() override { return 28; }
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH,
                       juce::ComboBox&) override;
    juce::Button* createFileBrowserGoUpButton() override;
    void layoutFileBrowserComponent (juce::FileBrowserComponent&, juce::DirectoryContentsDisplayComponent*, juce::FilePreviewComponent*,
                                     juce::ComboBox* currentPathBox, juce::TextEditor* filenameBox, juce::Button* goUpButton) override;
    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File&, const juce::String& filename, juce::Image* icon,
                             const juce::String& fileSizeDescription, const juce::String& fileTimeDescription, bool isDirectory,
                             bool isItemSelected, int itemIndex, juce::DirectoryContentsDisplayComponent&) override;

    /** The colours of the boxes and the file chooser (tests measure their contrast). */
    struct DialogColours
    {
        static constexpr juce::uint32 bodyTop = 0xff2c1a1e, bodyBottom = 0xff140b0e, outline = 0xff8a1a26, text = 0xffefe7e7,
                                      dimText = 0xffbcaeb0, field = 0xff0b0708, highlight = 0xff6a0c18, warning = 0xffd9303c,
                                      question = 0xffd8a53a, information = 0xff4a86c8;
    };
    /** Where a box draws its icon: inside the 80-px column JUCE leaves left of the text. */
    static juce::Rectangle<int> alertIconArea (const juce::Rectangle<int>& textArea) noexcept
    {
        return { textArea.getX() + 14, textArea.getY() + 6, 46, 46 };
    }

    /** The glass bar of the progress bar, at (1, 1), w x h, in colour k. */
    static void drawGlassBar (juce::Graphics&, float w, float h, juce::Colour k);

    /** A text field that draws an image as its background (the editor's own text field). */
    struct ImageBackground
    {
        virtual ~ImageBackground() = default;
        virtual juce::Image getBackgroundImage() const = 0;
    };

    /** The joined font bytes (empty when the resources carry no font). */
    const juce::MemoryBlock& getFontData() const noexcept { return fontData; }
    /** Heights cached so far and the cache's slot count (tests and diagnostics). */
    int getNumCachedTypefaces() const noexcept { return numEntries; }
    int getNumCacheSlots() const noexcept { return (int) slots.size(); }

private:
    /** One cached typeface, from the framework's pool of entries (128 a block). */
    struct HashEntry : CreateFromPool<HashEntry, true, 128>
    {
        float height = 0;
        juce::Typeface::Ptr typeface;
        HashEntry* next = nullptr;
    };

    void addToCache (float height, juce::Typeface::Ptr);

    std::vector<HashEntry*> slots;
    int numEntries = 0;
    juce::MemoryBlock fontData;
    std::unique_ptr<SharpPictures> sharpPictures;   // the pool's pictures drawn at display scales above 100 %
};
