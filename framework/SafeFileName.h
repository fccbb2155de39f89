#pragma once

#include <juce_core/juce_core.h>

/** The one check for names that come from outside (preset, patch, loop, group and file names;
    names found inside saved states, catalogues and archives) before they become part of a path.

    A safe name is exactly one path component: not empty, at most 255 UTF-8 bytes, no '/' or '\',
    not "." or "..", no leading '~', no control characters (below U+0020, U+007F, U+0080 to
    U+009F) and no format characters that reorder or hide text (the zero-width space U+200B,
    the bidirectional embeddings and overrides U+202A to U+202E, isolates U+2066 to U+2069, the
    line and paragraph separators U+2028 and U+2029, the zero-width no-break space U+FEFF); the
    joiners U+200C and U+200D and the direction marks U+200E, U+200F and U+061C are accepted.
    The joined path is also checked to stay inside its folder. */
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
