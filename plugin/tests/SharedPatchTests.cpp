// The plug-in's share of the process-wide sample patch, and the settings files behind the
// parameters' deferred writes with the write-failure notice.

#include "AppDataFiles.h"
#include "SamplePatchUser.h"
#include "SettingsFileWriter.h"
#include "StderrCapture.h"
#include "TempDir.h"
#include "UserDataFolder.h"

#include <gtest/gtest.h>

#include <memory>

using gvn::params::GVNSamplePatchUser;
using gvn::params::SettingFile;

namespace
{
using Lines = std::vector<std::string>;
using Patches = SharedSingleton<GVNSamplePatch, true>;

/** Points the per-user folder somewhere for one test and counts the notices shown meanwhile. */
struct SettingsFixture
{
    gvn::test::TempDir dir;
    juce::StringArray titles, texts;
    AppDataWriteFailure::Presenter previous;

    SettingsFixture()
    {
        previous = AppDataWriteFailure::setPresenter ([this] (const juce::String& title, const juce::String& text)
        {
            titles.add (title);
            texts.add (text);
        });
    }

    ~SettingsFixture()
    {
        AppDataWriteFailure::setPresenter (previous);
        UserDataFolder::setRootForTesting ({});
    }

    juce::File folder (const std::string& name) const { return juce::File (dir.file (name)); }
};
} // namespace

// This program creates the sample patch in this test only, so the first user here is the first
// in the process.
TEST (SamplePatchUser, TwoUsersShareOnePatchAndTheLastReleasesIt)
{
    gvn::test::StderrCapture capture;
    GVNSamplePatch* patch = nullptr;
    {
        auto first = std::make_unique<GVNSamplePatchUser>();
        patch = GVNSamplePatchUser::get();
        ASSERT_NE (patch, nullptr);
        EXPECT_EQ (patch->loadCounter.load(), 0);
        EXPECT_EQ (patch->loaderThread, nullptr);

        GVNSamplePatchUser second;
        EXPECT_EQ (GVNSamplePatchUser::get(), patch);
        EXPECT_EQ (Patches::getUserCount(), 2);

        first.reset();  // the second user keeps it
        EXPECT_EQ (GVNSamplePatchUser::get(), patch);
        EXPECT_EQ (Patches::getUserCount(), 1);
    }
    EXPECT_EQ (Patches::getInstance(), nullptr);
    EXPECT_EQ (Patches::getUserCount(), 0);

    {
        GVNSamplePatchUser again;  // a fresh patch after the release
        EXPECT_NE (GVNSamplePatchUser::get(), nullptr);
    }
    capture.stop();
    EXPECT_EQ (capture.lines(), (Lines { "CountedSingleton delete:14GVNSamplePatch",
                                         "CountedSingleton create:14GVNSamplePatch",
                                         "CountedSingleton delete:14GVNSamplePatch" }));
}

TEST (SettingsFileWriter, WritesTheFilesAndShowsTheNoticeOncePerFailedWrite)
{
    SettingsFixture fx;
    const auto root = fx.folder ("Gorvanth");
    UserDataFolder::setRootForTesting (root);

    gvn::params::SettingWrites writes (gvn::params::settingsFileWriter());
    writes.setArmed (true);
    writes.post (SettingFile::chordNorm, 0.25f);
    writes.post (SettingFile::sampleOffsetNorm, 1.0f);
    writes.post (SettingFile::legatoNorm, 0.208174f);
    writes.post (SettingFile::preloadKb, 31.0f);
    writes.flush();
    EXPECT_EQ (root.getChildFile ("chord_norm.txt").loadFileAsString(), "0.25");
    EXPECT_EQ (root.getChildFile ("sample_offset_norm.txt").loadFileAsString(), "1");
    EXPECT_EQ (root.getChildFile ("legato_norm.txt").loadFileAsString(), "0.208174");
    EXPECT_EQ (root.getChildFile ("QXV.qxv").loadFileAsString(), "31");
    EXPECT_TRUE (fx.titles.isEmpty());

    // A per-user folder that cannot exist (its parent is a file): every failed write shows the
    // notice once, with the same title and text.
    fx.dir.write ("plain", "not a folder");
    UserDataFolder::setRootForTesting (fx.folder ("plain").getChildFile ("Gorvanth"));
    writes.post (SettingFile::chordNorm, 0.5f);
    writes.flush();
    writes.post (SettingFile::chordNorm, 0.6f);
    writes.flush();

    ASSERT_EQ (fx.titles.size(), 2);
    const juce::String text ("To save settings, Gorvanth needs to save files into Application Data Directory. The attempt "
                             "might have failed for the following reasons: \n1. action was terminated by system protection "
                             "software\n2. directory is occupied by another program \nPlease try again after the removal of error.");
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (fx.titles[i], "Failed to write in files towards Application Data Directory!");
        EXPECT_EQ (fx.texts[i], text);
    }
}
