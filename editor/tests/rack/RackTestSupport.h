#pragma once

// The rack page in the editor's place over a real VorlakPlugin, a mouse driver that hands events
// to the pressed component and to the components listening to it (as JUCE's mouse source does),
// and a log of what the plug-in tells its host.

#include "AudioPluginEditor.h"
#include "ComponentAction.h"
#include "GuiTestSupport.h"
#include "RackEffectPage.h"
#include "RackEffectSystem.h"
#include "VorlakPlugin.h"

#include <cmath>
#include <string>
#include <vector>

namespace racktest
{
using Stack = helper::DynamicMethodParamStack;

/** The editor's part around the page: links it under the plug-in, relays parameter changes. */
struct RackHost : AudioPluginEditor,
                  ObjectTreeMember
{
    RackHost (AudioPlugin& plugin, bool effectsOnly) : AudioPluginEditor (plugin)
    {
        setSize (1075, 557);
        page = std::make_unique<RackEffectPage> (actions, effectsOnly);
        addAndMakeVisible (*page);
        page->setBounds (0, 0, 1075, 557);
        page->refresh();
    }

    ~RackHost() override { page.reset(); }

    Object& getTreeObject() noexcept override { return *this; }
    Object& getTreeBroadcastObject() noexcept override { return getBroadcastObject(); }

    /** Delivers the parameter changes the plug-in counted since the last delivery. */
    void deliver() { deliverPendingNotifications(); }

    ComponentAction actions;
    std::unique_ptr<RackEffectPage> page;
};

/** Mouse events as JUCE's mouse source hands them out: to the pressed component, then to the
    components that listen to it and its parents (the chain view and the page). Points are in the
    host's coordinates. */
struct MouseDriver
{
    explicit MouseDriver (RackHost& h) : host (h) {}

    RackHost& host;
    juce::Component* pressed = nullptr;
    juce::Point<int> downAt;
    juce::int64 time = 100000;

    juce::MouseEvent eventFor (juce::Point<int> at, juce::ModifierKeys mods, bool dragged)
    {
        const auto local = pressed->getLocalPoint (&host, at).toFloat();
        const auto down = pressed->getLocalPoint (&host, downAt).toFloat();
        const auto t = juce::Time (time += 20);
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), local, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 pressed, pressed, t, down, t, 1, dragged);
    }

    /** The listeners of JUCE's dispatch that matter here: the chain view and the page. Once a
        listener deletes the pressed component the rest get nothing (JUCE bails out too). */
    template <typename F>
    void toListeners (F&& f)
    {
        juce::Component::SafePointer<juce::Component> target (pressed);
        if (host.page->bus.isParentOf (pressed))
            f (static_cast<juce::MouseListener&> (host.page->bus));
        if (target != nullptr && host.page != nullptr && host.page->isParentOf (pressed))
            f (static_cast<juce::MouseListener&> (*host.page));
    }

    void press (juce::Component& c, juce::Point<int> at)
    {
        pressed = &c;
        downAt = at;
        const auto e = eventFor (at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), false);
        c.mouseDown (e);
        toListeners ([&e] (juce::MouseListener& l) { l.mouseDown (e); });
    }

    void drag (juce::Point<int> to)
    {
        const auto e = eventFor (to, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), true);
        pressed->mouseDrag (e);
        toListeners ([&e] (juce::MouseListener& l) { l.mouseDrag (e); });
    }

    void release (juce::Point<int> at)
    {
        const auto e = eventFor (at, {}, true);
        juce::Component::SafePointer<juce::Component> target (pressed);
        pressed->mouseUp (e);
        // A component deleted by its own release gets no listener calls (JUCE bails out too).
        if (target != nullptr)
            toListeners ([&e] (juce::MouseListener& l) { l.mouseUp (e); });
        pressed = nullptr;
    }

    /** Press on c at its centre, drag in steps to `to` (host coordinates), release there. */
    void dragTo (juce::Component& c, juce::Point<int> to, int steps = 4)
    {
        const auto from = host.getLocalPoint (&c, c.getLocalBounds().getCentre());
        press (c, from);
        for (int i = 1; i <= steps; ++i)
            drag (from + (to - from) * i / steps);
        release (to);
    }
};

