/*
 * Turns TrueType bytes in memory into JUCE typefaces. The registry keeps a copy of each font's
 * bytes with its name, style and hinting range; createFaceFor picks an entry, builds a hinted or
 * unhinted face and has it load those bytes. Loading opens the FreeType face, chooses a character
 * map, sets the scales and then reads the kerning pairs, while glyph outlines are converted one by
 * one when asked for. Registry and faces share one counted library object, whose face lock is held
 * around opening and closing faces. Where the registry's entry lock is needed too, it is taken
 * first.
 */
#include "FreeTypeFaces.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <atomic>
#include <cmath>
#include <set>

namespace
{
// Not a counted reference: the library dies with its last Ptr, and its destructor clears this
// pointer so that the next getInstance makes a new one.
FreeTypeLibrary* currentLibrary = nullptr;

FT_Library ftLib (const FreeTypeLibrary::Ptr& lib) { return static_cast<FT_Library> (lib->handle()); }

int styleFlagsOf (FT_Face f)
{
    return ((f->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? juce::Font::bold : 0)
         | ((f->style_flags & FT_STYLE_FLAG_ITALIC) != 0 ? juce::Font::italic : 0);
}

juce::String familyOf (FT_Face f)
{
    juce::String name;
    // A face without a family name gives an empty string. The cast through unsigned char keeps
    // bytes above 127 from turning negative.
    if (f->family_name != nullptr)
        for (auto* p = f->family_name; *p != 0; ++p)
            name += (juce::juce_wchar) (unsigned char) *p; // each byte one 8-bit character
    return name;
}

// With 2048 units per em, yMax 1900 and yMin -500 this gives 2048 / 2400 * 1.0059625, about 0.858.
float unitsFactor (FT_Face f)
{
    // units per em / (yMax - yMin) x 1.0059625: the font height of one em
    return (float) f->units_per_EM / (float) (f->bbox.yMax - f->bbox.yMin) * 1.0059625f;
}

/** The glyphs that appear on the left and on the right of the pairs of a format-0 'kern' table,
    or false when the table is of another kind (then every pair is asked). */
bool kernTableGlyphs (FT_Face f, std::set<FT_UInt>& lefts, std::set<FT_UInt>& rights)
{
    // A null buffer with length 0 asks only for the table's size; the second call then fills a
    // buffer of that size. Below 4 bytes there is no room for the version and the subtable count.
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table (f, TTAG_kern, 0, nullptr, &length) != 0 || length < 4)
        return false;
    std::vector<FT_Byte> t (length);
    if (FT_Load_Sfnt_Table (f, TTAG_kern, 0, t.data(), &length) != 0)
        return false;

    // Reads a big-endian 16-bit number, so the bytes 1 and 44 give 300. It checks no bounds: each
    // caller must know that at + 1 is inside the table.
    auto u16 = [&t] (size_t at) { return (unsigned) (t[at] << 8 | t[at + 1]); };
    if (u16 (0) != 0)
        return false; // only the version-0 table is read by FreeType's kerning
    const unsigned numTables = u16 (2);
    size_t at = 4;
    for (unsigned i = 0; i < numTables; ++i)
    {
        if (at + 6 > length)
            return false;
        const unsigned subLength = u16 (at + 2), coverage = u16 (at + 4);
        // The high byte of the coverage field is the subtable's format.
        if ((coverage >> 8) == 0)
        {
            // A format-0 subtable has 14 bytes of headers before its pairs: 6 common to all
            // formats and 8 of its own, starting with the pair count. Each pair takes 6 bytes:
            // left glyph, right glyph and value.
            if (at + 14 > length)
                return false;
            const unsigned numPairs = u16 (at + 6);
            // The second condition ends the loop at the end of the table when the pair count
            // promises more than the table holds.
            for (unsigned k = 0; k < numPairs && at + 14 + k * 6 + 6 <= length; ++k)
            {
                lefts.insert (u16 (at + 14 + k * 6));
                rights.insert (u16 (at + 16 + k * 6));
            }
        }
        else
        {
            // Glyphs of another format would be missing from the sets and their pairs silently
            // skipped, so the caller is told not to filter at all. What the sets hold by then must
            // not be used.
            return false;
        }
        // A length shorter than the 6-byte header would leave the next read inside this same
        // subtable.
        if (subLength < 6)
            return false;
        at += subLength;
    }
    return true;
}
} // namespace

