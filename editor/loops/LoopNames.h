#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

/** The naming scheme of the loop library: group folders "<name> star<rating>" and loop files
    "<name> star<rating> bpm<tempo>.gvnloop". The rating and tempo are always the last one or
    two pieces of the name when it is cut at single spaces (empty pieces count, so that joining
    the pieces again gives the same text). */
namespace LoopNames
{
/** The extension of a loop file. */
inline constexpr const char* loopExtension = ".gvnloop";

/** Lowest and highest tempo a loop may have, in beats per minute. */
inline constexpr float minTempo = 1.0f;
inline constexpr float maxTempo = 1000.0f;

/** True when a tempo is finite and within minTempo..maxTempo. */
bool isAcceptedTempo (float bpm) noexcept;

/** The tempo for a new loop taken from the host: the host's value when accepted, else 120. */
float tempoForNewLoop (double hostTempo) noexcept;

/** The tempo in the general number form with six significant digits ("%g" in the C locale):
    120 -> "120", 92.5 -> "92.5", 123.4567 -> "123.457", 1000000 -> "1e+06". */
juce::String formatTempo (float bpm);

/** The name cut at every single space; empty pieces stay. */
juce::StringArray split (const juce::String& name);

/** The number after `word` at the start of `piece`, read like strtol with base 0 (leading 0:
    octal, 0x: hexadecimal) and cut to signed 8 bits; nothing when the piece does not start with
    the word or no digit follows. Whatever follows the number is ignored. */
std::optional<std::int8_t> readRating (const juce::String& piece, const char* word = "star");

/** The number after "bpm" at the start of `piece`, read like strtof in the C locale; nothing
    when no number can be read. The value is not range-checked here. */
std::optional<float> readTempo (const juce::String& piece);

/** "<name> star<rating>". */
juce::String groupFolderName (const juce::String& name, std::int8_t stars);

/** "<name> star<rating> bpm<tempo>.gvnloop". */
juce::String loopFileName (const juce::String& name, std::int8_t stars, float bpm);

/** A group folder name split into group name and rating. */
struct ParsedGroup
{
    juce::String name;
    std::int8_t stars = 0;
};

/** The group a folder name stands for; nothing when it does not follow the scheme. */
std::optional<ParsedGroup> parseGroupFolder (const juce::String& folderName);

/** A loop file name split into loop name, rating and tempo. */
struct ParsedLoop
{
    juce::String name;
    std::int8_t stars = 0;
    float bpm = 120.0f;
};

/** The loop a file name stands for; nothing when it does not follow the scheme or its tempo is
    not accepted (not finite, or outside minTempo..maxTempo). */
std::optional<ParsedLoop> parseLoopFile (const juce::String& fileName);
} // namespace LoopNames
