// The preset column in a window on a private Xvfb, over the real instrument: on its own over a
// temp library, and on the rack page opened from the playing page's effects button. The factory
// patch listed, a click that loads a preset (the chain shown and the sound change), a row in
// rename mode, no unsaved-changes question for an unchanged preset after the rack page, the
// editor or the plug-in state is built again, and screenshots of each under build/gui-snapshots.

#include "Component.h"
#include "FactoryPresets.h"
#include "EditorDialogs.h"
#include "FormWidgets.h"
#include "PlayingTestSupport.h"
#include "PresetLibrary.h"
#include "PresetPanel.h"
#include "ResourcesPool.h"
#include "SharedSingleton.h"
#include "TempDir.h"
#include "VorlakLookAndFeel.h"
#include "VorlakPlugin.h"
#include "WindowMouse.h"
#include "WindowTestSupport.h"

#include <cmath>

using namespace guitest;

namespace
{
const bool display = useXDisplay();

/** Stands in for the rack page: its background, the panel at its place, and the page's handlers. */
struct RackPageStandIn : Component
{
    PresetPanel panel;
    int resets = 0;
    juce::String patchName, presetName;

    explicit RackPageStandIn (const juce::File& root) : panel (root)
    {
        addAndMakeVisible (panel);
        panel.setBounds (897, 90, 177, 465);
        getRawFunctor ("PresetPanel::resetEffectUIs") = [this] (auto&) { ++resets; };
        getRawFunctor ("PresetPanel::patchNameChange") = [this] (auto& s) { patchName = s.template arg<juce::String> (0); };
        getRawFunctor ("PresetPanel::presetNameChange") = [this] (auto& s) { presetName = s.template arg<juce::String> (0); };
        setSize (1075, 557);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff0a0e18));
        g.drawImageAt (ResourcesPool::get().effect_bg, 0, 0);
    }
};

/** Noise run through the instrument's effect chain (16-frame blocks, as the sampler hands them
    over), the left channel of its second half. */
std::vector<float> throughRack (VorlakPlugin& plugin)
{
    auto& rack = plugin.getRack();
    AlignedScratchArena arena { EffectRack::RackEffectSystem::scratchBytesForBlock (64, 64), 64 };
    juce::Random random (3);
    EffectRack::PlayPosition position;
    position.bpm = 120.0;
    position.timeSigNumerator = 4;
    position.timeSigDenominator = 4;
    constexpr int n = EffectRack::RackEffectSystem::chunkFrames;
    float left[n], right[n];
    std::vector<float> out;
    for (int block = 0; block < 3000; ++block)
    {
        for (int i = 0; i < n; ++i)
            left[i] = right[i] = random.nextFloat() * 0.2f - 0.1f;
        rack.process (left, right, nullptr, nullptr, n, arena, false, position);
        if (block >= 1500)
            out.insert (out.end(), left, left + n);
    }
    return out;
}

/** How far b lies from a: the level of their difference against a's level, in dB. */
double differenceDb (const std::vector<float>& a, const std::vector<float>& b)
{
    double diff = 0.0, ref = 1.0e-30;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    {
        diff += ((double) b[i] - a[i]) * ((double) b[i] - a[i]);
        ref += (double) a[i] * a[i];
    }
    return 10.0 * std::log10 (diff / ref + 1.0e-30);
}

struct PresetWindow : StyledWindowTest<SharedSingleton<VorlakLookAndFeel, true>::User>
{
    gvn::test::TempDir temp { "gorvanth-preset-window" };
    juce::File root = juce::File (temp.path().string()).getChildFile ("effect_presets");
};
} // namespace

