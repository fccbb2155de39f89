/*
 * Indexes the pool's still pictures by the address of their pixel data at construction, then
 * redraws one through the painter when a larger scale is first asked for.
 */
#include "SharpPictures.h"

#include "ImagePainter.h"
#include "ResourcesPool.h"

SharpPictures::SharpPictures (juce::Typeface::Ptr displayFont) : painter (std::make_unique<ImagePainter> (std::move (displayFont)))
{
    using gvn::resources::Kind;
    ResourcesPool::get().forEachImage ([this] (std::string_view name, const juce::Image& image) {
        const auto* entry = gvn::resources::find (name);
        if (entry != nullptr && image.isValid() && entry->frames <= 1 && entry->kind != Kind::page && entry->kind != Kind::panel)
            entries[image.getPixelData()] = entry;
    });
}

SharpPictures::~SharpPictures() = default;

juce::Image SharpPictures::at (const juce::Image& picture, float scale)
{
    // Scales snap to the nearest quarter: 1.3 gives 5 and is drawn at 1.25, while 1.1 gives 4 and
    // yields a null image.
    const int quarters = juce::roundToInt (scale * 4.0f);
    const void* key = picture.getPixelData();
    if (quarters <= 4 || key == nullptr)
        return {};
    const auto entry = entries.find (key);
    if (entry == entries.end())
        return {};
    auto& image = drawn[std::make_pair (key, quarters)];
    if (image.isNull())
        image = painter->paint (*entry->second, (float) quarters / 4.0f);
    return image;
}
