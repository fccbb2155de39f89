// The loop library model: state, scans, selection, queries and the loop files.

#include "LoopCollectionModel.h"

#include "LoopDisk.h"
#include "LoopEvents.h"
#include "LoopFile.h"
#include "LoopInput.h"
#include "LoopNames.h"
#include "SafeFileName.h"
#include "StarterLoops.h"
#include "UserDataFolder.h"

namespace
{
juce::String quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}
} // namespace

LoopCollectionModel::LoopCollectionModel()
    : m_root (UserDataFolder::root().getChildFile ("loops"))
{
    // The test does not follow links, so anything at that path, even a plain file or a dangling
    // link, keeps the starter loops from being installed.
    if (! LoopDisk::existsAtAll (m_root))
        StarterLoops::install (m_root);
    // Comes after the install so that freshly installed groups are in the table.
    scanGroups();
}

LoopCollectionModel::LoopCollectionModel (const juce::File& loopsFolder)
    : m_root (loopsFolder)
{
    scanGroups();
}

LoopCollectionModel::~LoopCollectionModel() = default;

juce::String LoopCollectionModel::groupFolderName (const juce::String& name, std::int8_t stars)
{
    return LoopNames::groupFolderName (name, stars);
}

juce::String LoopCollectionModel::loopFileName (const juce::String& name, std::int8_t stars, float bpm)
{
    return LoopNames::loopFileName (name, stars, bpm);
}

// Returns false in every case, so a caller can set the message and its own result in one return
// statement.
bool LoopCollectionModel::fail (const juce::String& message)
{
    m_lastError = message;
    return false;
}

// An empty File means the component was refused and m_lastError is set. The message quotes the
// plain name, not the component built from it with rating and tempo.
juce::File LoopCollectionModel::childOrFail (const juce::File& folder, const juce::String& component, const juce::String& name)
{
    const auto child = SafeFileName::childOf (folder, component);
    if (child == juce::File())
        m_lastError = "Name " + quoted (name) + " cannot be used as a file name.";
    return child;
}

//==============================================================================
void LoopCollectionModel::scanGroups()
{
    // Emptied before the folder check, so a missing root gives an empty table, not a stale one.
    m_groups.clear();
    if (! m_root.isDirectory())
        return;

    for (const auto& folderName : LoopDisk::listNames (m_root, true))
    {
        // The key is the parsed name, while the entry keeps the folder name as found on disk, from
        // which paths are built later. Folders that do not parse are left out. The 120 only fills
        // the tempo field, as group folder names carry no tempo.
        if (const auto group = LoopNames::parseGroupFolder (folderName))
            m_groups.set (group->name, { folderName, group->stars, 120.0f });
    }
}

bool LoopCollectionModel::selectGroup (const juce::String& name)
{
    if (name.isEmpty())
    {
        clearGroupSelection();
        return true;
    }
    // Selecting the current group again does not rescan it; loop files added on disk meanwhile
    // show up only after the selection has been cleared or moved to another group.
    if (name == m_selectedGroup)
        return true;
    if (! m_groups.contains (name))
        return fail ("Group " + quoted (name) + " does not exist.");

    // The table may be older than the disk, so the folder is checked again here. A group whose
    // folder has gone loses its entry, and the call fails.
    const auto folder = SafeFileName::childOf (m_root, m_groups[name].file);
    if (folder == juce::File() || ! folder.isDirectory())
    {
        // Built before the removal, because it reads the entry that is about to go.
        const auto path = m_root.getChildFile (m_groups[name].file).getFullPathName();
        m_groups.remove (name);
        return fail ("Group directory " + quoted (path) + " not exist, clear this group.");
    }

    // Runs only after every check has passed, so a failed call keeps the former selection. It must
    // precede the next line, since it empties m_selectedGroup.
    clearGroupSelection();
    m_selectedGroup = name;
    for (const auto& fileName : LoopDisk::listNames (folder, false))
    {
        if (! fileName.endsWith (LoopNames::loopExtension))
            continue;
        const auto loop = LoopNames::parseLoopFile (fileName);
        // The first file listed for a name wins. With "Beat star3 bpm120.gvnloop" and "Beat star5
        // bpm90.gvnloop" in one folder, only one becomes "Beat", and which one depends on the
        // directory's order, as listNames does not sort.
        if (! loop || m_loops.contains (loop->name))
            continue;
        m_loops.set (loop->name, { fileName, loop->stars, loop->bpm });
    }
    return true;
}

void LoopCollectionModel::clearGroupSelection()
{
    clearLoopSelection();
    m_loops.clear();
    m_selectedGroup = {};
}

void LoopCollectionModel::clearLoopSelection()
{
    // The cached fields are filled only together with this flag, so without it there is nothing to
    // drop.
    if (m_preloaded)
    {
        m_cachedEvents.clear();
        m_cachedTicksPerQuarter = 0;
        m_cachedState.clear();
        m_preloaded = false;
    }
    m_selectedLoop = {};
}

bool LoopCollectionModel::selectLoop (const juce::String& name)
{
    if (m_selectedGroup.isEmpty())
        return fail ("Cannot select loop with no group selected.");
    // Keeps the cache when the loop is selected again. An empty name with no loop selected also
    // ends here, so the branch below runs only when there is a selection to clear.
    if (name == m_selectedLoop)
        return true;
    if (name.isEmpty())
    {
        clearLoopSelection();
        return true;
    }
    if (! m_loops.contains (name))
        return fail ("Loop " + quoted (name) + " does not exist.");

    // Drops the former loop's cache; otherwise getSelectedLoopContent would hand out its content
    // under the new name.
    clearLoopSelection();
    m_selectedLoop = name;
    return true;
}

