#include "ResourcesPool.h"

#include "EmbeddedResources.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace
{
std::atomic<int> decodedImages { 0 };

/** The pixels of an embedded PNG, decoded the first time anything reads or draws them. Width,
    height and format (ARGB) come from the file's header, so layout code never decodes. A file
    whose pixels then fail to decode reads as transparent pixels of the header's size. */
class DeferredPngPixelData : public juce::ImagePixelData
{
public:
    DeferredPngPixelData (const void* pngBytes, int size, int w, int h)
        : ImagePixelData (juce::Image::ARGB, w, h), bytes (pngBytes), numBytes (size)
    {
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        return pixels().getPixelData()->createLowLevelContext();
    }

    Ptr clone() override { return pixels().getPixelData()->clone(); }

    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::NativeImageType>(); }

    void initialiseBitmapData (juce::Image::BitmapData& data, int x, int y, juce::Image::BitmapData::ReadWriteMode mode) override
    {
        pixels().getPixelData()->initialiseBitmapData (data, x, y, mode);
    }

private:
    const void* bytes;
    int numBytes;
    std::once_flag once;
    juce::Image decoded;

    juce::Image& pixels()
    {
        std::call_once (once, [this]
        {
            auto image = juce::ImageFileFormat::loadFrom (bytes, (size_t) numBytes);
            if (image.isValid() && image.getFormat() != juce::Image::ARGB)
                image = image.convertedToFormat (juce::Image::ARGB);
            if (! image.isValid() || image.getWidth() != width || image.getHeight() != height)
                image = juce::Image (juce::Image::ARGB, width, height, true, juce::NativeImageType());
            decoded = image;
            decodedImages.fetch_add (1, std::memory_order_relaxed);
        });
        return decoded;
    }
};

/** Width and height from a PNG's header, or nothing when the bytes are no PNG. */
std::optional<std::pair<int, int>> pngSize (const juce::uint8* b, std::uint64_t size)
{
    static constexpr juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    if (size < 24 || std::memcmp (b, signature, sizeof (signature)) != 0 || std::memcmp (b + 12, "IHDR", 4) != 0)
        return std::nullopt;
    auto bigEndian = [b] (int at) { return (int) juce::ByteOrder::bigEndianInt (b + at); };
    const int w = bigEndian (16), h = bigEndian (20);
    if (w <= 0 || h <= 0 || w > 16384 || h > 65536)
        return std::nullopt;
    return std::pair { w, h };
}
} // namespace

juce::Image ResourcesPool::load (const char* resourceName)
{
    const auto resource = gvn::getEmbeddedResource (resourceName);
    if (resource.data == nullptr || resource.size <= 4 || resource.size > (std::uint64_t) INT_MAX)
        return {};
    const auto size = pngSize (static_cast<const juce::uint8*> (resource.data), resource.size);
    if (! size.has_value())
        return juce::ImageCache::getFromMemory (resource.data, (int) resource.size);

    // One handle per resource for the whole process (the pool holds nearly all of them anyway;
    // an image's pixels cost nothing until it is drawn), also across a restart of JUCE's GUI,
    // which empties JUCE's image cache. The handle also goes into that cache under the key
    // getFromMemory uses (the bytes' address), so getFromMemory gives it too.
    static std::mutex lock;
    static std::map<const void*, juce::Image> handles;
    const std::lock_guard<std::mutex> held (lock);
    auto& image = handles[resource.data];
    if (image.isNull())
        image = juce::Image (new DeferredPngPixelData (resource.data, (int) resource.size, size->first, size->second));
    const auto key = (juce::int64) (juce::pointer_sized_int) resource.data;
    if (juce::ImageCache::getFromHashCode (key).isNull())
        juce::ImageCache::addImageToCache (image, key);
    return image;
}

int ResourcesPool::decodedImageCount() noexcept
{
    return decodedImages.load (std::memory_order_relaxed);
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
