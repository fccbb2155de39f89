// Group and loop edits: create, delete, rename and re-rate groups; delete, rename, re-rate and
// re-tempo loops. The disk changes first, the tables after.

#include "LoopCollectionModel.h"

#include "FolderListing.h"
#include "LoopDisk.h"
#include "LoopNames.h"
#include "SafeFileName.h"

#include <sys/stat.h>

namespace
{
juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}
} // namespace

// Adds an empty group: a new folder under m_root, then its table entry. The entry is set last, so
// a refused name or a failed mkdir leaves m_groups as it was.
bool LoopCollectionModel::createGroup (const juce::String& name, std::int8_t stars)
{
    if (m_groups.contains (name))
        return fail ("New group name " + quoted (name) + " already exists.");

    // The folder name is the group's stored record, so it is parsed back and must give the same
    // name again. "Drums" with 3 stars becomes "Drums star3", which parses to "Drums" and 3.
    const auto folderName = groupFolderName (name, stars);
    const auto parsed = LoopNames::parseGroupFolder (folderName);
    if (! m_root.isDirectory() && ! m_root.createDirectory())
        return fail ("Failed to create directory " + quoted (m_root.getFullPathName()) + ".");
    const auto folder = childOrFail (m_root, folderName, name);
    if (folder == juce::File())
        return false;
    if (! parsed || parsed->name != name)
        return fail ("Name " + quoted (name) + " cannot be used as a file name.");

    // mkdir fails when something already has the path, so creating the folder and detecting a
    // clash are one step; the existsAtAll call afterwards only picks the message.
    if (::mkdir (folder.getFullPathName().toRawUTF8(), 0755) != 0)
    {
        if (LoopDisk::existsAtAll (folder))
            return fail ("New directory " + quoted (folder.getFullPathName()) + " already exists for group " + quoted (name)
                         + ". Group property change failed.");
        return fail ("Failed to create directory " + quoted (folder.getFullPathName()) + ".");
    }
    m_groups.set (name, { folderName, stars, 0.0f });
    return true;
}

// Removes the group from disk and from the table. The entry goes even when the disk part fails, so
// false can also mean that the group is gone from the table while its folder is still there.
bool LoopCollectionModel::deleteGroup (const juce::String& name)
{
    if (! m_groups.contains (name))
        return fail ("Group " + quoted (name) + " to be delete does not exist.");

    if (name == m_selectedGroup)
        clearGroupSelection();

    // An empty File from childOf, like a missing folder, ends in the last branch below: nothing on
    // disk is touched, the call reports failure and the entry is still dropped.
    const auto folderName = m_groups[name].file;
    const auto folder = SafeFileName::childOf (m_root, folderName);
    bool result = true;
    if (folder != juce::File() && folder.isDirectory() && ! folder.isSymbolicLink())
    {
        if (! FolderListing::deleteRecursively (folder))
            result = fail ("Failed to delete directory " + quoted (folder.getFullPathName()) + " for group " + quoted (name) + ".");
    }
    else if (folder != juce::File() && folder.isSymbolicLink())
    {
        // A link standing in for a group folder: the link goes, never what it points to.
        if (! folder.deleteFile())
            result = fail ("Failed to delete directory " + quoted (folder.getFullPathName()) + " for group " + quoted (name) + ".");
    }
    else
    {
        result = fail ("Directory " + quoted (folderName) + " for group " + quoted (name)
                       + " does not exist. Removed this futile group.");
    }
    m_groups.remove (name);
    return result;
}

// Renames or re-rates a group by moving its folder to the name built from both values. Table and
// selection change only after the move has succeeded, so a refused name, a taken target or a
// failed move leaves them alone.
bool LoopCollectionModel::modifyGroup (const juce::String& oldName, const juce::String& newName, std::int8_t stars)
{
    if (! m_groups.contains (oldName))
        return fail ("Group " + quoted (oldName) + " to be modified does not exist.");
    if (newName != oldName && m_groups.contains (newName))
        return fail ("New group name " + quoted (newName) + " already exists.");

    const auto oldFolder = SafeFileName::childOf (m_root, m_groups[oldName].file);
    // Without a folder there is nothing to move. deleteGroup then drops the entry, clears the
    // selection if this group was selected, and its result becomes the result of this call.
    if (oldFolder == juce::File() || ! oldFolder.isDirectory())
        return deleteGroup (oldName);

    const auto newFolderName = groupFolderName (newName, stars);
    const auto newFolder = childOrFail (m_root, newFolderName, newName);
    if (newFolder == juce::File())
        return false;
    const auto parsed = LoopNames::parseGroupFolder (newFolderName);
    if (! parsed || parsed->name != newName)
        return fail ("Name " + quoted (newName) + " cannot be used as a file name.");

    // This check gives a clash its own message. moveNoReplace refuses an existing target as well,
    // which covers one that appears between the check and the move.
    if (LoopDisk::existsAtAll (newFolder))
        return fail ("New directory " + quoted (newFolder.getFullPathName()) + " already exists for group " + quoted (newName)
                     + ". Group property change failed.");

    if (! LoopDisk::moveNoReplace (oldFolder, newFolder))
        return fail ("Failed to rename group directory from " + quoted (oldFolder.getFullPathName()) + " to \""
                     + newFolder.getFullPathName() + ". Group property change failed");

    if (newName != oldName)
        m_groups.remove (oldName);
    m_groups.set (newName, { newFolderName, stars, 0.0f });
    // The selection has to follow the new name, since the old key is no longer in m_groups. Loop
    // entries hold bare file names that are resolved against the group's folder, so m_loops needs
    // no change.
    if (oldName == m_selectedGroup)
        m_selectedGroup = newName;
    return true;
}

