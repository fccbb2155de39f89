/*
 * Composes a value's name from the shared name parts, or returns an empty string when it has none.
 */
#include "HPerfNames.h"

namespace HPerfNames
{
std::string nameOf (HPerf value)
{
    if (! value.hasName())
        return {};

    if (value.isSpecial())
        return std::string (specials[(size_t) value.specialIndex()]);

    std::string name;
    // The longest name, pknsuper_chord_upper_morph_fast, has 31 characters, so the appends don't
    // reallocate.
    name.reserve (40);
    name.append (techniques[(size_t) value.technique()]).append ("_");
    name.append (voicings[value.isSolo() ? 1 : 0]).append ("_");
    name.append (motions[(size_t) value.motion()]).append ("_");
    name.append (speeds[value.isSlow() ? 1 : 0]);
    return name;
}
} // namespace HPerfNames
