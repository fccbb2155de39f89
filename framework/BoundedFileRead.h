#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

/** Reads a file that comes from outside (a settings file, a state, a preset, a catalogue) whole,
    without trusting what stands at its path.

    The path is opened without blocking (a FIFO with no writer does not stall the open), and the
    open descriptor must be a regular file (a FIFO, a device such as /dev/zero, a socket or a
    folder is refused, also when a symbolic link leads there). At most `maxBytes` + 1 bytes are
    read: a file holding more is refused, so a file that grows while it is read cannot exhaust
    memory. Every refusal comes with a message naming the path. Must not run on the audio thread. */
namespace BoundedFileRead
{
/** Why a read gave no bytes. */
enum class Problem
{
    none,         ///< the bytes were read
    missing,      ///< nothing at the path
    notRegular,   ///< a FIFO, device, socket or folder stands at the path
    tooLarge,     ///< the file holds more than the cap
    unreadable    ///< opening or reading failed for another reason
};

/** The bytes of a read, or its refusal. */
struct Outcome
{
    Problem problem = Problem::none;
    std::string bytes;      ///< the whole file when ok()
    juce::String message;   ///< what went wrong, naming the path ("" when ok())

    bool ok() const noexcept { return problem == Problem::none; }
};

/** Reads the file at `file` when it is a regular file of at most `maxBytes` bytes. */
Outcome read (const juce::File& file, size_t maxBytes);

/** The same, as text: bytes that are not valid UTF-8 or hold a zero byte (Utf8Text::isValid) are
    refused too. Empty on any refusal; `message`, when given, then says why. Returns true when the
    text was read. */
bool readText (const juce::File& file, size_t maxBytes, juce::String& text, juce::String* message = nullptr);
} // namespace BoundedFileRead
