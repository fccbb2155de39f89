#include "AsyncFileReadManager.h"

#include "FrameworkTrace.h"

#include "QrmException.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace qrm
{
namespace
{
void writeToStandardError (const juce::String& text)
{
    // One write per message, so lines from several threads do not interleave.
    const auto utf8 = text.toStdString();
    std::fwrite (utf8.data(), 1, utf8.size(), stderr);
    std::fflush (stderr);
}
} // namespace

class AsyncFileReadManager::Worker : public juce::Thread
{
public:
    explicit Worker (AsyncFileReadManager& owner)
        : juce::Thread ("SampleReadingThread"), m_owner (owner)
    {
    }

    void run() override { m_owner.run(); }

private:
    AsyncFileReadManager& m_owner;
};

AsyncFileReadManager::AsyncFileReadManager()
    : m_thread (std::make_unique<Worker> (*this))
{
    m_requestBuffer.resize (144000);   // one full request: 48000 frames of 3 bytes
    if (::sem_init (&m_wake, 0, 0) != 0)
        throw std::runtime_error ("SampleReadingThread: cannot create its wake semaphore");
    m_thread->startThread (juce::Thread::Priority::low);
}

AsyncFileReadManager::~AsyncFileReadManager()
{
    // Cooperative stop: ask, wake it from its pause, and wait for the read in progress.
    m_thread->signalThreadShouldExit();
    postWake();
    {
        const std::lock_guard<std::mutex> guard (m_passLock);   // a waitForDelivery returns
        m_passDone.notify_all();
    }
    if (! m_thread->waitForThreadToExit (4000))
    {
        writeToStandardError ("SampleReadingThread did not stop within 4000 ms; waiting for it\n");
        m_thread->waitForThreadToExit (-1);
    }
    pellum::FrameworkTrace::line ("Async SampleReadingThread safe exit");
    m_thread.reset();
    ::sem_destroy (&m_wake);

    for (auto* reader : m_active)
        releaseThreadReference (reader);
    m_active.clear();

    std::vector<WaitObject*> incoming;
    {
        const std::lock_guard<std::mutex> guard (m_incomingLock);
        incoming.swap (m_incoming);
    }
    for (auto* reader : incoming)
        releaseThreadReference (reader);
}

void AsyncFileReadManager::addReader (WaitObject* reader)
{
    jassert (reader != nullptr);
    reader->juce::ReferenceCountedObject::incReferenceCount();   // the thread's, not an owner's
    const std::lock_guard<std::mutex> guard (m_incomingLock);
    m_incoming.push_back (reader);
    m_numReaders.fetch_add (1);
}

int AsyncFileReadManager::getNumReaders() const
{
    return m_numReaders.load();
}

void AsyncFileReadManager::setPassInterval (int milliseconds)
{
    m_passInterval.store (juce::jmax (0, milliseconds));
    postWake();
}

void AsyncFileReadManager::setPaused (bool shouldPause)
{
    m_paused.store (shouldPause);
    if (shouldPause)
    {
        const std::lock_guard<std::mutex> passInProgressEnded (m_runLock);
    }
    postWake();
}

bool AsyncFileReadManager::waitForPasses (uint64_t passes, int timeoutMs)
{
    std::unique_lock<std::mutex> lock (m_passLock);
    const auto target = getPassCount() + passes;
    return m_passDone.wait_for (lock, std::chrono::milliseconds (timeoutMs),
                                [&] { return getPassCount() >= target; });
}

void AsyncFileReadManager::postWake() noexcept
{
    ::sem_post (&m_wake);
}

void AsyncFileReadManager::waitForWake (int milliseconds)
{
    if (milliseconds > 0)
    {
        timespec until {};
        ::clock_gettime (CLOCK_MONOTONIC, &until);
        until.tv_sec += milliseconds / 1000;
        until.tv_nsec += (long) (milliseconds % 1000) * 1000000L;
        if (until.tv_nsec >= 1000000000L)
        {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000L;
        }
        while (::sem_clockwait (&m_wake, CLOCK_MONOTONIC, &until) != 0 && errno == EINTR)
        {
        }
    }
    // Wakes posted meanwhile are all answered by the coming pass.
    while (::sem_trywait (&m_wake) == 0)
    {
    }
}

void AsyncFileReadManager::noteDelivery()
{
    m_deliveries.fetch_add (1);
    if (m_deliveryWaiters.load() > 0)
    {
        const std::lock_guard<std::mutex> guard (m_passLock);
        m_passDone.notify_all();
    }
}

void AsyncFileReadManager::waitForDelivery (uint64_t deliveriesSeen, int timeoutMs)
{
    requestPass();
    std::unique_lock<std::mutex> lock (m_passLock);
    m_deliveryWaiters.fetch_add (1);
    m_passDone.wait_for (lock, std::chrono::milliseconds (juce::jmax (0, timeoutMs)),
                         [&] { return m_deliveries.load() != deliveriesSeen || m_thread->threadShouldExit(); });
    m_deliveryWaiters.fetch_sub (1);
}

void AsyncFileReadManager::releaseThreadReference (WaitObject* reader)
{
    reader->decReferenceCount();   // deletes the reader when the owner has let go
}

void AsyncFileReadManager::run()
{
    while (! m_thread->threadShouldExit())
    {
        // A request from here on asks for a further pass.
        m_wakePending.store (false, std::memory_order_release);
        bool ran = false;
        {
            const std::lock_guard<std::mutex> running (m_runLock);
            if (! m_paused.load())
            {
                runPass();
                ran = true;
            }
        }
        if (ran)
        {
            {
                const std::lock_guard<std::mutex> guard (m_passLock);
                m_passCount.fetch_add (1, std::memory_order_acq_rel);
            }
            m_passDone.notify_all();
        }
        if (m_thread->threadShouldExit())
            break;
        waitForWake (m_paused.load() ? 10 : nextWaitMilliseconds());
    }
}

int AsyncFileReadManager::nextWaitMilliseconds()
{
    // An ask is cleared only after polling is on, so that an ask is always either pending or
    // answered by polling (isPollingForOfflineReaders never reads false in between).
    const auto takeAsk = [this]
    {
        if (! m_offlineDemand.load (std::memory_order_seq_cst))
            return false;
        m_offlinePolling.store (true, std::memory_order_seq_cst);
        m_offlineDemand.store (false, std::memory_order_seq_cst);
        m_passesWithoutOfflineAsk = 0;
        return true;
    };
    if (! takeAsk() && m_offlinePolling.load (std::memory_order_relaxed) && ++m_passesWithoutOfflineAsk >= offlinePollPasses)
    {
        // Stop polling, then look once more: an ask that saw the thread still polling (and so
        // woke nobody) is seen here.
        m_offlinePolling.store (false, std::memory_order_seq_cst);
        takeAsk();
    }
    const int interval = m_passInterval.load();
    return m_offlinePolling.load (std::memory_order_relaxed) ? std::min (interval, 1) : interval;
}

void AsyncFileReadManager::runPass()
{
    {
        const std::lock_guard<std::mutex> guard (m_incomingLock);
        m_active.insert (m_active.end(), m_incoming.begin(), m_incoming.end());
        m_incoming.clear();
    }

    size_t kept = 0;
    bool metNewReaders = false;
    for (size_t i = 0; i < m_active.size(); ++i)
    {
        auto* reader = m_active[i];

        // Owned first, then the count: an owner marks the reader after taking its reference,
        // so a reader seen owned with a count of 1 has really been let go.
        const bool owned = reader->hasBeenOwned();
        if (reader->getReferenceCount() > 1)
        {
            if (reader->m_turn == 0)
            {
                reader->m_turn = 1;   // met for the first time: served from the next pass on
                metNewReaders = true;
            }
            else
                serve (*reader, m_requestBuffer);
        }

        const bool ownerGone = owned && reader->getReferenceCount() <= 1;
        if (ownerGone)
        {
            // Only the thread holds it: its owner has let go.
            m_numReaders.fetch_sub (1);
            releaseThreadReference (reader);
            continue;
        }
        m_active[kept++] = reader;

        if (m_thread->threadShouldExit())
        {
            for (size_t j = i + 1; j < m_active.size(); ++j)
                m_active[kept++] = m_active[j];
            break;
        }
    }
    m_active.resize (kept);
    if (metNewReaders)
        requestPass();   // their first requests need not wait for the timed pass
}

bool AsyncFileReadManager::serve (WaitObject& reader, std::vector<uint8_t>& buffer)
{
    // One thread at a time serves a reader: the disk thread, or an offline render thread that
    // would otherwise wait for it (serveNow). The claim's acquire and release hand the reader's
    // disk-side state from one to the other.
    if (reader.m_serving.exchange (true, std::memory_order_acquire))
        return false;

    // One request, continued across loop wraps within one request's worth of bytes; the file
    // stays open between the pieces.
    FILE* handle = nullptr;
    juce::String openPath;
    int budget = maxBytesPerVisit;
    bool answered = false;
    for (;;)
    {
        const auto outcome = serveOne (reader, buffer, handle, openPath, budget);
        answered = answered || outcome != Outcome::nothingWanted;
        if (outcome != Outcome::delivered || budget <= 0 || ! reader.continuesAcrossLoop())
            break;
    }
    if (handle != nullptr)
        std::fclose (handle);
    reader.m_serving.store (false, std::memory_order_release);
    return answered;
}

bool AsyncFileReadManager::serveNow (WaitObject& reader)
{
    // The calling thread's own buffer: the disk thread's may be in use at this moment.
    thread_local std::vector<uint8_t> buffer;
    if (buffer.size() < (size_t) maxBytesPerVisit)
        buffer.resize ((size_t) maxBytesPerVisit);
    const bool answered = serve (reader, buffer);
    if (answered)
        m_servedByCaller.fetch_add (1, std::memory_order_relaxed);
    return answered;
}

AsyncFileReadManager::Outcome AsyncFileReadManager::serveOne (WaitObject& reader, std::vector<uint8_t>& buffer, FILE*& handle,
                                                              juce::String& openPath, int& budget)
{
    IODevice* device = nullptr;
    int64_t position = 0;
    int32_t byteCount = 0;
    if (! reader.getNextRequest (device, position, byteCount) || byteCount <= 0 || device == nullptr)
        return Outcome::nothingWanted;

    byteCount = std::min (byteCount, std::max (budget, 3));
    if (buffer.size() < (size_t) byteCount)
        buffer.resize ((size_t) byteCount);

    const auto file = device->getFile();
    const auto path = file.getFullPathName();
    const int64_t offset = position + device->getFileOffset();

    auto reportFailure = [&] (const char* what, const juce::String& reason)
    {
        writeToStandardError (juce::String (what) + path + "\nreason: " + reason + "\n");
        reader.onReadFailed (device);
        noteDelivery();
        return Outcome::failed;
    };

    if (handle != nullptr && openPath != path)
    {
        std::fclose (handle);
        handle = nullptr;
    }
    if (handle == nullptr)
    {
        handle = std::fopen (path.toRawUTF8(), "rb");
        if (handle == nullptr)
            return reportFailure ("failed to open file ", systemErrorText (errno));
        openPath = path;
    }

    if (::fseeko (handle, (off_t) offset, SEEK_SET) != 0)
        return reportFailure ("failed to read file ", systemErrorText (errno));

    const size_t got = std::fread (buffer.data(), 1, (size_t) byteCount, handle);
    const bool readError = std::ferror (handle) != 0;
    const int error = errno;

    if (got == 0)
    {
        // Nothing at all: the file shrank under us or cannot be read. Without this the reader
        // would wait for data that never comes.
        std::clearerr (handle);
        return reportFailure ("failed to read file ", readError ? systemErrorText (error) : juce::String ("unexpected end of file"));
    }

    m_bytesRead.fetch_add (got, std::memory_order_relaxed);
    budget -= (int) got;
    reader.onDataRead (device, buffer.data(), (int32_t) got);
    noteDelivery();
    return Outcome::delivered;
}

AsyncFileReadManager& AsyncFileReadManager::User::get() const noexcept
{
    return *SharedSingleton<AsyncFileReadManager, true>::getInstance();
}
} // namespace qrm
