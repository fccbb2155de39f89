#pragma once

#include <juce_core/juce_core.h>

/** The loop library's writes on disk: new files that appear whole or not at all, and moves that
    never replace anything. Message thread; never on the audio thread. */
namespace LoopDisk
{
/** What writing a new file ended in. */
enum class WriteResult
{
    written,
    exists,       ///< something already stands at the target; nothing was written
    cannotOpen,   ///< no temporary file could be made beside the target
    writeFailed   ///< a write, flush or the final move failed; nothing is left behind
};

/** Writes `bytes` to a new temporary file beside `target`, flushes it to disk (unless `flush` is
    false) and moves it to `target` without replacing anything there. */
WriteResult writeNewFile (const juce::File& target, const juce::MemoryBlock& bytes, bool flush = true);

/** Moves a file or folder within one file system without ever replacing an existing target;
    false (and nothing changed) when the target exists or the move fails. */
bool moveNoReplace (const juce::File& from, const juce::File& to);

/** Writes all `size` bytes to an open descriptor (retrying short writes and interruptions);
    false on any failed write. */
bool writeAll (int fd, const void* data, size_t size);

/** The names of a folder's own entries (hidden ones included, "." and ".." not) that are folders
    (`folders`) or regular files, links followed; in the file system's order. Names that are not
    valid UTF-8 are left out, so no text is ever built from them. */
juce::StringArray listNames (const juce::File& folder, bool folders);

/** True when something (a file, folder or link, even a dangling one) stands at the path. */
bool existsAtAll (const juce::File& file);
} // namespace LoopDisk
