#pragma once

#include "DFD/SampleInterfaces.h"
#include "Wav24/Wav24File.h"

#include <juce_core/juce_core.h>

namespace qrm
{
/** Failures raised by the sample object itself (the file's own are in impl::Wav24Errors). */
namespace DFDSampleErrors
{
inline constexpr const char* source = "Thalvern/src/DFD/DFDSample";
inline constexpr impl::ErrorSite regionOutside { "sample region lies outside the file data!", 64 };
inline constexpr impl::ErrorSite loopOutside { "loop start lies outside the sample!", 72 };
inline constexpr impl::ErrorSite preloadFailed { "can not open file", 113 };
} // namespace DFDSampleErrors

/** One playable region of a sample file with its preloaded head.

    Built on the sample-loading thread; immutable afterwards (but for its reference count), so
    the audio thread reads the preload and the disk-reading thread asks for file offsets
    without locks. Holders keep counted references (DFDSample::Ptr). */
class DFDSample : public juce::ReferenceCountedObject, public IODevice, public InplaceXFader::Buffer
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DFDSample>;

    /** Frames that the preload holds beyond the configured preload size (18000 bytes). */
    static constexpr int extraPreloadBytes = 18000;
    /** How far a looping sample streams: practically without end. */
    static constexpr int64_t loopingStreamLimit = (int64_t (1) << 44) - 1;

    /** Opens the file and preloads the head of the region.
        lengthFrames -1: to the end of the data; loopStartFrame -1: no loop.
        Throws qrm::Exception on a bad file or region, std::bad_alloc when memory runs out.
        Touches the disk: never on the audio thread. */
    DFDSample (const juce::File& file, int64_t startFrame, int64_t lengthFrames, int preloadBytes,
               int64_t loopStartFrame);

    /** The same with the file opened already (`file`, taken over), reading the head into `head`
        when it holds at least headBytesFor (preloadBytes, the region's length) bytes (a block
        made and touched ahead, on another thread); otherwise into a block of its own. */
    DFDSample (impl::Wav24File&& file, int64_t startFrame, int64_t lengthFrames, int preloadBytes,
               int64_t loopStartFrame, juce::HeapBlock<uint8_t> head, size_t headBytes);
    ~DFDSample() override;

    // In-memory reads of the preload (audio thread safe).
    int readFloat (float*& out, int64_t& position, unsigned& count) const noexcept override;
    int readRaw (uint8_t*& out, int64_t& position, int& count) const noexcept override;
    int readInt (int32_t*& out, int64_t& position, int& count) const noexcept override;

    // What the disk-reading thread asks.
    juce::File getFile() const override { return m_file.getPath(); }
    int64_t getLengthBytes() const override { return m_region.lengthFrames * 3; }
    int64_t getFileOffset() const override { return m_file.getDataOffset() + m_region.startFrame * 3; }
    int64_t getLoopStartBytes() const override { return m_region.loopStartFrame * 3; }

    /** First frame of the sample within the file's data. */
    int64_t getStartFrame() const noexcept { return m_region.startFrame; }
    /** Length in frames. */
    int64_t getLengthFrames() const noexcept { return m_region.lengthFrames; }
    /** Loop start relative to the sample's first frame, -1 when it does not loop. */
    int64_t getLoopStartFrame() const noexcept { return m_region.loopStartFrame; }
    /** True when the sample loops. */
    bool isLooping() const noexcept { return m_region.loops(); }
    /** Frames held in memory from frame 0 on. */
    int getPreloadLength() const noexcept { return m_preloadLength; }
    /** The preload, preload length x 3 bytes. */
    const uint8_t* getPreloadData() const noexcept { return m_preload.get(); }
    /** Frame index mapped through the loop. */
    int64_t mapFrame (int64_t index) const noexcept { return m_region.mapFrame (index); }
    /** Where streaming ends: the length, or practically never for a looping sample. */
    int64_t getStreamingLimit() const noexcept { return isLooping() ? loopingStreamLimit : m_region.lengthFrames; }
    /** The opened file. */
    const impl::Wav24File& getWav24File() const noexcept { return m_file; }

    /** Reads count frames from frame first (mapped through the loop) straight from the file,
        bypassing the preload: the direct read path. Touches the disk: never on the audio thread. */
    impl::ReadStatus readFrames (int64_t first, int64_t count, uint8_t* dest,
                                 int64_t* framesDelivered = nullptr) const;

    /** Preload length in frames for a sample of the given length and configured size. */
    static int64_t preloadFramesFor (int preloadBytes, int64_t lengthFrames) noexcept;
    /** Bytes of the head block of a sample of the given length (at least one frame's). */
    static size_t headBytesFor (int preloadBytes, int64_t lengthFrames) noexcept;

    /** Link of the process-wide list of samples whose last reference was dropped where they
        must not be deleted (the audio thread, see DFDSampleReader): used only after the count
        reached zero, by the one thread that then owns the sample. */
    DFDSample* deferredDeletionNext = nullptr;

private:
    impl::Wav24File m_file;
    impl::Region m_region;
    int m_preloadLength = 0;
    juce::HeapBlock<uint8_t> m_preload;

    JUCE_DECLARE_NON_COPYABLE (DFDSample)
};
} // namespace qrm
