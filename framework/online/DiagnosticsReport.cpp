/*
 * Collects facts about the machine, the plugin and its use, and packs them into a URL for the
 * configured service. `buildReport` drives it: `reportLines` gathers the text, `payloadOf`
 * compresses it, `seal` encrypts that with the key from `publicKey`, and the result becomes a URL
 * parameter. Nothing is sent here; the caller gets the URL, or nothing when no address is set or
 * sealing fails. Gathering the lines resets shared play counters, so `reportLines` is not a
 * harmless read.
 */
#include "DiagnosticsReport.h"

#include "AudioPlugin.h"
#include "OnlineSettings.h"
#include "UpdateCheck.h"
#include "UsageCounterFiles.h"
#include "UsageCounters.h"

#include "BoundedFileRead.h"
#include "UserDataFolder.h"

#include <sodium.h>
#include <sys/sysinfo.h>

namespace DiagnosticsReport
{
// Describes what `reportLines` and `buildReport` gather, so a field added there needs its wording
// here.
const char* const fieldListText =
    "A report holds: your language; the product text; the number of open instances and the first one's "
    "settings; total and free memory; the host program's file name; system, word size and version; "
    "how often each string, fret and effect was used; the error-message text; the report number. "
    "It is sealed for the service and sent only when a service is set.";

namespace
{
void appendLE32 (juce::MemoryBlock& block, uint32_t v)
{
    // Shifting rather than copying memory fixes the byte order on every host: 0x01020304 is stored
    // as 04 03 02 01.
    const juce::uint8 b[4] { (juce::uint8) v, (juce::uint8) (v >> 8), (juce::uint8) (v >> 16), (juce::uint8) (v >> 24) };
    block.append (b, 4);
}

// Four bytes always give eight characters: 1 becomes 01 00 00 00 and then "AQAAAA==". Negative
// values keep their two's complement bits.
juce::String base64OfInt (int32_t v)
{
    juce::MemoryBlock block;
    appendLE32 (block, (uint32_t) v);
    return encodeStandardBase64 (block.getData(), block.getSize());
}
} // namespace

MachineFacts queryMachine()
{
    MachineFacts facts;
    // A newline inside a value would shift every later line of the report.
    facts.languageCode = juce::SystemStats::getUserLanguage().removeCharacters ("\n");
    struct sysinfo info {};
    if (::sysinfo (&info) == 0)
    {
        // The kernel counts memory in units of `mem_unit` bytes. Widening before the
        // multiplication avoids overflow where `unsigned long` has 32 bits; 2097152 units of 4096
        // bytes give 8192.
        facts.totalMemoryMB = (int) (((unsigned long long) info.totalram * info.mem_unit) >> 20);
        facts.freeMemoryMB = (int) (((unsigned long long) info.freeram * info.mem_unit) >> 20);
    }
    facts.hostProgram = juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileName().removeCharacters ("\n\t");
    return facts;
}

juce::String encodeStandardBase64 (const void* data, size_t size)
{
    static constexpr const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* bytes = static_cast<const juce::uint8*> (data);
    std::string out;
    out.reserve ((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3)
    {
        // Bytes past the end count as zero here, and '=' takes the place of their characters
        // below. One leftover byte thus gives two characters and "==".
        const uint32_t n = (uint32_t) bytes[i] << 16 | (i + 1 < size ? (uint32_t) bytes[i + 1] << 8 : 0u) | (i + 2 < size ? (uint32_t) bytes[i + 2] : 0u);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += i + 1 < size ? alphabet[(n >> 6) & 63] : '=';
        out += i + 2 < size ? alphabet[n & 63] : '=';
    }
    return juce::String (out);
}

// Each parameter that passes the filter adds 12 bytes: value, default, controller. No index is
// stored, so a record is identified only by its place in the plugin's parameter order.
juce::MemoryBlock parameterBlock (const AudioPlugin& plugin)
{
    juce::MemoryBlock block;
    for (int i = 0; i < plugin.getNumParams(); ++i)
    {
        const auto& p = plugin.parameter (i);
        if (p.section != 0 || p.storeMode != 1)
            continue;
        const float value = p.value.load(), def = p.defaultValue.load();
        uint32_t bits = 0;
        std::memcpy (&bits, &value, 4);
        appendLE32 (block, bits);
        std::memcpy (&bits, &def, 4);
        appendLE32 (block, bits);
        appendLE32 (block, (uint32_t) p.controller.load());
    }
    return block;
}

// Lines carry no labels and are known by position, so a missing value still adds its line, and
// reordering changes the meaning.
juce::StringArray reportLines (const MachineFacts& facts)
{
    auto& counter = Counter::getInstance();
    juce::StringArray lines;
    lines.add (facts.languageCode.removeCharacters ("\n"));
    lines.add (OnlineSettings::productText());
    lines.add (base64OfInt (counter.liveInstances.load()));
    auto* first = counter.firstInstance.load();
    lines.add (first != nullptr ? MemoryBlockText::encode (parameterBlock (*first)) : juce::String());
    lines.add ("255");
    lines.add (base64OfInt (facts.totalMemoryMB));
    lines.add (base64OfInt (facts.freeMemoryMB));
    lines.add (ServiceBuild::wordBits);
    lines.add (facts.hostProgram.removeCharacters ("\n\t"));
    lines.add (ServiceBuild::osCode);
    lines.add (ServiceBuild::versionText);

    juce::String plays = MemoryBlockText::encode ({});
    if (auto* collector = SharedSingleton<prefDetails::PrefInfoCollector, true>::getInstance())
    {
        plays = collector->serializeCounters();
        // Zeroed only after being serialised, so the next report starts counting afresh.
        for (auto& c : collector->playCounts)
            c.exchange (0);
    }
    lines.add (plays);

    juce::String seconds = MemoryBlockText::encode ({});
    if (auto* collector = SharedSingleton<EffectRack::fxDetails::EffectInfoCollector, true>::getInstance())
        seconds = collector->takeCounters();
    lines.add (seconds);
    return lines;
}

// Three random bytes from 0 to 125 come first, uncompressed; the compressed text starts at offset
// 3 and includes its terminating zero.
juce::MemoryBlock payloadOf (const juce::String& reportText, juce::Random& random)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < 3; ++i)
        out.writeByte ((char) random.nextInt (126));
    {
        // The inner scope finishes the compressed stream before `out` is read.
        juce::GZIPCompressorOutputStream zip (out, 9);
        zip.write (reportText.toRawUTF8(), reportText.getNumBytesAsUTF8() + 1);
        zip.flush();
    }
    return out.getMemoryBlock();
}

