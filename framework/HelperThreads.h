#pragma once

#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

/** A few threads that work beside the calling thread on one job and are always joined, whatever
    the caller does meanwhile (a throw included). As many start as the system gives: where it gives
    none the caller does the work alone. What a helper's job throws is kept, and `join` throws the
    first of it on the joining thread. Not for the audio thread. */
class HelperThreads
{
public:
    HelperThreads() = default;
    HelperThreads (const HelperThreads&) = delete;
    HelperThreads& operator= (const HelperThreads&) = delete;

    /** Runs `wake` (which should make waiting jobs return) before joining, then joins. */
    ~HelperThreads()
    {
        if (wake)
            wake();
        for (auto& t : threads)
            if (t.joinable())
                t.join();
    }

    /** Called before the threads are joined by the destructor: for jobs that wait on the caller. */
    void setWake (std::function<void()> f) { wake = std::move (f); }

    /** Starts one more thread running `job`; false when no thread could be made. */
    bool start (std::function<void()> job)
    {
        try
        {
            threads.emplace_back ([this, job = std::move (job)] {
                try
                {
                    job();
                }
                catch (...)
                {
                    const std::lock_guard<std::mutex> guard (lock);
                    if (failure == nullptr)
                        failure = std::current_exception();
                }
            });
            return true;
        }
        catch (const std::system_error&)
        {
            return false;
        }
    }

    /** Starts up to `count` threads running `job`; how many started. */
    int start (int count, const std::function<void()>& job)
    {
        int started = 0;
        while (started < count && start (job))
            ++started;
        return started;
    }

    /** Waits for every thread, then throws what the first failed job threw. */
    void join()
    {
        for (auto& t : threads)
            if (t.joinable())
                t.join();
        if (failure != nullptr)
            std::rethrow_exception (std::exchange (failure, nullptr));
    }

private:
    std::vector<std::thread> threads;
    std::mutex lock;
    std::exception_ptr failure;
    std::function<void()> wake;
};
