#include "ResourcesPool.h"

#include "EmbeddedResources.h"

#include <climits>

juce::Image ResourcesPool::load (const char* resourceName)
{
    const auto resource = gvn::getEmbeddedResource (resourceName);
    if (resource.data == nullptr || resource.size <= 4 || resource.size > (std::uint64_t) INT_MAX)
        return {};
    return juce::ImageCache::getFromMemory (resource.data, (int) resource.size);
}

ResourcesPool::ResourcesPool()
{
#define GVN_POOL_IMAGE(member, name) member = load (name);
#define GVN_POOL_KEYS()          \
    for (int i = 0; i < 12; ++i) \
        key[i] = load (keyNames[i]);
#include "ResourcesPoolImages.def"
#undef GVN_POOL_IMAGE
#undef GVN_POOL_KEYS
}

const ResourcesPool& ResourcesPool::get()
{
    return ResourcesPoolInstance::getInstance();
}
