// The preset column in a window on a private Xvfb, over the real instrument and a temp library:
// the factory patch listed, a click that loads a preset (the chain and the sound change), a row
// in rename mode, and screenshots of each under build/gui-snapshots.

#include "Component.h"
#include "FactoryPresets.h"
#include "FormWidgets.h"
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

/** The RMS of noise run through the instrument's effect chain (16-frame blocks, as the sampler
    hands them over). */
double rackRms (VorlakPlugin& plugin)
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
    double sum = 0.0;
    int count = 0;
    for (int block = 0; block < 3000; ++block)
    {
        for (int i = 0; i < n; ++i)
            left[i] = right[i] = random.nextFloat() * 0.2f - 0.1f;
        rack.process (left, right, nullptr, nullptr, n, arena, false, position);
        if (block >= 1500)
            for (int i = 0; i < n; ++i, ++count)
                sum += (double) left[i] * left[i] + (double) right[i] * right[i];
    }
    return std::sqrt (sum / (2.0 * count));
}

struct PresetWindow : WindowTest
{
    std::unique_ptr<SharedSingleton<VorlakLookAndFeel, true>::User> lookAndFeel;
    gvn::test::TempDir temp { "gorvanth-preset-window" };
    juce::File root = juce::File (temp.path().string()).getChildFile ("effect_presets");

    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped())
            return;
        lookAndFeel = std::make_unique<SharedSingleton<VorlakLookAndFeel, true>::User>();
    }

    void TearDown() override
    {
        lookAndFeel.reset();
        WindowTest::TearDown();
    }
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
    pumpFor (0.2);
    const auto& list = page.panel.getScrollList().getList();
    ASSERT_EQ (page.panel.getSelector().nameLabel.getText(), "factory");
    ASSERT_EQ (list.getNumRows(), (int) FactoryPresets::entries().size());
    const double dry = rackRms (plugin);
    writeSnapshot (page.createComponentSnapshot (page.getLocalBounds()), "presets-factory-listed.png");

    // A click on a row loads that preset: the chain, the page's labels and the sound change.
    WindowMouse mouse { page };
    const int row = list.getNumRows() > 4 ? 4 : 0;
    auto* item = list.getRow (row);
    ASSERT_NE (item, nullptr);
    const auto name = item->label.getText();
    mouse.click (page.getLocalPoint (item, item->getLocalBounds().getCentre()));
    pumpFor (0.2);
    EXPECT_EQ (plugin.getCurrentPatchName(), "factory");
    EXPECT_EQ (plugin.getCurrentPresetName(), name);
    EXPECT_EQ (page.presetName, name);
    EXPECT_GE (page.resets, 1);
    EXPECT_GE (plugin.getRack().getChainIndices().size(), 3u);
    EXPECT_TRUE (list.getRow (row)->isActive());
    const double wet = rackRms (plugin);
    EXPECT_GT (std::abs (20.0 * std::log10 (wet / dry)), 1.0) << dry << " " << wet;
    writeSnapshot (page.createComponentSnapshot (page.getLocalBounds()), "presets-one-current.png");

    // The pencil of the active row opens the name editor; Return commits the typed name.
    auto* active = list.getRow (row);
    mouse.click (page.getLocalPoint (&active->pencil, active->pencil.getLocalBounds().getCentre()));
    pumpFor (0.2);
    ASSERT_TRUE (active->isEditing());
    active->nameEditor.editor->setText ("My " + name, true);
    active->nameEditor.editor->moveCaretToEnd();
    pumpFor (0.1);
    writeSnapshot (page.createComponentSnapshot (page.getLocalBounds()), "presets-rename-mode.png");
    // The commands wait while a name is edited.
    page.panel.getModel().deletePreset();
    EXPECT_TRUE (root.getChildFile ("factory").getChildFile (name + ".gvnFX").existsAsFile());

    active->nameEditor.editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpFor (0.2);
    EXPECT_TRUE (root.getChildFile ("factory").getChildFile ("My " + name + ".gvnFX").existsAsFile());
    EXPECT_FALSE (root.getChildFile ("factory").getChildFile (name + ".gvnFX").exists());
    EXPECT_EQ (plugin.getCurrentPresetName(), "My " + name);
    EXPECT_EQ (list.getRow (row)->label.getText(), "My " + name);

    page.removeFromDesktop();
    Object::unlinkFromParent (&page, &plugin);
}
