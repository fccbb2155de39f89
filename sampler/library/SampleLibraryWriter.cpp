/*
 * Gathers samples and their catalogue entries per merge file in memory, then writes a folder that
 * SamplePatch::loadCatalogue can read back. A merge's frames reach the disk either early through
 * writeMerge or at the end through write, which saves the catalogue last so that it follows the
 * merge files it names. The element names, the packed header length and the .wav to .qrmw renaming
 * have to stay in step with the loader.
 */
#include "SampleLibraryWriter.h"

#include "AtomicFileSave.h"
#include "SampleCatalogue.h"

#include <zlib.h>

// Registers an unknown name in both containers together, which is why m_merges.at() finds every
// name taken from m_order. The vector keeps the order of first use, as the map sorts by name; map
// references stay valid while other merges are added.
SampleLibraryWriter::Merge& SampleLibraryWriter::mergeNamed (const juce::String& name)
{
    auto found = m_merges.find (name);
    if (found == m_merges.end())
    {
        m_order.push_back (name);
        found = m_merges.emplace (name, Merge()).first;
    }
    return found->second;
}

bool SampleLibraryWriter::add (const juce::String& mergeName, const juce::String& sampleName,
                               const std::vector<std::int32_t>& frames)
{
    auto& merge = mergeNamed (mergeName);
    const auto start = merge.frames.addSample (frames);
    if (start < 0)
        return false;
    // Reached only for accepted frames, so a refused sample leaves neither an entry nor a count,
    // though its merge stays registered.
    merge.entries.push_back ({ sampleName, start, (juce::int64) frames.size() });
    ++m_numSamples;
    return true;
}

void SampleLibraryWriter::addEntry (const juce::String& mergeName, const juce::String& sampleName, juce::int64 start,
                                    juce::int64 length)
{
    mergeNamed (mergeName).entries.push_back ({ sampleName, start, length });
    ++m_numSamples;
}

juce::int64 SampleLibraryWriter::getNumFrames() const noexcept
{
    juce::int64 n = 0;
    for (const auto& [name, merge] : m_merges)
        n += merge.frames.getNumFrames();
    return n;
}

juce::String SampleLibraryWriter::catalogueXml() const
{
    juce::XmlElement root ("sample_catalogue");
    for (const auto& name : m_order)
    {
        auto* merge = root.createNewChildElement ("merge_file");
        merge->setAttribute ("name", name);
        for (const auto& e : m_merges.at (name).entries)
        {
            auto* src = merge->createNewChildElement ("src_file");
            src->setAttribute ("name", e.name);
            // Passed as text because XmlElement takes numbers only as int or double, and these are
            // 64-bit.
            src->setAttribute ("startInBigFile", juce::String (e.start));
            src->setAttribute ("length", juce::String (e.length));
        }
    }
    return root.toString();
}

juce::MemoryBlock SampleLibraryWriter::pack (const juce::String& xml)
{
    static const char header[SampleCatalogue::packedHeaderBytes + 1] = "GorvanthCatalog01";
    const auto* text = xml.toRawUTF8();
    const auto size = (uLong) xml.getNumBytesAsUTF8();
    // compressBound gives the worst-case size; compress2 then lowers packedSize to the bytes
    // really used, and just those are appended.
    std::vector<Bytef> packed (compressBound (size));
    uLongf packedSize = (uLongf) packed.size();
    if (compress2 (packed.data(), &packedSize, (const Bytef*) text, size, 9) != Z_OK)
        return {};
    juce::MemoryBlock block (header, (size_t) SampleCatalogue::packedHeaderBytes);
    block.append (packed.data(), packedSize);
    return block;
}

juce::Result SampleLibraryWriter::writeMergeFile (const juce::File& folder, const juce::String& name, const Merge& merge,
                                                  Catalogue catalogue, qrm::SampleFileFormat layout)
{
    // loadCatalogue makes the same replacement for a packed library: "Strings/a.wav" stays so in
    // the catalogue while the file on disk is "Strings/a.qrmw".
    const auto onDisk = catalogue == Catalogue::packed ? name.replace (".wav", ".qrmw") : name;
    const auto file = folder.getChildFile (onDisk);
    if (! file.getParentDirectory().isDirectory() && ! file.getParentDirectory().createDirectory())
        return juce::Result::fail ("cannot create the folder " + file.getParentDirectory().getFullPathName());
    return merge.frames.writeTo (file, layout);
}

// Add all of a merge's samples before calling this: success swaps in an empty frame writer and
// sets written, after which write() passes the merge over. On failure the frames are kept, so the
// call can be repeated. Use the same catalogue kind here as in write(), since it decides the
// file's extension.
juce::Result SampleLibraryWriter::writeMerge (const juce::File& folder, const juce::String& mergeName, Catalogue catalogue,
                                              qrm::SampleFileFormat layout)
{
    auto& merge = mergeNamed (mergeName);
    if (! folder.isDirectory() && ! folder.createDirectory())
        return juce::Result::fail ("cannot create the folder " + folder.getFullPathName());
    auto result = writeMergeFile (folder, mergeName, merge, catalogue, layout);
    if (result.wasOk())
    {
        merge.written = true;
        merge.frames = qrm::SampleFileWriter();
    }
    return result;
}

juce::Result SampleLibraryWriter::write (const juce::File& folder, Catalogue catalogue,
                                         qrm::SampleFileFormat layout) const
{
    if (! folder.isDirectory() && ! folder.createDirectory())
        return juce::Result::fail ("cannot create the folder " + folder.getFullPathName());
    for (const auto& name : m_order)
    {
        const auto& merge = m_merges.at (name);
        if (merge.written || merge.frames.getNumFrames() == 0)
            continue;   // written already, or catalogue entries only (damaged-catalogue fixtures)
        if (auto r = writeMergeFile (folder, name, merge, catalogue, layout); r.failed())
            return r;
    }
    const auto xml = catalogueXml();
    const auto outcome = catalogue == Catalogue::xml
                             ? AtomicFileSave::saveText (folder.getChildFile (SampleCatalogue::xmlName), xml)
                             : AtomicFileSave::save (folder.getChildFile (SampleCatalogue::packedName), pack (xml));
    return outcome.ok() ? juce::Result::ok() : juce::Result::fail ("cannot write the catalogue: " + outcome.reason);
}