//==============================================================================
FreeTypeLibrary::FreeTypeLibrary()
{
    FT_Library lib = nullptr;
    // On failure the handle stays null, which loadFace and addFace test before opening anything.
    if (FT_Init_FreeType (&lib) == 0)
        library = lib;
}

FreeTypeLibrary::~FreeTypeLibrary()
{
    if (library != nullptr)
        FT_Done_FreeType (static_cast<FT_Library> (library));
    if (currentLibrary == this)
        currentLibrary = nullptr;
}

FreeTypeLibrary::Ptr FreeTypeLibrary::getInstance()
{
    // A new object starts with a count of zero; the Ptr returned below is its first owner.
    if (currentLibrary == nullptr)
        currentLibrary = new FreeTypeLibrary();
    return Ptr (currentLibrary);
}

//==============================================================================
FreeTypeFace::FreeTypeFace (float minHeight, float maxHeight)
    : minHintedHeight (minHeight), maxHintedHeight (maxHeight), library (FreeTypeLibrary::getInstance())
{
}

FreeTypeFace::~FreeTypeFace()
{
    // Closing must happen in this body: the library member is released only afterwards, and the
    // FreeType face must not outlive its library.
    clear();
    closeFace();
}

void FreeTypeFace::closeFace()
{
    if (face != nullptr)
    {
        const juce::ScopedLock sl (library->getFaceLock());
        FT_Done_Face (static_cast<FT_Face> (face));
    }
    face = nullptr;
    hasCharmap = false;
}

bool FreeTypeFace::isSuitableForFont (const juce::Font& font) const
{
    // With a range of 8 to 20, height 12 is refused and left to a hinted face, while 24 is
    // accepted. Heights below 1 are accepted whatever the range.
    const auto h = font.getHeight();
    return h < 1.0f || h < minHintedHeight || h > maxHintedHeight;
}

void FreeTypeFace::loadFace (FontBytes bytes)
{
    ownedBytes = std::move (bytes);
    if (ownedBytes == nullptr)
        loadFace (nullptr, 0);
    else
        loadFace (ownedBytes->getData(), (int) ownedBytes->getSize());
}

void FreeTypeFace::loadFace (const void* data, int size)
{
    // The old content goes first, so that each early return below leaves a face without glyphs.
    clear();
    closeFace();
    if (data == nullptr || size <= 0 || library->handle() == nullptr)
        return;

    FT_Face f = nullptr;
    {
        const juce::ScopedLock sl (library->getFaceLock());
        if (FT_New_Memory_Face (ftLib (library), static_cast<const FT_Byte*> (data), size, 0, &f) != 0)
            return;
    }
    // Stored before the character map is chosen, so that closeFace still releases the face if the
    // next step returns early.
    face = f;

    // Without a Unicode map the font's first map is used, whatever its encoding. With neither,
    // hasCharmap stays false and loadGlyphIfPossible refuses every character.
    if (FT_Select_Charmap (f, FT_ENCODING_UNICODE) != 0)
        if (f->num_charmaps <= 0 || FT_Set_Charmap (f, f->charmaps[0]) != 0)
            return;
    hasCharmap = true;

    heightToPoints = 1.0f / unitsFactor (f);
    // Must come before the kerning pairs, which use the kerning mode and scale set here. The call
    // is virtual, so the hinted subclass also sets its pixel size at this point.
    setupScaling();

    // The ascent is passed as a fraction of the bounding box height: 1900 / 2400, about 0.79, for
    // bounds of 1900 and -500.
    const auto yMax = (float) f->bbox.yMax, yMin = (float) f->bbox.yMin;
    setCharacteristics (familyOf (f), yMax / (yMax - yMin),
                        (f->style_flags & FT_STYLE_FLAG_BOLD) != 0, (f->style_flags & FT_STYLE_FLAG_ITALIC) != 0, 0);

    if (FT_HAS_KERNING (f))
        loadKerningPairs();
}

