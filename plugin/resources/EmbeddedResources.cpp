#include "EmbeddedResources.h"

#include "chords/ChordResources.h"
#include "GeneratedResources.h"
#include "ResourceManifest.h"

#include <atomic>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

namespace gvn
{
namespace
{
using Table = std::unordered_map<std::string, EmbeddedResource>;

std::atomic<int> tableBuilds { 0 };

/** Empty font pieces point here: present, with no bytes. */
const unsigned char noBytes[1] = { 0 };

EmbeddedResource fromBlob (std::string_view name)
{
    using namespace resources::generated;
    for (std::size_t i = 0; i < blobEntryCount; ++i)
        if (name == blobEntries[i].name)
            return { blobData + blobEntries[i].offset, blobEntries[i].size };
    return {};
}

/** Builds the name -> bytes table from the manifest, in the byte order of the names. A failure
    (out of memory) frees what was built and leaves the next lookup to try again. */
Table initEmbeddedResourceTable()
{
    Table table;
    table.max_load_factor (1.0f);
    for (const auto& entry : resources::manifest())
    {
        EmbeddedResource resource;
        const std::string_view name (entry.name);
        if (entry.kind == resources::Kind::fontPiece && name != "/gvn.wtf.00")
            resource = { noBytes, 0 };
        else if (name == resources::allChordsName || name == resources::powerChordsName)
        {
            const auto text = ChordResources::named (entry.name);
            resource = { text.data, text.size };
        }
        else
            resource = fromBlob (name);
        table.emplace (entry.name, resource);
    }
    tableBuilds.fetch_add (1, std::memory_order_relaxed);
    return table;
}

const Table& embeddedResourceTable()
{
    static const Table table = initEmbeddedResourceTable();   // the one-time guard of a static
    return table;
}
} // namespace

EmbeddedResource getEmbeddedResource (const char* name)
{
    const auto& table = embeddedResourceTable();
    if (name == nullptr)
        return {};
    const auto it = table.find (std::string (name));
    return it != table.end() ? it->second : EmbeddedResource {};
}

int resources::embeddedResourceTableBuilds() noexcept
{
    return tableBuilds.load (std::memory_order_relaxed);
}
} // namespace gvn
