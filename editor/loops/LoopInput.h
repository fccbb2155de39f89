#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** Bounded reads of loop-library input: loop files, MIDI files and archives from outside, and
    the decompressed entries of archives. Must not run on the audio thread. */
namespace LoopInput
{
/** Largest MIDI file, and largest archive entry, that an import takes (2 MB). */
inline constexpr size_t maxMidiBytes = 2 * 1024 * 1024;

/** Largest ".musicloop" archive that is opened at all (it is read into memory whole). */
inline constexpr size_t maxArchiveBytes = 32 * 1024 * 1024;

/** Largest ".gvnloop" file that is read (its MIDI part and the plug-in settings). */
inline constexpr size_t maxLoopFileBytes = 16 * 1024 * 1024;

/** What a bounded read ended in. */
enum class Status
{
    ok,          ///< `bytes` holds everything
    cannotOpen,  ///< missing, not a regular file, or not readable
    tooLarge     ///< more than the cap was there; `bytes` holds nothing
};

/** Reads a whole regular file of at most `cap` bytes. The path is opened without blocking and
    the open descriptor must be a regular file (a FIFO, device or folder is refused). */
Status readFile (const juce::File& file, size_t cap, juce::MemoryBlock& bytes);

/** Reads a stream to its end, taking at most `cap` + 1 bytes (the stream's own length is not
    trusted): more than `cap` gives tooLarge and stops reading there. */
Status readStream (juce::InputStream& in, size_t cap, juce::MemoryBlock& bytes);
} // namespace LoopInput
