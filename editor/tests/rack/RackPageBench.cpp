// What opening the rack page and rebuilding its slot column cost the message thread with a full
// chain: 60 slots of the heaviest panels (the 20 tallest types, three instances each) over the real
// plug-in. Opening is building the page and its first refresh (names, slots, preset column);
// rebuilding is what a preset load or an outside chain change does. With a display (DISPLAY set,
// or a private Xvfb) the page sits in a window and is painted once more per round. The goal is
// under 100 ms each. Prints the best and the median of the rounds in milliseconds.
#include "BenchArguments.h"
#include "RackTestSupport.h"
#include "XDisplay.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace racktest;

namespace
{
double msSince (std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count();
}

struct Figures
{
    std::vector<double> rounds;
    void print (const char* what) const
    {
        auto sorted = rounds;
        std::sort (sorted.begin(), sorted.end());
        std::printf ("%-44s best %7.2f ms   median %7.2f ms   (%zu rounds, goal < 100 ms)\n", what, sorted.front(),
                     sorted[sorted.size() / 2], sorted.size());
    }
};
} // namespace

int main (int argc, char** argv)
{
    if (const int r = benchargs::check (argc, argv, "usage: rack_page_bench [--headless]\n", { "--headless" }); r >= 0)
        return r;
    const bool windowed = argc < 2 || juce::String (argv[1]) != "--headless";
    if (windowed)
        guitest::ensureXDisplay();
    juce::ScopedJuceInitialiser_GUI gui;

    auto plugin = std::make_unique<VorlakPlugin>();
    plugin->prepareToPlay (48000.0, 256);

    // The 20 tallest panels, three instances each.
    std::vector<const gvn::panels::PanelTable*> tables (gvn::panels::panelTables().begin(), gvn::panels::panelTables().end());
    std::stable_sort (tables.begin(), tables.end(), [] (auto* a, auto* b) { return a->height > b->height; });
    std::vector<int> chain;
    for (int t = 0; t < 20; ++t)
        for (int instance = 0; instance < 3; ++instance)
            chain.push_back (3 * (tables[(size_t) t]->typeID - gvn::panels::firstTypeID) + instance);
    plugin->getRack().replaceChain (chain);
    std::printf ("rack page with %d slots of the 20 tallest panel types\n", plugin->getRack().readChain().count);

    Figures open, rebuild;
    for (int round = 0; round < 15; ++round)
    {
        auto t0 = std::chrono::steady_clock::now();
        auto host = std::make_unique<RackHost> (*plugin, false);   // builds the page and refreshes it
        if (windowed)
        {
            host->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            host->setVisible (true);
            if (auto* peer = host->getPeer())
                peer->performAnyPendingRepaintsNow();
        }
        open.rounds.push_back (msSince (t0));

        t0 = std::chrono::steady_clock::now();
        host->page->bus.rebuildSlots();
        if (auto* peer = host->getPeer())
        {
            host->repaint();
            peer->performAnyPendingRepaintsNow();
        }
        rebuild.rounds.push_back (msSince (t0));
        host.reset();
    }
    open.print (windowed ? "open (build, refresh, paint in a window)" : "open (build and refresh, headless)");
    rebuild.print (windowed ? "rebuild 60 slots (and paint)" : "rebuild 60 slots (headless)");

    // What the panels will add while their tables are empty: 60 table panels of 16 knobs and 4
    // switches each (more controls than any panel but the Stepper's), built, bound, given every
    // value once and laid into a column.
    {
        using namespace gvn::panels;
        std::vector<ControlRow> rows;
        for (int k = 0; k < 16; ++k)
            rows.push_back (knobRow ("/effect_knob0.png", 20 + 36 * k, 60, 48, 48, 1 + k, "knob"));
        for (int k = 0; k < 4; ++k)
            rows.push_back (toggleRow ("/effect_button0_dn.png", "/effect_button0_up.png", 20 + 50 * k, 10, 38, 33, 17 + k));
        const PanelTable heavy { 123481, "AMP", "Bench", "/effect_bg_AMP_fixed.png", 130, rows };
        const ParamTextFunction text = [] (const ParamNormalizedValue&) { return juce::String(); };
        Figures panels;
        for (int round = 0; round < 15; ++round)
        {
            juce::Component column;
            column.setSize (640, 60 * 133);
            const auto t0 = std::chrono::steady_clock::now();
            std::vector<std::unique_ptr<TablePanel>> made;
            for (int slot = 0; slot < 60; ++slot)
            {
                auto p = std::make_unique<TablePanel> (heavy);
                p->setBounds (0, slot * 133, 617, heavy.height);
                column.addAndMakeVisible (*p);
                for (int i = 0; i < 21; ++i)
                    p->paramValueChanged (i, { { 0.4f, i >= 17 ? 2 : 1 }, &text, nullptr });
                made.push_back (std::move (p));
            }
            panels.rounds.push_back (msSince (t0));
        }
        panels.print ("60 table panels of 20 controls (estimate)");
    }
    plugin.reset();
    return 0;
}
