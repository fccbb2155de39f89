/*
 * Runs the loading page from its fade-in to its closing fade, talking to the plug-in through named
 * calls. show() fades the bar in and then starts the timer; each poll repaints the bar, which asks
 * for its own progress while painting, refreshes the messages and reads the counter. That counter
 * decides what follows: the failure offer, another poll, or the closing fades that end in onDone.
 * The fade callbacks hold a SafePointer, since the page may be deleted while they are pending.
 */
#include "LoadingPage.h"

#include "NamedCalls.h"
#include "PromptWords.h"
#include "ResourcesPool.h"

#include <cmath>

namespace
{
const juce::Identifier startLoading ("StartLoadingSamples"), fetchMessages ("FetchLoadingMessageTo"),
    loadingCounter ("GetLoadingCounter"), loadingProgress ("GetLoadingCounterFloat"), retryLoading ("RetryLoadingSamples");
}

//==============================================================================
LoadingBar::LoadingBar()
    : light (ResourcesPool::get().loading_bar_light), background (ResourcesPool::get().loading_bar_bg)
{
}

int LoadingBar::litWidth (int width, float progress) noexcept
{
    // Written as a negated test so that NaN ends here too; progress <= 0 would be false for NaN
    // and let it reach the cast to int. A width of 653 at 0.5 gives 326.
    if (! (progress > 0.0f))
        return 0;
    return (int) ((float) width * juce::jmin (progress, 1.0f));
}

void LoadingBar::paint (juce::Graphics& g)
{
    const float p = NamedCalls::ask<float> (*this, loadingProgress, 0.0f);
    g.setColour (juce::Colour (0xff000000));
    if (background.isValid())
        g.drawImage (background, 0, 0, getWidth(), getHeight(), 0, 0, getWidth(), getHeight());
    // Source and destination are the same rectangle, so the light picture is cropped rather than
    // stretched and stays aligned with the background.
    const int d = litWidth (getWidth(), p);
    if (d > 0 && light.isValid())
        g.drawImage (light, 0, 0, d, getHeight(), 0, 0, d, getHeight());
}

//==============================================================================
ShowLoadingSampleDir::ShowLoadingSampleDir()
{
    picture.setImage (ResourcesPool::get().loading_sample_name_window);
    addAndMakeVisible (picture);
    addAndMakeVisible (label);
    label.setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    label.setEditable (false, false, false);
    label.setJustificationType (juce::Justification::topLeft);
    label.setFont (juce::Font ("vorlak", 13.0f, juce::Font::plain));
    picture.setBounds (0, 0, 413, 376);
}

void ShowLoadingSampleDir::resized()
{
    label.setBounds (4, 8, getWidth() - 4, getHeight() - 15);
    picture.setBounds (0, 0, getWidth(), getHeight());
}

//==============================================================================
LoadingPage::LoadingPage (ComponentAction& a)
    : bar (std::make_unique<LoadingBar>()), messageBox (std::make_unique<ShowLoadingSampleDir>()), action (&a)
{
    waitPicture.setImagePlacement (juce::RectanglePlacement::centred);
    addAndMakeVisible (*bar);
    addAndMakeVisible (waitPicture);
    addAndMakeVisible (*messageBox);
    waitPicture.setImage (ResourcesPool::get().loading_wait_window);
    messageBox->setBounds (564, 150, 413, 376);
    waitPicture.setBounds (128, 150, 375, 78);
    bar->setBounds (207, 102, 653, 36);

    // The way out of a failed load, shown only then.
    failureText.setText ("The sample library could not be loaded.\nLocate its folder, or try again.",
                         juce::dontSendNotification);
    failureText.setFont (juce::Font ("vorlak", 14.0f, juce::Font::plain));
    failureText.setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    failureText.setJustificationType (juce::Justification::centred);
    failureText.setBounds (128, 248, 375, 40);
    locateButton.setBounds (128, 300, 220, 28);
    retryButton.setBounds (363, 300, 140, 28);
    locateButton.onClick = [this] { locate(); };
    retryButton.onClick = [this] { retry ({}); };
    // Added without being made visible; showFailure() reveals the three together.
    for (auto* c : std::initializer_list<juce::Component*> { &failureText, &locateButton, &retryButton })
        addChildComponent (c);

    setSize (1075, 557);
    // The same call is made again when the fade-in ends and after each retry, so its handler must
    // accept repeats.
    NamedCalls::call (*this, startLoading);
}

