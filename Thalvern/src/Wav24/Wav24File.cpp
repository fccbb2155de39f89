#include "Wav24File.h"

#include "QrmException.h"
#include "Wav24FileHandleManager.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace qrm::impl
{
namespace
{
[[noreturn]] void fail (const ErrorSite& site)
{
    throw qrm::Exception (site.message, Wav24Errors::source, site.line);
}

[[noreturn]] void fail (const juce::String& message, int line)
{
    throw qrm::Exception (message, Wav24Errors::source, line);
}

int32_t readLittle32 (const uint8_t* b) noexcept
{
    return (int32_t) ((uint32_t) b[0] | ((uint32_t) b[1] << 8) | ((uint32_t) b[2] << 16) | ((uint32_t) b[3] << 24));
}

int64_t readLittle64 (const uint8_t* b) noexcept
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | b[i];
    return (int64_t) v;
}

bool tagIs (const uint8_t* b, const char* tag) noexcept
{
    return std::memcmp (b, tag, 4) == 0;
}

/** True when a plausible chunk header starts at `position`: four printable ASCII characters and
    a size above 0 that fits in the rest of the file. Moves the stream. */
bool chunkHeaderAt (juce::InputStream& stream, int64_t position, int64_t totalLength)
{
    uint8_t bytes[8] = {};
    if (position < 0 || position > totalLength - 8 || ! stream.setPosition (position) || stream.read (bytes, 8) != 8)
        return false;
    for (int i = 0; i < 4; ++i)
        if (bytes[i] < 0x20 || bytes[i] > 0x7e)
            return false;
    const int32_t size = readLittle32 (bytes + 4);
    return size > 0 && (int64_t) size <= totalLength - position - 8;
}
} // namespace

int64_t wholeSecondModificationTime (const juce::File& file)
{
    const auto ms = file.getLastModificationTime().toMilliseconds();
    return ms > 0 ? (ms / 1000) * 1000 : 0;
}

Wav24File::Wav24File (const juce::File& path)
    : m_path (path)
{
    try
    {
        open();
    }
    catch (...)
    {
        // The destructor does not run for a constructor that throws: give the table use back.
        if (m_holdsTableUse)
            SafeWav24FileHandleManager::getInstance().release (m_path);
        throw;
    }
}

Wav24File::Wav24File (Wav24File&& other) noexcept
    : m_sharedHandle (other.m_sharedHandle),
      m_holdsTableUse (std::exchange (other.m_holdsTableUse, false)),
      m_path (other.m_path),
      m_fileSize (other.m_fileSize),
      m_modificationTime (other.m_modificationTime),
      m_dataOffset (other.m_dataOffset),
      m_dataLength (other.m_dataLength)
{
}

Wav24File::~Wav24File()
{
    if (m_holdsTableUse)
        SafeWav24FileHandleManager::getInstance().release (m_path);
}

void Wav24File::open()
{
    m_sharedHandle = true;

    if (! SafeWav24FileHandleManager::getInstance().acquire (m_path))
    {
        m_sharedHandle = false;
        fail (Wav24Errors::tableOpenFailed);
    }
    m_holdsTableUse = true;

    if (m_path.getFullPathName().isEmpty() || ! m_path.existsAsFile())
        fail (Wav24Errors::fileMissing);

    juce::FileInputStream header (m_path);
    if (! header.openedOk())
        fail ("sample file:" + m_path.getFullPathName() + Wav24Errors::headerOpenFailed.message,
              Wav24Errors::headerOpenFailed.line);

    if (! header.setPosition (0))
        fail (Wav24Errors::seekFailed);

    const int64_t totalLength = header.getTotalLength();

    uint8_t magic[5] = {};
    if (header.read (magic, 4) <= 0)
        fail (Wav24Errors::magicUnreadable);

    if (tagIs (magic, "QRMS"))
    {
        uint8_t lengthBytes[8] = {};
        const int got = header.read (lengthBytes, 8);
        const int64_t length = got == 8 ? readLittle64 (lengthBytes) : 0;

        // The length is outside input: it must fit in the file behind the header.
        if (length < 0 || length > std::max<int64_t> (0, totalLength - qrmsDataOffset))
            fail (Wav24Errors::qrmsLengthBad);

        m_dataLength = length;
        m_dataOffset = header.setPosition (qrmsDataOffset) ? qrmsDataOffset : -1;
    }
    else if (tagIs (magic, "RIFF"))
    {
        uint8_t word[4] = {};
        if (header.read (word, 4) < 4 || readLittle32 (word) == 0)
            fail (Wav24Errors::riffSizeBad);

        std::memset (word, 0, sizeof (word));
        if (header.read (word, 4) <= 0)
            fail (Wav24Errors::waveUnreadable);
        if (! tagIs (word, "WAVE"))
            fail (Wav24Errors::notWave);

        // The chunk walk. Sizes come from the file: a zero or negative size is refused (it
        // could never advance), every skip moves forwards by at least one byte, and a skip
        // that lands past the end stops the walk with "bad WAVE file!".
        for (;;)
        {
            const int64_t position = header.getPosition();
            if (position >= totalLength)
                fail (Wav24Errors::noDataChunk);

            uint8_t id[4] = {};
            if (header.read (id, 4) <= 0)
                fail (Wav24Errors::chunkIdUnreadable);

            std::memset (word, 0, sizeof (word));
            const int sizeBytes = header.read (word, 4);
            const int32_t size = readLittle32 (word);
            if (sizeBytes < 4 || size <= 0)
                fail (Wav24Errors::chunkSizeBad);

            if (tagIs (id, "data"))
            {
                if (size < 3 || size % 3 != 0)
                    fail (Wav24Errors::not24Bit);
                if ((int64_t) size > totalLength - header.getPosition())
                    fail (Wav24Errors::dataPastEnd);
                m_dataOffset = header.getPosition();
                m_dataLength = size;
                break;
            }

            // RIFF pads an odd chunk body with one byte, but some writers leave the pad out and
            // the walk has always gone on right behind the body. Both layouts exist in the
            // libraries: the next chunk starts right behind the body unless no chunk header
            // starts there and one starts one byte later.
            int64_t next = header.getPosition() + (int64_t) size;
            if ((size & 1) != 0 && ! chunkHeaderAt (header, next, totalLength) && chunkHeaderAt (header, next + 1, totalLength))
                ++next;
            if (next >= totalLength || ! header.setPosition (next))
                fail (Wav24Errors::noDataChunk);
        }
    }
    else
    {
        fail (Wav24Errors::notRiff);
    }

    m_modificationTime = wholeSecondModificationTime (m_path);
    m_fileSize = std::max<int64_t> (0, m_path.getSize());
}

