#pragma once

// The preset column's headless fixture: the real instrument (no sample library), a temp folder
// as the library, the panel's model linked under the plug-in as the panel's Object would be, and
// prompts the test answers.

#include "NamedMethodCall.h"
#include "Object.h"
#include "PresetLibrary.h"
#include "PresetPanelModel.h"
#include "PresetPrompts.h"
#include "TempDir.h"
#include "VorlakPlugin.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <memory>

namespace gvn::presettest
{
/** Records every box and answers questions from a queue (Cancel when it runs dry). */
class ScriptedPrompts : public PresetPrompts
{
public:
    struct Box { bool question; juce::String title, text; };

    std::vector<Box> boxes;
    std::deque<Answer> answers;

    void ask (const juce::String& title, const juce::String& text, std::function<void (Answer)> onAnswer) override
    {
        boxes.push_back ({ true, title, text });
        Answer a = cancel;
        if (! answers.empty())
        {
            a = answers.front();
            answers.pop_front();
        }
        onAnswer (a);
    }

    void tell (const juce::String& title, const juce::String& text) override { boxes.push_back ({ false, title, text }); }

    juce::StringArray texts() const
    {
        juce::StringArray t;
        for (const auto& b : boxes)
            t.add (b.text);
        return t;
    }
};

/** One instrument for the whole program (building one takes a while); each test restores its
    effect rack and current names. */
inline VorlakPlugin& sharedInstrument()
{
    static juce::ScopedJuceInitialiser_GUI juce;
    static std::unique_ptr<VorlakPlugin> plugin = []
    {
        auto p = std::make_unique<VorlakPlugin>();
        p->prepareToPlay (48000.0, 256);
        return p;
    }();
    return *plugin;
}

/** The model over the shared instrument with a fresh library folder. */
struct PresetFixture : ::testing::Test
{
    gvn::test::TempDir temp { "gorvanth-presets" };
    juce::File root = juce::File (temp.path().string()).getChildFile ("effect_presets");
    VorlakPlugin& plugin = sharedInstrument();
    Object panel;
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    std::unique_ptr<PresetPanelModel> model;

    PresetFixture()
    {
        plugin.factoryResetParameters (2);
        Object::linkToParent (&panel, &plugin);
        setCurrent ({}, {});
        plugin.setLoadedPresetState ({}, {}, {});
        PresetLibrary::setSleeperForTesting ([] (int) {});
        model = std::make_unique<PresetPanelModel> (panel, root);
        model->setPrompts (prompts);
        model->setInstallsFactoryPatch (false);
    }

    ~PresetFixture() override
    {
        model.reset();
        PresetLibrary::setSleeperForTesting ({});
        Object::unlinkFromParent (&panel, &plugin);
    }

    /** Sets the plug-in's current names as a loaded state would. */
    void setCurrent (const juce::String& patch, const juce::String& preset)
    {
        gvn::test::call<int> (plugin, "tellYouCurrPatch", patch);
        gvn::test::call<int> (plugin, "tellYouCurrPreset", preset);
    }

    juce::String currentPatch() { return plugin.getCurrentPatchName(); }
    juce::String currentPreset() { return plugin.getCurrentPresetName(); }
    std::vector<int> chain() { return plugin.getRack().getChainIndices(); }

    /** Writes a preset file holding the current rack with `chain` in it; the rack is put back. */
    void writePreset (const juce::String& patch, const juce::String& preset, const std::vector<int>& c)
    {
        const auto before = chain();
        plugin.getRack().replaceChain (c);
        TSVSerializer s;
        plugin.saveParametersTo (s, 2);
        plugin.getRack().replaceChain (before);
        root.getChildFile (patch).createDirectory();
        ASSERT_TRUE (s.saveToFile (root.getChildFile (patch).getChildFile (preset + ".gvnFX")));
    }

    /** The patch map as a sorted text, and the folder tree the same way. */
    juce::String mapText()
    {
        juce::StringArray lines;
        for (PresetPanelModel::PatchMap::Iterator i (model->patchMap); i.next();)
        {
            auto names = i.getValue();
            names.sort (false);
            lines.add (i.getKey() + ": " + names.joinIntoString ("|"));
        }
        lines.sort (false);
        return lines.joinIntoString ("\n");
    }

    juce::String treeText()
    {
        juce::StringArray lines;
        for (const auto& p : PresetLibrary::scan (root))
        {
            auto names = p.presets;
            names.sort (false);
            lines.add (p.name + ": " + names.joinIntoString ("|"));
        }
        lines.sort (false);
        return lines.joinIntoString ("\n");
    }
};
} // namespace gvn::presettest
