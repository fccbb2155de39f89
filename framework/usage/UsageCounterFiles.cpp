/*
 * Reads and writes small text files in the per-user folder, and converts byte blocks to and from
 * text. A process-wide source function, guarded by one mutex, decides whether storing is allowed;
 * while it is empty, the switch file is read instead. The read and write functions do not ask this
 * themselves, so callers check storingAllowed first. The decoder accepts a text only when its
 * length matches the byte count in front of the dot.
 */
#include "UsageCounterFiles.h"

#include "AtomicFileSave.h"
#include "BoundedFileRead.h"
#include "UserDataFolder.h"

#include <cstdio>
#include <mutex>

namespace UsageCounterFiles
{
namespace
{
std::mutex& sourceMutex()
{
    static std::mutex m;
    return m;
}

std::function<bool()>& source()
{
    static std::function<bool()> f;
    return f;
}

bool switchFileSaysOn()
{
    const auto file = fileFor (diagnosticsSwitchFileName);
    if (! file.existsAsFile())
        return false;
    juce::String text;
    if (! BoundedFileRead::readText (file, 64, text, nullptr))
        return false;
    return text.trim() == "1";
}
} // namespace

bool storingAllowed()
{
    std::function<bool()> f;
    {
        // The function is copied under the lock and called after its release, so a source may
        // replace itself without a deadlock and a slow file read holds up no other caller.
        const std::lock_guard<std::mutex> lock (sourceMutex());
        f = source();
    }
    return f ? f() : switchFileSaysOn();
}

void setStoringAllowedSource (std::function<bool()> f)
{
    const std::lock_guard<std::mutex> lock (sourceMutex());
    source() = std::move (f);
}

juce::File fileFor (const juce::String& name)
{
    return UserDataFolder::root().getChildFile (name);
}

juce::String read (const juce::String& name, const juce::String& defaultText)
{
    const auto file = fileFor (name);

    if (! file.exists())
    {
        if (UserDataFolder::ensureRoot().isDirectory())
            (void) AtomicFileSave::saveText (file, defaultText);
        return defaultText;
    }

    // The counter files are a few kilobytes at most; a huge file, a FIFO or a device is not ours.
    juce::String text, why;
    if (! BoundedFileRead::readText (file, 1024 * 1024, text, &why))
    {
        if (! file.isDirectory())
            std::fprintf (stderr, "usage counter file refused: %s\n", why.toRawUTF8());
        return defaultText;
    }
    return text;
}

bool write (const juce::String& name, const juce::String& text)
{
    if (! UserDataFolder::ensureRoot().isDirectory())
        return false;

    return AtomicFileSave::saveText (fileFor (name), text).ok();
}
} // namespace UsageCounterFiles

namespace MemoryBlockText
{
namespace
{
constexpr const char* alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

int valueOf (juce::juce_wchar c) noexcept
{
    for (int i = 0; i < 64; ++i)
        if (alphabet[i] == c)
            return i;
    return -1;
}
} // namespace

juce::String encode (const juce::MemoryBlock& block)
{
    return block.toBase64Encoding();
}

bool decode (const juce::String& text, juce::MemoryBlock& out)
{
    out.reset();

    const int dot = text.indexOfChar ('.');
    // A missing dot gives -1 and a leading dot gives 0; at most nine digits keep the count below
    // one billion.
    if (dot <= 0 || dot > 9)
        return false;

    const auto countText = text.substring (0, dot);
    if (! countText.containsOnly ("0123456789"))
        return false;

    const auto numBytes = (size_t) countText.getLargeIntValue();
    const auto body = text.substring (dot + 1);

    // Six bits per character, rounded up: 4 bytes need (32 + 5) / 6 = 6 characters. Checking this
    // before setSize keeps a short text from requesting a large block.
    if ((size_t) body.length() != (numBytes * 8 + 5) / 6)
        return false;

    out.setSize (numBytes, true);
    auto* bytes = static_cast<juce::uint8*> (out.getData());

    for (int i = 0; i < body.length(); ++i)
    {
        const int v = valueOf (body[i]);
        if (v < 0)
        {
            out.reset();
            return false;
        }

        for (int b = 0; b < 6; ++b)
        {
            // Bits run from the lowest up: character 1 holds bits 6 to 11, two for byte 0 and four
            // for byte 1. Padding bits past the last byte are dropped.
            const size_t bit = (size_t) i * 6 + (size_t) b;
            if (bit / 8 < numBytes && ((v >> b) & 1) != 0)
                bytes[bit / 8] = (juce::uint8) (bytes[bit / 8] | (1u << (bit % 8)));
        }
    }

    return true;
}
} // namespace MemoryBlockText
