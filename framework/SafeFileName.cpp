#include "SafeFileName.h"

namespace
{
bool isControlCharacter (juce::juce_wchar c) noexcept
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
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

        if (c == '/' || c == '\\' || isControlCharacter (c))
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
