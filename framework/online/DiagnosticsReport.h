#pragma once

#include <juce_core/juce_core.h>

#include <optional>

class AudioPlugin;

/** The diagnostics report: thirteen text lines about memory, host, language, the live plug-in
    objects and the usage counters, compressed and sealed for the service with a public key
    (libsodium's sealed box: an anonymous sender, readable only with the service's private key).

    Building a report resets the play-count table and empties the effect-seconds map, so each
    report carries what happened since the previous one. Message thread. */
namespace DiagnosticsReport
{
/** The public key (32 bytes as 64 hex digits) reports are sealed with when the per-user setting
    "report_public_key.txt" names none. The matching private key is not part of the project:
    whoever runs a service sets the public key of their own pair. */
inline constexpr const char* embeddedPublicKeyHex = "69b0c86b87f23201b35431d78ddc0c2c71712a92f5ae3741800cb0ed2db8f747";
inline constexpr const char* publicKeyFile = "report_public_key.txt";

/** What the settings page shows under the diagnostics switch: every field a report holds. */
extern const char* const fieldListText;

/** The facts of this machine that a report tells (queried, or set by a test). */
struct MachineFacts
{
    juce::String languageCode;
    int totalMemoryMB = 0;
    int freeMemoryMB = 0;
    juce::String hostProgram;   ///< the host program's file name, never its folder
};

/** The facts of the running process: the user's language, memory from sysinfo (0 when the query
    fails), the executable's file name with line breaks and tabs removed. */
MachineFacts queryMachine();

/** RFC 4648 base64 with "=" padding and no line breaks. */
juce::String encodeStandardBase64 (const void* data, size_t size);

/** The thirteen lines, in order (reads and resets the counters as described above). */
juce::StringArray reportLines (const MachineFacts& facts);

/** The parameter block of a plug-in object: value, default (floats) and controller (int32),
    little-endian, for every parameter of section 0 stored with its value. */
juce::MemoryBlock parameterBlock (const AudioPlugin& plugin);

/** The payload: three random bytes below 126, then the zlib stream (level 9) of the text's
    UTF-8 bytes and a terminating zero byte. */
juce::MemoryBlock payloadOf (const juce::String& reportText, juce::Random& random);

/** The payload sealed for the public key; nothing when the key is not 32 bytes or sealing fails. */
std::optional<juce::MemoryBlock> seal (const juce::MemoryBlock& payload, const juce::MemoryBlock& publicKey);

/** The public key in force: the setting when it holds 64 hex digits, else the embedded one. */
juce::MemoryBlock publicKey();

/** The request to the service address: "m", "c", "error_stack" (the sealed payload as
    memory-block text), "a", "error_mesg" (base64 of the error-message file's text and a zero
    byte). Nothing when no service address is set or sealing failed: then nothing is sent. */
std::optional<juce::URL> buildReport (const MachineFacts& facts);
} // namespace DiagnosticsReport
