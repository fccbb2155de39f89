// The editor's message boxes, JUCE's own file chooser and a controller box's tooltip as the look
// and feel draws them, on the program's X display: every kind of box (notice, warning, question),
// the file chooser and the tooltip, with screenshots under build/gui-snapshots for review (the
// boxes and the chooser at 100, 150 and 200 %). The chooser, in each of the ways the program opens
// it, also lists a folder holding names that are not UTF-8.
#include "EditorDialogs.h"
#include "JuceSampleLibraryPrompts.h"
#include "ParameterBoxes.h"
#include "VorlakLookAndFeel.h"
#include "WindowMouse.h"
#include "WindowTestSupport.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <sys/stat.h>

using namespace guitest;

namespace
{
/** Relative luminance of a colour as the web's contrast rule computes it. */
double luminance (juce::Colour c)
{
    auto channel = [] (juce::uint8 v)
    {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
}

double contrast (juce::Colour a, juce::Colour b)
{
    const double la = luminance (a), lb = luminance (b);
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

/** The brightest pixel of an area of an image. */
juce::Colour brightest (const juce::Image& image, juce::Rectangle<int> area)
{
    juce::Colour best (0xff000000);
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (luminance (image.getPixelAt (x, y)) > luminance (best))
                best = image.getPixelAt (x, y);
    return best;
}

bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

template <typename Type>
Type* modalOfType()
{
    return dynamic_cast<Type*> (juce::Component::getCurrentlyModalComponent());
}

template <typename Type>
Type* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child))
            return found;
        if (auto* deeper = findChild<Type> (*child))
            return deeper;
    }
    return nullptr;
}

void snapshotAtEveryScale (juce::Component& c, const juce::String& name)
{
    for (const auto& [scale, percent] : { std::pair { 1.0f, 100 }, { 1.5f, 150 }, { 2.0f, 200 } })
    {
        const auto image = c.createComponentSnapshot (c.getLocalBounds(), true, scale);
        EXPECT_EQ (image.getWidth(), juce::roundToInt ((float) c.getWidth() * scale));
        writeSnapshot (image, name + "-" + juce::String (percent) + ".png");
    }
}

struct DialogWindow : StyledWindowTest<SharedSingleton<VorlakLookAndFeel, true>::User>
{
    void TearDown() override
    {
        if (lookAndFeel != nullptr)
            while (auto* modal = juce::Component::getCurrentlyModalComponent())
            {
                modal->exitModalState (0);
                pumpUntilPostedMessagesRan (deadline);
            }
        StyledWindowTest::TearDown();
    }
};
} // namespace