TEST_F (PresetWindow, FactoryPresetsLoadByClickAndRenameInPlace)
{
    VorlakPlugin plugin;
    plugin.prepareToPlay (48000.0, 64);
    RackPageStandIn page (root);
    Object::linkToParent (&page, &plugin);
    page.setTopLeftPosition (0, 0);
    page.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    page.setVisible (true);
    ASSERT_NE (page.getPeer(), nullptr);

    page.panel.rescanPresets();
    const auto& list = page.panel.getScrollList().getList();
    ASSERT_TRUE (pumpUntil ([&] { return list.getNumRows() == (int) FactoryPresets::entries().size(); }, deadline));
    ASSERT_EQ (page.panel.getSelector().nameLabel.getText(), "factory");
    ASSERT_EQ (list.getNumRows(), (int) FactoryPresets::entries().size());
    const auto dry = throughRack (plugin);
    writeSnapshot (page.createComponentSnapshot (page.getLocalBounds()), "presets-factory-listed.png");

    // A click on a row loads that preset: the chain, the page's labels and the sound change.
    WindowMouse mouse { page };
    const int row = list.getNumRows() > 4 ? 4 : 0;
    auto* item = list.getRow (row);
    ASSERT_NE (item, nullptr);
    const auto name = item->label.getText();
    mouse.click (page.getLocalPoint (item, item->getLocalBounds().getCentre()));
    EXPECT_TRUE (pumpUntil ([&] { return plugin.getCurrentPresetName() == name && page.presetName == name && list.getRow (row)->isActive(); }, deadline));
    EXPECT_EQ (plugin.getCurrentPatchName(), "factory");
    EXPECT_EQ (plugin.getCurrentPresetName(), name);
    EXPECT_EQ (page.presetName, name);
    EXPECT_GE (page.resets, 1);
    EXPECT_GE (plugin.getRack().getChainIndices().size(), 3u);
    EXPECT_TRUE (list.getRow (row)->isActive());
    // The presets play at the instrument's own level: the sound differs, not its loudness.
    EXPECT_GT (differenceDb (dry, throughRack (plugin)), -6.0);
    writeSnapshot (page.createComponentSnapshot (page.getLocalBounds()), "presets-one-current.png");

    // The pencil of the active row opens the name editor; Return commits the typed name.
    auto* active = list.getRow (row);
    mouse.click (page.getLocalPoint (&active->pencil, active->pencil.getLocalBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return active->isEditing(); }, deadline));
    active->nameEditor.editor->setText ("My " + name, true);
    active->nameEditor.editor->moveCaretToEnd();
    writeSnapshot (page.createComponentSnapshot (page.getLocalBounds()), "presets-rename-mode.png");
    // The commands wait while a name is edited.
    page.panel.getModel().deletePreset();
    EXPECT_TRUE (root.getChildFile ("factory").getChildFile (name + ".gvnFX").existsAsFile());

    active->nameEditor.editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (pumpUntil ([&] { return plugin.getCurrentPresetName() == "My " + name && list.getRow (row)->label.getText() == "My " + name; }, deadline));
    EXPECT_TRUE (root.getChildFile ("factory").getChildFile ("My " + name + ".gvnFX").existsAsFile());
    EXPECT_FALSE (root.getChildFile ("factory").getChildFile (name + ".gvnFX").exists());
    EXPECT_EQ (plugin.getCurrentPresetName(), "My " + name);
    EXPECT_EQ (list.getRow (row)->label.getText(), "My " + name);

    page.removeFromDesktop();
    Object::unlinkFromParent (&page, &plugin);
}