void FreeTypeFace::loadKerningPairs()
{
    auto f = static_cast<FT_Face> (face);

    struct Mapped { FT_ULong c; FT_UInt glyph; };
    std::vector<Mapped> chars;
    FT_UInt glyph = 0;
    // FreeType sets the glyph index to 0 when no character is left, which ends the loop.
    for (auto c = FT_Get_First_Char (f, &glyph); glyph != 0; c = FT_Get_Next_Char (f, c, &glyph))
        chars.push_back ({ c, glyph });

    // Only glyphs that the kerning table names can have a pair; asking FreeType for the others
    // would return 0 for each of the n x n pairs of a large font.
    std::set<FT_UInt> lefts, rights;
    const bool filtered = kernTableGlyphs (f, lefts, rights);

    for (auto& first : chars)
    {
        // For 1000 characters with one glyph each, of which 50 appear on the left and 50 on the
        // right, this leaves 2500 kerning calls instead of a million.
        if (filtered && lefts.count (first.glyph) == 0)
            continue;
        for (auto& second : chars)
        {
            if (filtered && rights.count (second.glyph) == 0)
                continue;
            FT_Vector kerning {};
            // An error gives up on the remaining partners of this first character only; the outer
            // loop goes on with the next one.
            if (FT_Get_Kerning (f, first.glyph, second.glyph, (FT_UInt) kerningMode, &kerning) != 0)
                break;
            if (kerning.x != 0)
                addKerningPair ((juce::juce_wchar) first.c, (juce::juce_wchar) second.c, (float) kerning.x * kerningScale);
        }
    }
}

void FreeTypeFace::setupScaling()
{
    auto f = static_cast<FT_Face> (face);
    const float s = unitsFactor (f);
    // The em size cancels out, leaving 1.0059625 / (yMax - yMin): with bounds of 1900 and -500, a
    // point 1900 units up lands at about 0.796 of the font height.
    outlineScale = (1.0f / (float) f->units_per_EM) * s;
    kerningScale = s / (float) (f->ascender - f->descender);
    kerningMode = FT_KERNING_UNSCALED;
    // Without scaling, FreeType reports outline points and advances in font units, which
    // outlineScale expects.
    loadFlags = FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP;
}

