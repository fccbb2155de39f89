/*
 * Passes counted singletons' create and delete messages on to the framework's trace.
 */
#include "SharedSingleton.h"

#include "FrameworkTrace.h"

namespace pellum::details
{
void logCountedSingleton (const char* prefix, const std::type_info& type) noexcept
{
    FrameworkTrace::line (prefix, type.name());
}
} // namespace pellum::details
