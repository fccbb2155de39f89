#pragma once

#include <juce_core/juce_core.h>

/** Folder listings that never make a string of a name that is not text.

    JUCE's own listing (File::findChildFiles, and File::deleteRecursively through it) builds a
    juce::String of every entry name as it stands, and a name holding a stray UTF-8 continuation
    byte makes that copy run past its buffer. Folders that users, other programs or archives fill
    (the effect-preset library, the loop library) are listed here instead: names that are not
    valid UTF-8 (Utf8Text) are passed over unseen. Must not run on the audio thread. */
namespace FolderListing
{
enum class Kind
{
    files,     ///< everything that is not a folder
    folders,   ///< folders
    all
};

/** The entries of `folder` of that kind whose names are text, in the system's listing order
    ("." and ".." never). A symbolic link counts as what it leads to when `followLinks` is true,
    as itself (a file) otherwise. Empty when the folder cannot be listed. */
juce::Array<juce::File> children (const juce::File& folder, Kind kind, bool followLinks = true);

/** Deletes `target` and, when it is a folder (not a link to one), everything inside it, names
    that are not text included; links are removed, never followed. True when nothing is left at
    the path. */
bool deleteRecursively (const juce::File& target);
} // namespace FolderListing
