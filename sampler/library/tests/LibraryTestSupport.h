#pragma once

#include "GVNSamplePatch.h"
#include "SampleLibraryWriter.h"
#include "SamplePick.h"

#include <TempDir.h>

#include <atomic>
#include <string>
#include <vector>

namespace gvn::test
{
/** Frames 0, 1, 2, ... scaled by tag, so a test can tell samples apart by their first frames. */
std::vector<std::int32_t> taggedFrames (int length, int tag);

/** A library folder in a temp folder, filled through SampleLibraryWriter. */
struct LibraryFolder
{
    TempDir temp { "gorvanth-library" };
    SampleLibraryWriter writer;

    juce::File folder() const { return juce::File (juce::String (temp.path().string())).getChildFile ("lib"); }
    /** Adds a sample of the given length; its frames carry tag. */
    void add (const juce::String& sampleName, int tag = 1, int length = 64, const juce::String& merge = "merged/a.wav");
    /** Writes everything; fails the test on error. */
    void write (SampleLibraryWriter::Catalogue catalogue = SampleLibraryWriter::Catalogue::xml,
                qrm::SampleFileFormat layout = qrm::SampleFileFormat::qrms) const;
};

/** The text as UTF-16 of the given byte order, after its byte-order mark. */
std::string utf16WithMark (const juce::String& text, bool bigEndian);

/** A packed catalogue ("config") holding these bytes, whatever they are. */
juce::MemoryBlock packedCatalogue (const std::string& bytes);

/** Loads a folder into a patch; returns the message of a failed load, or "" on success. */
std::string loadInto (SamplePatch& patch, const juce::File& folder, int stopValue = 0);

/** A text description of the built patch: every group, unit, zone, velocity layer and slot. */
std::string describe (const SamplePatch& patch);

/** The tag of a picked sample (first frame of the ramp), -1 for none. */
int tagOf (const qrm::DFDSample* sample);
} // namespace gvn::test