TEST_F (DialogWindow, MessageBoxesAreDarkWithTheirIconInsideAndReadableText)
{
    using C = VorlakLookAndFeel::DialogColours;
    struct Kind
    {
        const char* name;
        bool question, warning;
        const char* title;
        const char* text;
        std::function<bool (juce::Colour)> iconHue;
    };
    const Kind kinds[] = {
        { "dialog-notice", false, false, "", "the changes on scale will be applied next time when host is restarted.",
          [] (juce::Colour c) { return c.getBlue() > c.getRed() + 40; } },
        { "dialog-warning", false, true, "Preset not loaded", "bad.gvn is damaged or is not a preset. Nothing was changed.",
          [] (juce::Colour c) { return c.getRed() > c.getGreen() + 60 && c.getRed() > c.getBlue() + 60; } },
        { "dialog-question", true, false, "Save the current state as default:", "Are you sure you want to save the current state as default?",
          [] (juce::Colour c) { return c.getRed() > c.getBlue() + 60 && c.getGreen() > c.getBlue() + 30; } },
        { "dialog-question-warning", true, true, "", "You have unsaved preset. Do you want to save it first?",
          [] (juce::Colour c) { return c.getRed() > c.getGreen() + 60 && c.getRed() > c.getBlue() + 60; } },
    };

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.name);
        std::optional<int> answer;
        if (kind.question)
            EditorDialogs::ask (kind.title, kind.text, [&answer] (int a) { answer = a; }, kind.warning);
        else
            EditorDialogs::tell (kind.title, kind.text, kind.warning);
        ASSERT_TRUE (pumpUntil ([] { return modalOfType<juce::AlertWindow>() != nullptr; }, deadline));
        auto& box = *modalOfType<juce::AlertWindow>();
        ASSERT_TRUE (pumpUntilPostedMessagesRan (deadline));
        snapshotAtEveryScale (box, kind.name);

        const auto image = box.createComponentSnapshot (box.getLocalBounds(), true, 1.0f);
        const int w = image.getWidth(), h = image.getHeight();

        // The outline runs unbroken round the box: nothing (the icon above all) crosses its edge.
        int offOutline = 0;
        for (int x = 0; x < w; ++x)
            offOutline += (near (image.getPixelAt (x, 0), juce::Colour (C::outline), 3) ? 0 : 1)
                          + (near (image.getPixelAt (x, h - 1), juce::Colour (C::outline), 3) ? 0 : 1);
        for (int y = 0; y < h; ++y)
            offOutline += (near (image.getPixelAt (0, y), juce::Colour (C::outline), 3) ? 0 : 1)
                          + (near (image.getPixelAt (w - 1, y), juce::Colour (C::outline), 3) ? 0 : 1);
        EXPECT_EQ (offOutline, 0);

        // The icon sits in the column left of the text, whole: its colour fills a good part of
        // its area and none of it spills above or left of that area.
        const auto iconArea = VorlakLookAndFeel::alertIconArea ({ 10, 10, w - 20, h - 10 });
        int iconPixels = 0;
        for (int y = iconArea.getY(); y < iconArea.getBottom(); ++y)
            for (int x = iconArea.getX(); x < iconArea.getRight(); ++x)
                iconPixels += kind.iconHue (image.getPixelAt (x, y)) ? 1 : 0;
        EXPECT_GT (iconPixels, iconArea.getWidth() * iconArea.getHeight() / 4);
        int outside = 0;
        for (int y = 2; y < iconArea.getY() - 1; ++y)
            for (int x = 2; x < iconArea.getRight(); ++x)
                outside += kind.iconHue (image.getPixelAt (x, y)) ? 1 : 0;
        EXPECT_EQ (outside, 0);

        // The text is light on the dark body: its brightest pixels against the body beside it.
        const auto body = image.getPixelAt (w - 4, h / 3);
        EXPECT_LT (luminance (body), 0.03);
        const auto text = brightest (image, { 90, 12, w - 100, h / 2 });
        EXPECT_GE (contrast (text, body), 7.0) << text.toDisplayString (false).toStdString() << " on "
                                              << body.toDisplayString (false).toStdString();

        // The box answers as before: escape is "Cancel" for a question and closes a notice.
        static_cast<juce::Component&> (box).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        ASSERT_TRUE (pumpUntil ([] { return modalOfType<juce::AlertWindow>() == nullptr; }, deadline));
        if (kind.question)
        {
            ASSERT_TRUE (answer.has_value());
            EXPECT_EQ (*answer, (int) EditorDialogs::cancel);
        }
    }
}

