#pragma once

#include "DFD/SampleInterfaces.h"
#include "SharedSingleton.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdint>
#include <mutex>

#include <semaphore.h>
#include <vector>

namespace qrm
{
/** The one disk-reading thread of the process, "SampleReadingThread".

    Streaming readers (WaitObject, implemented by DFDSampleReader) register once when they are
    built and stay registered. The thread visits them in passes, every pass interval (50 ms):
    it asks each reader whether it wants data (getNextRequest), reads that span with plain
    buffered file functions (open, seek, read, close) and hands the bytes back (onDataRead) or
    reports the failure (onReadFailed). A reader gets at most one read per pass; a new reader
    gets its first in the pass after the one that first meets it.

    Each registered reader carries one reference owned by the thread. An owner's reference is
    taken through the reader's own incReferenceCount (every ReferenceCountedObjectPtr of the
    reader's type does so), which marks the reader as owned. When the thread finds an owned
    reader whose only reference is its own (the owner let go), it deletes it; whatever is still
    registered when the manager goes is released then. Nothing depends on timing: an owner may
    take its reference as late as it likes. So readers never outlive both their owner and the
    manager.

    A reader's request that ends at the loop end of a looping sample goes on from the loop
    start within the same visit, up to one full request: short loops stream as fast as long
    ones.

    The manager is shared by every engine of the process through User (the first user creates
    and starts the thread, the last one stops and deletes it). Stopping is cooperative: the
    destructor asks the thread to exit and waits for its current read to finish. */
class AsyncFileReadManager
{
public:
    using IODevice = qrm::IODevice;

    /** A client of the thread: asks for spans of a device and receives their bytes. */
    class WaitObject : public juce::ReferenceCountedObject
    {
    public:
        ~WaitObject() override = default;

        /** Takes an owner's reference (ReferenceCountedObjectPtr calls this) and marks the
            object as owned: from then on the thread releases it once its own reference is the
            only one left. The thread's own reference does not go through here. */
        void incReferenceCount() noexcept
        {
            juce::ReferenceCountedObject::incReferenceCount();
            m_owned.store (true, std::memory_order_release);
        }

        /** True once an owner has taken a reference. */
        bool hasBeenOwned() const noexcept { return m_owned.load (std::memory_order_acquire); }

        /** Disk thread: true when the last request ended at a loop end and the next one
            continues the same stream from the loop start (served in the same visit). */
        virtual bool continuesAcrossLoop() const { return false; }

        /** Disk thread: the next span wanted (device, byte position relative to the device's
            file offset, byte count). Returns false when nothing is wanted now. */
        virtual bool getNextRequest (IODevice*& device, int64_t& bytePosition, int32_t& byteCount) = 0;
        /** Disk thread: the bytes of the last request (byteCount may be short near a file end). */
        virtual void onDataRead (IODevice* device, const uint8_t* bytes, int32_t byteCount) = 0;
        /** Disk thread: the last request's file could not be opened or read. */
        virtual void onReadFailed (IODevice* device) = 0;

    private:
        friend class AsyncFileReadManager;
        int m_turn = 0;                        // disk thread only
        std::atomic<bool> m_owned { false };   // an owner has taken a reference
        std::atomic<bool> m_serving { false }; // held by whichever thread serves the reader's requests
    };

    /** Creates the thread object and starts "SampleReadingThread". Prefer User. */
    AsyncFileReadManager();
    /** Stops the thread cooperatively and releases every reader still registered. */
    ~AsyncFileReadManager();

    AsyncFileReadManager (const AsyncFileReadManager&) = delete;
    AsyncFileReadManager& operator= (const AsyncFileReadManager&) = delete;

    /** Registers a reader; takes one reference for the thread. Not on the audio thread. */
    void addReader (WaitObject* reader);

    /** Any thread, the audio thread included: wakes the thread for a pass now. Takes no lock
        and never waits: an atomic flag (one wake per pass at most) and a semaphore post. */
    void requestPass() noexcept
    {
        if (! m_wakePending.exchange (true, std::memory_order_acq_rel))
            postWake();
    }

    /** An offline reader's ask for a pass (any thread; takes no lock, never waits). While
        offline readers ask, the thread runs a pass every millisecond by itself, so their asks
        cost an atomic store instead of a wake-up each; the ask that finds it not polling wakes
        it, and it stops polling after offlinePollPasses passes without an ask. */
    void requestOfflinePass() noexcept
    {
        m_offlineDemand.store (true, std::memory_order_seq_cst);
        if (! m_offlinePolling.load (std::memory_order_seq_cst))
            requestPass();
    }
    /** True while the thread polls for offline readers or an offline ask has not been seen yet
        (for tests: false means no pass runs before the timed one or a wake-up). */
    bool isPollingForOfflineReaders() const noexcept
    {
        return m_offlineDemand.load (std::memory_order_seq_cst) || m_offlinePolling.load (std::memory_order_seq_cst);
    }

