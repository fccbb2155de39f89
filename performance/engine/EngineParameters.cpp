/*
 * Turns a parameter snapshot into a number in stages: the number of choices decides whether the
 * normalised value becomes a float, a bool or an index, the snapshot's converter maps that, and
 * the result is read back by the same kind. The public readers all go through convert(), so a
 * missing converter gives each of them zero or false.
 */
#include "EngineParameters.h"

#include <algorithm>
#include <cmath>

namespace EngineValue
{
std::int32_t choiceIndex (const ParamNormalizedValue& v) noexcept
{
    // Truncation puts the threshold at 0.5: 0.49 doubles to 0.98 and stays off, 0.5 doubles to 1
    // and is on.
    if (v.choices == 2)
        return (std::int32_t) (v.value * 2.0f) > 0 ? 1 : 0;
    if (v.choices == 1)
        return 0;
    return ParamConversion::choiceIndex (v.value, v.choices);
}

ParamValueUnion plain (const ParamNormalizedValue& v) noexcept
{
    if (v.choices == 1)
        return ParamValueUnion::ofFloat (v.value);
    if (v.choices == 2)
        return ParamValueUnion::ofBool (choiceIndex (v) == 1);
    return ParamValueUnion::ofInt (choiceIndex (v));
}

namespace
{
    struct Converted
    {
        ParamValueUnion value;
        bool present = false;
    };

    Converted convert (const ParamSnapshot& s) noexcept
    {
        Converted c;
        if (s.converter == nullptr)
            return c;

        c.present = true;
        // An empty function would throw std::bad_function_call on the audio thread: use the plain value.
        c.value = *s.converter ? (*s.converter) (plain (s.value)) : plain (s.value);
        return c;
    }

    // A converted value keeps its parameter's kind: a float, a bool or an integer.
    double numberOf (const Converted& c, std::int32_t choices) noexcept
    {
        if (! c.present)
            return 0.0;
        // The choice count must select the same union member that plain() filled. NaN and infinity
        // become 0 here, which also keeps NaN out of the clamp in convertedInt().
        if (choices == 1)
            return std::isfinite (c.value.f) ? (double) c.value.f : 0.0;
        if (choices == 2)
            return c.value.b ? 1.0 : 0.0;
        return (double) c.value.i;
    }
} // namespace

ParamValueUnion converted (const ParamSnapshot& s, bool* hasConverter) noexcept
{
    const auto c = convert (s);
    if (hasConverter != nullptr)
        *hasConverter = c.present;
    return c.value;
}

float convertedFloat (const ParamSnapshot& s, bool* hasConverter) noexcept
{
    const auto c = convert (s);
    if (hasConverter != nullptr)
        *hasConverter = c.present;
    return (float) numberOf (c, s.value.choices);
}

std::int32_t convertedInt (const ParamSnapshot& s, bool* hasConverter) noexcept
{
    const auto c = convert (s);
    if (hasConverter != nullptr)
        *hasConverter = c.present;
    const double v = numberOf (c, s.value.choices);
    // Clamps before the cast, since casting an out-of-range double is undefined; double holds both
    // limits exactly, float would not.
    return (std::int32_t) std::clamp (v, -2147483648.0, 2147483647.0);
}

bool convertedNonZero (const ParamSnapshot& s) noexcept
{
    return numberOf (convert (s), s.value.choices) != 0.0;
}
} // namespace EngineValue