TEST_F (PresetWindow, RackPageShowsThePresetColumnAndLoadsFactoryPresets)
{
    // The per-user library (this program's temp per-user folder): the page installs the factory patch.
    VorlakPlugin plugin;
    plugin.prepareToPlay (48000.0, 64);
    playingtest::PageHost host (plugin, plugin);
    host.setTopLeftPosition (0, 0);
    host.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    host.setVisible (true);
    ASSERT_NE (host.getPeer(), nullptr);
    ASSERT_TRUE (waitUntilShown (host, deadline));
    ASSERT_TRUE (pumpUntil ([&] { return host.actions.base().getNumRunning() == 0; }, deadline)) << "the page's intro";

    WindowMouse mouse { host };
    auto& effects = host.page->m_effectsButton;
    mouse.click (host.getLocalPoint (&effects, effects.getLocalBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return host.page->m_rackPage != nullptr && host.actions.base().getNumRunning() == 0; }, deadline));
    auto& rack = *host.page->m_rackPage;
    auto* panel = dynamic_cast<PresetPanel*> (rack.presetPanel.get());
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (897, 90, 177, 465));
    EXPECT_EQ (panel->getSelector().nameLabel.getText(), "factory");
    const auto& list = panel->getScrollList().getList();
    ASSERT_EQ (list.getNumRows(), (int) FactoryPresets::entries().size());
    EXPECT_TRUE (rack.bus.slotList->slots.empty());
    const auto dry = throughRack (plugin);
    writeSnapshot (host.createComponentSnapshot (host.getLocalBounds()), "rack-page-presets-factory.png");

    // A click on "Classic Lead" loads it: the slot column shows its chain, the name bars its names.
    const int row = 3;
    auto* item = list.getRow (row);
    const auto name = item->label.getText();
    EXPECT_EQ (name, "Classic Lead");   // the factory patch reads in name order
    mouse.click (host.getLocalPoint (item, item->getLocalBounds().getCentre()));
    EXPECT_TRUE (pumpUntil ([&] {
        return plugin.getCurrentPresetName() == name && rack.presetNameBar.label.getText() == name
               && rack.bus.slotList->slots.size() == plugin.getRack().getChainIndices().size() && list.getRow (row)->isActive();
    }, deadline));
    const auto chain = plugin.getRack().getChainIndices();
    EXPECT_GE (chain.size(), 3u);
    EXPECT_EQ (rack.bus.slotList->slots.size(), chain.size());
    EXPECT_EQ (rack.patchNameBar.label.getText(), "factory");
    EXPECT_EQ (rack.presetNameBar.label.getText(), name);
    EXPECT_TRUE (list.getRow (row)->isActive());
    // The presets play at the instrument's own level: the sound differs, not its loudness.
    EXPECT_GT (differenceDb (dry, throughRack (plugin)), -6.0);
    writeSnapshot (host.createComponentSnapshot (host.getLocalBounds()), "rack-page-presets-current.png");

    // The active row's pencil opens its name editor; Escape leaves the name as it was.
    auto* active = list.getRow (row);
    mouse.click (host.getLocalPoint (&active->pencil, active->pencil.getLocalBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return active->isEditing(); }, deadline));
    active->nameEditor.editor->setText (name + " live", true);
    writeSnapshot (host.createComponentSnapshot (host.getLocalBounds()), "rack-page-presets-rename.png");
    active->nameEditor.editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (pumpUntil ([&] { return ! list.getRow (row)->isEditing(); }, deadline));
    EXPECT_EQ (plugin.getCurrentPresetName(), name);

    // "empty preset" asks through the editor's boxes; "Yes" empties the rack and its slot column.
    std::vector<EditorDialogs::Request> asked;
    auto previous = EditorDialogs::setPresenter ([&asked] (const EditorDialogs::Request& r, EditorDialogs::AnswerCallback cb)
    {
        asked.push_back (r);
        if (cb)
            cb (EditorDialogs::yes);
    });
    auto& empty = panel->getButton (7);
    mouse.click (host.getLocalPoint (&empty, empty.getLocalBounds().getCentre()));
    EXPECT_TRUE (pumpUntil ([&] { return ! asked.empty() && rack.bus.slotList->slots.empty(); }, deadline));
    EditorDialogs::setPresenter (previous);
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_TRUE (asked[0].question && asked[0].warning);
    EXPECT_EQ (asked[0].text, "All effects in current preset will be removed. Are you sure?");
    EXPECT_TRUE (plugin.getRack().getChainIndices().empty());
    EXPECT_TRUE (rack.bus.slotList->slots.empty());

    host.page->closeEffectRackPage();
    EXPECT_TRUE (pumpUntil ([&] { return host.page->m_rackPage == nullptr && host.actions.base().getNumRunning() == 0; }, deadline));
    host.removeFromDesktop();
}