    /** Reads delivered so far (any thread). With waitForDelivery, lets a thread that may wait
        (an offline render) sleep until the next delivery instead of a fixed time. */
    uint64_t getDeliveryCount() const noexcept { return m_deliveries.load (std::memory_order_acquire); }
    /** Not on a real-time audio thread: asks for a pass and waits until a read after
        `deliveriesSeen` has been delivered (or failed), at most timeoutMs. */
    void waitForDelivery (uint64_t deliveriesSeen, int timeoutMs);

    /** Offline rendering only (never on a real-time audio thread: it reads the file): serves
        the reader's next request on the calling thread, as the disk thread would, unless the
        disk thread is serving it at this moment. Returns true when a read was delivered or
        failed, false when nothing was read (the disk thread holds the reader, or nothing is
        wanted). The same bytes land in the same places as from the disk thread. */
    bool serveNow (WaitObject& reader);

    /** Readers registered and not yet released (for tests and diagnostics). */
    int getNumReaders() const;

    /** Milliseconds between passes (50 by default). */
    void setPassInterval (int milliseconds);
    /** Holds the thread between passes (test and benchmark hook: data then arrives late).
        Pausing returns once a pass in progress has ended. Not on the audio thread. */
    void setPaused (bool shouldPause);
    /** Number of passes completed so far. */
    uint64_t getPassCount() const noexcept { return m_passCount.load (std::memory_order_acquire); }
    /** Blocks until `passes` more passes have run; false after timeoutMs. Not on the audio thread. */
    bool waitForPasses (uint64_t passes, int timeoutMs);
    /** Reads served by serveNow so far (for tests and benchmarks). */
    uint64_t getReadsServedByCaller() const noexcept { return m_servedByCaller.load (std::memory_order_relaxed); }
    /** Bytes read from disk so far (for benchmarks). */
    uint64_t getBytesRead() const noexcept { return m_bytesRead.load (std::memory_order_relaxed); }

    /** A counted user of the process-wide manager (the framework's shared singleton): the first
        creates and starts it, the last stops and deletes it, each logging the event to standard
        error. Each sampler engine holds one; not on the audio thread. */
    class User : public SharedSingleton<AsyncFileReadManager, true>::User
    {
    public:
        /** The shared manager, alive as long as this user. */
        AsyncFileReadManager& get() const noexcept;
        AsyncFileReadManager* operator->() const noexcept { return &get(); }
    };

private:
    class Worker;
    friend class Worker;

    /** Passes without an offline ask after which the thread stops polling (at 1 ms each). */
    static constexpr int offlinePollPasses = 50;

    /** Bytes one visit may read for a reader across loop wraps: one full request. */
    static constexpr int maxBytesPerVisit = 144000;

    void run();
    void runPass();
    void postWake() noexcept;
    void waitForWake (int milliseconds);
    int nextWaitMilliseconds();
    void noteDelivery();
    enum class Outcome { nothingWanted, delivered, failed };
    bool serve (WaitObject& reader, std::vector<uint8_t>& buffer);
    Outcome serveOne (WaitObject& reader, std::vector<uint8_t>& buffer, FILE*& handle, juce::String& openPath, int& budget);
    static void releaseThreadReference (WaitObject* reader);

    std::unique_ptr<Worker> m_thread;

    mutable std::mutex m_incomingLock;
    std::vector<WaitObject*> m_incoming;   // registered since the last pass (guarded)
    std::vector<WaitObject*> m_active;     // disk thread only
    std::atomic<int> m_numReaders { 0 };

    std::vector<uint8_t> m_requestBuffer;  // disk thread only; grown, never shrunk
    std::atomic<uint64_t> m_servedByCaller { 0 };

    sem_t m_wake;                            // posted to wake the thread (lock-free)
    std::atomic<bool> m_wakePending { false };   // a wake was posted and its pass has not begun
    std::atomic<bool> m_offlineDemand { false };   // an offline reader asked since the thread last looked
    std::atomic<bool> m_offlinePolling { false };  // the thread passes every millisecond for offline readers
    int m_passesWithoutOfflineAsk = 0;             // disk thread only
    std::atomic<uint64_t> m_deliveries { 0 };
    std::atomic<int> m_deliveryWaiters { 0 };

    std::atomic<int> m_passInterval { 50 };
    std::atomic<bool> m_paused { false };
    std::atomic<uint64_t> m_passCount { 0 };
    std::atomic<uint64_t> m_bytesRead { 0 };
    std::mutex m_runLock;    // held by the thread during a pass
    std::mutex m_passLock;
    std::condition_variable m_passDone;
};
} // namespace qrm