TEST_F (DialogWindow, TheFileChooserIsDarkWithReadableRows)
{
    const auto folder = juce::File::createTempFile ("chooser");
    ASSERT_TRUE (folder.createDirectory());
    for (const char* name : { "clean.gvn", "crunch.gvn", "lead.gvn", "notes.txt" })
        folder.getChildFile (name).replaceWithText ("x");
    folder.getChildFile ("live set").createDirectory();

    for (const auto& [name, flags] : { std::pair { "dialog-file-open", juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles },
                                      { "dialog-file-save", juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles } })
    {
        SCOPED_TRACE (name);
        const bool saving = (flags & juce::FileBrowserComponent::saveMode) != 0;
        juce::FileChooser chooser (saving ? "Save a preset:" : "Load a preset:", folder.getChildFile ("lead.gvn"), "*.gvn", false);
        bool finished = false;
        chooser.launchAsync (flags, [&finished] (const juce::FileChooser&) { finished = true; });
        ASSERT_TRUE (pumpUntil ([] { return modalOfType<juce::FileChooserDialogBox>() != nullptr; }, deadline));
        auto& dialog = *modalOfType<juce::FileChooserDialogBox>();
        auto* list = findChild<juce::ListBox> (dialog);
        ASSERT_NE (list, nullptr);
        // The folder is read on a thread of its own.
        ASSERT_TRUE (pumpUntil ([list] { return list->getModel() != nullptr && list->getModel()->getNumRows() >= 4; }, deadline));
        ASSERT_TRUE (pumpUntilPostedMessagesRan (deadline));
        snapshotAtEveryScale (dialog, name);

        const auto image = dialog.createComponentSnapshot (dialog.getLocalBounds(), true, 1.0f);
        const auto body = image.getPixelAt (6, dialog.getHeight() / 2);
        EXPECT_LT (luminance (body), 0.03) << body.toDisplayString (false).toStdString();

        // The rows: a dark list whose names read clearly.
        const auto rows = dialog.getLocalArea (list, list->getLocalBounds());
        const auto listBackground = image.getPixelAt (rows.getRight() - 20, rows.getBottom() - 6);
        EXPECT_LT (luminance (listBackground), 0.03) << listBackground.toDisplayString (false).toStdString();
        const auto name0 = brightest (image, rows.withTrimmedLeft (32).withHeight (list->getRowHeight() * 3));
        EXPECT_GE (contrast (name0, listBackground), 7.0) << name0.toDisplayString (false).toStdString();

        dialog.exitModalState (0);
        ASSERT_TRUE (pumpUntil ([&finished] { return finished; }, deadline));
    }
    folder.deleteRecursively();
}

TEST_F (DialogWindow, TheFileChooserListsNamesThatAreNotUtf8WithTheReplacementCharacter)
{
    // A folder as a user's presets folder may be: names from another system's encoding.
    const auto folder = juce::File::createTempFile ("chooser-names");
    ASSERT_TRUE (folder.createDirectory());
    const auto bytes = folder.getFullPathName().toStdString();
    for (const char* name : { "/Clean \x80.gvn", "/Lead \xE9t\xE9.gvn", "/crunch.gvn" })
    {
        auto* f = std::fopen ((bytes + name).c_str(), "w");
        ASSERT_NE (f, nullptr) << name;
        std::fclose (f);
    }
    ASSERT_EQ (::mkdir ((bytes + "/live \xC0\xAF set").c_str(), 0755), 0);
    ASSERT_TRUE (folder.getChildFile ("good folder").createDirectory());
    const juce::String fffd (juce::CharPointer_UTF8 ("\xEF\xBF\xBD"));

    // The ways the program opens it: presets and states loaded and saved, a folder chosen, and
    // the sample loader's folder chooser itself.
    struct Way { const char* name; int flags; const char* filter; int rows; };
    const Way ways[] {
        { "open", juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles, "*.gvn", 4 },
        { "save", juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                      | juce::FileBrowserComponent::warnAboutOverwriting, "*.gvn", 4 },
        { "folder", juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories, "", 1 },
        { "library-folder", 0, "", 1 },
    };
    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);
        juce::FileChooser chooser ("Names", folder, way.filter, false);
        bool finished = false;
        JuceSampleLibraryPrompts prompts;
        if (way.flags == 0)
            prompts.chooseFolderAsync ("Please choose a new sample library folder.", folder, [&finished] (juce::File) { finished = true; });
        else
            chooser.launchAsync (way.flags, [&finished] (const juce::FileChooser&) { finished = true; });
        ASSERT_TRUE (pumpUntil ([] { return modalOfType<juce::FileChooserDialogBox>() != nullptr; }, deadline));
        auto& dialog = *modalOfType<juce::FileChooserDialogBox>();
        auto* list = findChild<juce::FileListComponent> (dialog);
        ASSERT_NE (list, nullptr);
        ASSERT_TRUE (pumpUntil ([list, &way] { return list->getModel() != nullptr && list->getModel()->getNumRows() >= way.rows; }, deadline));
        ASSERT_TRUE (pumpUntilPostedMessagesRan (deadline));
        writeSnapshot (dialog.createComponentSnapshot (dialog.getLocalBounds(), true, 1.0f),
                       juce::String ("dialog-file-") + way.name + "-names-not-utf8.png");

        juce::StringArray names;
        for (int row = 0; row < list->getModel()->getNumRows(); ++row)
        {
            list->selectRow (row);
            names.add (list->getSelectedFile (0).getFileName());
        }
        names.sort (true);
        // A folder whose name is not UTF-8 is not found by its replaced name, so it is not shown
        // as a folder (nor, being no preset, as a file).
        const juce::StringArray expected = way.rows == 1
            ? juce::StringArray { "good folder" }
            : juce::StringArray { "Clean " + fffd + ".gvn", "crunch.gvn", "good folder", "Lead " + fffd + "t" + fffd + ".gvn" };
        EXPECT_EQ (names.joinIntoString ("|"), expected.joinIntoString ("|"));

        dialog.exitModalState (0);
        ASSERT_TRUE (pumpUntil ([&finished] { return finished; }, deadline));
    }
    for (const char* name : { "/Clean \x80.gvn", "/Lead \xE9t\xE9.gvn", "/crunch.gvn" })
        std::remove ((bytes + name).c_str());
    ::rmdir ((bytes + "/live \xC0\xAF set").c_str());
    folder.deleteRecursively();
}

