/*
 * Gathers 24-bit frames as packed three-byte data and builds a complete sample file in memory
 * before anything reaches the disk. Samples share one byte buffer, whose size alone tells where
 * the next one starts. The file image is a header for the chosen layout followed by that buffer
 * unchanged, and it reaches the target through a temporary file that is renamed at the end.
 */
#include "SampleFileWriter.h"

#include "DFD/SampleInterfaces.h"

namespace qrm
{
namespace
{
void put32 (juce::MemoryOutputStream& out, uint32_t v)
{
    out.writeInt ((int) v);   // JUCE writes little-endian
}

void putTag (juce::MemoryOutputStream& out, const char* tag)
{
    out.write (tag, 4);
}
} // namespace

int64_t SampleFileWriter::addSample (const int32_t* frames, size_t numFrames)
{
    // The whole run is checked before the buffer grows, so a refused sample leaves the earlier
    // data and later start frames as they were.
    for (size_t i = 0; i < numFrames; ++i)
        if (frames[i] < minValue || frames[i] > maxValue)
            return -1;

    // Taken before the resize, since the frame count comes from the buffer's size: with 9 bytes
    // held, the new sample starts at frame 3.
    const int64_t start = getNumFrames();
    const size_t base = m_data.size();
    m_data.resize (base + numFrames * 3);
    for (size_t i = 0; i < numFrames; ++i)
        Sample24::store (frames[i], m_data.data() + base + i * 3);
    return start;
}

juce::MemoryBlock SampleFileWriter::toBytes (SampleFileFormat format, int sampleRate) const
{
    juce::MemoryOutputStream out;
    const auto dataBytes = (uint64_t) m_data.size();

    if (format == SampleFileFormat::qrms)
    {
        putTag (out, "QRMS");
        out.writeInt64 ((juce::int64) dataBytes);
        // The tag and length fill bytes 0 to 11, so 51 zeros put the data at byte 63.
        for (int i = 12; i < 63; ++i)
            out.writeByte (0);
        out.write (m_data.data(), m_data.size());
    }
    else
    {
        jassert (dataBytes <= 0x7ffffff0u);
        const uint32_t pad = (uint32_t) (dataBytes & 1);
        putTag (out, "RIFF");
        // Counts everything after this field: 12 data bytes give 4 + 24 + 20 = 48, and 3 bytes
        // with their pad give 40.
        put32 (out, (uint32_t) (4 + (8 + 16) + (8 + dataBytes + pad)));
        putTag (out, "WAVE");
        putTag (out, "fmt ");
        put32 (out, 16);
        out.writeShort (1);                          // PCM
        out.writeShort (1);                          // mono
        put32 (out, (uint32_t) sampleRate);
        put32 (out, (uint32_t) sampleRate * 3);      // bytes per second
        out.writeShort (3);                          // bytes per frame
        out.writeShort (24);                         // bits per sample
        putTag (out, "data");
        put32 (out, (uint32_t) dataBytes);
        out.write (m_data.data(), m_data.size());
        if (pad != 0)
            out.writeByte (0);
    }
    return out.getMemoryBlock();
}

juce::Result SampleFileWriter::writeTo (const juce::File& target, SampleFileFormat format, int sampleRate) const
{
    if (format == SampleFileFormat::riff && m_data.size() > 0x7ffffff0u)
        return juce::Result::fail ("too much sample data for a RIFF file: " + target.getFullPathName());

    const auto bytes = toBytes (format, sampleRate);
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    {
        // The inner scope closes the stream before the size check and the rename.
        juce::FileOutputStream stream (temp.getFile());
        if (! stream.openedOk())
            return juce::Result::fail ("cannot write " + temp.getFile().getFullPathName() + ": "
                                       + stream.getStatus().getErrorMessage());
        if (! stream.write (bytes.getData(), bytes.getSize()))
            return juce::Result::fail ("cannot write " + temp.getFile().getFullPathName());
        // Written bytes may still sit in the stream's buffer, so a full disk may show only after
        // this flush.
        stream.flush();
        if (stream.getStatus().failed())
            return juce::Result::fail ("cannot write " + temp.getFile().getFullPathName() + ": "
                                       + stream.getStatus().getErrorMessage());
    }
    if (temp.getFile().getSize() != (juce::int64) bytes.getSize())
        return juce::Result::fail ("short write to " + temp.getFile().getFullPathName());
    // On an early return the temporary file's destructor deletes it, and the target is untouched.
    if (! temp.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("cannot replace " + target.getFullPathName());
    return juce::Result::ok();
}

juce::Result SampleFileWriter::writeFile (const juce::File& target, SampleFileFormat format,
                                          const std::vector<int32_t>& frames, int sampleRate)
{
    SampleFileWriter writer;
    if (writer.addSample (frames) < 0)
        return juce::Result::fail ("sample value outside the 24-bit range for " + target.getFullPathName());
    return writer.writeTo (target, format, sampleRate);
}
} // namespace qrm
