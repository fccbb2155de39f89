// The panel's commands and flows over the real instrument, with a temp folder as the library.

#include "FactoryPresets.h"
#include "FormatCharacterNames.h"
#include "PresetTestSupport.h"
#include "RackEffectTypes.h"
#include "UserDataFolder.h"

#include <cstring>
#include <sys/stat.h>

using gvn::presettest::PresetFixture;
using Answer = PresetPrompts::Answer;

namespace
{
const int screamer = 3;   // index in system of the first Screamer
const int amp = 15;       // the first AMP
const int reverb = 48;    // the first Reverb
const int cabinets = EffectRack::rackEffectIndexInSystem (123482, 1);

/** The lines of one state's text that the other lacks, both ways ("-" only in a, "+" only in b). */
juce::String differences (const TSVSerializer& a, const TSVSerializer& b)
{
    const auto linesA = juce::StringArray::fromLines (juce::String::fromUTF8 (a.toText().c_str()));
    const auto linesB = juce::StringArray::fromLines (juce::String::fromUTF8 (b.toText().c_str()));
    juce::StringArray out;
    for (const auto& l : linesA)
        if (! linesB.contains (l))
            out.add ("-" + l);
    for (const auto& l : linesB)
        if (! linesA.contains (l))
            out.add ("+" + l);
    return out.joinIntoString ("\n");
}

/** The name of the first cabinet slot's choice parameter. */
juce::String cabinetTypeParameter (VorlakPlugin& plugin)
{
    auto& effect = *plugin.getRack().getRegistered (cabinets);
    for (int k = 0; k < effect.getNumParams(); ++k)
        if (plugin.parameter (effect.getParamIndex (k)).numChoices() > 2)
            return plugin.parameter (effect.getParamIndex (k)).name;
    return {};
}
} // namespace

TEST_F (PresetFixture, FirstScanOfAnEmptyLibraryMakesNewPatchAndKeepsNoCurrentPatch)
{
    model->rescanPresets();
    EXPECT_EQ (treeText(), "new patch: new preset");
    EXPECT_EQ (mapText(), treeText());
    EXPECT_EQ (model->getSelectedPatch(), "new patch");
    EXPECT_EQ (model->getSelector().label, "new patch");
    EXPECT_EQ (model->getList().names.joinIntoString ("|"), "new preset");
    EXPECT_EQ (currentPatch(), "");
    EXPECT_TRUE (prompts->boxes.empty());
}

TEST_F (PresetFixture, FactoryPatchIsInstalledOnceAndNeverOverTheUsersOwn)
{
    ASSERT_GE (FactoryPresets::entries().size(), 8u);
    ASSERT_LE (FactoryPresets::entries().size(), 12u);
    model->setInstallsFactoryPatch (true);

    // A "factory" of the user's own stays as it is.
    writePreset ("factory", "mine", { amp });
    model->rescanPresets();
    EXPECT_EQ (model->presetsOf ("factory").joinIntoString ("|"), "mine");
    ASSERT_TRUE (root.getChildFile ("factory").deleteRecursively());

    model->rescanPresets();
    EXPECT_EQ (model->getSelectedPatch(), "factory");
    EXPECT_EQ (model->presetsOf ("factory").size(), (int) FactoryPresets::entries().size());
    auto sorted = model->presetsOf ("factory");
    sorted.sort (false);
    EXPECT_EQ (model->presetsOf ("factory"), sorted);   // in name order, however long the install took
    EXPECT_EQ (currentPatch(), "");   // selected, not loaded
    EXPECT_FALSE (FactoryPresets::installIfMissing (root));
    EXPECT_EQ (root.getParentDirectory().findChildFiles (juce::File::findDirectories, false).size(), 1);   // no staging left

    // Every factory preset loads and puts its chain in the rack.
    for (const auto& name : model->presetsOf ("factory"))
    {
        bool ok = false;
        model->loadPreset ("factory", name, false, [&ok] (bool r) { ok = r; });
        EXPECT_TRUE (ok) << name;
        EXPECT_GE (chain().size(), 2u) << name;
    }
    EXPECT_TRUE (prompts->boxes.empty());
}