TEST_F (DialogWindow, AHoveredControllerBoxShowsItsTooltipInTheDialogColours)
{
    using C = VorlakLookAndFeel::DialogColours;
    // A page that names parameter 1 and maps it to controller 11, with a box at the playing
    // page's place for it.
    struct Page : Component
    {
        VorlakCtrlBox box { 1 };
        Page()
        {
            setOpaque (true);
            getRawFunctor ("getParameterName") = [] (helper::DynamicMethodParamStack& s) { s.result<juce::String>() = "vol knob"; };
            getRawFunctor ("getMidiController") = [] (helper::DynamicMethodParamStack& s) { s.result<int>() = 11; };
            addAndMakeVisible (box);
            box.setTopLeftPosition (1002, 408);
        }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff17110e)); }
    } page;
    page.setBounds (0, 0, 1075, 557);
    page.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    page.setVisible (true);
    ASSERT_NE (page.getPeer(), nullptr);
    // JUCE shows tips only while the program is the active one (a player hovers its window).
    page.toFront (true);
    ASSERT_TRUE (pumpUntil ([] { return juce::Process::isForegroundProcess(); }, deadline));
    ASSERT_TRUE (waitUntilShown (page, deadline));

    auto tooltipWindow = [&page]() -> juce::TooltipWindow*
    {
        for (auto* child : static_cast<juce::Component&> (page).getChildren())
            if (auto* tip = dynamic_cast<juce::TooltipWindow*> (child))
                return tip;
        return nullptr;
    };
    EXPECT_EQ (tooltipWindow(), nullptr) << "no tooltip window (and no timer) before a box is hovered";

    // The real pointer is warped along, so the X server's own crossing events can still arrive
    // for a window that has just been mapped: hover again whenever they took the box's hover away.
    WindowMouse mouse { page };
    const auto centre = page.box.getBounds().getCentre();
    mouse.send (centre + juce::Point<int> (-30, 0), {});
    ASSERT_TRUE (pumpUntil ([&] {
        if (tooltipWindow() == nullptr)
            mouse.send (centre, {});
        return tooltipWindow() != nullptr && tooltipWindow()->isVisible();
    }, deadline));
    // Looked at at once: a late crossing event from the server may take the hover (and the
    // window) away again at the next turn of the loop.
    auto& tip = *tooltipWindow();
    EXPECT_EQ (tip.getTipFor (page.box), "vol knob: MIDI controller 011 (click to change or learn)");

    const auto shot = page.createComponentSnapshot (tip.getBounds().getUnion (page.box.getBounds()).expanded (12), true, 1.0f);
    writeSnapshot (shot, "dialog-controller-tooltip.png");
    const auto tipImage = page.createComponentSnapshot (tip.getBounds(), true, 1.0f);
    const auto body = tipImage.getPixelAt (3, tipImage.getHeight() / 2);
    EXPECT_TRUE (near (body, juce::Colour (C::bodyTop), 3)) << body.toDisplayString (false).toStdString();
    EXPECT_GE (contrast (brightest (tipImage, tipImage.getBounds().reduced (2)), body), 7.0);

    // Leaving the box takes the window (and its timer) away.
    mouse.send ({ 500, 200 }, {});
    EXPECT_EQ (tooltipWindow(), nullptr);
}
