#include "SharedSingleton.h"

#include <cstdio>

namespace pellum::details
{
void logCountedSingleton (const char* prefix, const std::type_info& type) noexcept
{
    std::fprintf (stderr, "%s%s\n", prefix, type.name());
    std::fflush (stderr);
}
} // namespace pellum::details