bool LoopCollectionModel::getLoopProps (const juce::String& name, std::int8_t& stars, float& bpm)
{
    if (m_selectedGroup.isEmpty())
        return fail ("Cannot operate on loop without any group selected.");
    if (! m_loops.contains (name))
        return fail ("No loop named " + quoted (name) + " in group " + quoted (m_selectedGroup) + ".");

    // The outputs are written only from here on, so a failed call leaves the caller's values
    // untouched.
    const auto props = m_loops[name];
    stars = props.stars;
    bpm = props.bpm;
    return true;
}

bool LoopCollectionModel::readSelectedLoop (std::int8_t& stars, float& bpm)
{
    if (m_selectedLoop.isEmpty())
        return fail ("No loop is selected.");
    return getLoopProps (m_selectedLoop, stars, bpm);
}

juce::File LoopCollectionModel::selectedGroupFolder() const
{
    return SafeFileName::childOf (m_root, m_groups[m_selectedGroup].file);
}

//==============================================================================
bool LoopCollectionModel::createLoop (const juce::String& name, const juce::MidiMessageSequence& events, int ticksPerQuarter,
                                      const TSVSerializer& settings, float bpm)
{
    if (m_selectedGroup.isEmpty())
        return fail ("Cannot create loop without any group selected.");
    if (m_loops.contains (name))
        return fail ("Loop to create " + quoted (name) + " already exists.");

    // Settled before the file name is built, because the tempo becomes part of that name.
    if (! LoopNames::isAcceptedTempo (bpm))
        bpm = 120.0f;
    const auto fileName = loopFileName (name, 3, bpm);
    const auto file = childOrFail (selectedGroupFolder(), fileName, name);
    if (file == juce::File())
        return false;

    // The table keeps the tempo as the file name gives it back, so a later scan agrees.
    const auto stored = LoopNames::parseLoopFile (fileName);
    // A name that parses back differently would be listed under another name by the next scan, so
    // it is refused before anything is written.
    if (! stored || stored->name != name)
        return fail ("Name " + quoted (name) + " cannot be used as a file name.");

    // Encoding is done in memory first, so events that are refused leave no file behind.
    juce::MemoryBlock bytes;
    switch (LoopFile::encode (events, ticksPerQuarter, settings, bytes))
    {
        case LoopEvents::Result::ok:
            break;
        case LoopEvents::Result::tooMany:
            return fail ("Loop to create " + quoted (name) + " has too many events (at most " + juce::String (LoopEvents::maxEvents) + ").");
        case LoopEvents::Result::tooLong:
            return fail ("Loop to create " + quoted (name) + " is too long.");
    }

    switch (LoopDisk::writeNewFile (file, bytes))
    {
        case LoopDisk::WriteResult::written:
            // A tempo of 120.1234 is printed by "%g" as 120.123, and that is the value listed
            // here.
            m_loops.set (name, { fileName, 3, stored->bpm });
            return true;
        // The check at the top covers only the table; this one catches a file that is on disk but
        // not listed.
        case LoopDisk::WriteResult::exists:
            return fail ("Loop to create " + quoted (name) + " already exists.");
        case LoopDisk::WriteResult::cannotOpen:
            return fail ("Failed to open output file " + quoted (file.getFullPathName()) + ".");
        case LoopDisk::WriteResult::writeFailed:
            break;
    }
    return fail ("Failed to write output file " + quoted (file.getFullPathName()) + ".");
}

bool LoopCollectionModel::getSelectedLoopContent (juce::MidiMessageSequence& events, std::int16_t& ticksPerQuarter,
                                                  TSVSerializer& settings)
{
    if (m_selectedLoop.isEmpty())
        return fail ("No loop is selected.");

    if (! m_preloaded)
    {
        const auto file = selectedGroupFolder().getChildFile (m_loops[m_selectedLoop].file);
        const auto path = quoted (file.getFullPathName());
        juce::String reason;

        juce::MemoryBlock bytes;
        const auto status = LoopInput::readFile (file, LoopInput::maxLoopFileBytes, bytes);
        if (status == LoopInput::Status::cannotOpen)
            reason = "Failed to open loop file " + path + ".";
        else if (status == LoopInput::Status::tooLarge)
            reason = "Loop file " + path + " is larger than 16 MB.";
        else
        {
            // Decoding fills locals, so a failure leaves the cache empty and the flag unset. The
            // loop stays selected, and the next call reads the file again.
            juce::MidiMessageSequence readEvents;
            std::int16_t readTicks = 0;
            TSVSerializer readState;
            juce::String midiError;
            switch (LoopFile::decode (bytes.getData(), bytes.getSize(), readEvents, readTicks, readState, midiError))
            {
                case LoopFile::Result::ok:
                    m_cachedEvents.swapWith (readEvents);
                    m_cachedTicksPerQuarter = readTicks;
                    m_cachedState.copyFrom (readState);
                    m_preloaded = true;
                    break;
                case LoopFile::Result::partUnreadable:
                    reason = "Failed to read part1 from loop file " + path + ".";
                    break;
                case LoopFile::Result::midiUnreadable:
                    reason = "Failed to parse MIDI part from loop file " + path + ": " + midiError;
                    break;
            }
        }

        if (! m_preloaded)
            return fail ("Failed to preload content for loop " + quoted (m_selectedLoop) + ", reason: \n" + reason);
    }

    // The caller gets copies, so changing them does not alter the cache that later calls answer
    // from.
    LoopEvents::copy (m_cachedEvents, events);
    ticksPerQuarter = m_cachedTicksPerQuarter;
    settings.copyFrom (m_cachedState);
    return true;
}