namespace
{
/** The playing page in a new editor of `plugin`, shown, its intro over. */
std::unique_ptr<playingtest::PageHost> showPlayingPage (VorlakPlugin& plugin, const Deadline& deadline)
{
    auto host = std::make_unique<playingtest::PageHost> (plugin, plugin);
    host->setTopLeftPosition (0, 0);
    host->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    host->setVisible (true);
    if (host->getPeer() == nullptr || ! waitUntilShown (*host, deadline)
        || ! pumpUntil ([&] { return host->actions.base().getNumRunning() == 0; }, deadline))
        return nullptr;
    return host;
}

/** A click on the playing page's effects button; the rack page's preset list once it is open. */
const PresetList* openRackPage (playingtest::PageHost& host, WindowMouse& mouse, const Deadline& deadline)
{
    auto& effects = host.page->m_effectsButton;
    mouse.click (host.getLocalPoint (&effects, effects.getLocalBounds().getCentre()));
    if (! pumpUntil ([&] { return host.page->m_rackPage != nullptr && host.actions.base().getNumRunning() == 0; }, deadline))
        return nullptr;
    auto* panel = dynamic_cast<PresetPanel*> (host.page->m_rackPage->presetPanel.get());
    return panel != nullptr ? &panel->getScrollList().getList() : nullptr;
}

/** Whether the list shows the row of preset `name` as the active one. */
bool showsActive (const PresetList& list, const juce::String& name)
{
    for (int row = 0; row < list.getNumRows(); ++row)
        if (auto* item = list.getRow (row); item != nullptr && item->label.getText() == name)
            return item->isActive();
    return false;
}

/** A click on the row of preset `name`; false when the list shows no such row. */
bool clickPreset (playingtest::PageHost& host, WindowMouse& mouse, const PresetList& list, const juce::String& name)
{
    for (int row = 0; row < list.getNumRows(); ++row)
        if (auto* item = list.getRow (row); item != nullptr && item->label.getText() == name)
        {
            mouse.click (host.getLocalPoint (item, item->getLocalBounds().getCentre()));
            return true;
        }
    return false;
}
} // namespace

