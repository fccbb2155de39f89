#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The two one-value files in the per-user folder that keep the usage counters between runs
    ("KWMRTPLZ": play counts, "VJXNRKQWF": effect seconds).

    A read creates a missing file holding its default; a write replaces the file atomically, so a
    failed write keeps the old text. None of this may run on the audio thread. */
namespace UsageCounterFiles
{
/** The file of the play counters. */
inline constexpr const char* playCountsFileName = "KWMRTPLZ";

/** The file of the effect seconds. */
inline constexpr const char* effectSecondsFileName = "VJXNRKQWF";

/** The text every counter file holds when nothing is stored. */
inline constexpr const char* nothingStored = "-1";

/** The counter file `name` in the per-user folder. */
juce::File fileFor (const juce::String& name);

/** The diagnostics switch of the settings page: "send_diagnostics.txt" in the per-user folder,
    "1" when the user allowed the diagnostics report, anything else (or no file) when not. */
inline constexpr const char* diagnosticsSwitchFileName = "send_diagnostics.txt";

/** True when the user switched the diagnostics report on. While it is off the counters are kept
    in memory only: no counter file is read, created or written. Reads the switch file each time
    (never on the audio thread). */
bool storingAllowed();

/** Replaces the switch reader (tests); an empty function restores the file. */
void setStoringAllowedSource (std::function<bool()> source);

/** The file's text; a missing file is created holding `defaultText`, which is returned. An
    unreadable file (a folder, no permission) answers the default and is left alone. */
juce::String read (const juce::String& name, const juce::String& defaultText);

/** Replaces the file's text; false when it could not be written (the old file stays). */
bool write (const juce::String& name, const juce::String& text);
} // namespace UsageCounterFiles

/** JUCE's memory-block text ("<byte count>.<6-bit characters>") with a strict reader. */
namespace MemoryBlockText
{
/** The text of a byte block: "0." for an empty one. */
juce::String encode (const juce::MemoryBlock& block);

/** The bytes of a text; false (and `out` emptied) when the text is not a well-formed block text:
    no ".", a byte count that is not a plain decimal number, characters outside the alphabet or
    a character count that does not match the byte count. */
bool decode (const juce::String& text, juce::MemoryBlock& out);
} // namespace MemoryBlockText
