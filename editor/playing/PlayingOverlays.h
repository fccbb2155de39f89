#pragma once

#include "Component.h"

#include <functional>

class ComponentAction;

/** The prompt that waits for a MIDI controller for one host parameter: the whole page
    (1075 x 557) with the "/midi learn.png" window at (364, 74, 346, 280). Any press on it closes
    it ("forceKillMidiLearningWindowIfNeeded" on its own Object). When its window has faded in
    it starts the plug-in's learning ("beginMidiLearnning"). */
class PlayingLearnPage : public Component
{
public:
    PlayingLearnPage (ComponentAction& actions, int parameterIndex);

    /** Fades the window in (100 ms); the end of the fade starts the learning. */
    void show();

    const int parameterIndex;

    void mouseDown (const juce::MouseEvent&) override;

    /** The window with the prompt picture; lets every click through to the page. */
    struct Window : Component
    {
        Window();
        void paint (juce::Graphics& g) override;
    };

    Window window;

private:
    ComponentAction& actions;
};

/** What the effect-rack and loops buttons open until those pages exist: a dark veil over the
    whole playing page; a press anywhere on it closes it through `m_closeFun`. */
class PlayingPageVeil : public Component
{
public:
    explicit PlayingPageVeil (juce::Colour colour);

    std::function<void()> m_closeFun = [] {};

    void paint (juce::Graphics& g) override { g.fillAll (colour); }
    void mouseDown (const juce::MouseEvent&) override { m_closeFun(); }

private:
    juce::Colour colour;
};
