// The editor window and its loading page over a stand-in plug-in, without a display: which page
// the load counter picks, the hand-over, the veil, the light and scale settings and their files,
// the rendering choice, the way out of a failed load.
#include "EditorSettingsFiles.h"
#include "AppDataFiles.h"
#include "EditorDialogs.h"
#include "EditorTestPlugin.h"
#include "GuiTestSupport.h"
#include "LoadingPage.h"
#include "UserDataFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace editortest;
using namespace guitest;

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);   // JUCE's own, in juce_events
}

namespace
{
/** Headless on purpose: without DISPLAY, JUCE would open ":0.0", which another program on the
    machine may start and stop meanwhile (the connection then dies with the server). */
struct NoDisplay : ::testing::Environment
{
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            ::setenv ("DISPLAY", ":65535", 1);
    }
};
const auto* const noDisplay = ::testing::AddGlobalTestEnvironment (new NoDisplay());

using editortest::settingFile;
using editortest::writeSetting;

/** Records the editor's boxes and the write-failure notices. */
struct Boxes
{
    std::vector<EditorDialogs::Request> shown;
    std::vector<EditorDialogs::AnswerCallback> pending;
    int writeFailures = 0;
    EditorDialogs::Presenter previous;
    AppDataWriteFailure::Presenter previousFailure;

    Boxes()
    {
        previous = EditorDialogs::setPresenter ([this] (const EditorDialogs::Request& r, EditorDialogs::AnswerCallback cb)
        {
            shown.push_back (r);
            pending.push_back (std::move (cb));
        });
        previousFailure = AppDataWriteFailure::setPresenter ([this] (const juce::String&, const juce::String&) { ++writeFailures; });
    }
    ~Boxes()
    {
        EditorDialogs::setPresenter (previous);
        AppDataWriteFailure::setPresenter (previousFailure);
    }

    /** Answers the oldest open question. */
    void answer (int a)
    {
        ASSERT_FALSE (pending.empty());
        auto cb = pending.front();
        pending.erase (pending.begin());
        if (cb)
            cb (a);
    }
};

/** Delivers what waits on the message queue (this thread is the message thread). */
void pump()
{
    for (int i = 0; i < 200; ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;
}

struct EditorShell : GuiFixture
{
    ManualClock clock;
    Boxes boxes;
    StandInPlugin plugin;

    EditorShell()
    {
        writeSetting ("GPUConfig.txt", "0");   // software rendering in tests
        writeSetting ("light.txt", "0.5");
        writeSetting ("scale.txt", "0");
    }

    std::unique_ptr<VorlakEditor> open()
    {
        return std::unique_ptr<VorlakEditor> (dynamic_cast<VorlakEditor*> (plugin.createEditor()));
    }

    /** Finishes every running transition of the editor. */
    static void settle (VorlakEditor& e)
    {
        for (int i = 0; i < 50 && e.action.base().getNumRunning() > 0; ++i)
        {
            ManualClock::now += 20;
            e.action.base().timerCallback();
        }
    }
};
} // namespace

TEST_F (EditorShell, TheLoadCounterPicksTheFirstPage)
{
    struct Case { int counter; bool loading; };
    for (auto c : { Case { 100, false }, Case { 99, true }, Case { -1, true }, Case { 0, true }, Case { 250, false } })
    {
        SCOPED_TRACE (c.counter);
        plugin.loadCounter = c.counter;
        auto editor = open();
        EXPECT_EQ (editor->getWidth(), 1075);
        EXPECT_EQ (editor->getHeight(), 557);
        EXPECT_EQ (editor->getLoadingPage() != nullptr, c.loading);
        EXPECT_EQ (editor->getPlayingPage() != nullptr, ! c.loading);
        // The mask stays behind a playing page built at once; it is the first child either way.
        ASSERT_NE (editor->getMask(), nullptr);
        EXPECT_EQ (editor->getChildComponent (0), editor->getMask());
        EXPECT_EQ (editor->getChildComponent (1), c.loading ? (juce::Component*) editor->getLoadingPage()
                                                            : (juce::Component*) editor->getPlayingPage());
        if (auto* page = dynamic_cast<PlaceholderPlayingPage*> (editor->getPlayingPage()))
        {
            EXPECT_EQ (page->getBounds(), juce::Rectangle<int> (0, 0, 1075, 557));
            EXPECT_EQ (page->popings, 1);
            EXPECT_EQ (page->refreshPeriodMs, 20);
        }
    }
}

