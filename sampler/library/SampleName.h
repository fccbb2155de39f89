#pragma once

#include "DFD/DFDSample.h"
#include "HPerf.h"

#include <juce_core/juce_core.h>

#include <cstdint>

/** One recorded sample of the library, as its catalogue name describes it.

    Names are relative paths ("str3/opn_solo_first_slow/fret_005_003_007/rr_2_vel_100.wav");
    the last four components (top, set, parent, file) say the sample set, the string, the pitch
    range, the round robin, the velocity and the loop. */
struct SampleRecord
{
    std::int32_t perf = HPerf::emptyValue;  ///< sample-set identifier (HPerf value), 0 to 1631
    std::int8_t layer = 0;                  ///< string index (string number - 1); 0 for "spec" and "noise"
    std::int8_t keyNote = 0;                ///< MIDI note the sample was recorded at
    std::int8_t lowNote = -1;               ///< lowest note covered; negative: derived from the neighbours
    std::int8_t highNote = -1;              ///< highest note covered; negative: derived from the neighbours
    std::int8_t roundRobin = 0;             ///< round-robin number 0 to 63
    std::int8_t velocity = 127;             ///< velocity of the recording, 127 when the name gives none
    bool pitched = true;                    ///< transposed from the key note to the played note
    qrm::DFDSample::Ptr sample;             ///< empty when the sample could not be opened
    juce::String name;                      ///< the catalogue name, for reports
};

/** What a sample name says, before anything is opened or range-checked. */
struct SampleNameInfo
{
    std::int32_t perf = HPerf::emptyValue;
    int layer = 0;
    int keyNote = 0, lowNote = -1, highNote = -1;
    int roundRobin = 0;
    int velocity = 127;
    bool pitched = true;
    juce::int64 loopStart = -1;   ///< -1: no loop
    juce::int64 loopLength = -1;  ///< -1: the catalogue's length is used
};

/** The sample-name grammar. Every function here throws a juce::String message on a name that
    breaks the grammar ("unparsable sample file name: ...", "failed to parse ...", "wrong loop
    info", or the mapper's "failed to parse HPerf from string ..."); such a message ends the
    whole load. Allocates: never on the audio thread. */
namespace SampleName
{
/** Applies the grammar to one name. */
SampleNameInfo parse (const juce::String& name);

/** The integer after the first "str" of a component, minus 1. */
int parseStringIndex (const juce::String& component);

/** A prefixed integer at the start of the text: blanks, a sign, then "0x" hexadecimal, a leading
    0 octal, otherwise decimal, up to the first character that does not fit. */
juce::int64 parseIntValue (const juce::String& text);

/** A catalogue number: leading white space, an optional "-", digits; no digits reads 0.
    Saturates at the 64-bit limits. */
juce::int64 parseCatalogueNumber (const juce::String& text);

/** A three-character field: blanks, an optional sign, a digit, then digits and blanks only.
    Returns false when the field is not valid. */
bool parseField (const juce::String& text, int& value);

/** Checks what a name says against the ranges the patch indexes with (identifier 0 to 1631,
    layer 0 to 6, notes 0 to 127, round robin 0 to 63, velocity 0 to 127, loop inside the sample).
    Returns an empty string when the record is usable, else why it is refused. */
juce::String checkRanges (const SampleNameInfo& info, juce::int64 startFrame, juce::int64 lengthFrames);

/** The frames a record plays: its loop's start plus length less one where the name gives a loop
    length, else the catalogue's length (saturating, never overflowing). */
juce::int64 playedLength (const SampleNameInfo& info, juce::int64 lengthFrames);
} // namespace SampleName

/** Parses one name into its record and opens the sample as qrm::DFDSample (merge file, start,
    length, preload, loop start). Grammar errors throw (see SampleName); std::bad_alloc is thrown on.
    A name whose values lie outside the indexable ranges is refused: the record is left unfilled
    and the reason returned. A sample that fails to open (any other failure) leaves the record
    without a sample and returns an empty reason. Made ahead, on another thread, where given:
    `opened`, the merge file opened already, and `head` (headBytes long), a block for the sample's
    head (qrm::DFDSample takes it when it is large enough). Touches the disk: never on the audio
    thread. */
juce::String parseSampleRecord (SampleRecord& record, const juce::File& mergeFile, const juce::String& name,
                                int preloadBytes, juce::int64 startFrame, juce::int64 lengthFrames,
                                std::unique_ptr<qrm::impl::Wav24File> opened = {}, juce::HeapBlock<std::uint8_t> head = {},
                                size_t headBytes = 0);
