#pragma once

#include "Singleton.h"

#include <juce_graphics/juce_graphics.h>

#include <string_view>

/** The editor's images, each decoded once from the embedded resources and kept for the life of the
    module. Every page and widget reads its images from here (copying the handle or keeping a
    pointer to a member) and never decodes one itself.

    Reach it with `ResourcesPool::get()` (the `Singleton<const ResourcesPool, true, 100>`): the
    first call makes the handles of all 263 images on the calling thread (a thread arriving
    meanwhile waits); each image's pixels are decoded when they are first drawn or read (see
    load()), so the 17 million pixels (66 MB) are only held for what has been shown. Nothing is
    written after construction. A missing or unreadable resource leaves its member null; the
    rest still load. */
class ResourcesPool
{
public:
    /** Decodes every member. Use get(), not this. */
    ResourcesPool();

    /** The one pool of this module, created at the first call. */
    static const ResourcesPool& get();

#define GVN_POOL_IMAGE(member, name) juce::Image member;
#define GVN_POOL_KEYS() juce::Image key[12];   ///< note names by pitch class (MIDI note % 12)
#include "ResourcesPoolImages.def"
#undef GVN_POOL_IMAGE
#undef GVN_POOL_KEYS

    /** Resource names of `key`: the files are numbered from A, the array from C. */
    static constexpr const char* keyNames[12] = { "/key3.png", "/key4.png", "/key5.png", "/key6.png",
                                                  "/key7.png", "/key8.png", "/key9.png", "/key10.png",
                                                  "/key11.png", "/key0.png", "/key1.png", "/key2.png" };

    /** Calls f (resource name, image) for every member in declaration order, the keys included. */
    template <typename F>
    void forEachImage (F&& f) const
    {
#define GVN_POOL_IMAGE(member, name) f (std::string_view (name), member);
#define GVN_POOL_KEYS()           \
    for (int i = 0; i < 12; ++i)  \
        f (std::string_view (keyNames[i]), key[i]);
#include "ResourcesPoolImages.def"
#undef GVN_POOL_IMAGE
#undef GVN_POOL_KEYS
    }

    /** One image from the embedded resources through JUCE's image cache (keyed by the bytes'
        address, so every caller gets the same image); null when the name is missing or the
        bytes are 4 or fewer or do not decode. A PNG is decoded at the first use of its pixels
        (drawing, reading, clipping a frame out and drawing that): its size comes from the
        file's header, and images nobody draws (the effect panels' strips until the rack page
        shows them) take no memory. */
    static juce::Image load (const char* resourceName);

    /** How many PNGs the process has decoded so far (tests and diagnostics). */
    static int decodedImageCount() noexcept;
};

/** The singleton that holds the pool: created at first use, destroyed at exit with the lookup
    tables (priority 100). */
using ResourcesPoolInstance = Singleton<const ResourcesPool, true, 100>;