TEST_F (PresetFixture, FactoryPresetsLoadOneAfterAnotherWithoutAQuestion)
{
    // Each factory file holds exactly what the instrument saves once it has loaded it (a
    // cabinet's slot, for one, is set again from its name on loading)...
    for (const auto& entry : FactoryPresets::entries())
    {
        TSVSerializer file, saved;
        ASSERT_TRUE (file.parseText (entry.text, std::strlen (entry.text))) << entry.name;
        ASSERT_TRUE (plugin.loadParametersFrom (file, 2)) << entry.name;
        plugin.saveParametersTo (saved, 2);
        EXPECT_TRUE (saved.equals (file)) << entry.name << ":\n" << differences (file, saved);
    }

    // ...so clicking through the factory patch, forwards and back, as a player tries the
    // presets, never asks about unsaved changes and never writes a factory file.
    plugin.factoryResetParameters (2);
    plugin.getRack().replaceChain ({});
    model->setInstallsFactoryPatch (true);
    model->rescanPresets();
    model->pathSelected ("factory");
    const auto names = model->getList().names;
    ASSERT_EQ (names.size(), (int) FactoryPresets::entries().size());
    std::vector<juce::int64> written;
    for (const auto& name : names)
        written.push_back (root.getChildFile ("factory").getChildFile (name + ".gvnFX").getLastModificationTime().toMilliseconds());
    std::vector<int> order;
    for (int row = 0; row < names.size(); ++row)
        order.push_back (row);
    for (int row = names.size() - 2; row >= 0; --row)
        order.push_back (row);
    for (const int row : order)
    {
        model->presetActivated (row);
        EXPECT_EQ (currentPreset(), names[row]);
        EXPECT_TRUE (prompts->boxes.empty()) << "after loading " << names[row] << ": " << prompts->texts().joinIntoString ("|");
        prompts->boxes.clear();
    }
    for (int row = 0; row < names.size(); ++row)
        EXPECT_EQ (root.getChildFile ("factory").getChildFile (names[row] + ".gvnFX").getLastModificationTime().toMilliseconds(),
                   written[(size_t) row]) << names[row];
}

TEST_F (PresetFixture, PresetFilesInAnotherFormOfTheSameStateCountAsUnchangedAfterLoading)
{
    // Files the instrument did not write itself: a choice between two steps, a state of an older
    // version without some keys. Loaded, then another preset clicked: no question.
    const auto type = cabinetTypeParameter (plugin);
    ASSERT_TRUE (type.isNotEmpty());
    struct Case { const char* what; std::function<void (TSVSerializer&)> edit; };
    const Case cases[] = {
        { "a choice between two steps", [&] (TSVSerializer& s)
          {
              const int n = plugin.parameter (plugin.findParameter (type)).numChoices();
              const float v = (3.0f + 0.5f) / (float) n;
              int bits;
              std::memcpy (&bits, &v, sizeof bits);
              s.setInt (type, bits);
          } },
        { "keys missing", [] (TSVSerializer& s)
          {
              TSVSerializer shorter;
              for (const auto& line : juce::StringArray::fromLines (juce::String::fromUTF8 (s.toText().c_str())))
                  if (line.isNotEmpty() && ! line.startsWith ("Reverb"))
                      shorter.setString (line.upToFirstOccurrenceOf ("\t", false, false), line.fromFirstOccurrenceOf ("\t", false, false));
              s.copyFrom (shorter);
          } },
    };
    writePreset ("p", "other", { amp });
    for (const auto& c : cases)
    {
        plugin.getRack().replaceChain ({ amp, cabinets });
        TSVSerializer state;
        plugin.saveParametersTo (state, 2);
        c.edit (state);
        ASSERT_TRUE (state.saveToFile (root.getChildFile ("p/odd.gvnFX")));
        setCurrent ({}, {});
        plugin.getRack().replaceChain ({});
        model->rescanPresets();
        model->pathSelected ("p");
        model->presetActivated (model->getList().names.indexOf ("odd"));
        ASSERT_EQ (currentPreset(), "odd") << c.what;
        ASSERT_EQ (chain(), (std::vector<int> { amp, cabinets })) << c.what;
        model->presetActivated (model->getList().names.indexOf ("other"));
        EXPECT_EQ (currentPreset(), "other") << c.what;
        EXPECT_TRUE (prompts->boxes.empty()) << c.what << ": " << prompts->texts().joinIntoString ("|");
        prompts->boxes.clear();
    }
}