bool FreeTypeFace::loadGlyphIfPossible (juce::juce_wchar character)
{
    if (face == nullptr || ! hasCharmap)
        return false;
    auto f = static_cast<FT_Face> (face);
    const auto index = FT_Get_Char_Index (f, (FT_ULong) character);
    // Index 0 stands for a character the font does not have.
    if (index == 0 || FT_Load_Glyph (f, index, loadFlags) != 0)
        return false;

    // The outline belongs to the face's single glyph slot, which the next load overwrites, so it
    // is copied into a path here. The glyph is added only at the very end; a malformed contour
    // returns false and leaves nothing behind.
    const auto& outline = f->glyph->outline;
    juce::Path path;
    auto pt = [&outline] (int i) { return juce::Point<long> (outline.points[i].x, outline.points[i].y); };
    auto tag = [&outline] (int i) { return FT_CURVE_TAG (outline.tags[i]); };
    auto fp = [] (juce::Point<long> p) { return juce::Point<float> ((float) p.x, (float) p.y); };
    auto mid = [] (juce::Point<long> a, juce::Point<long> b) { return juce::Point<long> ((a.x + b.x) / 2, (a.y + b.y) / 2); };

    int first = 0;
    for (int c = 0; c < outline.n_contours; ++c)
    {
        const int last = outline.contours[c];
        if (last < first)
            return false;

        // i and end bound the points still to be drawn. An on-curve point chosen as start is taken
        // out of that range, while off-curve points stay in it as controls.
        int i = first;
        int end = last;
        juce::Point<long> start;
        if (tag (first) == FT_CURVE_TAG_CUBIC)
            return false;
        if (tag (first) == FT_CURVE_TAG_ON)
        {
            start = pt (first);
            i = first + 1;
        }
        else if (tag (last) == FT_CURVE_TAG_ON) // conic first point, on-curve last: start there
        {
            start = pt (last);
            end = last - 1;
            i = first;
        }
        else
        {
            // With control points at both ends, the curve passes through their midpoint, so that
            // implied point becomes the start.
            start = mid (pt (first), pt (last));
            i = first;
        }

        path.startNewSubPath (fp (start));
        // True means that closeSubPath is still to be called after the loop; the curves that
        // already end in start clear it.
        bool closed = true;
        while (i <= end)
        {
            if (tag (i) == FT_CURVE_TAG_ON)
            {
                path.lineTo (fp (pt (i)));
                ++i;
            }
            else if (tag (i) == FT_CURVE_TAG_CONIC)
            {
                auto control = pt (i);
                // Follows a run of conic controls, keeping control equal to point i on each pass.
                // Two neighbouring controls imply an on-curve point halfway between them: (0, 0)
                // and (10, 20) give a curve ending at (5, 10), and the second control then shapes
                // the next curve.
                for (;;)
                {
                    if (i + 1 > end)
                    {
                        path.quadraticTo (fp (control), fp (start));
                        closed = false;
                        i = end + 1;
                        break;
                    }
                    const auto nextTag = tag (i + 1);
                    if (nextTag == FT_CURVE_TAG_CONIC)
                    {
                        const auto m = mid (control, pt (i + 1));
                        path.quadraticTo (fp (control), fp (m));
                        control = pt (i + 1);
                        ++i;
                        continue;
                    }
                    if (nextTag == FT_CURVE_TAG_ON)
                    {
                        path.quadraticTo (fp (control), fp (pt (i + 1)));
                        i += 2;
                        break;
                    }
                    return false; // a cubic point after a conic one
                }
            }
            else // cubic
            {
                // Cubic controls come in pairs; a single one makes the outline invalid.
                if (i + 1 > end || tag (i + 1) != FT_CURVE_TAG_CUBIC)
                    return false;
                // When the contour runs out after the two controls, its start serves as the end
                // point.
                if (i + 2 > end)
                {
                    path.cubicTo (fp (pt (i)), fp (pt (i + 1)), fp (start));
                    closed = false;
                    i = end + 1;
                    break;
                }
                path.cubicTo (fp (pt (i)), fp (pt (i + 1)), fp (pt (i + 2)));
                i += 3;
            }
        }
        if (closed)
            path.closeSubPath();
        first = last + 1;
    }

    // The negative factor flips the outline, as FreeType's y axis points up and JUCE's points
    // down.
    path.applyTransform (juce::AffineTransform::scale (outlineScale, -outlineScale));
    addGlyph (character, path, (float) f->glyph->advance.x * outlineScale);
    return true;
}

//==============================================================================
FreeTypeHintedFace::FreeTypeHintedFace (float height)
    : FreeTypeFace (0.0f, 0.0f), hintedHeight (height)
{
}

void FreeTypeHintedFace::setupScaling()
{
    auto f = static_cast<FT_Face> (face);
    // For height 20 the em is 17.08 pixels and the scale comes to 1 / (64 * 20) = 0.00078125. A
    // 12-pixel advance, 768 in 26.6 units, becomes 0.6, which is 12 again at height 20.
    const float p = 0.854f * hintedHeight; // the em size in pixels
    outlineScale = kerningScale = (p / hintedHeight) * (1.0f / p * 0.015625f); // 26.6 pixels to heights
    // This mode returns kerning in 26.6 pixels like the outline, so that one scale serves both.
    kerningMode = FT_KERNING_DEFAULT;
    loadFlags = FT_LOAD_NO_BITMAP | FT_LOAD_FORCE_AUTOHINT;

    // The em size in 26.6 units, rounded and at least one pixel: 17.08 gives 1093. At 72 dpi a
    // point equals a pixel, so the request is in pixels.
    const auto size = (FT_Long) juce::jmax (64, (int) (p * 64.0f + 0.5f));
    FT_Size_RequestRec request {};
    request.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
    request.width = size;
    request.height = size;
    request.horiResolution = 72;
    request.vertResolution = 72;
    FT_Request_Size (f, &request);
}

