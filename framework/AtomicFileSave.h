#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** Saves a file so that it is either wholly replaced or left as it was.

    The bytes go to a new temporary file in the target's folder; every write is checked, the data
    is flushed to disk, and the temporary file is then renamed over the target. On any failure
    the temporary file is removed and the old target stays untouched. The target's folder must
    exist (it is not created). A symbolic link at the target is followed, so the file it points
    to is replaced and the link stays. Only a regular file is replaced: a FIFO, socket or device
    at the target (or where a link there points) is refused (cannotOpen) and left alone. None of
    this may run on the audio thread.

    A save killed before its rename leaves its temporary file (".NAME.tmp-XXXXXX") behind; the
    next save of the same target removes those not written to for staleSeconds. */
struct AtomicFileSave
{
    /** How long a temporary file of the same target must have been left alone to be removed. */
    static constexpr long staleSeconds = 60;

    /** What a save ended in. */
    enum class Status
    {
        saved,        ///< the target now holds exactly the new bytes
        cannotOpen,   ///< nothing was written: the target is a folder or not a regular file, its folder is missing, or no file could be created there
        writeFailed   ///< writing, flushing or renaming failed; the old target is unchanged
    };

    /** The outcome of a save, with the system's reason on failure. */
    struct Outcome
    {
        Status status = Status::saved;
        juce::String reason;

        /** True when the bytes were saved. */
        bool ok() const noexcept { return status == Status::saved; }
    };

    /** Replaces `target`'s content with `numBytes` bytes from `data`. */
    static Outcome save (const juce::File& target, const void* data, size_t numBytes);

    /** Replaces `target`'s content with `block`. */
    static Outcome save (const juce::File& target, const juce::MemoryBlock& block)
    {
        return save (target, block.getData(), block.getSize());
    }

    /** Replaces `target`'s content with the UTF-8 bytes of `text` (no byte-order mark). */
    static Outcome saveText (const juce::File& target, const juce::String& text);

    /** Moves a file or folder within one file system without ever replacing anything at `to`:
        false (and nothing changed) when something stands there or the move fails. Uses the
        kernel's no-replace rename; on a file system without it, a hard link for files and a check
        right before the rename for folders. */
    static bool moveNoReplace (const juce::File& from, const juce::File& to);
};
