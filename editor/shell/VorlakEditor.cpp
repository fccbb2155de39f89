#include "VorlakEditor.h"

#include "AppDataFiles.h"
#include "AudioPlugin.h"
#include "EditorDialogs.h"
#include "LoadingPage.h"
#include "NamedCalls.h"
#include "ResourcesPool.h"

#include <juce_opengl/juce_opengl.h>

#include <cmath>

namespace
{
const juce::Identifier loadingCounter ("GetLoadingCounter"), startLoading ("StartLoadingSamples"),
    keyboardState ("GetMidiKeyboardState"), fetchAll ("fetchAllParameters"), effectsOnly ("isEffectsOnlyPlugin");

const char* const gpuConfigFile = "GPUConfig.txt";
const char* const lightFile = "light.txt";

/** A one-value settings file's text; a file that cannot be had (a folder in its place, an
    unwritable folder) gives the default in memory, and the user is told. */
juce::String readSetting (const char* name, const char* defaultText)
{
    juce::String text;
    if (! readAppDataFile (text, AppData::instrument, name, defaultText))
    {
        AppDataWriteFailure::show();
        return defaultText;
    }
    return text;
}

/** The light value as decimal text: up to six significant digits, no trailing zeros. */
juce::String lightText (float v)
{
    char buffer[64];
    std::snprintf (buffer, sizeof (buffer), "%g", (double) v);
    return buffer;
}
} // namespace

//==============================================================================
/** The background behind the loading page; never takes a click. */
class VorlakEditor::BlackMask : public juce::ImageComponent
{
public:
    BlackMask()
    {
        setImage (ResourcesPool::get().prepare_bg);
        setSize (width, height);
        setInterceptsMouseClicks (false, false);
    }
};

/** Watches the OpenGL context come up: the first frame's context creation marks it working;
    while it has not, the editor counts the time it is showing and falls back to software
    rendering after the grace period. */
class VorlakEditor::GLWatch : public juce::OpenGLRenderer,
                              private juce::Timer
{
public:
    explicit GLWatch (VorlakEditor& e) : editor (e) { startTimer (100); }
    ~GLWatch() override { stopTimer(); }

    void newOpenGLContextCreated() override { created = true; }
    void renderOpenGL() override {}
    void openGLContextClosing() override {}

    std::atomic<bool> created { false };

private:
    VorlakEditor& editor;
    int waitedMs = 0;

    void timerCallback() override
    {
        if (created.load())
        {
            stopTimer();
            return;
        }
        if (editor.isShowing() && (waitedMs += getTimerInterval()) >= openGLGraceMs)
        {
            stopTimer();
            // Not from inside this timer's own callback: dropping the context deletes the watch.
            juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<VorlakEditor> (&editor)]
            {
                if (safe != nullptr)
                    safe->dropOpenGL();
            });
        }
    }
};

