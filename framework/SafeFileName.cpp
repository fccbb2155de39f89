#include "SafeFileName.h"

namespace
{
bool isControlCharacter (juce::juce_wchar c) noexcept
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

/** Characters that reorder or hide the text around them: the bidirectional embeddings and
    overrides (U+202A to U+202E) and isolates (U+2066 to U+2069), the line and paragraph
    separators (U+2028, U+2029), the zero-width no-break space (U+FEFF) and the zero-width space
    (U+200B). A name holding one can pass for another name, or show its extension in the middle.
    The zero-width space only marks where a line may break, which a one-line name never uses, so
    all it can do there is hide a difference. The zero-width non-joiner and joiner (U+200C,
    U+200D) and the direction marks (U+200E, U+200F, U+061C) are ordinary in Persian, Arabic,
    Indic and emoji text: they change how the text is shaped or set, and are names' own. */
bool isHidingFormatCharacter (juce::juce_wchar c) noexcept
{
    return c == 0x200b || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0x2028
           || c == 0x2029 || c == 0xfeff;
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

        if (c == '/' || c == '\\' || isControlCharacter (c) || isHidingFormatCharacter (c))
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