TEST_F (PresetFixture, TheLoadedPresetOutlivesThePanelAndAStateReload)
{
    // The plug-in's library is this test's: a new instance reads the preset its state names.
    UserDataFolder::setRootForTesting (juce::File (temp.path().string()));
    const auto type = cabinetTypeParameter (plugin);
    ASSERT_TRUE (type.isNotEmpty());

    // "odd" holds a choice between two steps: the rack holds another value once it is loaded.
    writePreset ("p", "other", { reverb });
    plugin.getRack().replaceChain ({ amp, cabinets });
    TSVSerializer odd;
    plugin.saveParametersTo (odd, 2);
    const float between = (3.0f + 0.5f) / (float) plugin.parameter (plugin.findParameter (type)).numChoices();
    int bits;
    std::memcpy (&bits, &between, sizeof bits);
    odd.setInt (type, bits);
    ASSERT_TRUE (odd.saveToFile (root.getChildFile ("p/odd.gvnFX")));
    plugin.getRack().replaceChain ({});

    const auto clickIn = [] (PresetPanelModel& m, const juce::String& name)
    {
        m.pathSelected ("p");
        m.presetActivated (m.getList().names.indexOf (name));
    };
    model->rescanPresets();
    clickIn (*model, "odd");
    ASSERT_EQ (currentPreset(), "odd");
    ASSERT_TRUE (prompts->boxes.empty());
    const auto tree = treeText();

    // A new panel over the same plug-in, as the rack page builds one each time it opens (and
    // the editor each time its window opens).
    {
        PresetPanelModel reopened (panel, root);
        reopened.setPrompts (prompts);
        reopened.setInstallsFactoryPatch (false);
        reopened.rescanPresets();
        clickIn (reopened, "other");
        EXPECT_EQ (currentPreset(), "other");
        EXPECT_TRUE (prompts->boxes.empty()) << prompts->texts().joinIntoString ("|");
        EXPECT_EQ (treeText(), tree);
        clickIn (reopened, "odd");
        EXPECT_TRUE (prompts->boxes.empty()) << prompts->texts().joinIntoString ("|");
    }

    // The host saves the project and opens it in a new instance: its panel compares the rack
    // with "odd" as the rack loads it, not with the file's text.
    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);
    {
        VorlakPlugin second;
        second.prepareToPlay (48000.0, 256);
        second.setStateInformation (saved.getData(), (int) saved.getSize());
        ASSERT_EQ (second.getCurrentPresetName(), "odd");
        Object secondPanel;
        Object::linkToParent (&secondPanel, &second);
        {
            PresetPanelModel reloaded (secondPanel, root);
            reloaded.setPrompts (prompts);
            reloaded.setInstallsFactoryPatch (false);
            reloaded.rescanPresets();
            clickIn (reloaded, "other");
            EXPECT_EQ (second.getCurrentPresetName(), "other");
            EXPECT_TRUE (prompts->boxes.empty()) << prompts->texts().joinIntoString ("|");
            EXPECT_EQ (treeText(), tree);

            // A real edit is unsaved work: the next click asks first ("Cancel" keeps it).
            const int edited = second.getRack().getRegistered (reverb)->getParamIndex (1);
            second.setParameterValue (edited, false, false, second.parameter (edited).value.load() > 0.5f ? 0.1f : 0.9f);
            prompts->answers = { Answer::cancel };
            clickIn (reloaded, "odd");
            EXPECT_EQ (prompts->texts().joinIntoString ("|"), "You have unsaved preset. Do you want to save it first?");
            EXPECT_EQ (second.getCurrentPresetName(), "other");
            EXPECT_EQ (treeText(), tree);
        }
        Object::unlinkFromParent (&secondPanel, &second);
    }
    UserDataFolder::setRootForTesting ({});
}

TEST_F (PresetFixture, AChainBuiltByHandIsUnsavedWorkBeforeAnyPresetIsLoaded)
{
    const std::vector<int> handBuilt { 0, screamer, 6, 9, 12, amp, cabinets, reverb };
    // No preset current (the list marks none), and a chain put together effect by effect.
    const auto build = [&]
    {
        setCurrent ({}, {});
        plugin.getRack().replaceChain (handBuilt);
        plugin.setParameterValue (plugin.findParameter ("AMP Drive 1"), false, false, 0.77f);
        if (model->patchMap.contains ("p"))
            model->pathSelected ("p");
    };

    // A scan of an empty library makes its first patch and replaces nothing: nothing to ask.
    build();
    model->rescanPresets();
    EXPECT_TRUE (prompts->boxes.empty());
    EXPECT_EQ (chain(), handBuilt);

    writePreset ("p", "one", { reverb });
    model->rescanPresets();
    model->pathSelected ("p");
    const int one = model->getList().names.indexOf ("one");

    // An empty rack with no preset loaded: nothing to lose, the click loads at once.
    build();
    plugin.getRack().replaceChain ({});
    model->presetActivated (one);
    EXPECT_TRUE (prompts->boxes.empty());
    EXPECT_EQ (currentPreset(), "one");

    // A hand-built chain with no preset loaded: the click asks first.
    struct Case { Answer answer; bool loads; bool saved; };
    for (const auto c : { Case { Answer::cancel, false, false }, Case { Answer::no, true, false }, Case { Answer::yes, true, true } })
    {
        build();
        prompts->boxes.clear();
        prompts->answers = { c.answer };
        model->presetActivated (one);
        EXPECT_EQ (prompts->texts().joinIntoString ("|"), "You have unsaved preset. Do you want to save it first?");
        EXPECT_EQ (chain(), c.loads ? std::vector<int> { reverb } : handBuilt);
        EXPECT_EQ (currentPreset(), c.loads ? "one" : "");
        // "Yes" keeps the chain as a new preset of the shown patch before the load.
        const auto saved = root.getChildFile ("p/new preset.gvnFX");
        EXPECT_EQ (saved.existsAsFile(), c.saved);
        if (c.saved)
        {
            bool ok = false;
            model->loadPreset ("p", "new preset", false, [&ok] (bool r) { ok = r; });
            EXPECT_TRUE (ok);
            EXPECT_EQ (chain(), handBuilt);
            EXPECT_EQ (plugin.parameter (plugin.findParameter ("AMP Drive 1")).value.load(), 0.77f);
        }
    }
    EXPECT_EQ (mapText(), treeText());
}

