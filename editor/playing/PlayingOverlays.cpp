/*
 * Holds two layers the size of the playing page: a prompt that fades in and then starts MIDI
 * learning, and a plain veil. The prompt page starts and ends the learning by calling dynamic
 * methods by name on itself.
 */
#include "PlayingOverlays.h"

#include "ComponentAction.h"
#include "PromptWords.h"
#include "ResourcesPool.h"

PlayingLearnPage::PlayingLearnPage (ComponentAction& a, int index) : parameterIndex (index), actions (a)
{
    setSize (1075, 557);
    addAndMakeVisible (window);
    window.setBounds (364, 74, 346, 280);
}

void PlayingLearnPage::show()
{
    // The fade ends after show() has returned, and the page may be deleted by then, so the
    // callback looks it up again and does nothing on null.
    juce::Component::SafePointer<PlayingLearnPage> self (this);
    actions.FadeIn (window, 100, 0.7, easeOutBack, -0.08, easeOutBack, 0.8, easeLinear, [self]
    {
        if (auto* page = self.getComponent())
        {
            helper::DynamicMethodParamStack stack;
            int unused = 0;
            stack.setResult (&unused);
            page->callDynamicMethod ("beginMidiLearnning", stack);
        }
    });
}

void PlayingLearnPage::mouseDown (const juce::MouseEvent&)
{
    helper::DynamicMethodParamStack stack;
    int unused = 0;
    stack.setResult (&unused);
    callDynamicMethod ("forceKillMidiLearningWindowIfNeeded", stack);
}

PlayingLearnPage::Window::Window()
{
    setInterceptsMouseClicks (false, false);
}

void PlayingLearnPage::Window::paint (juce::Graphics& g)
{
    g.setOpacity (1.0f);
    g.drawImageAt (ResourcesPool::get().midi_learn, 0, 0);
    PromptWords::paintMidiLearn (g);
}

PlayingPageVeil::PlayingPageVeil (juce::Colour c) : colour (c)
{
    setSize (1075, 557);
}
