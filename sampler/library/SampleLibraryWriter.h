#pragma once

#include "Writer/SampleFileWriter.h"

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

/** Writes a sample library folder in the loader's on-disk format: merge files of 24-bit mono
    samples laid end to end, and the catalogue as ".audiocat_xml" or as the packed "config"
    (17-byte header + zlib stream). Used by the library generator and by tests.
    Merge files are named with ".wav" in the catalogue; the packed form stores them as ".qrmw". */
class SampleLibraryWriter
{
public:
    enum class Catalogue { xml, packed };

    /** Appends one sample to a merge file (created on first use). Returns false for values
        outside 24 bits. */
    bool add (const juce::String& mergeName, const juce::String& sampleName, const std::vector<std::int32_t>& frames);

    /** Adds a catalogue entry without frames (start and length as given): for damaged catalogues. */
    void addEntry (const juce::String& mergeName, const juce::String& sampleName, juce::int64 start, juce::int64 length);

    /** The catalogue's XML text. */
    juce::String catalogueXml() const;

    /** Writes the merge files and the catalogue into folder (created when missing). */
    juce::Result write (const juce::File& folder, Catalogue catalogue, qrm::SampleFileFormat layout) const;

    /** Writes one merge file now and frees its frames (its catalogue entries stay): keeps memory
        small while a large library is generated. write() skips merge files written this way. */
    juce::Result writeMerge (const juce::File& folder, const juce::String& mergeName, Catalogue catalogue,
                             qrm::SampleFileFormat layout);

    /** The packed form of a catalogue text: 17-byte header, then the zlib stream. */
    static juce::MemoryBlock pack (const juce::String& xml);

    /** Samples added so far. */
    int getNumSamples() const noexcept { return m_numSamples; }
    /** Frames added so far, all merge files together. */
    juce::int64 getNumFrames() const noexcept;

private:
    struct Entry
    {
        juce::String name;
        juce::int64 start, length;
    };
    struct Merge
    {
        qrm::SampleFileWriter frames;
        std::vector<Entry> entries;
        bool written = false;
    };
    static juce::Result writeMergeFile (const juce::File& folder, const juce::String& name, const Merge& merge,
                                        Catalogue catalogue, qrm::SampleFileFormat layout);
    Merge& mergeNamed (const juce::String& name);

    std::vector<juce::String> m_order;
    std::map<juce::String, Merge> m_merges;
    int m_numSamples = 0;
};
