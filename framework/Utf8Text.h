#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

/** The one check that bytes from outside (server replies, file and folder names, settings files,
    states, presets and loops, names inside archives) are text before a juce::String is made of
    them.

    JUCE's own conversions (its core module is patched) put U+FFFD in place of each byte that
    starts no well-formed sequence: memory stays safe, but the text changes. This is the check
    for readers that must refuse such bytes, or keep the text exactly as sent. Valid here means
    strict UTF-8 (RFC 3629): no stray continuation byte, no overlong form, no sequence cut short,
    no surrogate (U+D800 to U+DFFF), nothing above U+10FFFF, and no zero byte anywhere. */
namespace Utf8Text
{
/** The length of the valid UTF-8 sequence at p (1 to 4), or 0 when the bytes there are not one.
    A zero byte is a valid sequence of length 1 here (isValid refuses it). Needs p < end. */
size_t sequenceLength (const unsigned char* p, const unsigned char* end) noexcept;

/** True when all `size` bytes are valid UTF-8 and none of them is zero. */
bool isValid (const void* data, size_t size) noexcept;

/** True when the bytes up to the terminating zero are valid UTF-8 (a C string from the system:
    a folder entry, a path, an environment variable). */
bool isValid (const char* zeroTerminated) noexcept;

/** The text of the bytes when isValid; nothing otherwise (also for more than 2 GB). */
std::optional<juce::String> toString (const void* data, size_t size);

/** The same for a zero-terminated C string. */
std::optional<juce::String> toString (const char* zeroTerminated);

/** The bytes with every byte that does not start a valid sequence, and every zero byte, replaced
    by U+FFFD: for readers whose safe default is to keep the rest of the text. */
std::string withReplacements (const char* begin, const char* end);
} // namespace Utf8Text
