#include "SafeFileName.h"

namespace
{
bool isControlCharacter (juce::juce_wchar c) noexcept
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

/** Invisible format characters that change how a name looks without showing themselves: the
    zero-width space, joiners and direction marks (U+200B to U+200F), the bidirectional
    embeddings and overrides (U+202A to U+202E) and isolates (U+2066 to U+2069). A name holding
    one can pass for another name, or show its extension in the middle. */
bool isInvisibleFormatCharacter (juce::juce_wchar c) noexcept
{
    return (c >= 0x200b && c <= 0x200f) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}
} // namespace

bool SafeFileName::isValid (const juce::String& name)
{
    constexpr size_t maxNameBytes = 255; // the usual file-name length limit of Linux file systems

    if (name.isEmpty() || name == "." || name == ".." || name.startsWithChar ('~'))
        return false;

    if (name.getNumBytesAsUTF8() > maxNameBytes)
        return false;

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c == '/' || c == '\\' || isControlCharacter (c) || isInvisibleFormatCharacter (c))
            return false;
    }

    return true;
}

juce::File SafeFileName::childOf (const juce::File& folder, const juce::String& name)
{
    if (folder == juce::File() || ! isValid (name))
        return {};

    const auto child = folder.getChildFile (name);

    if (! isInside (folder, child) || child.getParentDirectory() != folder)
        return {};

    return child;
}

bool SafeFileName::isInside (const juce::File& folder, const juce::File& file)
{
    if (folder == juce::File() || file == juce::File())
        return false;

    return file.isAChildOf (folder);
}
