// The editor asking for OpenGL ("GPUConfig.txt" holding 1) on a display where no OpenGL context
// can be had, as on hosts whose windows cannot take one: a private Xvfb started without its GLX
// extension. JUCE's context, attached there, ends the program with an X error; the editor sees
// that the display offers no OpenGL, renders in software from the start, and the X server shows
// the page. Its own program, since the display is made once per program
// (editor_shell_window_tests has a display with GLX, where the context comes up).
#include "EditorSettingsFiles.h"
#include "ProcessorTestSupport.h"
#include "ScreenGrab.h"
#include "VorlakEditor.h"
#include "WindowTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
const bool display = guitest::useXDisplay ({ nullptr, true });
}

struct EditorOpenGLFallback : guitest::WindowTest
{
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped())
            return;
        editortest::writeWindowTestSettings();
        editortest::writeSetting ("GPUConfig.txt", "1");
        gvn::plugintest::demoLibrary();
    }
};

TEST_F (EditorOpenGLFallback, NoOpenGLOnTheDisplayRendersInSoftwareAndPaints)
{
    auto plugin = std::make_unique<VorlakPlugin>();
    ASSERT_TRUE (gvn::plugintest::waitForLibrary (deadline.secondsLeft()));
    std::unique_ptr<VorlakEditor> editor (dynamic_cast<VorlakEditor*> (plugin->createEditor()));
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    ASSERT_NE (editor->getPeer(), nullptr);
    EXPECT_FALSE (VorlakEditor::displayOffersOpenGL());
    EXPECT_FALSE (editor->usesOpenGL()) << "a context was attached where the display has no OpenGL";
    // Past the grace period: still there, still in software.
    guitest::pumpFor (VorlakEditor::openGLGraceMs / 1000.0 + 0.5);
    EXPECT_FALSE (editor->usesOpenGL());

    // Looked at until the X server shows what the editor draws.
    ASSERT_TRUE (guitest::waitUntilShown (*editor, deadline));
    const auto software = editor->createComponentSnapshot (editor->getLocalBounds());
    const juce::Image black (juce::Image::RGB, 1075, 557, true);
    juce::Image shown;
    EXPECT_TRUE (guitest::pumpUntilSeen ([&] {
        shown = editortest::grabScreen (editor->getScreenBounds());
        return editortest::meanDifference (shown, software, { 0, 0, 1075, 557 }) < 4.0;
    }, deadline)) << "the window does not show the page";
    guitest::writeSnapshot (shown, "editor-opengl-fallback.png");
    EXPECT_GT (editortest::meanDifference (shown, black, { 0, 0, 1075, 557 }), 20.0) << "the window stayed blank";

    // It keeps painting in software: a change shows on the screen.
    float dark = 0.0f;
    helper::DynamicMethodParamStack s;
    s.setArg (0, &dark);
    editor->callDynamicMethod ("setLight", s);
    EXPECT_TRUE (guitest::pumpUntilSeen ([&] {
        return editortest::meanDifference (editortest::grabScreen (editor->getScreenBounds()), shown, { 0, 0, 1075, 557 }) > 5.0;
    }, deadline)) << "the change never showed on the screen";
    editor.reset();
    plugin.reset();
}
