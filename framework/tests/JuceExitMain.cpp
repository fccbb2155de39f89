// Exits the ways programs built on the framework end while JUCE runs, one way per argument; the
// tests compare standard error with a golden list (a crash or a double shutdown at exit fails):
//   static-initialiser  JUCE's initialiser in a function-local static, then a plug-in-like user of
//                       the GUI layer in a later static that makes one of JUCE's
//                       deleted-at-shutdown objects (the shape of a fuzz harness);
//   layer-owns          no initialiser of JUCE's: the layer makes the manager for a user kept in
//                       a static, and JUCE's objects go with it at exit.

#include "FrameworkRuntime.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
void say (const char* text)
{
    std::fprintf (stderr, "%s\n", text);
    std::fflush (stderr);
}

/** One of JUCE's deleted-at-shutdown objects (a timer thread, a desktop, a look and feel). */
struct JuceOwned : juce::DeletedAtShutdown
{
    ~JuceOwned() override { say ("juce object deleted"); }
};

/** What a plug-in instance holds: a user of the GUI layer, and JUCE objects made while it lives. */
struct PluginLike
{
    PluginLike() { new JuceOwned(); }
    FrameworkRuntime::GuiUser user;
};

juce::ScopedJuceInitialiser_GUI& staticInitialiser()
{
    static juce::ScopedJuceInitialiser_GUI initialiser;
    return initialiser;
}

PluginLike& staticPlugin()
{
    static PluginLike plugin;
    return plugin;
}
} // namespace

int main (int argc, char** argv)
{
    const char* scenario = argc > 1 ? argv[1] : "";
    if (std::strcmp (scenario, "static-initialiser") == 0)
        staticInitialiser();
    else if (std::strcmp (scenario, "layer-owns") != 0)
    {
        std::fprintf (stderr, "usage: %s static-initialiser|layer-owns\n", argv[0]);
        return EXIT_FAILURE;
    }

    staticPlugin();
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        say ("no message manager while the plug-in lives");
    say ("main returns");
    return EXIT_SUCCESS;
}