/** What the plug-in tells its host, and whether the chain lock was held at the time. */
struct HostLog : juce::AudioProcessorListener
{
    HostLog (juce::AudioProcessor& p, EffectRack::RackEffectSystem& r) : processor (p), rack (r) { processor.addListener (this); }
    ~HostLog() override { processor.removeListener (this); }

    void note (const std::string& what)
    {
        events.push_back (what);
        if (rack.getLock().isHeld())
            ++underLock;
    }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { note ("value " + std::to_string (index)); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { note ("begin " + std::to_string (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { note ("end " + std::to_string (index)); }

    std::vector<std::string> take()
    {
        auto e = std::move (events);
        events.clear();
        return e;
    }

    juce::AudioProcessor& processor;
    EffectRack::RackEffectSystem& rack;
    std::vector<std::string> events;
    int underLock = 0;
};
/** 0.6 s of a 220 Hz sine through the chain from its freshly prepared state (effects that mute
    while they settle included); the last 0.1 s, both channels. */
inline std::vector<float> renderSine (EffectRack::RackEffectSystem& rack)
{
    rack.prepareEffects (44100.0);
    AlignedScratchArena scratch (1 << 24);
    EffectRack::PlayPosition position {};
    std::vector<float> out;
    float left[16], right[16];
    for (int block = 0; block < 1650; ++block)
    {
        for (int k = 0; k < 16; ++k)
            left[k] = right[k] = 0.3f * std::sin (2.0f * juce::MathConstants<float>::pi * 220.0f * (float) (block * 16 + k) / 44100.0f);
        rack.process (left, right, nullptr, nullptr, 16, scratch, false, position);
        if (block >= 1650 - 276)
        {
            out.insert (out.end(), std::begin (left), std::end (left));
            out.insert (out.end(), std::begin (right), std::end (right));
        }
    }
    return out;
}

/** The root mean square of a, or of a - minus. */
inline double rmsOf (const std::vector<float>& a, const std::vector<float>* minus = nullptr)
{
    double sum = 0.0;
    for (size_t k = 0; k < a.size(); ++k)
    {
        const double d = a[k] - (minus != nullptr ? (*minus)[k] : 0.0f);
        sum += d * d;
    }
    return std::sqrt (sum / (double) a.size());
}

/** The knob of a panel table that shows a drag best in the sound: its level (or volume) knob,
    else its first standard knob. */
inline const gvn::panels::ControlRow* soundKnobOf (const gvn::panels::PanelTable& table)
{
    const gvn::panels::ControlRow* chosen = nullptr;
    if (table.typeID == 123491)   // Tap Delay: its "level" knobs are the taps'; its Mix is the one heard
        for (const auto& row : table.rows)
            if (juce::String (row.caption) == "mix")
                return &row;
    for (const auto& row : table.rows)
        if (row.kind == gvn::panels::ControlKind::knob && row.binding == gvn::panels::Binding::standard
            && (chosen == nullptr || juce::StringArray { "level", "volume", "vol" }.contains (row.caption)))
            chosen = &row;
    return chosen;
}

/** MetalBall passes its input unchanged whatever its knobs say. */
inline bool soundFollowsKnobs (int typeID) { return typeID != 123509; }

/** A test over the real plug-in (no library) with its rack page in the editor's place, an empty
    chain and the mouse driver. */
struct RackFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    guitest::ManualClock clock;
    std::unique_ptr<VorlakPlugin> plugin;
    std::unique_ptr<RackHost> host;
    std::unique_ptr<MouseDriver> mouse;

    void SetUp() override
    {
        plugin = std::make_unique<VorlakPlugin>();
        plugin->getRack().replaceChain ({});   // whatever the default preset held
        host = std::make_unique<RackHost> (*plugin, false);
        mouse = std::make_unique<MouseDriver> (*host);
    }

    void TearDown() override
    {
        mouse.reset();
        host.reset();
        plugin.reset();
    }

    EffectRack::RackEffectSystem& rack() { return plugin->getRack(); }
};
} // namespace racktest
