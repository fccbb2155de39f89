#pragma once

#include <cstdint>

namespace gvn
{
/** One resource carried inside the program: constant bytes that live until the process ends.
    {null, 0} means there is no such resource. */
struct EmbeddedResource
{
    const void* data = nullptr;
    std::uint64_t size = 0;
};

/** The resource stored under exactly this name (case-sensitive, leading "/" included), or
    {null, 0}. The first call in the process builds the table (a thread that arrives meanwhile
    waits for it); later calls only read it, without a lock. Copies no bytes.

    The display font is split into "/gvn.wtf.00" to "/gvn.wtf.19": join the pieces in that
    order, skipping the empty ones. */
EmbeddedResource getEmbeddedResource (const char* name);

namespace resources
{
    /** How many times the table has been built in this process: 1 once it is in use. */
    int embeddedResourceTableBuilds() noexcept;
} // namespace resources
} // namespace gvn
