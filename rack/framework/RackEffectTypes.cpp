/*
 * Finds a row of the effect table by exact class name: "Boost" matches, its display name "Booster"
 * does not.
 */
#include "RackEffectTypes.h"

#include <cstring>

namespace EffectRack
{
const RackEffectTypeInfo* findRackEffectTypeByClassName (const char* className) noexcept
{
    if (className == nullptr)
        return nullptr;

    for (const auto& row : rackEffectTypes)
        if (std::strcmp (row.className, className) == 0)
            return &row;

    return nullptr;
}
} // namespace EffectRack
