#pragma once

// The playing page in the editor's place: a host editor (the plug-in base's editor with the
// page as its child, the way the editor window holds it) over a real VorlakPlugin, and a log of
// what the plug-in tells its host.

#include "AudioPluginEditor.h"
#include "ComponentAction.h"
#include "DisplayState.h"
#include "PlayingPage.h"
#include "VorlakPlugin.h"

#include <string>
#include <vector>

namespace playingtest
{
using Stack = helper::DynamicMethodParamStack;

/** The editor's part around the page: links the page under the plug-in, relays parameter and
    controller changes, and builds the page as the editor does (child at (0, 0), then
    "fetchAllParameters"). The refresh timer is not started: tests tick by hand. */
struct PageHost : AudioPluginEditor,
                  ObjectTreeMember
{
    explicit PageHost (AudioPlugin& plugin, VorlakKeyboardState& keys) : AudioPluginEditor (plugin)
    {
        setSize (1075, 557);
        page = std::make_unique<PlayingPage> (keys, actions);
        addAndMakeVisible (*page);
        page->setBounds (0, 0, 1075, 557);
        page->tell ("fetchAllParameters");
    }

    ~PageHost() override { page.reset(); }

    Object& getTreeObject() noexcept override { return *this; }
    Object& getTreeBroadcastObject() noexcept override { return getBroadcastObject(); }

    /** Delivers the changes the plug-in counted since the last delivery. */
    void deliver() { deliverPendingNotifications(); }

    ComponentAction actions;
    std::unique_ptr<PlayingPage> page;
};

/** What the plug-in tells its host: "begin <host index>", "value <host index>", "end <host index>". */
struct HostLog : juce::AudioProcessorListener
{
    explicit HostLog (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostLog() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { events.push_back ("value " + std::to_string (index)); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.push_back ("begin " + std::to_string (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.push_back ("end " + std::to_string (index)); }

    std::vector<std::string> take()
    {
        auto e = std::move (events);
        events.clear();
        return e;
    }

    juce::AudioProcessor& processor;
    std::vector<std::string> events;
};

/** A named call on the plug-in with int/float arguments and a result. */
template <typename R, typename... Args>
R ask (Object& o, const char* name, R prepared, Args... args)
{
    Stack stack;
    int k = 0;
    (stack.setArg (k++, &args), ...);
    stack.setResult (&prepared);
    o.callDynamicMethod (juce::Identifier (name), stack);
    return *static_cast<R*> (stack[Stack::resultSlot]);
}

/** The choice step a plug-in parameter is at. */
inline int stepOf (AudioPlugin& p, int index)
{
    return ParamConversion::choiceIndex (p.parameter (index).value.load(), p.parameter (index).numChoices());
}

/** Sets a parameter as the host or a preset would (the editor hears of it at its next delivery). */
inline void setFromOutside (AudioPlugin& p, int index, float value)
{
    p.setParameterValue (index, true, true, value);
}

inline void setStepFromOutside (AudioPlugin& p, int index, int step)
{
    setFromOutside (p, index, ParamConversion::valueOfChoice (step, p.parameter (index).numChoices()));
}
} // namespace playingtest
