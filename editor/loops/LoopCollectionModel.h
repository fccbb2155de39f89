#pragma once

#include "LoopExportFile.h"
#include "LoopProps.h"
#include "TSVSerializer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>

/** The user's loop library in memory: the groups (sub-folders of the "loops" folder), the loops
    of the one selected group, the selected loop and, once read, its content.

    Group folders are "<name> star<rating>", loop files "<name> star<rating> bpm<tempo>.gvnloop"
    (LoopNames); the folder tree is the whole database. The groups are scanned once, by the
    constructor; a group's loops every time another group is selected.

    Every operation runs on the message thread (there is no lock). An operation returning bool
    leaves its reason in lastError() on false; success leaves lastError() as it was.

    Names that become paths (group and loop names typed by the user or read from disk) are used
    as exactly one path component inside their folder (SafeFileName); nothing on disk is ever
    replaced by a create or a rename, and a new loop file appears whole or not at all. */
class LoopCollectionModel
{
public:
    /** The library in the per-user folder's "loops" folder. When that folder does not exist
        yet, the starter loops are installed there first (StarterLoops). Scans the groups. */
    LoopCollectionModel();

    /** The library in `loopsFolder` (nothing is installed); scans the groups. */
    explicit LoopCollectionModel (const juce::File& loopsFolder);

    virtual ~LoopCollectionModel();

    //==============================================================================
    // Names on disk.

    /** "<name> star<rating>". */
    static juce::String groupFolderName (const juce::String& name, std::int8_t stars);

    /** "<name> star<rating> bpm<tempo>.gvnloop", the tempo as "%g" prints it. */
    static juce::String loopFileName (const juce::String& name, std::int8_t stars, float bpm);

    //==============================================================================
    // Selection and queries.

    /** Selects a group and scans its loops; an empty name clears the group selection. */
    bool selectGroup (const juce::String& name);

    /** Selects a loop of the selected group (the file is read on first use); empty clears it. */
    bool selectLoop (const juce::String& name);

    /** No group, no loops, no loop selected. */
    void clearGroupSelection();

    /** No loop selected; the cached content is dropped. */
    void clearLoopSelection();

    /** The rating and tempo of a loop of the selected group. */
    bool getLoopProps (const juce::String& name, std::int8_t& stars, float& bpm);

    /** The rating and tempo of the selected loop. */
    bool readSelectedLoop (std::int8_t& stars, float& bpm);

    /** The selected group's folder; only while a group is selected. */
    juce::File selectedGroupFolder() const;

    //==============================================================================
    // Loop files.

    /** Writes a new loop (rating 3) into the selected group and lists it. The file is written
        under a temporary name and moved into place without replacing anything; the loop enters
        the table only when that succeeded. A tempo that is not a finite 1..1000 becomes 120. The
        events are stored as LoopEvents::build makes them (at most LoopEvents::maxEvents). */
    bool createLoop (const juce::String& name, const juce::MidiMessageSequence& events, int ticksPerQuarter,
                     const TSVSerializer& settings, float bpm);

    /** The selected loop's events, time base and settings; the file is read once per selection. */
    bool getSelectedLoopContent (juce::MidiMessageSequence& events, std::int16_t& ticksPerQuarter, TSVSerializer& settings);

    //==============================================================================
    // Group and loop edits.

    /** Creates the folder of a new group and lists it (the loops window's new-group action). A
        name that is taken, in the table or on disk, is refused. */
    bool createGroup (const juce::String& name, std::int8_t stars);

    /** Deletes a group's folder with everything in it. */
    bool deleteGroup (const juce::String& name);

    /** Renames and re-rates a group in one step; never replaces an existing folder. */
    bool modifyGroup (const juce::String& oldName, const juce::String& newName, std::int8_t stars);

    /** Deletes a loop file of the selected group. */
    bool deleteLoop (const juce::String& name);

    /** Renames, re-rates and re-tempos a loop of the selected group; never replaces a file. */
    bool modifyLoop (const juce::String& oldName, const juce::String& newName, std::int8_t stars, float bpm);

    /** modifyLoop keeping the loop's rating and its stored tempo exactly. */
    bool renameLoop (const juce::String& oldName, const juce::String& newName);

    /** modifyLoop keeping the loop's name and its stored tempo exactly. */
    bool rateLoop (const juce::String& name, std::int8_t stars);

    //==============================================================================
    // MIDI import (no model state).

    /** Reads a standard MIDI file, or the first entry with ".mid" in its name of a ".musicloop"
        ZIP archive, into the events of its first sounding track and its time base. At most
        2 MB are taken from the file or the entry; archive entries are read in memory only. */
    static bool openMidiFile (const juce::File& file, juce::MidiMessageSequence& events, std::int16_t& ticksPerQuarter,
                              juce::String& error);

    /** Reads the first entry with ".mid" in its name of a ZIP archive held in memory (at most
        2 MB of it, decompressed in memory); "Failed to open MIDI file "<path>"" when there is none. */
    static bool readMidiArchive (const juce::MemoryBlock& archive, const juce::String& path, juce::MidiMessageSequence& events,
                                 std::int16_t& ticksPerQuarter, juce::String& error);

    /** Reads a standard MIDI file (also RIFF-wrapped) from a stream, taking at most 2 MB; the chosen
        track becomes a loop through LoopEvents::build (at most LoopEvents::maxEvents events). */
    static bool readMidiContent (juce::InputStream& in, juce::MidiMessageSequence& events, std::int16_t& ticksPerQuarter,
                                 juce::String& error);

    //==============================================================================
    // Read access for the browser.

    const juce::File& root() const noexcept { return m_root; }
    LoopPropsMap& groups() noexcept { return m_groups; }
    const LoopPropsMap& loops() const noexcept { return m_loops; }
    const juce::String& selectedGroup() const noexcept { return m_selectedGroup; }
    const juce::String& selectedLoop() const noexcept { return m_selectedLoop; }
    juce::String& lastError() noexcept { return m_lastError; }
    LoopExportFile& exportTempFile() noexcept { return m_exportTempFile; }

    /** Whether the selected loop's content is cached (read once since it was selected). */
    bool isPreloaded() const noexcept { return m_preloaded; }

private:
    void scanGroups();
    bool fail (const juce::String& message);
    juce::File childOrFail (const juce::File& folder, const juce::String& component, const juce::String& name);

    juce::File m_root;
    LoopPropsMap m_groups;
    juce::String m_selectedGroup, m_selectedLoop;
    juce::MidiMessageSequence m_cachedEvents;
    std::int16_t m_cachedTicksPerQuarter = 0;
    bool m_preloaded = false;
    TSVSerializer m_cachedState;
    LoopPropsMap m_loops;
    juce::String m_lastError;
    LoopExportFile m_exportTempFile;

    JUCE_DECLARE_NON_COPYABLE (LoopCollectionModel)
};
