#pragma once

#include <juce_core/juce_core.h>

/** The catalogue files of a sample library folder and the checks that keep catalogue entries
    inside it. Each throws a juce::String message on failure. Not for the audio thread. */
namespace SampleCatalogue
{
inline constexpr const char* xmlName = ".audiocat_xml";   ///< plain catalogue
inline constexpr const char* packedName = "config";       ///< 17-byte header, then a zlib stream
inline constexpr int packedHeaderBytes = 17;
inline constexpr juce::int64 maxCatalogueBytes = 64 * 1024 * 1024;   ///< cap of the inflated (and plain) text

/** The catalogue's XML text: ".audiocat_xml" when it is a regular file, else the inflated
    "config". packed tells which one was used. Either is UTF-8 (with or without a byte-order
    mark) or UTF-16 of either byte order with its byte-order mark; other bytes are refused. */
juce::String readText (const juce::File& folder, bool& packed);

/** Inflates a zlib stream (RFC 1950), refusing output beyond maxBytes. */
juce::MemoryBlock inflate (const void* data, size_t size, juce::int64 maxBytes);

/** The merge file that a catalogue "name" names inside the folder: a relative path of safe
    components (no absolute path, "..", "~" or control characters) that stays inside the folder,
    naming a regular file (a FIFO or device would block the loader). */
juce::File resolveMergeFile (const juce::File& folder, const juce::String& name);

/** True when the folder still looks like a sample library: it exists and has a catalogue. */
bool looksLikeLibrary (const juce::File& folder);

/** True for an existing regular file (not a folder, FIFO, socket or device). */
bool isRegularFile (const juce::File& file);

/** The loading-page text of a sample name (cut at "rr", last component, disguised), without the
    four random hex digits. */
juce::String loadingMessageOf (const juce::String& sampleName);
} // namespace SampleCatalogue