TEST_F (PresetWindow, AnUnchangedPresetAsksNothingAfterThePageTheEditorOrTheStateIsBuiltAgain)
{
    // Every box the editor would open is recorded and answered "Cancel".
    std::vector<EditorDialogs::Request> asked;
    auto previous = EditorDialogs::setPresenter ([&asked] (const EditorDialogs::Request& r, EditorDialogs::AnswerCallback cb)
    {
        asked.push_back (r);
        if (cb)
            cb (EditorDialogs::cancel);
    });
    const auto factory = PresetLibrary::root().getChildFile ("factory");
    const auto nothingAskedOrWritten = [&]
    {
        return asked.empty() && ! factory.getChildFile ("new preset.gvnFX").exists()
               && factory.findChildFiles (juce::File::findFiles, false).size() == (int) FactoryPresets::entries().size();
    };

    // A click on a preset loads it, shows it marked and asks nothing.
    const auto loadsWithoutAsking = [&] (VorlakPlugin& p, auto& host, WindowMouse& mouse, auto& list, const juce::String& name)
    {
        ASSERT_TRUE (clickPreset (host, mouse, list, name));
        EXPECT_TRUE (pumpUntil ([&] { return (p.getCurrentPresetName() == name && showsActive (list, name)) || ! asked.empty(); }, deadline));
        EXPECT_EQ (p.getCurrentPresetName(), name);
        EXPECT_TRUE (nothingAskedOrWritten()) << (asked.empty() ? juce::String() : asked[0].text);
    };

    VorlakPlugin plugin;
    plugin.prepareToPlay (48000.0, 64);
    {
        // "effects", "Classic Lead", back, "effects" again, "Blues Drive".
        auto host = showPlayingPage (plugin, deadline);
        ASSERT_NE (host, nullptr);
        WindowMouse mouse { *host };
        auto* list = openRackPage (*host, mouse, deadline);
        ASSERT_NE (list, nullptr);
        ASSERT_TRUE (clickPreset (*host, mouse, *list, "Classic Lead"));
        ASSERT_TRUE (pumpUntil ([&] { return plugin.getCurrentPresetName() == "Classic Lead"; }, deadline));
        auto& back = *host->page->m_rackPage->closeButton;
        mouse.click (host->getLocalPoint (&back, back.getLocalBounds().getCentre()));
        ASSERT_TRUE (pumpUntil ([&] { return host->page->m_rackPage == nullptr && host->actions.base().getNumRunning() == 0; }, deadline));
        list = openRackPage (*host, mouse, deadline);
        ASSERT_NE (list, nullptr);
        loadsWithoutAsking (plugin, *host, mouse, *list, "Blues Drive");
        host->removeFromDesktop();
    }
    {
        // The editor's window closed and opened again: a new editor, a new page.
        auto host = showPlayingPage (plugin, deadline);
        ASSERT_NE (host, nullptr);
        WindowMouse mouse { *host };
        auto* list = openRackPage (*host, mouse, deadline);
        ASSERT_NE (list, nullptr);
        loadsWithoutAsking (plugin, *host, mouse, *list, "Classic Lead");
        host->removeFromDesktop();
    }

    // The host reloads the project into a new instance.
    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    VorlakPlugin reloaded;
    reloaded.prepareToPlay (48000.0, 64);
    reloaded.setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_EQ (reloaded.getCurrentPresetName(), "Classic Lead");
    auto host = showPlayingPage (reloaded, deadline);
    ASSERT_NE (host, nullptr);
    WindowMouse mouse { *host };
    auto* list = openRackPage (*host, mouse, deadline);
    ASSERT_NE (list, nullptr);
    loadsWithoutAsking (reloaded, *host, mouse, *list, "Blues Drive");

    // A real edit is unsaved work: the next click asks, and "Cancel" keeps the rack.
    const auto chain = reloaded.getRack().getChainIndices();
    ASSERT_FALSE (chain.empty());
    const int edited = reloaded.getRack().getRegistered (chain.front())->getParamIndex (1);
    reloaded.setParameterValue (edited, true, true, reloaded.parameter (edited).value.load() > 0.5f ? 0.1f : 0.9f);
    TSVSerializer now;
    reloaded.saveParametersTo (now, 2);
    ASSERT_FALSE (now.equals (reloaded.getLoadedPresetState())) << reloaded.parameter (edited).name;
    ASSERT_TRUE (clickPreset (*host, mouse, *list, "Classic Lead"));
    EXPECT_TRUE (pumpUntil ([&] { return ! asked.empty() || reloaded.getCurrentPresetName() != "Blues Drive"; }, deadline));
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_EQ (asked[0].text, "You have unsaved preset. Do you want to save it first?");
    EXPECT_EQ (reloaded.getCurrentPresetName(), "Blues Drive");
    EXPECT_FALSE (factory.getChildFile ("new preset.gvnFX").exists());
    writeSnapshot (host->createComponentSnapshot (host->getLocalBounds()), "rack-page-presets-reloaded.png");

    host->page->closeEffectRackPage();
    EXPECT_TRUE (pumpUntil ([&] { return host->page->m_rackPage == nullptr && host->actions.base().getNumRunning() == 0; }, deadline));
    host->removeFromDesktop();
    host.reset();
    EditorDialogs::setPresenter (previous);
}
