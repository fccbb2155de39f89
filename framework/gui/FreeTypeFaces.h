#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

/** Typefaces made from TrueType font bytes held in memory, drawn through FreeType (the same
    system library JUCE links on Linux) instead of the platform's font service.

    Font bytes are registered once per process, and the registry keeps its own copy: every face
    made from an entry shares that copy, so no instance's bytes going away, and not even the
    registry's deletion at shutdown, can pull the bytes from under a face still in use. */

/** The process's one FreeType library handle; it lives while the registry or any face holds it. */
class FreeTypeLibrary : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<FreeTypeLibrary>;

    /** The current library, made first when none exists. Message thread (or under the
        registry's lock). */
    static Ptr getInstance();

    ~FreeTypeLibrary() override;

    /** The FreeType handle (an FT_Library), null when initialisation failed. */
    void* handle() const noexcept { return library; }

    /** Held around opening and closing faces: FreeType allows those on one library from one
        thread at a time, and fonts may be registered off the message thread. */
    juce::CriticalSection& getFaceLock() noexcept { return faceLock; }

private:
    FreeTypeLibrary();
    void* library = nullptr;
    juce::CriticalSection faceLock;
};

/** Shared, immutable font bytes. */
using FontBytes = std::shared_ptr<const juce::MemoryBlock>;

/** A typeface whose glyph outlines come from FreeType, unhinted and in font units: it serves
    every height outside the registry entry's hinting range. Glyphs are loaded on first use;
    all kerning pairs at loading. */
class FreeTypeFace : public juce::CustomTypeface
{
public:
    FreeTypeFace (float minHintedHeight, float maxHintedHeight);
    ~FreeTypeFace() override;

    /** Replaces the content with the font in `bytes` (nothing on failure or null bytes: the face
        then has no glyphs). The face shares the bytes for its whole life. */
    void loadFace (FontBytes bytes);

    /** The same for bytes the caller keeps alive and unchanged while the face exists. */
    void loadFace (const void* data, int size);

    bool isSuitableForFont (const juce::Font& font) const override;
    float getHeightToPointsFactor() const override { return heightToPoints; }
    bool isHinted() const override { return false; }
    bool loadGlyphIfPossible (juce::juce_wchar character) override;

    /** Outline and kerning scales, kerning mode, load flags (and the hinted size). */
    virtual void setupScaling();

    float minHintedHeight, maxHintedHeight;
    float outlineScale = 1.0f;
    float kerningScale = 1.0f;
    int kerningMode = 2; // FT_KERNING_UNSCALED
    void* face = nullptr; // an FT_Face
    int loadFlags = 9;    // FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP
    bool hasCharmap = false;
    float heightToPoints = 1.0f;

protected:
    FreeTypeLibrary::Ptr library;
    FontBytes ownedBytes;

    void closeFace();
    void loadKerningPairs();
};

/** The same for one exact height inside the hinting range, hinted by FreeType's auto-hinter at
    that pixel size. */
class FreeTypeHintedFace : public FreeTypeFace
{
public:
    explicit FreeTypeHintedFace (float height);

    bool isSuitableForFont (const juce::Font& font) const override { return font.getHeight() == hintedHeight; }
    bool isHinted() const override { return true; }
    void setupScaling() override;

    float hintedHeight;
};

/** The process-wide registry of fonts given as bytes, and the making of typefaces for fonts. */
class FreeTypeFacesImplementation : public juce::DeletedAtShutdown
{
public:
    /** The registry, made on first call (again after its deletion at shutdown). */
    static FreeTypeFacesImplementation* getInstance();

    ~FreeTypeFacesImplementation() override;

    /** Registers a scalable font: the bytes are copied once per process (registering the same
        bytes again finds the first entry and adds nothing). False when FreeType cannot open the
        bytes or the font is not scalable. Any thread. */
    bool addFace (const void* data, int size, float minHintedHeight, float maxHintedHeight);

    /** A new face for the first entry with the font's family name (exact) and bold/italic
        flags: hinted for a height inside the entry's range (ends included), unhinted otherwise;
        null when no entry matches. */
    juce::Typeface::Ptr createFaceFor (const juce::Font& font);

    /** Number of entries. */
    int getNumEntries() const;

    struct Entry
    {
        int styleFlags;
        juce::String familyName;
        float minHintedHeight, maxHintedHeight;
        FontBytes bytes;
    };

private:
    FreeTypeFacesImplementation();

    FreeTypeLibrary::Ptr library;
    std::vector<Entry> entries;
    mutable juce::CriticalSection lock;
};