TEST_F (EditorShell, LoadingHandsOverToThePlayingPageOnce)
{
    plugin.loadCounter = 40;
    plugin.loaderLines = { "reading catalogue", "sample 12 of 90" };
    auto editor = open();
    auto* page = editor->getLoadingPage();
    ASSERT_NE (page, nullptr);
    const int startsBefore = plugin.startLoadingCalls;
    EXPECT_GE (startsBefore, 1);   // the editor asks before it builds the page
    EXPECT_FALSE (page->isPolling());

    settle (*editor);   // the bar's fade-in ends: polling starts
    EXPECT_TRUE (page->isPolling());
    EXPECT_EQ (plugin.startLoadingCalls, startsBefore + 1);

    page->poll();
    EXPECT_EQ (page->messageBox->label.getText(), "reading catalogue\nsample 12 of 90");
    EXPECT_FALSE (page->isClosing());

    plugin.loaderLines.clear();
    page->poll();
    EXPECT_EQ (page->messageBox->label.getText(), "");

    plugin.loadCounter = 100;   // straight from 40
    page->poll();
    EXPECT_TRUE (page->isClosing());
    EXPECT_FALSE (page->isPolling());
    EXPECT_EQ (editor->getPlayingPage(), nullptr);
    page->poll();   // a late tick changes nothing

    settle (*editor);   // the fade-outs end: the editor swaps the pages
    EXPECT_EQ (editor->getLoadingPage(), nullptr);
    EXPECT_EQ (editor->getMask(), nullptr);
    ASSERT_NE (editor->getPlayingPage(), nullptr);
    EXPECT_EQ (editor->getNumChildComponents(), 1);
    EXPECT_EQ (editor->getChildComponent (0), editor->getPlayingPage());
    pump();   // the old page goes after the call that ended it
}

TEST_F (EditorShell, AFailedLoadOffersTheWayOutAndKeepsPolling)
{
    plugin.loadCounter = -1;
    auto editor = open();
    auto* page = editor->getLoadingPage();
    settle (*editor);
    page->poll();
    EXPECT_TRUE (page->showsFailure());
    EXPECT_TRUE (page->retryButton.isVisible());
    EXPECT_TRUE (page->locateButton.isVisible());
    EXPECT_TRUE (page->isPolling());

    page->retryButton.triggerClick();
    pump();
    ASSERT_EQ (plugin.retries.size(), 1u);
    EXPECT_EQ (plugin.retries[0], "");
    EXPECT_FALSE (page->showsFailure());

    page->retry ("/some/library");
    ASSERT_EQ (plugin.retries.size(), 2u);
    EXPECT_EQ (plugin.retries[1], "/some/library");

    plugin.loadCounter = 30;   // the new attempt runs
    page->poll();
    EXPECT_FALSE (page->showsFailure());
    plugin.loadCounter = 100;
    page->poll();
    settle (*editor);
    EXPECT_NE (editor->getPlayingPage(), nullptr);
    pump();
}

TEST_F (EditorShell, ClosingWhileLoadingNeverRunsTheHandOver)
{
    plugin.loadCounter = 50;
    {
        auto editor = open();
        settle (*editor);
        plugin.loadCounter = 100;
        editor->getLoadingPage()->poll();   // closing fades run
        EXPECT_GT (editor->action.base().getNumRunning(), 0);
    }   // the editor goes first, its transitions with it
    pump();
    auto reopened = open();
    EXPECT_NE (reopened->getPlayingPage(), nullptr);
    EXPECT_EQ (reopened->getLoadingPage(), nullptr);
}