TEST_F (PresetFixture, CurrentPresetFromTheStateIsSelectedAndMarked)
{
    writePreset ("factory", "one", { amp });
    writePreset ("factory", "two", { reverb });
    writePreset ("b", "x", {});
    setCurrent ("factory", "two");
    model->rescanPresets();
    EXPECT_EQ (model->getSelector().label, "factory");
    EXPECT_EQ (model->getList().activeRow, model->getList().names.indexOf ("two"));
    EXPECT_EQ (currentPreset(), "two");
}

TEST_F (PresetFixture, SelectorMenuIsInCodePointOrder)
{
    writePreset ("b", "x", {});
    writePreset ("A", "x", {});
    writePreset ("a", "x", {});
    model->rescanPresets();
    EXPECT_EQ (model->getSelector().patchNames.joinIntoString ("|"), "A|a|b");
    // A menu choice shows that patch without loading anything.
    const auto before = chain();
    model->selectorSelectPatch (2);
    EXPECT_EQ (model->getSelectedPatch(), "b");
    EXPECT_EQ (model->getList().patchName, "b");
    EXPECT_EQ (model->getList().activeRow, -1);
    EXPECT_EQ (chain(), before);
}

TEST_F (PresetFixture, NewNamesGetNumberedSuffixes)
{
    model->rescanPresets();
    model->newPatch();   // no current preset: no question, the rack as it is
    model->newPatch();
    EXPECT_TRUE (model->patchMap.contains ("new patch (0)"));
    EXPECT_TRUE (model->patchMap.contains ("new patch (1)"));
    EXPECT_EQ (currentPatch(), "new patch (1)");

    auto name = juce::String ("a");
    ASSERT_TRUE (model->savePreset ("p", name, false, true));
    name = "a";
    ASSERT_TRUE (model->savePreset ("p", name, false, true));
    name = "a";
    ASSERT_TRUE (model->savePreset ("p", name, false, true));
    EXPECT_EQ (name, "a (1)");
    EXPECT_TRUE (root.getChildFile ("p/a (1).gvnFX").existsAsFile());
    EXPECT_EQ (model->presetsOf ("p").joinIntoString ("|"), "a|a (0)|a (1)");
    // Overwriting a listed preset adds no second entry.
    name = "a";
    ASSERT_TRUE (model->savePreset ("p", name, true, true));
    EXPECT_EQ (model->presetsOf ("p").size(), 3);
    EXPECT_EQ (mapText(), treeText());

    // A file put into the folder from outside, its name differing in letter case, is taken too.
    ASSERT_TRUE (root.getChildFile ("p/A (2).gvnFX").replaceWithText ("x"));
    name = "a";
    ASSERT_TRUE (model->savePreset ("p", name, false, true));
    EXPECT_EQ (name, "a (3)");
    EXPECT_TRUE (root.getChildFile ("p/A (2).gvnFX").existsAsFile());
}

TEST_F (PresetFixture, LoadingAPresetChangesTheRackAndMissingFilesAreRefused)
{
    writePreset ("p", "verb", { screamer, reverb });
    model->rescanPresets();
    model->pathSelected ("p");
    model->presetActivated (0);
    EXPECT_EQ (chain(), (std::vector<int> { screamer, reverb }));
    EXPECT_EQ (currentPatch(), "p");
    EXPECT_EQ (currentPreset(), "verb");
    EXPECT_EQ (model->getList().activeRow, 0);

    root.getChildFile ("p/verb.gvnFX").deleteFile();
    plugin.getRack().replaceChain ({ amp });
    bool ok = true;
    model->loadPreset ("p", "verb", false, [&ok] (bool r) { ok = r; });
    EXPECT_FALSE (ok);
    EXPECT_EQ (prompts->texts().joinIntoString ("|"), "Preset can not be loaded!");
    EXPECT_EQ (chain(), (std::vector<int> { amp }));
    EXPECT_EQ (currentPreset(), "verb");
}

