#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace qrm::impl
{
/** Where a sample-file failure is raised: the message and the line reported with it. */
struct ErrorSite
{
    const char* message;
    int line;
};

/** Every failure of opening a sample file, with the text it reports. Tests walk this table. */
namespace Wav24Errors
{
inline constexpr const char* source = "Thalvern/src/Wav24/Wav24File";
inline constexpr ErrorSite tableOpenFailed { "file not exises!", 31 };
inline constexpr ErrorSite fileMissing { "file not exises!", 39 };
inline constexpr ErrorSite headerOpenFailed { " can't be open!", 45 }; // preceded by "sample file:" + path
inline constexpr ErrorSite seekFailed { "file seek fail!", 50 };
inline constexpr ErrorSite magicUnreadable { "file read fail!", 53 };
inline constexpr ErrorSite qrmsLengthBad { "sample data runs past the end of the file!", 60 };
inline constexpr ErrorSite riffSizeBad { "file is strange!", 72 };
inline constexpr ErrorSite waveUnreadable { "file read fail!", 74 };
inline constexpr ErrorSite notWave { "file is not WAVE file!", 75 };
inline constexpr ErrorSite chunkIdUnreadable { "file read fail!", 80 };
inline constexpr ErrorSite chunkSizeBad { "file is strange!", 82 };
inline constexpr ErrorSite not24Bit { "file is not 24bit wav!", 86 };
inline constexpr ErrorSite dataPastEnd { "data chunk runs past the end of the file!", 88 };
inline constexpr ErrorSite noDataChunk { "bad WAVE file!", 93 };
inline constexpr ErrorSite notRiff { "file is not RIFF file!", 97 };
} // namespace Wav24Errors

/** Byte offset of the sample data in a "QRMS" file. */
inline constexpr int64_t qrmsDataOffset = 63;

/** Result of reading frames from a sample file. */
enum class ReadStatus
{
    delivered = 0,   ///< every frame asked for came
    endOfData = 1,   ///< the end of the region (or of the data) was reached
    failure = 2      ///< the file is gone, replaced or unreadable
};

/** A region of a file's 24-bit data: first frame, length and loop start (-1: no loop). */
struct Region
{
    int64_t startFrame = 0;
    int64_t lengthFrames = 0;
    int64_t loopStartFrame = -1;

    bool loops() const noexcept { return loopStartFrame >= 0; }

    /** Maps a frame index of the sample through its loop: an index at or past the length
        becomes loop start + (index - loop start) modulo (length - loop start). */
    int64_t mapFrame (int64_t index) const noexcept
    {
        if (loops() && index >= lengthFrames)
            return loopStartFrame + (index - loopStartFrame) % (lengthFrames - loopStartFrame);
        return index;
    }
};

/** An opened sample file, either layout: recognises the header, finds the 24-bit mono data and
    reads frames from it. Holds one use of the file's shared stream (the open-stream table) for
    its whole life. Not for the audio thread. */
class Wav24File
{
public:
    /** Opens and checks the file. Throws qrm::Exception (see Wav24Errors) on any failure; the
        header's sizes are checked against the file size before they are used. */
    explicit Wav24File (const juce::File& path);
    ~Wav24File();

    Wav24File (const Wav24File&) = delete;
    Wav24File& operator= (const Wav24File&) = delete;
    /** Takes over the other's opening and its use of the shared stream (the other holds none
        afterwards). */
    Wav24File (Wav24File&& other) noexcept;
    Wav24File& operator= (Wav24File&&) = delete;

    /** The file's path. */
    const juce::File& getPath() const noexcept { return m_path; }
    /** The file's size in bytes at opening (0 when unknown). */
    int64_t getFileSize() const noexcept { return m_fileSize; }
    /** The modification time at opening, whole seconds in milliseconds (0 when unknown). */
    int64_t getModificationTime() const noexcept { return m_modificationTime; }
    /** Byte position of the first data byte. */
    int64_t getDataOffset() const noexcept { return m_dataOffset; }
    /** Data length in bytes. */
    int64_t getDataLength() const noexcept { return m_dataLength; }
    /** Data length in whole frames. */
    int64_t getDataFrames() const noexcept { return m_dataLength / 3; }
    /** True while the file's stream comes from the open-stream table. */
    bool usesSharedHandle() const noexcept { return m_sharedHandle; }

    /** Reads count frames of a region from frame index first (mapped through the region's
        loop) into dest (count x 3 bytes). framesDelivered receives the frames written.
        Checks that the file is still the one opened (present, same time and size) first.
        A negative first frame or count is a failure, a first frame past the end of a region
        without loop the end of data (nothing read). Touches the disk: never on the audio thread. */
    ReadStatus readFrames (const Region& region, int64_t first, int64_t count, uint8_t* dest,
                           int64_t* framesDelivered = nullptr) const;

private:
    void open();
    bool isStillTheOpenedFile() const;
    ReadStatus readSpan (juce::InputStream& stream, int64_t bytePosition, int64_t frames,
                         uint8_t* dest, int64_t& bytesRead) const;

    bool m_sharedHandle = true;
    bool m_holdsTableUse = false;
    juce::File m_path;
    int64_t m_fileSize = 0;
    int64_t m_modificationTime = 0;
    int64_t m_dataOffset = 0;
    int64_t m_dataLength = 0;
};

/** Whole-second modification time in milliseconds, 0 when the file system gives none. */
int64_t wholeSecondModificationTime (const juce::File& file);
} // namespace qrm::impl
