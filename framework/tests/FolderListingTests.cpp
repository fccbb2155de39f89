// Folder listings pass over names that are not text and never make a string of them; deleting a
// folder removes such names too and never follows a link out of it.

#include "FolderListing.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace
{
juce::StringArray namesOf (const juce::Array<juce::File>& files)
{
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

/** A folder of every kind of entry, with names that are not UTF-8 among them. */
struct Mixed
{
    Mixed()
    {
        std::ofstream (root / "plain.gvnFX") << "a\tb\n";
        fs::create_directory (root / "patch");
        std::ofstream (root / "patch" / "inner") << "x";
        fs::create_directory_symlink (root / "patch", root / "link to patch");
        fs::create_symlink (root / "nothing", root / "dangling");
        std::ofstream (root / std::string ("n\x80\x80\x22nnn_\x80\x22n.gvnFX")) << "a\tb\n";   // stray continuation bytes
        fs::create_directory (root / std::string ("over\xC0\xAFlong"));
        std::ofstream (root / std::string ("over\xC0\xAFlong") / std::string ("cut\xF0\x9F\x8E")) << "x";
        std::ofstream (root / std::string ("surrogate\xED\xA0\x80")) << "x";
        std::ofstream (root / "~") << "x";          // names a path reader takes for a home folder
        fs::create_directory (root / "~root");
    }
    gvn::test::TempDir dir { "folder-listing" };
    fs::path root = dir.path();
    juce::File folder { juce::String (root.string()) };
};
} // namespace

TEST (FolderListing, NamesThatAreNotTextArePassedOverAndLinksCountAsAsked)
{
    Mixed m;
    EXPECT_EQ (namesOf (FolderListing::children (m.folder, FolderListing::Kind::files)).joinIntoString ("|"), "dangling|plain.gvnFX|~");
    EXPECT_EQ (namesOf (FolderListing::children (m.folder, FolderListing::Kind::folders)).joinIntoString ("|"), "link to patch|patch|~root");
    EXPECT_EQ (namesOf (FolderListing::children (m.folder, FolderListing::Kind::files, false)).joinIntoString ("|"),
               "dangling|link to patch|plain.gvnFX|~");
    EXPECT_EQ (namesOf (FolderListing::children (m.folder, FolderListing::Kind::all, false)).joinIntoString ("|"),
               "dangling|link to patch|patch|plain.gvnFX|~|~root");
    for (const auto& f : FolderListing::children (m.folder, FolderListing::Kind::all))
    {
        EXPECT_EQ (f.getParentDirectory(), m.folder);
        EXPECT_TRUE (f.isAChildOf (m.folder)) << f.getFullPathName();
    }

    EXPECT_TRUE (FolderListing::children (m.folder.getChildFile ("missing"), FolderListing::Kind::all).isEmpty());
    EXPECT_TRUE (FolderListing::children (m.folder.getChildFile ("plain.gvnFX"), FolderListing::Kind::all).isEmpty());
}

TEST (FolderListing, DeletingAFolderRemovesNamesThatAreNotTextAndFollowsNoLink)
{
    gvn::test::TempDir outside ("folder-listing-outside");
    std::ofstream (outside.path() / "kept") << "x";

    Mixed m;
    fs::create_directory_symlink (outside.path(), m.root / "patch" / "link out");
    EXPECT_TRUE (FolderListing::deleteRecursively (m.folder));
    EXPECT_FALSE (fs::exists (fs::symlink_status (m.root)));
    EXPECT_TRUE (fs::exists (outside.path() / "kept"));   // what a link led to stays

    // A link is removed as itself; a missing path counts as deleted.
    fs::create_directory (m.root);
    fs::create_directory_symlink (outside.path(), m.root / "link");
    EXPECT_TRUE (FolderListing::deleteRecursively (m.folder.getChildFile ("link")));
    EXPECT_TRUE (fs::exists (outside.path() / "kept"));
    EXPECT_TRUE (FolderListing::deleteRecursively (m.folder.getChildFile ("never there")));
}
