#include "EngineParameters.h"

#include <cmath>

namespace EngineValue
{
std::int32_t choiceIndex (const ParamNormalizedValue& v) noexcept
{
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
    // Which member of the union holds the value: 'c' the converter's result, else the plain kind.
    struct Converted
    {
        ParamValueUnion value;
        bool fromConverter = false;
        bool present = false;
    };

    Converted convert (const ParamSnapshot& s) noexcept
    {
        Converted c;
        if (s.converter == nullptr)
            return c;

        c.present = true;
        if (! *s.converter) // an empty function would throw on the audio thread: use the plain value
        {
            c.value = plain (s.value);
            return c;
        }

        c.value = (*s.converter) (plain (s.value));
        c.fromConverter = true;
        return c;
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
    if (! c.present)
        return 0.0f;
    if (c.fromConverter || s.value.choices == 1)
        return c.value.f;
    return s.value.choices == 2 ? (c.value.b ? 1.0f : 0.0f) : (float) c.value.i;
}

std::int32_t convertedInt (const ParamSnapshot& s, bool* hasConverter) noexcept
{
    const auto c = convert (s);
    if (hasConverter != nullptr)
        *hasConverter = c.present;
    if (! c.present)
        return 0;
    if (c.fromConverter || (s.value.choices != 1 && s.value.choices != 2))
        return c.value.i;
    if (s.value.choices == 2)
        return c.value.b ? 1 : 0;
    return std::isfinite (c.value.f) ? (std::int32_t) c.value.f : 0;
}

bool convertedNonZero (const ParamSnapshot& s) noexcept
{
    const auto c = convert (s);
    return c.present && c.value.i != 0;
}
} // namespace EngineValue