TEST_F (PresetFixture, UnsavedQuestionHasThreeAnswers)
{
    writePreset ("p", "one", { amp });
    writePreset ("p", "two", { reverb });
    model->rescanPresets();
    model->loadPreset ("p", "one", false, nullptr);

    // Unchanged: no question.
    bool went = false;
    model->askSaveIfModified ([&went] (bool r) { went = r; });
    EXPECT_TRUE (went);
    EXPECT_TRUE (prompts->boxes.empty());

    const int ampDrive = plugin.findParameter ("AMP Drive 1");
    const auto change = [&] (float v) { plugin.setParameterValue (ampDrive, false, false, v); };

    struct Case { Answer answer; bool goesOn; bool saved; };
    for (auto c : { Case { Answer::cancel, false, false }, Case { Answer::no, true, false }, Case { Answer::yes, true, true } })
    {
        model->loadPreset ("p", "one", false, nullptr);
        change (0.123f);
        prompts->boxes.clear();
        prompts->answers = { c.answer };
        went = ! c.goesOn;
        model->askSaveIfModified ([&went] (bool r) { went = r; });
        EXPECT_EQ (went, c.goesOn);
        EXPECT_EQ (prompts->texts().joinIntoString ("|"), "You have unsaved preset. Do you want to save it first?");
        TSVSerializer onDisk;
        ASSERT_EQ (PresetLibrary::readPresetFile (root.getChildFile ("p/one.gvnFX"), onDisk), PresetLibrary::ReadResult::ok);
        EXPECT_EQ (onDisk.getInt ("AMP Drive 1", 0) == model->getCurrentEffectState().getInt ("AMP Drive 1", 1), c.saved);
        if (c.saved)   // put the file back for the next case
            writePreset ("p", "one", { amp });
    }

    // "Yes" with a save that fails asks again; only its "Yes" lets the load go on.
    model->loadPreset ("p", "one", false, nullptr);
    change (0.321f);
    root.getChildFile ("p/one.gvnFX").deleteFile();
    root.getChildFile ("p/one.gvnFX").createDirectory();
    root.getChildFile ("p/one.gvnFX/keep").replaceWithText ("x");
    ::chmod (root.getChildFile ("p/one.gvnFX").getFullPathName().toRawUTF8(), 0500);
    const bool writable = root.getChildFile ("p/one.gvnFX/probe").create().wasOk();
    ::chmod (root.getChildFile ("p/one.gvnFX").getFullPathName().toRawUTF8(), 0700);
    if (writable)
    {
        // As root a folder cannot be made unwritable: make the save fail by an unsafe name instead.
        setCurrent ("p", "..");
    }
    prompts->boxes.clear();
    prompts->answers = { Answer::yes, Answer::no };
    went = true;
    model->askSaveIfModified ([&went] (bool r) { went = r; });
    EXPECT_FALSE (went);
    EXPECT_TRUE (prompts->texts().contains ("Save failed. You'll lose unsaved changes if loading new preset, load it anyway?"));
}

TEST_F (PresetFixture, DeletePresetEmptiesTheRackAndForgetsTheNames)
{
    writePreset ("p", "one", { amp, reverb });
    writePreset ("p", "two", { reverb });
    model->rescanPresets();
    model->loadPreset ("p", "one", false, nullptr);
    plugin.setParameterValue (plugin.findParameter ("AMP Drive 1"), false, false, 0.2f);

    prompts->answers = { Answer::no };
    model->deletePreset();
    EXPECT_TRUE (root.getChildFile ("p/one.gvnFX").existsAsFile());

    prompts->boxes.clear();
    prompts->answers = { Answer::yes };
    model->deletePreset();
    EXPECT_EQ (prompts->texts().joinIntoString ("|"), "Are you sure you want delete preset?");
    EXPECT_EQ (prompts->boxes[0].title, "\"one\"");   // the question names the preset
    EXPECT_FALSE (root.getChildFile ("p/one.gvnFX").exists());
    EXPECT_TRUE (chain().empty());
    EXPECT_EQ (currentPatch(), "");
    EXPECT_EQ (currentPreset(), "");
    EXPECT_EQ (mapText(), treeText());

    // Nothing to ask about for a preset that no longer exists; nothing writes an empty name.
    prompts->boxes.clear();
    model->loadPreset ("p", "two", true, nullptr);
    EXPECT_TRUE (prompts->boxes.empty());
    EXPECT_EQ (currentPreset(), "two");

    // With no current preset the command does nothing.
    setCurrent ("p", "");
    prompts->boxes.clear();
    model->deletePreset();
    EXPECT_TRUE (prompts->boxes.empty());
}