LoadingPage::~LoadingPage()
{
    // Stopped first because poll() uses the bar and the message box without checking them for
    // null.
    stopTimer();
    chooser.reset();
    messageBox.reset();
    bar.reset();
}

void LoadingPage::show()
{
    juce::Component::SafePointer<LoadingPage> self (this);
    action->FadeIn (*bar, 100, 0.7, easeOutBack, -0.08, easeOutBack, 0.8, easeLinear, [self]
    {
        // poll() is public and may already have begun closing during the fade; the timer must not
        // start again then.
        if (self == nullptr || self->closing)
            return;
        self->startTimer (pollMs);
        NamedCalls::call (*self, startLoading);
    });
}

void LoadingPage::poll()
{
    if (closing)
        return;
    bar->repaint();

    juce::StringArray lines;
    NamedCalls::callOnto (*messageBox, fetchMessages, { &lines });
    messageBox->label.setText (lines.joinIntoString ("\n"), juce::dontSendNotification);

    // A negative counter means the load failed, 0 to 99 that it is still running, and 100 or more
    // that it is done. When nobody answers, the prepared 0 keeps the page waiting. Failure does
    // not stop the timer, so a counter that recovers hides the offer again.
    const int counter = NamedCalls::ask<int> (*bar, loadingCounter, 0);
    showFailure (counter < 0);
    if (counter < 100)
        return;

    // Both the timer and the flag are settled before the fades begin, so a further poll cannot
    // start them a second time.
    stopTimer();
    closing = true;
    chooser.reset();
    action->FadeOut (waitPicture, 70, 0.7, easeInBack, -0.005, easeInBack, 0.8, easeLinear);
    action->FadeOut (*messageBox, 70, 0.7, easeInBack, -0.005, easeInBack, 0.8, easeLinear);
    juce::Component::SafePointer<LoadingPage> self (this);
    action->FadeOut (*bar, 70, 0.7, easeInBack, -0.005, easeInBack, 0.8, easeLinear, [self]
    {
        // The editor deletes the page from here; nothing of it is touched afterwards.
        if (self != nullptr && self->onDone)
        {
            // Run from a copy, because deleting the page also destroys onDone, which must not
            // happen to a function while it is executing.
            auto done = self->onDone;
            done();
        }
    });
}

void LoadingPage::showFailure (bool failed)
{
    // poll() comes through here every 40 ms; the label's visibility serves as the stored state, so
    // nothing is touched unless it changes.
    if (failed == failureText.isVisible())
        return;
    for (auto* c : std::initializer_list<juce::Component*> { &failureText, &locateButton, &retryButton })
        c->setVisible (failed);
}

void LoadingPage::retry (const juce::String& folder)
{
    // The argument slots take writable addresses, so the callee gets a local copy and not the
    // caller's const string.
    juce::String chosen (folder);
    NamedCalls::callOnto (*this, retryLoading, { &chosen });
    NamedCalls::call (*this, startLoading);
    // Hidden at once as a reply to the click; if the counter is still negative, the next poll
    // shows the offer again.
    showFailure (false);
}

void LoadingPage::locate()
{
    // Kept in a member because the chooser has to outlive this call while its dialog is open.
    // Cancelling yields an empty File, and then nothing is retried.
    chooser = std::make_unique<juce::FileChooser> ("Please locate the sample library folder", juce::File(), juce::String(), false);
    juce::Component::SafePointer<LoadingPage> self (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                          [self] (const juce::FileChooser& fc)
    {
        if (self == nullptr)
            return;
        const auto folder = fc.getResult();
        if (folder != juce::File())
            self->retry (folder.getFullPathName());
    });
}

void LoadingPage::WaitPicture::paint (juce::Graphics& g)
{
    juce::ImageComponent::paint (g);
    PromptWords::paintLoadingWait (g);
}
