#pragma once

#include <juce_core/juce_core.h>

/** The one check for names that come from outside (preset, patch, loop, group and file names;
    names found inside saved states, catalogues and archives) before they become part of a path.

    A safe name is exactly one path component: not empty, at most 255 UTF-8 bytes, no '/' or '\',
    not "." or "..", no leading '~', no control characters (below U+0020, U+007F, U+0080 to
    U+009F) and no invisible format characters (zero-width characters and direction marks
    U+200B to U+200F, bidirectional embeddings and overrides U+202A to U+202E, isolates U+2066
    to U+2069). The joined path is also checked to stay inside its folder. */
struct SafeFileName
{
    /** True when `name` can be used as one path component. */
    static bool isValid (const juce::String& name);

    /** `folder`'s child of that name, or an invalid juce::File() when the name is not valid or
        the joined path would leave `folder`. */
    static juce::File childOf (const juce::File& folder, const juce::String& name);

    /** True when `file` lies strictly inside `folder` (compared on normalised full paths). */
    static bool isInside (const juce::File& folder, const juce::File& file);
};
