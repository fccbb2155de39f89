#pragma once

#include <cstddef>
#include <cstdint>

/** What tools/imagegen writes at build time: one block of bytes (every image as a PNG file, the
    display font and the tuning document, back to back) and the index of the resources in it. */
namespace gvn::resources::generated
{
struct BlobEntry
{
    const char* name;       ///< resource name, as in the manifest
    std::uint64_t offset;   ///< first byte in the block
    std::uint64_t size;     ///< byte count
};

extern const BlobEntry blobEntries[];
extern const std::size_t blobEntryCount;
extern const unsigned char* const blobData;
extern const std::uint64_t blobSize;
} // namespace gvn::resources::generated