// Removes a loop of the selected group from disk and from the table. The entry goes even if the
// file was missing or could not be deleted; false then reports the disk problem.
bool LoopCollectionModel::deleteLoop (const juce::String& name)
{
    if (m_selectedGroup.isEmpty())
        return fail ("Cannot operate on loop without any group selected.");
    if (! m_loops.contains (name))
        return fail ("No loop named " + quoted (name) + " in group " + quoted (m_selectedGroup) + ".");

    const auto file = selectedGroupFolder().getChildFile (m_loops[name].file);
    bool result = true;
    if (! file.existsAsFile())
        result = fail ("Loop file " + quoted (file.getFullPathName()) + " does not exist.");
    // existsAsFile follows links while existsAtAll also sees a dangling one. Such a link is
    // reported as missing above and still deleted here, and the result stays false.
    if (LoopDisk::existsAtAll (file) && ! file.deleteFile())
        result = fail ("Failed to delete loop file " + quoted (file.getFullPathName()) + ".");

    m_loops.remove (name);
    if (name == m_selectedLoop)
        m_selectedLoop = {};
    return result;
}

// Renames, re-rates or re-tempos a loop of the selected group. All three values live in the file
// name, so one move changes them together and the file's content is not rewritten.
bool LoopCollectionModel::modifyLoop (const juce::String& oldName, const juce::String& newName, std::int8_t stars, float bpm)
{
    if (m_selectedGroup.isEmpty())
        return fail ("Cannot operate on loop without any group selected.");
    if (! m_loops.contains (oldName))
        return fail ("No loop named " + quoted (oldName) + " in group " + quoted (m_selectedGroup) + ".");
    if (newName != oldName && m_loops.contains (newName))
        return fail ("New loop name " + quoted (newName) + " in group " + quoted (m_selectedGroup) + " already exists.");
    // Tested before the disk is touched: parseLoopFile refuses a tempo outside the range, so a
    // file named with one could not be read back.
    if (! LoopNames::isAcceptedTempo (bpm))
        return fail ("Tempo " + LoopNames::formatTempo (bpm) + " of loop " + quoted (newName) + " is not between 1 and 1000 bpm.");

    const auto folder = selectedGroupFolder();
    const auto oldFile = folder.getChildFile (m_loops[oldName].file);
    if (! oldFile.existsAsFile())
        return deleteLoop (oldName);

    // An unchanged tempo keeps its text from the old file name, so the stored tempo stays
    // exactly what it was (92.5 stays 92.5, and a tempo written with more digits keeps them).
    const auto oldProps = m_loops[oldName];
    // The last piece carries the tempo and the extension together, such as "bpm92.50.gvnloop".
    // Re-rating "Beat star3 bpm92.50.gvnloop" to 5 gives "Beat star5 bpm92.50.gvnloop", where
    // loopFileName would have shortened the tempo to 92.5.
    const auto oldPieces = LoopNames::split (oldProps.file);
    const auto newFileName = bpm == oldProps.bpm
                                 ? newName + " star" + juce::String ((int) stars) + " " + oldPieces[oldPieces.size() - 1]
                                 : loopFileName (newName, stars, bpm);
    const auto newFile = childOrFail (folder, newFileName, newName);
    if (newFile == juce::File())
        return false;
    const auto parsed = LoopNames::parseLoopFile (newFileName);
    if (! parsed || parsed->name != newName)
        return fail ("Name " + quoted (newName) + " cannot be used as a file name.");

    // When the new name equals the old one there is nothing to move, and moveNoReplace would
    // refuse the file's own path as an existing target.
    if (newFile != oldFile && ! LoopDisk::moveNoReplace (oldFile, newFile))
        return fail ("Failed to move loop file from " + quoted (oldFile.getFullPathName()) + " to " + quoted (newFile.getFullPathName())
                     + ".");

    // The table holds what the file name says, as a later scan would read it.
    if (newName != oldName)
        m_loops.remove (oldName);
    // A new tempo of 123.4567 is written as "bpm123.457", so the entry gets 123.457 rather than
    // the value passed in.
    m_loops.set (newName, { newFileName, parsed->stars, parsed->bpm });
    if (oldName == m_selectedLoop)
        m_selectedLoop = newName;
    return true;
}

bool LoopCollectionModel::renameLoop (const juce::String& oldName, const juce::String& newName)
{
    std::int8_t stars = 0;
    float bpm = 0.0f;
    // The && keeps modifyLoop from running when the properties cannot be read. Passing the tempo
    // back unchanged lets modifyLoop keep its text from the old file name.
    return getLoopProps (oldName, stars, bpm) && modifyLoop (oldName, newName, stars, bpm);
}

bool LoopCollectionModel::rateLoop (const juce::String& name, std::int8_t stars)
{
    std::int8_t oldStars = 0;
    float bpm = 0.0f;
    // oldStars is only there because getLoopProps fills both values; the new rating replaces it.
    return getLoopProps (name, oldStars, bpm) && modifyLoop (name, name, stars, bpm);
}
