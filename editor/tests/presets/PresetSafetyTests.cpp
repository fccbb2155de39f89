// Names from every source (typed, the plug-in's state, a folder scan) can neither read, write,
// delete nor run anything outside the library folder.

#include "PresetTestSupport.h"

#include <sys/stat.h>

using gvn::presettest::PresetFixture;
using Answer = PresetPrompts::Answer;

namespace
{
const juce::StringArray& hostileNames()
{
    static const juce::StringArray names {
        "../x", "..", ".", "~", "~alice", "a/b", "$(touch pwned)", "`id`", "/tmp/abs", "x\ny",
        juce::String::repeatedString ("n", 127), juce::String::repeatedString ("n", 128),
        juce::String::repeatedString ("n", 260) };
    return names;
}

/** Every path under folder except those under skip, with each file's text. */
juce::String treeOutside (const juce::File& folder, const juce::File& skip)
{
    juce::StringArray lines;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        if (f != skip && ! f.isAChildOf (skip))
            lines.add (f.getRelativePathFrom (folder) + (f.existsAsFile() ? "=" + f.loadFileAsString() : juce::String()));
    lines.sort (false);
    return lines.joinIntoString ("\n");
}

struct SafetyFixture : PresetFixture
{
    juce::File outside = root.getParentDirectory();
    gvn::test::TempDir scripts { "gorvanth-opener" };
    juce::File opened = juce::File (scripts.path().string()).getChildFile ("opened.txt");

    SafetyFixture()
    {
        // Things a name might reach: a sibling of the library, files beside it, one above.
        outside.getChildFile ("x.gvnFX").replaceWithText ("keep");
        outside.getChildFile ("victim/file.gvnFX").create();
        outside.getChildFile ("victim/file.gvnFX").replaceWithText ("keep");
        const auto script = opened.getSiblingFile ("opener.sh");
        script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + opened.getFullPathName() + "'\n", false, false, "\n");
        ::chmod (script.getFullPathName().toRawUTF8(), 0755);
        PresetLibrary::setFolderOpenerForTesting (script.getFullPathName());
        writePreset ("p", "p1", { 15 });
        writePreset ("p", "p2", { 48 });
    }

    ~SafetyFixture() override { PresetLibrary::setFolderOpenerForTesting ({}); }

    /** Runs every command that acts on the disk, answering every question "Yes". */
    void runEveryCommand()
    {
        using Command = void (PresetPanelModel::*)();
        for (Command command : { &PresetPanelModel::savePresetCommand, &PresetPanelModel::openInExternal,
                               &PresetPanelModel::deletePreset, &PresetPanelModel::newPreset,
                               &PresetPanelModel::saveAsNewPreset, &PresetPanelModel::deletePatch })
        {
            prompts->answers = { Answer::yes, Answer::yes, Answer::yes };
            (model.get()->*command)();
        }
    }

    /** What the opener was asked to open lies in the library (or is the library). */
    void expectOpenedInside()
    {
        for (int i = 0; i < 300 && ! opened.existsAsFile(); ++i)
            juce::Thread::sleep (10);
        juce::Thread::sleep (100);
        EXPECT_TRUE (opened.existsAsFile());   // the opener ran
        for (const auto& line : juce::StringArray::fromLines (opened.loadFileAsString()))
        {
            if (line.isNotEmpty())
            {
                EXPECT_TRUE (juce::File (line) == root || juce::File (line).isAChildOf (root)) << line;
            }
        }
    }
};
} // namespace

TEST_F (SafetyFixture, TypedNamesStayInsideTheLibrary)
{
    const auto before = treeOutside (outside, root);
    model->rescanPresets();
    model->pathSelected ("p");
    for (const auto& name : hostileNames())
    {
        model->loadPreset ("p", model->getList().names[0], false, nullptr);
        model->renamePreset (model->getList().activeRow, name);
        model->renamePatch (name);
        EXPECT_EQ (treeOutside (outside, root), before) << name;
        EXPECT_EQ (mapText(), treeText()) << name;
        // Whatever was accepted names exactly one entry directly in the library.
        for (const auto& p : PresetLibrary::scan (root))
            EXPECT_EQ (root.getChildFile (p.name).getParentDirectory(), root) << p.name;
    }
    runEveryCommand();
    EXPECT_EQ (treeOutside (outside, root), before);
    expectOpenedInside();
}

TEST_F (SafetyFixture, StateNamesStayInsideTheLibrary)
{
    const auto before = treeOutside (outside, root);
    for (const auto& name : hostileNames())
    {
        for (bool asPatch : { true, false })
        {
            setCurrent (asPatch ? name : juce::String ("p"), asPatch ? juce::String ("p1") : name);
            model->rescanPresets();
            // A patch the scan did not find is no current patch.
            if (asPatch)
            {
                EXPECT_EQ (currentPatch(), "") << name;
            }
            runEveryCommand();
            EXPECT_EQ (treeOutside (outside, root), before) << name;
            EXPECT_EQ (mapText(), treeText()) << name;
            writePreset ("p", "p1", { 15 });
        }
    }
    expectOpenedInside();
}

TEST_F (SafetyFixture, ScannedNamesStayInsideTheLibrary)
{
    for (const auto& name : hostileNames())
    {
        // Only what can be one folder on disk can come from a scan.
        const auto folder = root.getChildFile (name);
        if (name.containsChar ('/') || name == "." || name == ".." || folder.getParentDirectory() != root)
            continue;
        if (! folder.createDirectory().wasOk())
            continue;   // too long for the file system
        folder.getChildFile ("s.gvnFX").replaceWithText (root.getChildFile ("p/p1.gvnFX").loadFileAsString());
    }
    const auto before = treeOutside (outside, root);
    model->rescanPresets();
    for (int i = 0; i < model->getSelector().patchNames.size(); ++i)
    {
        model->selectorSelectPatch (i);
        model->presetActivated (0);
        model->renamePreset (model->getList().activeRow, "renamed");
        runEveryCommand();
        model->rescanPresets();
    }
    EXPECT_EQ (treeOutside (outside, root), before);
    // "~alice" and the control character never became patches.
    EXPECT_FALSE (model->patchMap.contains ("~alice"));
    EXPECT_FALSE (model->patchMap.contains ("x\ny"));
    expectOpenedInside();
}
