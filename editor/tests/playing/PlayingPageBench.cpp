// What one refresh tick of the playing page costs the message thread, over the real plug-in's
// named methods: a quiet page, and a page where every string is plucked anew, the chord name and
// a technique change on every tick (every display moves), and a held chord in a window. With a display (DISPLAY set) the page
// also sits in a window and each tick's repaints are painted at once, so the figure includes
// drawing (a private Xvfb is started when there is none). Each tick is followed by one step of the editor's transition runner (the markers'
// pop-ins and fades the tick starts), which also runs every 20 ms on the message thread. The
// tick runs every 20 ms; the goal is well under 2 ms.
#include "FrameworkTrace.h"
#include "PlayingTestSupport.h"
#include "XDisplay.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace playingtest;

namespace
{
struct Rig
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<VorlakPlugin> plugin = std::make_unique<VorlakPlugin>();
    std::unique_ptr<PageHost> host;
    bool windowed = false;

    explicit Rig (bool inWindow)
    {
        plugin->prepareToPlay (48000.0, 256);
        host = std::make_unique<PageHost> (*plugin, *plugin);
        if (inWindow && ! juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            host->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            host->setVisible (true);
            windowed = host->getPeer() != nullptr;
        }
    }

    ~Rig()
    {
        host.reset();
        plugin.reset();
    }

    /** One tick and, as the editor's 20 ms runner would, one step of the fades it started. */
    void tick()
    {
        host->page->timerCallback();
        host->actions.base().timerCallback();
        if (windowed)
            host->getPeer()->performAnyPendingRepaintsNow();
    }
};

/** A chord held: three strings sound (and so vibrate on every tick), nothing new is plucked. */
void chordTickPainted (benchmark::State& state)
{
    Rig rig (true);
    if (! rig.windowed)
    {
        state.SkipWithError ("no display");
        return;
    }
    for (int s = 4; s < 7; ++s)
        rig.plugin->notePluck (1, 100, s, 2, s);
    for (auto _ : state)
        rig.tick();
}

void run (benchmark::State& state, bool busy, bool inWindow)
{
    Rig rig (inWindow);
    if (inWindow && ! rig.windowed)
    {
        state.SkipWithError ("no display");
        return;
    }
    std::int64_t serial = 1;
    int round = 0;
    for (auto _ : state)
    {
        if (busy)
        {
            ++round;
            for (int s = 0; s < 7; ++s)
                rig.plugin->notePluck (1, 100, s, (round + s) % 13, serial++);
            rig.plugin->postDisplayText (round % 2 == 0 ? "Cmaj7" : "Am");
            rig.plugin->repeat.store (round % 2);
        }
        rig.tick();
    }
    state.counters["windowed"] = rig.windowed ? 1 : 0;
}

void quietTick (benchmark::State& state) { run (state, false, false); }
void busyTick (benchmark::State& state) { run (state, true, false); }
void busyTickPainted (benchmark::State& state) { run (state, true, true); }
} // namespace

BENCHMARK (quietTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (busyTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (busyTickPainted)->Unit (benchmark::kMicrosecond);
BENCHMARK (chordTickPainted)->Unit (benchmark::kMicrosecond);
int main (int argc, char** argv)
{
    pellum::FrameworkTrace::takeVerboseFlag (argc, argv);   // the framework's trace lines only with --verbose
    benchmark::Initialize (&argc, argv);   // answers --help itself
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 2;
    guitest::ensureXDisplay();   // before JUCE first looks for a display
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