//==============================================================================
namespace
{
juce::CriticalSection registryLock;
std::atomic<FreeTypeFacesImplementation*> registryInstance { nullptr };
// Read and written only under registryLock.
bool registryBeingCreated = false;
} // namespace

FreeTypeFacesImplementation::FreeTypeFacesImplementation() : library (FreeTypeLibrary::getInstance()) {}

FreeTypeFacesImplementation::~FreeTypeFacesImplementation()
{
    const juce::ScopedLock sl (registryLock);
    // Clears the pointer only if it still names this object, so that a later getInstance builds a
    // new registry.
    if (registryInstance.load() == this)
        registryInstance = nullptr;
}

FreeTypeFacesImplementation* FreeTypeFacesImplementation::getInstance()
{
    // The common case needs no lock; the check is repeated under the lock because another thread
    // may have created the registry meanwhile.
    if (auto* existing = registryInstance.load())
        return existing;

    const juce::ScopedLock sl (registryLock);
    if (auto* existing = registryInstance.load())
        return existing;
    // The lock is re-entrant, so a call from inside the constructor on the same thread gets this
    // far. It receives null instead of starting a second registry.
    if (registryBeingCreated)
        return nullptr;

    const juce::ScopedValueSetter<bool> creating (registryBeingCreated, true);
    auto* made = new FreeTypeFacesImplementation();
    registryInstance = made;
    return made;
}

bool FreeTypeFacesImplementation::addFace (const void* data, int size, float minHeight, float maxHeight)
{
    if (data == nullptr || size <= 0)
        return false;

    // Held from the search to the insertion, so that two threads cannot both add the same bytes.
    const juce::ScopedLock sl (lock);
    // A repeated registration with another hinting range still returns true, and the new range is
    // dropped.
    for (auto& e : entries)
        if (e.bytes->getSize() == (size_t) size && std::memcmp (e.bytes->getData(), data, (size_t) size) == 0)
            return true; // registered once per process; the first entry stays the one used

    auto bytes = std::make_shared<const juce::MemoryBlock> (data, (size_t) size);
    const juce::ScopedLock faceLock (library->getFaceLock());
    FT_Face f = nullptr;
    if (library->handle() == nullptr
        || FT_New_Memory_Face (ftLib (library), static_cast<const FT_Byte*> (bytes->getData()), size, 0, &f) != 0)
        return false;

    // Flags, name and scalability must all be read before FT_Done_Face, which invalidates f. This
    // face only probes the font; createFaceFor opens its own.
    const bool scalable = FT_IS_SCALABLE (f);
    if (scalable)
        entries.push_back ({ styleFlagsOf (f), familyOf (f), minHeight, maxHeight, bytes });
    FT_Done_Face (f);
    return scalable;
}

juce::Typeface::Ptr FreeTypeFacesImplementation::createFaceFor (const juce::Font& font)
{
    const int wanted = (font.isBold() ? juce::Font::bold : 0) | (font.isItalic() ? juce::Font::italic : 0);

    Entry entry;
    {
        // The entry is copied, with its share of the bytes, so that the lock is free during the
        // slow loading and a growing vector cannot invalidate it. The first match in registration
        // order wins, and a bold request never falls back to a regular entry.
        const juce::ScopedLock sl (lock);
        auto it = std::find_if (entries.begin(), entries.end(), [&] (const Entry& e)
                                { return e.familyName == font.getTypefaceName() && e.styleFlags == wanted; });
        if (it == entries.end())
            return nullptr;
        entry = *it;
    }

    const auto h = font.getHeight();
    std::unique_ptr<FreeTypeFace> face;
    if (entry.minHintedHeight <= h && h <= entry.maxHintedHeight)
        face = std::make_unique<FreeTypeHintedFace> (h);
    else
        face = std::make_unique<FreeTypeFace> (entry.minHintedHeight, entry.maxHintedHeight);

    // Loading has to follow construction, so that the virtual setupScaling reaches the hinted
    // version. If it fails, the face is still returned, but without glyphs.
    face->loadFace (entry.bytes);
    return juce::Typeface::Ptr (face.release());
}

int FreeTypeFacesImplementation::getNumEntries() const
{
    const juce::ScopedLock sl (lock);
    return (int) entries.size();
}
