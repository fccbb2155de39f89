#pragma once

#include <cstdlib>
#include <string_view>

namespace gvn::test
{
/** True only when GORVANTH_UPDATE_GOLDEN is exactly "1": then the golden tests rewrite their
    files in the source tree. Any other value ("0", "", "yes") leaves them alone. */
inline bool updateGoldenRequested (const char* value) noexcept
{
    return value != nullptr && std::string_view (value) == "1";
}

inline bool updateGoldenRequested() noexcept
{
    return updateGoldenRequested (std::getenv ("GORVANTH_UPDATE_GOLDEN"));
}
} // namespace gvn::test