bool Wav24File::isStillTheOpenedFile() const
{
    return m_path.getFullPathName().isNotEmpty() && m_path.existsAsFile()
           && wholeSecondModificationTime (m_path) == m_modificationTime;
}

ReadStatus Wav24File::readSpan (juce::InputStream& stream, int64_t bytePosition, int64_t frames,
                                uint8_t* dest, int64_t& bytesRead) const
{
    bytesRead = 0;
    if (! stream.setPosition (m_dataOffset) || stream.getTotalLength() != m_fileSize)
        return ReadStatus::failure;   // moved, truncated or replaced

    if (frames == 0)
        return bytePosition >= m_dataLength ? ReadStatus::endOfData : ReadStatus::delivered;

    const int64_t wanted = frames * 3;
    int64_t left = m_dataLength - bytePosition;
    for (int attempt = 0; attempt < 50 && bytesRead < wanted && left > 0; ++attempt)
    {
        if (! stream.setPosition (m_dataOffset + bytePosition + bytesRead))
            continue;
        const auto chunk = (int) std::min<int64_t> ({ wanted - bytesRead, left, 1 << 30 });
        const int got = stream.read (dest + bytesRead, chunk);
        if (got > 0)
        {
            bytesRead += got;
            left -= got;
        }
    }

    if (bytesRead == wanted || left <= 0)
        return bytePosition + bytesRead >= m_dataLength ? ReadStatus::endOfData : ReadStatus::delivered;
    return ReadStatus::failure;
}

ReadStatus Wav24File::readFrames (const Region& region, int64_t first, int64_t count, uint8_t* dest,
                                  int64_t* framesDelivered) const
{
    int64_t delivered = 0;
    auto status = ReadStatus::delivered;

    // The first frame and the count come from callers that take them from a catalogue: check
    // them before any arithmetic on them can overflow.
    if (first < 0 || count < 0 || region.lengthFrames <= 0)
    {
        if (framesDelivered != nullptr)
            *framesDelivered = 0;
        return first < 0 || count < 0 ? ReadStatus::failure : ReadStatus::endOfData;
    }
    if (! region.loops() && first >= region.lengthFrames)
    {
        if (framesDelivered != nullptr)
            *framesDelivered = 0;
        return ReadStatus::endOfData;
    }
    count = std::min (count, std::numeric_limits<int64_t>::max() - first);
    int64_t index = first;

    while (count > 0)
    {
        const int64_t mapped = region.mapFrame (index);
        const int64_t n = std::max<int64_t> (0, std::min (count, region.lengthFrames - mapped));

        if (! isStillTheOpenedFile())
        {
            status = ReadStatus::failure;
            break;
        }

        const int64_t bytePosition = (region.startFrame + mapped) * 3;
        int64_t bytesRead = 0;
        auto readWith = [&] (juce::InputStream& stream)
        { status = readSpan (stream, bytePosition, n, dest, bytesRead); };

        if (m_sharedHandle)
        {
            if (! SafeWav24FileHandleManager::getInstance().withStream (m_path, readWith))
                status = ReadStatus::failure;
        }
        else
        {
            juce::FileInputStream stream (m_path);
            if (stream.openedOk())
                readWith (stream);
            else
                status = ReadStatus::failure;
        }

        const int64_t frames = bytesRead / 3;
        if (status != ReadStatus::failure && mapped + frames >= region.lengthFrames)
            status = ReadStatus::endOfData;

        dest += frames * 3;
        index += frames;
        count -= frames;
        delivered += frames;

        if (status == ReadStatus::failure || frames == 0)
            break;
        if (status == ReadStatus::endOfData)
        {
            if (! region.loops())
                break;
            status = ReadStatus::delivered;   // a loop goes on from its loop start
        }
    }

    if (framesDelivered != nullptr)
        *framesDelivered = delivered;
    return status;
}
} // namespace qrm::impl