TEST_F (PresetFixture, DeletePatchKeepsFactoryAndLeavesOtherPatchesCurrentRack)
{
    writePreset ("factory", "f", { amp });
    writePreset ("Factory", "g", { amp });
    writePreset ("other", "o", { reverb });
    model->rescanPresets();
    model->loadPreset ("other", "o", false, nullptr);

    model->pathSelected ("factory");
    model->deletePatch();
    EXPECT_EQ (prompts->texts().joinIntoString ("|"), "Factory patch cannot be deleted!");
    EXPECT_TRUE (root.getChildFile ("factory").isDirectory());

    prompts->boxes.clear();
    prompts->answers = { Answer::yes };
    model->pathSelected ("Factory");
    model->deletePatch();
    EXPECT_EQ (prompts->texts().joinIntoString ("|"), "Are you sure you want to delete patch?");
    EXPECT_EQ (prompts->boxes[0].title, "\"Factory\"");
    EXPECT_FALSE (root.getChildFile ("Factory").exists());
    EXPECT_EQ (chain(), (std::vector<int> { reverb }));
    EXPECT_EQ (currentPatch(), "other");
    EXPECT_EQ (model->getSelectedPatch(), "");
    EXPECT_EQ (model->getSelector().label, "");
    EXPECT_EQ (mapText(), treeText());

    // The current patch: the rack empties and the names go.
    prompts->answers = { Answer::yes };
    model->pathSelected ("other");
    model->deletePatch();
    EXPECT_FALSE (root.getChildFile ("other").exists());
    EXPECT_TRUE (chain().empty());
    EXPECT_EQ (currentPatch(), "");
}

TEST_F (PresetFixture, RenamesRefuseTakenNamesAndFollowTheCurrentNames)
{
    writePreset ("p", "a", { amp });
    writePreset ("p", "b", { reverb });
    writePreset ("q", "x", {});
    model->rescanPresets();
    model->pathSelected ("p");
    model->loadPreset ("p", "a", false, nullptr);
    const int row = model->getList().activeRow;

    model->renamePreset (row, "b");
    EXPECT_EQ (prompts->texts().joinIntoString ("|"), "The name is already taken. Please choose a different name.");
    EXPECT_TRUE (root.getChildFile ("p/a.gvnFX").existsAsFile());

    // A name on disk that the case-folding scan hid is refused the same way; nothing is replaced.
    root.getChildFile ("p/B.gvnFX").replaceWithText ("hidden\t1\n");
    prompts->boxes.clear();
    model->renamePreset (row, "B");
    EXPECT_EQ (prompts->texts().joinIntoString ("|"), "The name is already taken. Please choose a different name.");
    EXPECT_EQ (root.getChildFile ("p/B.gvnFX").loadFileAsString().trim(), "hidden\t1");
    root.getChildFile ("p/B.gvnFX").deleteFile();

    prompts->boxes.clear();
    model->renamePreset (row, " spaced ");
    EXPECT_TRUE (prompts->boxes.empty());
    EXPECT_TRUE (root.getChildFile ("p/ spaced .gvnFX").existsAsFile());
    EXPECT_EQ (currentPreset(), " spaced ");
    EXPECT_EQ (model->getList().names[row], " spaced ");
    EXPECT_EQ (model->presetsOf ("p").indexOf (" spaced "), row);

    // Unchanged and blank names do nothing.
    model->renamePreset (row, " spaced ");
    model->renamePreset (row, "   ");
    EXPECT_TRUE (prompts->boxes.empty());

    // The current patch moves with its presets; the current preset name stays.
    model->renamePatch ("q");
    EXPECT_EQ (prompts->texts().joinIntoString ("|"), "The name is already taken. Please choose a different name.");
    prompts->boxes.clear();
    root.getChildFile ("elsewhere").createDirectory();   // on disk, not scanned
    model->renamePatch ("elsewhere");
    EXPECT_EQ (prompts->texts().joinIntoString ("|"), "Rename failed.");
    prompts->boxes.clear();
    model->renamePatch ("Lead.Dry");
    EXPECT_TRUE (prompts->boxes.empty());
    EXPECT_TRUE (root.getChildFile ("Lead.Dry/ spaced .gvnFX").existsAsFile());
    EXPECT_EQ (currentPatch(), "Lead.Dry");
    EXPECT_EQ (currentPreset(), " spaced ");
    EXPECT_EQ (model->getSelector().label, "Lead.Dry");
    root.getChildFile ("elsewhere").deleteRecursively();
    // The list shows the renamed patch: its presets can be renamed at once.
    EXPECT_EQ (model->getList().patchName, "Lead.Dry");
    model->renamePreset (row, "after");
    EXPECT_TRUE (prompts->boxes.empty()) << prompts->texts().joinIntoString ("|");
    EXPECT_TRUE (root.getChildFile ("Lead.Dry/after.gvnFX").existsAsFile());
    EXPECT_EQ (currentPreset(), "after");
    EXPECT_EQ (mapText(), treeText());
}