std::optional<juce::MemoryBlock> seal (const juce::MemoryBlock& payload, const juce::MemoryBlock& key)
{
    // Also rejects the empty block `publicKey` gives for a malformed key. `sodium_init` returns 1
    // when already initialised, so only a negative result is a failure.
    if (key.getSize() != crypto_box_PUBLICKEYBYTES || sodium_init() < 0)
        return std::nullopt;
    juce::MemoryBlock sealed (payload.getSize() + crypto_box_SEALBYTES);
    if (crypto_box_seal (static_cast<unsigned char*> (sealed.getData()), static_cast<const unsigned char*> (payload.getData()),
                         payload.getSize(), static_cast<const unsigned char*> (key.getData()))
        != 0)
        return std::nullopt;
    return sealed;
}

juce::MemoryBlock publicKey()
{
    const auto fromHex = [] (const juce::String& hex)
    {
        juce::MemoryBlock key;
        // Checked first because `loadFromHexString` skips characters that are not hex digits; 64
        // digits make the 32 key bytes.
        if (hex.length() != 64 || ! hex.containsOnly ("0123456789abcdefABCDEF"))
            return key;
        key.loadFromHexString (hex);
        return key;
    };

    // A well-formed key file overrides the embedded key; an absent, unreadable or malformed one
    // falls back to it.
    const auto file = UserDataFolder::root().getChildFile (publicKeyFile);
    juce::String text;
    if (file.existsAsFile() && BoundedFileRead::readText (file, 1024, text, nullptr))
        if (auto key = fromHex (text.trim()); key.getSize() == 32)
            return key;
    return fromHex (embeddedPublicKeyHex);
}

std::optional<juce::URL> buildReport (const MachineFacts& facts)
{
    const auto address = OnlineSettings::serviceAddress();
    // Returning before `reportLines` runs leaves the play counts untouched when no service is set.
    if (address.isEmpty())
        return std::nullopt;

    const auto text = reportLines (facts).joinIntoString ("\n") + "\n";
    const auto sealed = seal (payloadOf (text, juce::Random::getSystemRandom()), publicKey());
    if (! sealed.has_value())
        return std::nullopt;

    const auto message = OnlineSettings::errorMessageText();
    juce::MemoryBlock messageBytes (message.toRawUTF8(), message.getNumBytesAsUTF8() + 1);

    return juce::URL (address)
        .withParameter ("m", ServiceBuild::productCode)
        .withParameter ("c", "index")
        .withParameter ("error_stack", MemoryBlockText::encode (*sealed))
        .withParameter ("a", "gvn_debug")
        .withParameter ("error_mesg", encodeStandardBase64 (messageBytes.getData(), messageBytes.getSize()));
}
} // namespace DiagnosticsReport
