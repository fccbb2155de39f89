#include "DFDSampleReader.h"

#include <algorithm>
#include <cstring>

namespace qrm
{
namespace
{
std::atomic<int> liveReaders { 0 };

// Samples whose last reference the audio thread dropped: a lock-free stack linked through the
// samples themselves (each has no other owner any more), emptied off the audio thread.
std::atomic<DFDSample*> deferredDeletions { nullptr };

void deferDeletion (DFDSample* sample) noexcept
{
    DFDSample* head = deferredDeletions.load (std::memory_order_relaxed);
    do
        sample->deferredDeletionNext = head;
    while (! deferredDeletions.compare_exchange_weak (head, sample, std::memory_order_release, std::memory_order_relaxed));
}
} // namespace

int DFDSampleReader::deleteDeferredSamples()
{
    int deleted = 0;
    for (DFDSample* s = deferredDeletions.exchange (nullptr, std::memory_order_acquire); s != nullptr; ++deleted)
    {
        DFDSample* const next = s->deferredDeletionNext;
        delete s;
        s = next;
    }
    return deleted;
}

int DFDSampleReader::getNumLiveReaders() noexcept
{
    return liveReaders.load();
}

DFDSampleReader::DFDSampleReader (AsyncFileReadManager& manager)
    : m_manager (manager)
{
    // Not cleared: the audio side reads only frames the disk thread has written, so the ring's
    // pages are neither touched nor resident until the reader first streams.
    m_ring.malloc ((size_t) m_capacity * 3);
    if (m_ring == nullptr)
        throw std::bad_alloc();
    liveReaders.fetch_add (1);
    manager.addReader (this);
}

DFDSampleReader::~DFDSampleReader()
{
    releaseRetired();
    if (m_current != nullptr)
        m_current->decReferenceCount();
    m_current = nullptr;
    deleteDeferredSamples();
    liveReaders.fetch_sub (1);
}

int DFDSampleReader::framesInRing (uint32_t readIndex, uint32_t writeIndex) const noexcept
{
    return (int) ((writeIndex + (uint32_t) m_capacity - readIndex) % (uint32_t) m_capacity);
}

//==============================================================================
// Audio thread

void DFDSampleReader::retire (DFDSample* sample) noexcept
{
    // Hand the reference to the disk thread, which drops it before its next look at this
    // reader's request: by then it no longer reads from the sample, and the audio thread never
    // frees a sample (or takes the open-stream table's lock).
    for (auto& slot : m_retired)
    {
        DFDSample* expected = nullptr;
        if (slot.load (std::memory_order_relaxed) == nullptr
            && slot.compare_exchange_strong (expected, sample, std::memory_order_release, std::memory_order_relaxed))
            return;
    }
    // Every slot is taken: the disk thread has not looked at this reader for 64 sample changes
    // (it is paused or stuck). Drop the reference here without deleting: when it was the last
    // one, the sample goes on the deferred list, which the disk thread empties.
    if (sample->decReferenceCountWithoutDeleting())
        deferDeletion (sample);
}

void DFDSampleReader::setSample (DFDSample* sample, int64_t startFrame, int32_t offset) noexcept
{
    if (sample != nullptr)
        sample->incReferenceCount();

    DFDSample* const old = m_current;
    m_current = sample;
    m_playPosition = std::max<int64_t> (startFrame, 0) + std::max (offset, 0);

    const bool streaming = sample != nullptr
                           && (sample->isLooping() || sample->getLengthFrames() > sample->getPreloadLength());

    // Publish the sample and its start before the request value: the disk thread reads the
    // request value first, so it sees this sample or a later one (whose data is then never
    // taken, because the request values differ).
    m_requestSample.store (streaming ? sample : nullptr, std::memory_order_release);
    m_requestStart.store (m_playPosition, std::memory_order_release);
    m_requested.store (((++m_sequence) << 1) | (streaming ? 1u : 0u), std::memory_order_release);
    if (streaming)
        askForPass();

    if (old != nullptr)
        retire (old);
}

void DFDSampleReader::askForPass() noexcept
{
    if (m_waitFlag != nullptr && m_waitFlag->load (std::memory_order_acquire))
        m_manager.requestOfflinePass();
    else
        m_manager.requestPass();
}

int DFDSampleReader::read (float* out, int count) noexcept
{
    DFDSample* const sample = m_current;
    if (sample == nullptr)
    {
        if (count > 0)
            std::memset (out, 0, sizeof (float) * (size_t) count);
        return ended;
    }

    const int64_t limit = sample->getStreamingLimit();
    if (count <= 0)
        return m_playPosition >= limit ? ended : delivered;

    const uint64_t request = m_requested.load (std::memory_order_relaxed);
    const int64_t preloadLength = sample->getPreloadLength();
    const uint8_t* const preload = sample->getPreloadData();
    const bool mayWait = m_waitFlag != nullptr && m_waitFlag->load (std::memory_order_acquire);
    int status = delivered;

    for (;;)
    {
        // Taken before the ring is looked at, so a delivery in between ends the wait below.
        const uint64_t deliveriesSeen = mayWait ? m_manager.getDeliveryCount() : 0;

        if (m_playPosition < preloadLength && m_playPosition >= 0)
        {
            const auto n = (int) std::min<int64_t> (preloadLength - m_playPosition, count);
            Sample24::toFloats (preload + m_playPosition * 3, out, n);
            out += n;
            count -= n;
            m_playPosition += n;
        }

        if (m_failed.load (std::memory_order_acquire) == request)
        {
            status = diskFailure;
            break;
        }

        bool fromRing = false;
        if (count > 0 && m_served.load (std::memory_order_acquire) == request)
        {
            auto readIndex = m_readIndex.load (std::memory_order_relaxed);
            const auto writeIndex = m_writeIndex.load (std::memory_order_acquire);
            int available = framesInRing (readIndex, writeIndex);
            while (available > 0 && count > 0)
            {
                const int m = std::min ({ available, m_capacity - (int) readIndex, count });
                Sample24::toFloats (m_ring.get() + (size_t) readIndex * 3, out, m);
                out += m;
                count -= m;
                available -= m;
                m_playPosition += m;
                readIndex = (readIndex + (uint32_t) m) % (uint32_t) m_capacity;
                fromRing = true;
            }
            m_readIndex.store (readIndex, std::memory_order_release);
            // Running low with more to stream: the disk thread refills the ring now rather
            // than at its next timed pass (one wake per pass, whatever the number of readers).
            if (available < m_capacity / 2 && m_playPosition + available < limit)
            {
                if (mayWait)
                    m_manager.requestOfflinePass();
                else
                    m_manager.requestPass();
            }
        }

        if (m_playPosition >= limit)
        {
            status = ended;
            break;
        }

        if (! fromRing && count > 0)
        {
            if (mayWait)
            {
                // Offline: read it here rather than wait for the disk thread to be scheduled;
                // wait only while the disk thread is serving this reader itself.
                if (! m_manager.serveNow (*this))
                    m_manager.waitForDelivery (deliveriesSeen, 5);
                continue;
            }
            m_manager.requestPass();
            status = dataLate;
            break;
        }

        if (count == 0)
            break;
    }

    if (count > 0)
        std::memset (out, 0, sizeof (float) * (size_t) count);
    return status;
}

//==============================================================================
// Disk thread

void DFDSampleReader::releaseRetired() noexcept
{
    for (auto& slot : m_retired)
        if (slot.load (std::memory_order_relaxed) != nullptr)
            if (auto* sample = slot.exchange (nullptr, std::memory_order_acquire))
                sample->decReferenceCount();
}

bool DFDSampleReader::getNextRequest (IODevice*& device, int64_t& bytePosition, int32_t& byteCount)
{
    // The disk thread holds no sample pointer between requests: release what the audio
    // thread has replaced. (The request value is read after this, never before.)
    releaseRetired();
    deleteDeferredSamples();
    m_endedAtLoop = false;

    if (m_inFlight)
        return false;

    const uint64_t request = m_requested.load (std::memory_order_acquire);
    if ((request & 1) == 0)
        return false;

    DFDSample* const sample = m_requestSample.load (std::memory_order_acquire);
    if (sample == nullptr)
        return false;

    if (m_served.load (std::memory_order_relaxed) != request)
    {
        // A new request: the audio side does not read the ring until it is answered.
        m_diskPosition = std::max<int64_t> (sample->getPreloadLength(), m_requestStart.load (std::memory_order_acquire));
        m_readIndex.store (0, std::memory_order_relaxed);
        m_writeIndex.store (0, std::memory_order_relaxed);
    }

    if (m_diskPosition >= sample->getStreamingLimit() || m_failed.load (std::memory_order_relaxed) == request)
        return false;

    const int64_t mapped = sample->mapFrame (m_diskPosition);
    const int held = framesInRing (m_readIndex.load (std::memory_order_acquire),
                                   m_writeIndex.load (std::memory_order_relaxed));
    const int64_t frames = std::min<int64_t> ({ (int64_t) requestSizeFrames,
                                                sample->getLengthFrames() - mapped,
                                                (int64_t) (m_capacity - 1 - held) });
    if (frames <= 0)
        return false;

    device = sample;
    bytePosition = mapped * 3;
    byteCount = (int32_t) (frames * 3);
    m_inFlight = true;
    m_inFlightRequested = request;
    m_inFlightReachesLoopEnd = sample->isLooping() && mapped + frames == sample->getLengthFrames();
    m_inFlightFrames = frames;
    return true;
}

bool DFDSampleReader::continuesAcrossLoop() const
{
    return m_endedAtLoop;
}

void DFDSampleReader::onDataRead (IODevice*, const uint8_t* bytes, int32_t byteCount)
{
    int frames = byteCount / 3;   // a trailing partial frame is fetched again next time
    auto writeIndex = m_writeIndex.load (std::memory_order_relaxed);
    int space = m_capacity - 1 - framesInRing (m_readIndex.load (std::memory_order_acquire), writeIndex);
    int copied = 0;

    while (frames > 0 && space > 0)
    {
        const int m = std::min ({ space, m_capacity - (int) writeIndex, frames });
        std::memcpy (m_ring.get() + (size_t) writeIndex * 3, bytes + (size_t) copied * 3, (size_t) m * 3);
        writeIndex = (writeIndex + (uint32_t) m) % (uint32_t) m_capacity;
        copied += m;
        frames -= m;
        space -= m;
    }
    m_writeIndex.store (writeIndex, std::memory_order_release);
    m_diskPosition += copied;
    m_endedAtLoop = m_inFlightReachesLoopEnd && copied == m_inFlightFrames;

    m_served.store (m_inFlightRequested, std::memory_order_release);
    m_inFlight = false;
}

void DFDSampleReader::onReadFailed (IODevice*)
{
    m_failed.store (m_inFlightRequested, std::memory_order_release);
    m_served.store (m_inFlightRequested, std::memory_order_release);
    m_inFlight = false;
}
} // namespace qrm
