#pragma once

#include "AsyncFileReadManager.h"
#include "DFD/DFDSample.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace qrm
{
/** Plays one DFDSample for one layer of one voice: its frames come as floats, first from the
    sample's preloaded head, then from a ring that "SampleReadingThread" keeps filled.

    How a voice uses it:

        AsyncFileReadManager::User disk;                       // held by the engine
        DFDSampleReader::Ptr reader = new DFDSampleReader (disk.get());   // with the voice, off the audio thread
        ...
        reader->setSample (sample, startFrame, offset);        // audio thread, at note start
        int status = reader->read (out, numFrames);            // audio thread, every block
        reader->setSample (nullptr, 0, -1);                    // idle (or just start the next sample)

    read() always fills exactly numFrames floats and returns:
        DFDSampleReader::delivered (0)    every frame came;
        DFDSampleReader::ended (1)        no sample, or the end was reached; the rest is zero;
        DFDSampleReader::diskFailure (2)  the file could not be read for this sample; the rest is zero
                                          (and stays so until the next setSample);
        DFDSampleReader::dataLate (3)     the disk has not delivered yet; the rest is zero; a later
                                          read continues where this one stopped.

    The start frame plus the offset should lie within the preload (the preload covers the first
    (preload kB x 1024 + 18000) / 3 frames); a later start works too but streams from disk first.

    Real-time rules: setSample and read never allocate, lock, wait or touch a file (unless a
    wait flag is set and true: offline rendering), never log; they never delete a sample either
    (unless offline, reading late data itself): replaced samples are
    handed to the disk thread in 64 slots, and when those are full (the disk thread paused or
    stuck) a last reference is dropped without deleting and the sample is put on a lock-free
    list that the disk thread empties.

    Lifetime: the reader is reference counted. The owner's Ptr is one reference (taking it marks
    the reader as owned), the disk thread's registration the other. Dropping the owner's
    reference (off the audio thread) is all the owner does: the disk thread deletes the reader
    at its next pass, or the manager releases it when it goes away. */
class DFDSampleReader : public AsyncFileReadManager::WaitObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DFDSampleReader>;

    /** Results of read(). */
    enum Status
    {
        delivered = 0,
        ended = 1,
        diskFailure = 2,
        dataLate = 3
    };

    /** Frames of one disk request at most (the free space of the ring bounds it too). */
    static constexpr int requestSizeFrames = 48000;
    /** Frames of the ring (it holds at most one less): 170 ms at 48 kHz. The reader asks for a
        refill when it falls below half, so a refill has 85 ms (more than a timed pass) to arrive;
        the disk thread answers the ask at once. */
    static constexpr int ringCapacityFrames = 8192;
    /** Replaced samples that can wait for the disk thread to release them. */
    static constexpr int retiredSlots = 64;

    /** Allocates the ring and registers with the manager. Throws std::bad_alloc.
        Not on the audio thread. */
    explicit DFDSampleReader (AsyncFileReadManager& manager);
    ~DFDSampleReader() override;

    /** Audio thread: starts playing sample (or nothing for nullptr) at max(startFrame, 0) + max(offset, 0). */
    void setSample (DFDSample* sample, int64_t startFrame, int32_t offset) noexcept;
    /** Audio thread: the same from a counted reference. */
    void setSample (const DFDSample::Ptr& sample, int64_t startFrame, int32_t offset) noexcept
    {
        setSample (sample.get(), startFrame, offset);
    }

    /** Audio thread: fills exactly count floats; returns a Status (see the class comment). */
    int read (float* out, int count) noexcept;

    /** Audio thread: true while a sample is set. */
    bool hasSample() const noexcept { return m_current != nullptr; }
    /** Audio thread: the sample being played, or nullptr. */
    DFDSample* getSample() const noexcept { return m_current; }
    /** Audio thread: next frame read() will deliver (not wrapped through the loop). */
    int64_t getPlayPosition() const noexcept { return m_playPosition; }

    /** A flag that lets read() wait for late data while it is true: for rendering that must not
        drop data (offline). It then reads the late data itself, as the disk thread would
        (AsyncFileReadManager::serveNow), or, while the disk thread is serving this reader,
        sleeps until that read is delivered. None by default. */
    void setWaitFlag (const std::atomic<bool>* flag) noexcept { m_waitFlag = flag; }

    // Disk thread side (AsyncFileReadManager only).
    bool getNextRequest (IODevice*& device, int64_t& bytePosition, int32_t& byteCount) override;
    void onDataRead (IODevice* device, const uint8_t* bytes, int32_t byteCount) override;
    void onReadFailed (IODevice* device) override;
    bool continuesAcrossLoop() const override;

    /** Deletes the samples whose last reference went on the audio thread (see retire); returns
        how many. The disk thread calls it at every request; never on the audio thread. */
    static int deleteDeferredSamples();

    /** Readers alive in the process (for leak checks in tests). */
    static int getNumLiveReaders() noexcept;

private:
    void retire (DFDSample* sample) noexcept;
    void askForPass() noexcept;   // offline (wait flag true): without a wake-up while the thread polls
    void releaseRetired() noexcept;
    int framesInRing (uint32_t readIndex, uint32_t writeIndex) const noexcept;

    AsyncFileReadManager& m_manager;         // outlives every read and setSample call

    // Audio thread.
    DFDSample* m_current = nullptr;          // holds one reference
    uint64_t m_sequence = 0;
    int64_t m_playPosition = 0;
    const std::atomic<bool>* m_waitFlag = nullptr;

    // Published by the audio thread, read by the disk thread. A request value is a sequence
    // number owned by this reader, times two, plus one when the sample needs streaming.
    std::atomic<uint64_t> m_requested { 0 };
    std::atomic<DFDSample*> m_requestSample { nullptr };
    std::atomic<int64_t> m_requestStart { 0 };
    std::array<std::atomic<DFDSample*>, retiredSlots> m_retired {};

    // Published by the disk thread.
    std::atomic<uint64_t> m_served { 0 };
    std::atomic<uint64_t> m_failed { ~uint64_t (0) };

    // Disk thread.
    int64_t m_diskPosition = 0;
    bool m_inFlight = false;
    uint64_t m_inFlightRequested = 0;
    bool m_inFlightReachesLoopEnd = false;
    int64_t m_inFlightFrames = 0;
    bool m_endedAtLoop = false;   // the last read ended at the loop end: continue from the loop start

    // The ring: the audio thread owns the read index, the disk thread the write index.
    juce::HeapBlock<uint8_t> m_ring;
    const int m_capacity = ringCapacityFrames;
    std::atomic<uint32_t> m_readIndex { 0 };
    std::atomic<uint32_t> m_writeIndex { 0 };

    JUCE_DECLARE_NON_COPYABLE (DFDSampleReader)
};
} // namespace qrm