//==============================================================================
VorlakEditor::VorlakEditor (AudioPlugin& p)
    : AudioPluginEditor (p)
{
    setSize (width, height);
    setOpaque (true);

    // Where the display cannot give a context at all, software rendering from the start.
    // OpenGL only where it is hardware-accelerated: over a software rasteriser it costs a core
    // where JUCE's own software renderer costs a few percent. The file keeps the user's choice.
    if (wantsOpenGL (readSetting (gpuConfigFile, "1")) && displayOffersOpenGL()
        && ! isSoftwareRenderer (openGLRendererName()))
    {
        openGL = std::make_unique<juce::OpenGLContext>();
        glWatch = std::make_unique<GLWatch> (*this);
        openGL->setRenderer (glWatch.get());
        openGL->attachTo (*this);
    }

    mask = std::make_unique<BlackMask>();
    addAndMakeVisible (*mask);
    mask->setBounds (0, 0, width, height);

    if (NamedCalls::ask<int> (*this, loadingCounter, 0) < 100)
        _createLoadingPage();
    else
        _createPlayingPage();

    getRawFunctor ("setLight") = [this] (helper::DynamicMethodParamStack& s)
    {
        light = s.arg<float> (0);
        writeAppDataFile (AppData::instrument, lightFile, lightText (light), AppDataWriteFailure::callback());
        repaint();
    };
    getRawFunctor ("setScale") = [this] (helper::DynamicMethodParamStack& s)
    {
        const int index = juce::jlimit (0, 4, s.arg<int> (0));
        writeAppDataFile (AppData::instrument, ConfigOnMyComputer::scaleFile, juce::String (index),
                          AppDataWriteFailure::callback());
        EditorDialogs::tell ({}, scaleNotice (index));
    };

    light = (float) numberOfSettingText (readSetting (lightFile, "0.5"), 0.0);

    // The standalone application scales the whole desktop itself.
    if (p.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
    {
        userScale = ConfigOnMyComputer::GetDisplayScale();
        setScaleFactor (1.0f);
    }
}

VorlakEditor::~VorlakEditor()
{
    if (openGL != nullptr)
        openGL->detach();
    // Transitions go first, so none outlives the components it animates; then the pages, the
    // playing page while it is still linked to the plug-in (its last calls reach it).
    action = ComponentAction();
    openGL.reset();
    glWatch.reset();
    playingPage.reset();
    loadingPage.reset();
    mask.reset();
}

juce::String VorlakEditor::scaleNotice (int choice) const
{
    juce::String text ("the changes on scale will be applied next time when host is restarted.");
    // The standalone window opens no larger than the screen's user area.
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        return text;
    const auto* top = getTopLevelComponent();
    auto& desktop = juce::Desktop::getInstance();
    const auto* display = desktop.getDisplays().getDisplayForRect (top->getScreenBounds());
    if (display == nullptr)
        return text;
    const auto area = display->userArea.toDouble() * (double) desktop.getGlobalScaleFactor();
    const int fitting = ConfigOnMyComputer::fittingScaleChoice (choice, top->getWidth(), top->getHeight(),
                                                                (int) std::floor (area.getWidth()),
                                                                (int) std::floor (area.getHeight()));
    if (fitting < choice)
        text << "\nThis screen has room for " << ConfigOnMyComputer::scaleChoiceText (fitting)
             << " at most: the window will open at " << ConfigOnMyComputer::scaleChoiceText (fitting)
             << " here and at " << ConfigOnMyComputer::scaleChoiceText (choice) << " on a larger screen.";
    return text;
}

void VorlakEditor::setScaleFactor (float hostScale)
{
    AudioPluginEditor::setScaleFactor (hostScale * userScale);
}

bool VorlakEditor::isSoftwareRenderer (const juce::String& rendererName)
{
    for (const char* software : { "llvmpipe", "softpipe", "swrast" })
        if (rendererName.containsIgnoreCase (software))
            return true;
    return false;
}

bool VorlakEditor::wantsOpenGL (const juce::String& text)
{
    // Leading blanks, an optional sign, then digits; anything after them is ignored.
    auto t = text.trimStart();
    bool negative = false;
    if (t.startsWithChar ('+') || t.startsWithChar ('-'))
    {
        negative = t[0] == '-';
        t = t.substring (1);
    }
    const auto digits = t.initialSectionContainingOnly ("0123456789");
    if (digits.isEmpty() || negative)
        return false;
    return digits.trimCharactersAtStart ("0") == "1";
}

juce::Colour VorlakEditor::veilFor (float v)
{
    float b = 2.0f * v - 1.0f;
    if (std::isnan (b))
        b = 0.0f;
    b = juce::jlimit (-1.0f, 1.0f, b);
    if (b == 0.0f)
        return juce::Colour (0x00000000);
    if (b > 0.0f)
        return juce::Colour (0xffffffff).withAlpha (0.2f * (float) std::pow ((double) b, 1.3));
    return juce::Colour (0xff000000).withAlpha (0.3f * (float) std::pow ((double) -b, 1.3));
}

juce::Component* VorlakEditor::getMask() const noexcept
{
    return mask.get();
}

VorlakEditor* VorlakEditor::findFor (juce::Component* c) noexcept
{
    for (; c != nullptr; c = c->getParentComponent())
        if (auto* e = dynamic_cast<VorlakEditor*> (c))
            return e;
    return nullptr;
}

void VorlakEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
}

void VorlakEditor::paintOverChildren (juce::Graphics& g)
{
    const auto veil = veilFor (light);
    if (veil.getAlpha() == 0)
        return;
    g.setColour (veil);
    g.fillRect (g.getClipBounds());
}

void VorlakEditor::_createLoadingPage()
{
    if (loadingPage == nullptr)
    {
        NamedCalls::call (*this, startLoading);
        loadingPage = std::make_unique<LoadingPage> (action);
        addChildComponent (*loadingPage, 5);
        loadingPage->setBounds (0, 0, width, height);
        loadingPage->onDone = [this] { loadingFinished(); };
    }
    loadingPage->setVisible (true);
    loadingPage->show();
}

void VorlakEditor::loadingFinished()
{
    // Runs from the loading page's last transition: the page goes after the call has left it.
    removeAllChildren();
    mask.reset();
    _createPlayingPage();
    auto finished = std::shared_ptr<LoadingPage> (loadingPage.release());
    juce::MessageManager::callAsync ([finished] {});
}

void VorlakEditor::_createPlayingPage()
{
    auto* keys = NamedCalls::ask<VorlakKeyboardState*> (*this, keyboardState, nullptr);
    playingPage = createPlayingPage (keys, action);
    addChildComponent (*playingPage, 1);
    playingPage->setVisible (true);
    playingPage->setBounds (0, 0, width, height);
    // The effects-only plug-in shows the rack page at once and for good.
    if (NamedCalls::ask<bool> (*this, effectsOnly, false))
        playingPage->openEffectRackPage (false);
    else
        playingPage->poping();
    playingPage->startRefresh (deliveryIntervalMs);
    restartDeliveryTimer();   // in step with the page's refresh: one timer wake-up serves both
    NamedCalls::call (*this, fetchAll);
}

void VorlakEditor::dropOpenGL()
{
    if (openGL == nullptr)
        return;
    openGL->detach();
    openGL.reset();
    glWatch.reset();
    repaint();
}
