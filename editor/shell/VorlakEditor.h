#pragma once

#include "AudioPluginEditor.h"
#include "Component.h"
#include "ComponentAction.h"
#include "PlayingPageSeam.h"
#include "VorlakLookAndFeel.h"
#include "XEventQueueDrain.h"

#include <atomic>
#include <memory>

class LoadingPage;
namespace juce { class OpenGLContext; }

/** The instrument's editor window: a fixed 1075 x 557 frame that shows the loading page while
    the shared sample library loads and the playing page once it is loaded, lays the user's
    light or dark veil over everything, and owns the one transition runner (`action`) of all its
    pages and widgets.

    Rendering: "GPUConfig.txt" holding 1 (the default) asks for OpenGL, used only where the
    display's OpenGL is hardware-accelerated (not a software rasteriser); when the context cannot
    come up (no usable GL on the display, some hosts) the editor goes back to software
    rendering by itself. X events that Xlib has queued are handed to JUCE on the window's next
    display frame (`XEventQueueDrain`). Scale: in a plug-in the user's "scale.txt" multiplies the scale factor
    the host gives the editor; the standalone application applies it to the whole desktop
    instead, so the editor leaves it alone there.

    Named methods on its Object: "setLight" (float*) and "setScale" (int*). Calls the plug-in's
    "GetLoadingCounter", "StartLoadingSamples", "GetMidiKeyboardState" and "fetchAllParameters".
    Message thread only. */
class VorlakEditor : public AudioPluginEditor,
                     public ObjectTreeMember
{
public:
    explicit VorlakEditor (AudioPlugin& plugin);
    ~VorlakEditor() override;

    static constexpr int width = 1075, height = 557;

    /** The veil over the pages for a light value: the colour with its alpha (transparent at the
        neutral 0.5). Values outside 0..1 give the veil of the nearest end. */
    static juce::Colour veilFor (float light);

    /** The rendering "GPUConfig.txt"'s text asks for: true for OpenGL (the text reads as the
        integer 1 from its leading characters). */
    static bool wantsOpenGL (const juce::String& gpuConfigText);

    /** Whether the display can give an OpenGL context of the kind the editor attaches (on X: GLX
        and a framebuffer of the default pixel format). Where it cannot, the editor renders in
        software from the start, without attaching a context. */
    static bool displayOffersOpenGL();

    /** The display's OpenGL renderer ("GL_RENDERER"), or empty when it cannot be learnt. */
    static juce::String openGLRendererName();

    /** Whether a renderer name is one of Mesa's software rasterisers (llvmpipe, softpipe,
        swrast), where OpenGL costs more processor time than JUCE's own software rendering. */
    static bool isSoftwareRenderer (const juce::String& rendererName);

    /** The scale the editor applies on top of the host's (1 in the standalone application). */
    float getUserScale() const noexcept { return userScale; }

    /** Whether an OpenGL context is attached now (false after the fallback). */
    bool usesOpenGL() const noexcept { return openGL != nullptr; }

    /** The light value (the veil setting, 0.5 neutral). */
    float getLight() const noexcept { return light; }

    /** The pages, or null. */
    LoadingPage* getLoadingPage() const noexcept { return loadingPage.get(); }
    EditorPlayingPage* getPlayingPage() const noexcept { return playingPage.get(); }
    juce::Component* getMask() const noexcept;

    /** The first VorlakEditor above a component (how deep components find `action`), or null. */
    static VorlakEditor* findFor (juce::Component* c) noexcept;

    // ObjectTreeMember
    Object& getTreeObject() noexcept override { return *this; }
    Object& getTreeBroadcastObject() noexcept override { return getBroadcastObject(); }

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override {}
    void setScaleFactor (float hostScale) override;
    /** The notice after choosing a scale; in the standalone application it says so when the
        window will open smaller because the screen's user area cannot hold it at that scale. */
    juce::String scaleNotice (int choice) const;

    /** How long the editor waits for an OpenGL context to come up before it renders in software. */
    static constexpr int openGLGraceMs = 3000;

private:
    // The look and feel lives while any editor is open (its typefaces draw every page).
    SharedSingleton<VorlakLookAndFeel, true>::User lookAndFeelUser;

    class BlackMask;
    class GLWatch;

    std::unique_ptr<BlackMask> mask;
    std::unique_ptr<LoadingPage> loadingPage;
    std::unique_ptr<EditorPlayingPage> playingPage;
    float light = 0.5f;
    std::unique_ptr<juce::OpenGLContext> openGL;
    std::unique_ptr<GLWatch> glWatch;
    float userScale = 1.0f;
    // X events Xlib has read while painting or asking the server something are handed to JUCE
    // on the next frame, not when the pointer next moves (plug-in hosts and the application).
    XEventQueueDrain xEventDrain { *this };

public:
    /** The transition runner of this editor's pages and widgets. */
    ComponentAction action;

private:
    void _createLoadingPage();
    void _createPlayingPage();
    void loadingFinished();
    void dropOpenGL();
    void watchOpenGL();

    int askInt (const char* name, int prepared);

    JUCE_DECLARE_NON_COPYABLE (VorlakEditor)
};