TEST_F (EditorShell, LoadingBarLength)
{
    struct Case { float p; int lit; };
    for (auto c : { Case { 0.0f, 0 }, Case { 0.5f, 326 }, Case { 1.0f, 653 }, Case { 2.0f, 653 }, Case { -0.5f, 0 },
                    Case { std::nanf (""), 0 }, Case { 0.99f, 646 } })
        EXPECT_EQ (LoadingBar::litWidth (653, c.p), c.lit) << c.p;
}

TEST_F (EditorShell, VeilForEachLightValue)
{
    struct Case { float light; juce::uint32 rgb; float alpha; };
    const float quarter = 0.2f * (float) std::pow (0.5, 1.3);
    for (auto c : { Case { 0.5f, 0, 0.0f }, Case { 1.0f, 0xffffff, 0.2f }, Case { 0.0f, 0x000000, 0.3f },
                    Case { 0.75f, 0xffffff, quarter }, Case { 2.0f, 0xffffff, 0.2f }, Case { -3.0f, 0x000000, 0.3f },
                    Case { std::nanf (""), 0, 0.0f } })
    {
        const auto veil = VorlakEditor::veilFor (c.light);
        EXPECT_NEAR (veil.getFloatAlpha(), c.alpha, 0.004f) << c.light;
        if (c.alpha > 0.0f)
        {
            EXPECT_EQ (veil.getARGB() & 0xffffffu, c.rgb) << c.light;
        }
    }
}

TEST_F (EditorShell, VeilIsDrawnOverThePages)
{
    plugin.loadCounter = 100;
    auto editor = open();
    auto neutral = editor->createComponentSnapshot (editor->getLocalBounds());
    helper::DynamicMethodParamStack s;
    float light = 1.0f;
    s.setArg (0, &light);
    editor->callDynamicMethod ("setLight", s);
    auto lighter = editor->createComponentSnapshot (editor->getLocalBounds());
    const auto a = neutral.getPixelAt (500, 300), b = lighter.getPixelAt (500, 300);
    EXPECT_NEAR ((int) b.getRed(), (int) a.getRed() + (int) std::lround ((255 - a.getRed()) * 0.2), 2);
}