TEST_F (PresetFixture, NamesKeepJoinersAndDirectionMarksAndRefuseWhatHidesText)
{
    writePreset ("p", "a", { amp });
    for (const auto& c : gvn::test::formatCharacterNames)
    {
        model->rescanPresets();
        model->pathSelected ("p");
        model->loadPreset ("p", "a", false, nullptr);
        const int row = model->getList().activeRow;
        ASSERT_EQ (model->getList().names[row], "a") << c.character;

        const auto name = juce::String::fromUTF8 (c.utf8);
        prompts->boxes.clear();
        model->renamePreset (row, name);
        EXPECT_EQ (prompts->texts().joinIntoString ("|"), c.accepted ? "" : "Rename failed.") << c.character;
        EXPECT_EQ (root.getChildFile ("p/" + name + ".gvnFX").existsAsFile(), c.accepted) << c.character;
        EXPECT_EQ (currentPreset(), c.accepted ? name : juce::String ("a")) << c.character;

        prompts->boxes.clear();
        model->renamePatch (name);
        EXPECT_EQ (prompts->texts().joinIntoString ("|"), c.accepted ? "" : "Rename failed.") << c.character;
        EXPECT_EQ (root.getChildFile (name).isDirectory(), c.accepted) << c.character;
        EXPECT_EQ (currentPatch(), c.accepted ? name : juce::String ("p")) << c.character;

        // What was accepted is found again by the next scan, under the same names.
        model->rescanPresets();
        EXPECT_EQ (mapText(), c.accepted ? name + ": " + name : juce::String ("p: a")) << c.character;
        EXPECT_EQ (mapText(), treeText()) << c.character;

        if (c.accepted)
        {
            model->pathSelected (name);
            model->loadPreset (name, name, false, nullptr);
            model->renamePreset (model->getList().activeRow, "a");
            model->renamePatch ("p");
        }
        ASSERT_TRUE (root.getChildFile ("p/a.gvnFX").existsAsFile()) << c.character << " " << mapText();
    }
}

TEST_F (PresetFixture, RenamesRefuseNamesEqualButForLetterCase)
{
    // The scan shows one preset of names equal but for letter case: a rename onto such a name
    // would hide the renamed preset (or the other) at the next scan.
    writePreset ("p", "keep", { reverb });
    writePreset ("p", "A", { amp });
    model->rescanPresets();
    model->pathSelected ("p");
    model->loadPreset ("p", "A", false, nullptr);
    const int row = model->getList().activeRow;
    ASSERT_EQ (model->getList().names[row], "A");

    for (const auto* taken : { "KEEP", "Keep", "keeP" })
    {
        prompts->boxes.clear();
        model->renamePreset (row, taken);
        EXPECT_EQ (prompts->texts().joinIntoString ("|"), "The name is already taken. Please choose a different name.") << taken;
        EXPECT_TRUE (root.getChildFile ("p/A.gvnFX").existsAsFile()) << taken;
        EXPECT_FALSE (root.getChildFile (juce::String ("p/") + taken + ".gvnFX").exists()) << taken;
    }
    // A file on disk that no list shows (made since the scan) counts the same.
    root.getChildFile ("p/Other.gvnFX").replaceWithText ("x\t1\n");
    prompts->boxes.clear();
    model->renamePreset (row, "OTHER");
    EXPECT_EQ (prompts->texts().joinIntoString ("|"), "The name is already taken. Please choose a different name.");
    EXPECT_TRUE (root.getChildFile ("p/A.gvnFX").existsAsFile());
    root.getChildFile ("p/Other.gvnFX").deleteFile();

    // The preset's own name in another case is its own: renamed.
    prompts->boxes.clear();
    model->renamePreset (row, "a");
    EXPECT_TRUE (prompts->boxes.empty());
    EXPECT_TRUE (root.getChildFile ("p/a.gvnFX").existsAsFile());
    EXPECT_FALSE (root.getChildFile ("p/A.gvnFX").exists());
    EXPECT_EQ (currentPreset(), "a");

    model->rescanPresets();
    EXPECT_EQ (mapText(), "p: a|keep");
    EXPECT_EQ (mapText(), treeText());
}

TEST_F (PresetFixture, CommandsWaitWhileANameIsEdited)
{
    writePreset ("p", "a", { amp });
    model->rescanPresets();
    model->loadPreset ("p", "a", false, nullptr);
    const auto tree = treeText();
    model->setListEditing (true);
    prompts->answers = { Answer::yes, Answer::yes, Answer::yes };
    model->newPatch();
    model->newPreset();
    model->deletePatch();
    model->deletePreset();
    model->savePresetCommand();
    model->saveAsNewPreset();
    EXPECT_EQ (treeText(), tree);
    EXPECT_TRUE (prompts->boxes.empty());

    // "empty preset" still works; only "Yes" empties the rack.
    prompts->answers = { Answer::no };
    model->emptyPreset();
    EXPECT_EQ (chain(), (std::vector<int> { amp }));
    prompts->answers = { Answer::yes };
    model->emptyPreset();
    EXPECT_TRUE (chain().empty());
    EXPECT_EQ (currentPreset(), "a");   // the names and the file stay
    model->setListEditing (false);
}

