// What a full rack costs the message thread per 20 ms tick: 60 slots (three each of the Stepper,
// Tap Delay, WahX and Cabinets, the rest filled with the other types in type order), every
// parameter of every effect changed before each tick, then one tick of the editor's work: the
// change delivery (one "paramValueChanged" per parameter to its slot and panel), the panels'
// own timers (Stepper step marks, WahX pedal) and the chain view's check for outside edits. With
// a display (a private Xvfb is started when there is none) the page also sits in a window and
// each tick's repaints are painted at once. The goal is well under 2 ms per tick.
#include "RackTestSupport.h"
#include "FrameworkTrace.h"
#include "PanelTable.h"
#include "XDisplay.h"

#include <benchmark/benchmark.h>

using namespace racktest;

namespace
{
struct Rig
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<VorlakPlugin> plugin = std::make_unique<VorlakPlugin>();
    std::unique_ptr<RackHost> host;
    std::vector<int> indices;   // plug-in indices of every parameter of the chain's effects
    std::vector<juce::Timer*> panelTimers;
    bool windowed = false;
    int round = 0;

    explicit Rig (bool inWindow)
    {
        plugin->prepareToPlay (48000.0, 256);
        auto& rack = plugin->getRack();
        rack.replaceChain ({});
        std::vector<int> types;
        for (int t : { 123493, 123491, 123495, 123482 })
            types.insert (types.end(), 3, t);
        for (int t = gvn::panels::firstTypeID; (int) types.size() < 60; t = t == gvn::panels::lastTypeID ? gvn::panels::firstTypeID : t + 1)
            if (std::count (types.begin(), types.end(), t) < 3)
                types.push_back (t);
        for (int t : types)
            rack.insertInstance (t, rack.readChain().count);

        host = std::make_unique<RackHost> (*plugin, false);
        if (inWindow && ! juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            host->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            host->setVisible (true);
            windowed = host->getPeer() != nullptr;
        }
        host->deliver();

        for (auto& slot : host->page->bus.slotList->slots)
        {
            for (int k = 0; k < slot->effect->getNumParams(); ++k)
                indices.push_back (slot->effect->getParamIndex (k));
            if (auto* t = dynamic_cast<juce::Timer*> (slot->getPanel()); t != nullptr && t->isTimerRunning())
                panelTimers.push_back (t);
        }
    }

    ~Rig()
    {
        host.reset();
        plugin.reset();
    }

    int slots() const { return (int) host->page->bus.slotList->slots.size(); }

    /** Every parameter of the chain moved, as host automation would (off the timed part). */
    void changeAll()
    {
        ++round;
        for (size_t i = 0; i < indices.size(); ++i)
            plugin->setParameterValue (indices[i], false, true, (float) ((i * 7 + (size_t) round * 13) % 100) / 99.0f);
    }

    void tick()
    {
        host->deliver();
        for (auto* t : panelTimers)
            t->timerCallback();
        host->page->bus.checkForOutsideEdits();
        if (windowed)
            host->getPeer()->performAnyPendingRepaintsNow();
    }
};

void run (benchmark::State& state, bool inWindow)
{
    Rig rig (inWindow);
    if (inWindow && ! rig.windowed)
    {
        state.SkipWithError ("no display");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        rig.changeAll();
        state.ResumeTiming();
        rig.tick();
    }
    state.counters["slots"] = rig.slots();
    state.counters["updatesPerTick"] = (double) rig.indices.size();
    state.counters["updates"] = benchmark::Counter ((double) rig.indices.size() * (double) state.iterations(), benchmark::Counter::kIsRate);
    state.counters["panelTimers"] = (double) rig.panelTimers.size();
}

void fullRackTick (benchmark::State& state) { run (state, false); }
void fullRackTickPainted (benchmark::State& state) { run (state, true); }
} // namespace

BENCHMARK (fullRackTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (fullRackTickPainted)->Unit (benchmark::kMicrosecond);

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