TEST_F (EditorShell, OpenGLFromTheSettingsFile)
{
    struct Case { const char* text; bool gl; };
    for (auto c : { Case { "1", true }, Case { "  1", true }, Case { "1abc", true }, Case { "+1", true }, Case { "01", true },
                    Case { "0", false }, Case { "2", false }, Case { "word", false }, Case { "", false }, Case { "-1", false },
                    Case { "11", false } })
        EXPECT_EQ (VorlakEditor::wantsOpenGL (c.text), c.gl) << '"' << c.text << '"';

    // Mesa's software rasterisers, as their renderer strings read, are not worth OpenGL.
    struct Renderer { const char* name; bool software; };
    for (auto r : { Renderer { "llvmpipe (LLVM 15.0.6, 256 bits)", true }, Renderer { "softpipe", true },
                    Renderer { "Software Rasterizer (swrast)", true }, Renderer { "LLVMPIPE", true },
                    Renderer { "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false },
                    Renderer { "NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false },
                    Renderer { "AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49)", false }, Renderer { "", false } })
        EXPECT_EQ (VorlakEditor::isSoftwareRenderer (r.name), r.software) << r.name;

    // A missing file is created with "1"; a context is attached only where the display can give
    // one and it is not a software rasteriser (here, with no display, none: the window tests show
    // both kinds of display).
    settingFile ("GPUConfig.txt").deleteFile();
    plugin.loadCounter = 100;
    auto editor = open();
    EXPECT_EQ (editor->usesOpenGL(), VorlakEditor::displayOffersOpenGL()
                                         && ! VorlakEditor::isSoftwareRenderer (VorlakEditor::openGLRendererName()));
    EXPECT_EQ (settingFile ("GPUConfig.txt").loadFileAsString(), "1");
}

TEST_F (EditorShell, LightAndScaleSettings)
{
    plugin.loadCounter = 100;
    writeSetting ("light.txt", "0.75");
    auto editor = open();
    EXPECT_FLOAT_EQ (editor->getLight(), 0.75f);

    const auto setLight = [&] (float v)
    {
        helper::DynamicMethodParamStack s;
        s.setArg (0, &v);
        editor->callDynamicMethod ("setLight", s);
    };
    const auto setScale = [&] (int v)
    {
        helper::DynamicMethodParamStack s;
        s.setArg (0, &v);
        editor->callDynamicMethod ("setScale", s);
    };
    struct LightCase { float v; const char* text; };
    for (auto c : { LightCase { 0.3f, "0.3" }, LightCase { 0.5f, "0.5" }, LightCase { 2.0f, "2" }, LightCase { -1.0f, "-1" } })
    {
        setLight (c.v);
        EXPECT_FLOAT_EQ (editor->getLight(), c.v);   // stored raw; only the veil is limited
        EXPECT_EQ (settingFile ("light.txt").loadFileAsString(), c.text);
    }
    struct ScaleCase { int v; const char* text; };
    for (auto c : { ScaleCase { -3, "0" }, ScaleCase { 9, "4" }, ScaleCase { 2, "2" } })
    {
        const auto before = boxes.shown.size();
        setScale (c.v);
        EXPECT_EQ (settingFile ("scale.txt").loadFileAsString(), c.text);
        ASSERT_EQ (boxes.shown.size(), before + 1);
        EXPECT_FALSE (boxes.shown.back().question);
        EXPECT_EQ (boxes.shown.back().text, "the changes on scale will be applied next time when host is restarted.");
    }
    EXPECT_FLOAT_EQ (editor->getUserScale(), 1.0f);   // applies at the next opening
}

TEST_F (EditorShell, AFolderInPlaceOfASettingsFileIsKept)
{
    plugin.loadCounter = 100;
    auto light = settingFile ("light.txt");
    light.deleteFile();
    ASSERT_TRUE (light.getChildFile ("keep").create().wasOk());
    auto editor = open();
    EXPECT_FLOAT_EQ (editor->getLight(), 0.5f);   // the default, in memory
    EXPECT_GE (boxes.writeFailures, 1);           // and the user is told
    float v = 0.9f;
    helper::DynamicMethodParamStack s;
    s.setArg (0, &v);
    const int before = boxes.writeFailures;
    editor->callDynamicMethod ("setLight", s);
    EXPECT_EQ (boxes.writeFailures, before + 1);
    EXPECT_FLOAT_EQ (editor->getLight(), 0.9f);
    EXPECT_TRUE (light.getChildFile ("keep").existsAsFile());
    light.deleteRecursively();
}

TEST_F (EditorShell, UserScaleMultipliesTheHostScaleInPlugins)
{
    plugin.loadCounter = 100;
    writeSetting ("scale.txt", "2");
    auto editor = open();
    EXPECT_FLOAT_EQ (editor->getUserScale(), 1.5f);
    EXPECT_FLOAT_EQ (editor->getTransform().mat00, 1.5f);
    editor->setScaleFactor (2.0f);   // the host's content scale
    EXPECT_FLOAT_EQ (editor->getTransform().mat00, 3.0f);

    // The standalone application scales the desktop instead.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    StandInPlugin standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    standalone.loadCounter = 100;
    std::unique_ptr<juce::AudioProcessorEditor> e (standalone.createEditor());
    EXPECT_FLOAT_EQ (dynamic_cast<VorlakEditor&> (*e).getUserScale(), 1.0f);
    EXPECT_TRUE (e->getTransform().isIdentity());
}