TEST_F (PresetFixture, SaveAsNewWithoutASelectedPatchMakesNewPatch)
{
    writePreset ("p", "a", { amp });
    model->rescanPresets();
    prompts->answers = { Answer::yes };
    model->pathSelected ("p");
    model->deletePatch();
    ASSERT_EQ (model->getSelectedPatch(), "");
    plugin.getRack().replaceChain ({ reverb });
    model->savePresetCommand();   // no current preset: save as new
    EXPECT_EQ (model->getSelectedPatch(), "new patch");
    EXPECT_EQ (currentPatch(), "new patch");
    EXPECT_EQ (currentPreset(), "new preset");
    EXPECT_TRUE (root.getChildFile ("new patch/new preset.gvnFX").existsAsFile());
}

TEST_F (PresetFixture, RandomCommandSequencesKeepTheMapEqualToTheFolderTree)
{
    writePreset ("factory", "f", { amp });
    model->rescanPresets();
    juce::Random random (47);
    const juce::StringArray typed { "x", "y", "Lead.Dry", "new preset", "..", "~a", "a/b", " ", "F" };
    for (int step = 0; step < 400; ++step)
    {
        for (int k = 0; k < 3; ++k)
            prompts->answers.push_back ((Answer) random.nextInt (3));
        switch (random.nextInt (13))
        {
            case 0: model->newPatch(); break;
            case 1: model->newPreset(); break;
            case 2: model->deletePatch(); break;
            case 3: model->deletePreset(); break;
            case 4: model->savePresetCommand(); break;
            case 5: model->saveAsNewPreset(); break;
            case 6: model->emptyPreset(); break;
            case 7: model->selectorSelectPatch (random.nextInt (juce::jmax (1, model->getSelector().patchNames.size()))); break;
            case 8: model->presetActivated (random.nextInt (juce::jmax (1, model->getList().names.size()))); break;
            case 9:
                if (model->getList().activeRow >= 0)
                    model->renamePreset (model->getList().activeRow, typed[random.nextInt (typed.size())]);
                break;
            case 10: model->renamePatch (typed[random.nextInt (typed.size())]); break;
            case 11: plugin.getRack().replaceChain ({ random.nextBool() ? amp : reverb }); break;
            default: model->rescanPresets(); break;
        }
        prompts->answers.clear();
        ASSERT_EQ (mapText(), treeText()) << "after step " << step;
        ASSERT_EQ (root.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1);
    }
}

TEST_F (PresetFixture, OpenInExternalOpensThePatchFolderOrTheLibrary)
{
    gvn::test::TempDir scripts { "gorvanth-opener" };
    const auto record = juce::File (scripts.path().string()).getChildFile ("opened.txt");
    const auto script = record.getSiblingFile ("opener.sh");
    ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + record.getFullPathName() + "'\n", false, false, "\n"));
    ASSERT_EQ (::chmod (script.getFullPathName().toRawUTF8(), 0755), 0);
    PresetLibrary::setFolderOpenerForTesting (script.getFullPathName());
    const auto opened = [&] (int lines)
    {
        for (int i = 0; i < 300 && juce::StringArray::fromLines (record.loadFileAsString().trim()).size() < lines; ++i)
            juce::Thread::sleep (10);
        return juce::StringArray::fromLines (record.loadFileAsString().trim());
    };

    writePreset ("p", "a", { amp });
    model->rescanPresets();
    model->openInExternal();   // no current preset: the library
    EXPECT_EQ (opened (1)[0], root.getFullPathName());
    model->loadPreset ("p", "a", false, nullptr);
    model->openInExternal();   // the current preset's patch folder
    EXPECT_EQ (opened (2)[1], root.getChildFile ("p").getFullPathName());
    root.getChildFile ("p/a.gvnFX").deleteFile();
    model->openInExternal();   // its file is gone: still the patch folder
    EXPECT_EQ (opened (3)[2], root.getChildFile ("p").getFullPathName());
    PresetLibrary::setFolderOpenerForTesting ({});
}

TEST_F (PresetFixture, NewPresetAsksFirstThenAddsAnEmptyPresetAndLoadsIt)
{
    writePreset ("p", "a", { amp });
    model->rescanPresets();
    model->loadPreset ("p", "a", false, nullptr);
    plugin.setParameterValue (plugin.findParameter ("AMP Drive 1"), false, false, 0.1f);

    prompts->answers = { Answer::cancel };
    model->newPreset();
    EXPECT_FALSE (root.getChildFile ("p/new preset.gvnFX").exists());
    EXPECT_EQ (chain(), (std::vector<int> { amp }));

    prompts->answers = { Answer::no };
    model->newPreset();
    EXPECT_TRUE (root.getChildFile ("p/new preset.gvnFX").existsAsFile());
    EXPECT_TRUE (chain().empty());
    EXPECT_EQ (currentPreset(), "new preset");
    EXPECT_EQ (model->getList().names[model->getList().activeRow], "new preset");
    EXPECT_EQ (mapText(), treeText());
}
