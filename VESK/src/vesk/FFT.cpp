#include "FFT.h"

#include <ostrel/Memory.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <complex>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fftw3.h>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace vesk
{
struct fft_plan
{
    // The plan fft_execute runs. It starts as `plan` and, when that was only FFTW's estimate, is
    // swapped to `measured` once the background measurer has made it. Both stay until fft_free,
    // so a transform that loaded the old one a moment before the swap finishes with it.
    std::atomic<fftwf_plan> active { nullptr };
    fftwf_plan plan = nullptr;
    fftwf_plan measured = nullptr;
    bool queued = false;                  // waiting for the measurer (its lock)
    bool measuredLater = false;           // started from the estimate, a measured plan is due
    size_t size = 0;
    int direction = 0;
    float* real = nullptr;                // size samples
    std::complex<float>* complex = nullptr; // size / 2 + 1 values
    int realAlignment = 0;
    int complexAlignment = 0;
};

namespace
{
    // The planner and plan destruction are not thread-safe in FFTW. This lock serialises them within
    // this module; a host may load the instrument and the effects plug-in together, each with its own
    // copy of this code but one FFTW planner, so FFTW's own planner lock (in its threads library,
    // shared by every module of the process) is switched on as well before the first plan.
    std::mutex& plannerLock()
    {
        static std::mutex lock;
        static const bool sharedPlannerLock = [] { fftwf_make_planner_thread_safe(); return true; }();
        (void) sharedPlannerLock;
        return lock;
    }

    constexpr size_t planAlignment = 64;

    // Largest size planned in FFTW's measured mode: the small transforms run on every step of a
    // convolver and gain most from measuring; larger ones cost much planning time for a few per
    // cent and are planned from FFTW's estimate.
    constexpr size_t max_measured_size = 2048;

    std::atomic<bool> measuredPlanning { true };
    std::atomic<bool> backgroundMeasuring { false };
    std::atomic<void (*)()> measuredListener { nullptr };

    using Clock = std::chrono::steady_clock;

    // Set once the measurer is gone (static destruction): plans made or freed after that (by
    // objects that outlive it) neither wait for it nor queue.
    std::atomic<bool> measurerGone { false };

    // Plans made from the estimate while background measuring is on wait here for their measured
    // replacement. One thread measures them one at a time, but only once no plan has been asked
    // for during `settle`: the planner lock it holds while it measures would otherwise hold up a
    // prepare that is still making its estimate plans (the start it is there to make quick).
    struct Measurer
    {
        static constexpr auto settle = std::chrono::milliseconds (100);

        std::mutex lock;
        std::condition_variable changed;
        std::deque<fft_plan*> queue;
        fft_plan* current = nullptr;          // being measured (outside the lock)
        bool notifying = false;               // the listener runs (outside the lock)
        bool stopping = false;
        bool running = false;
        std::thread thread;
        std::atomic<Clock::rep> lastRequest { 0 };
        std::atomic<int> plannersWaiting { 0 };

        void noteRequest() noexcept { lastRequest.store (Clock::now().time_since_epoch().count()); }

        void add (fft_plan* p)
        {
            std::unique_lock<std::mutex> guard (lock);
            p->queued = true;
            queue.push_back (p);
            if (! running && ! stopping)
            {
                if (thread.joinable())
                    thread.join();   // the last batch's thread, already done
                try
                {
                    thread = std::thread ([this] { run(); });
                }
                catch (...)
                {
                    // No thread: p leaves the queue again, and the next plan tries anew.
                    queue.pop_back();
                    p->queued = false;
                    throw;
                }
                running = true;   // the thread waits for the lock before it looks at the queue
            }
            changed.notify_all();
        }

        /** Takes p out of the queue, or waits until its measurement is done. */
        void forget (fft_plan* p)
        {
            std::unique_lock<std::mutex> guard (lock);
            if (p->queued)
            {
                queue.erase (std::remove (queue.begin(), queue.end(), p), queue.end());
                p->queued = false;
            }
            changed.wait (guard, [&] { return current != p; });
        }

        size_t pending()
        {
            std::lock_guard<std::mutex> guard (lock);
            return queue.size() + (current != nullptr || notifying ? 1 : 0);
        }

        void run()
        {
            std::unique_lock<std::mutex> guard (lock);
            while (! stopping && ! queue.empty())
            {
                // Wait until plan requests have settled and nobody waits for the planner.
                const auto quietFor = Clock::now() - Clock::time_point (Clock::duration (lastRequest.load()));
                if (quietFor < settle || plannersWaiting.load() > 0)
                {
                    changed.wait_for (guard, quietFor < settle ? settle - quietFor : settle);
                    continue;
                }
                auto* p = queue.front();
                queue.pop_front();
                p->queued = false;
                current = p;
                guard.unlock();
                measure (*p);
                guard.lock();
                current = nullptr;
                changed.notify_all();
                if (queue.empty() && ! stopping)
                {
                    if (auto* listener = measuredListener.load())
                    {
                        notifying = true;   // still pending until the listener has kept the results
                        guard.unlock();
                        listener();
                        guard.lock();
                        notifying = false;
                    }
                }
            }
            running = false;
            changed.notify_all();
        }

        static void measure (fft_plan& p);

        // Joins the thread before the module's code goes away (a plug-in binary unloaded while
        // plans wait): the measurement under way ends, the rest keep their estimate plans.
        ~Measurer()
        {
            {
                std::lock_guard<std::mutex> guard (lock);
                stopping = true;
                changed.notify_all();
            }
            if (thread.joinable())
                thread.join();
            measurerGone.store (true);
        }
    };

    Measurer& measurer()
    {
        plannerLock();   // made first, so it outlives the measurer's thread
        static Measurer m;
        return m;
    }

    /** The planner lock for a plan request: counted while it waits, so the measurer lets it in
        before its next measurement. */
    struct PlannerRequest
    {
        std::unique_lock<std::mutex> guard;

        PlannerRequest()
        {
            if (measurerGone.load())
            {
                guard = std::unique_lock<std::mutex> (plannerLock());
                return;
            }
            auto& m = measurer();
            m.noteRequest();
            m.plannersWaiting.fetch_add (1);
            guard = std::unique_lock<std::mutex> (plannerLock());
            m.plannersWaiting.fetch_sub (1);
        }
    };

    fftwf_plan makePlan (size_t size, int direction, float* real, std::complex<float>* complex, unsigned flags)
    {
        const int n = static_cast<int> (size);
        auto* c = reinterpret_cast<fftwf_complex*> (complex);
        return direction < 0 ? fftwf_plan_dft_r2c_1d (n, real, c, flags) : fftwf_plan_dft_c2r_1d (n, c, real, flags);
    }

    void Measurer::measure (fft_plan& p)
    {
        // Measuring writes into the buffers it is given, so it gets its own, aligned like the
        // plan's (the audio thread may be using the plan's scratch buffers right now).
        auto* real = static_cast<float*> (ostrel::aligned_calloc (p.size * sizeof (float), planAlignment));
        auto* complex = static_cast<std::complex<float>*> (ostrel::aligned_calloc ((p.size / 2 + 1) * sizeof (std::complex<float>), planAlignment));
        fftwf_plan measured = nullptr;
        if (real != nullptr && complex != nullptr)
        {
            std::lock_guard<std::mutex> guard (plannerLock());
            measured = makePlan (p.size, p.direction, real, complex, FFTW_MEASURE);
        }
        ostrel::aligned_free (real);
        ostrel::aligned_free (complex);
        if (measured == nullptr)
            return;   // keeps the estimate plan
        p.measured = measured;
        p.active.store (measured, std::memory_order_release);
    }
} // namespace

void fft_set_measured_planning (bool measure) noexcept
{
    measuredPlanning.store (measure);
}

void fft_set_background_measuring (bool on) noexcept
{
    backgroundMeasuring.store (on);
}

void fft_set_measured_listener (void (*listener)()) noexcept
{
    measuredListener.store (listener);
}

size_t fft_measurements_pending()
{
    return measurerGone.load() ? 0 : measurer().pending();
}

bool fft_awaits_measured_plan (const fft_plan* plan) noexcept
{
    return plan != nullptr && plan->measuredLater && plan->active.load (std::memory_order_acquire) == plan->plan;
}

fft_plan* fft_init_1d_real (size_t size, int direction)
{
    if (size < 2 || (direction != -1 && direction != 1))
        throw std::invalid_argument ("FFT size must be at least 2 and direction -1 or 1");

    auto* p = new fft_plan();
    p->size = size;
    p->direction = direction;

    try
    {
        p->real = static_cast<float*> (ostrel::aligned_calloc (size * sizeof (float), planAlignment));
        p->complex = static_cast<std::complex<float>*> (ostrel::aligned_calloc ((size / 2 + 1) * sizeof (std::complex<float>), planAlignment));

        bool measureLater = false;
        {
            PlannerRequest request;
            // Measured plans: FFTW times candidate algorithms on this machine once per size and
            // direction and keeps the result (its wisdom) for the process, so later plans of the
            // same size come at once. With background measuring, a size FFTW holds no result for
            // starts from its estimate and is measured by the measurer thread.
            const bool measure = measuredPlanning.load() && size <= max_measured_size;
            if (measure && backgroundMeasuring.load())
            {
                p->plan = makePlan (size, direction, p->real, p->complex, FFTW_MEASURE | FFTW_WISDOM_ONLY);
                if (p->plan == nullptr)
                {
                    p->plan = makePlan (size, direction, p->real, p->complex, FFTW_ESTIMATE);
                    measureLater = p->plan != nullptr;
                }
            }
            else
            {
                p->plan = makePlan (size, direction, p->real, p->complex, measure ? FFTW_MEASURE : FFTW_ESTIMATE);
            }
        }

        if (p->plan == nullptr)
            throw std::runtime_error ("FFT plan could not be created");
        p->active.store (p->plan, std::memory_order_release);

        p->realAlignment = fftwf_alignment_of (p->real);
        p->complexAlignment = fftwf_alignment_of (reinterpret_cast<float*> (p->complex));
        // Measuring wrote into the scratch buffers.
        std::memset (p->real, 0, size * sizeof (float));
        std::memset (static_cast<void*> (p->complex), 0, (size / 2 + 1) * sizeof (std::complex<float>));
        if (measureLater && ! measurerGone.load())
        {
            p->measuredLater = true;
            measurer().add (p);
        }
    }
    catch (...)
    {
        fft_free (p);
        throw;
    }

    return p;
}

std::string fft_export_wisdom()
{
    std::lock_guard<std::mutex> guard (plannerLock());
    char* text = fftwf_export_wisdom_to_string();
    if (text == nullptr)
        return {};
    std::string result (text);
    fftwf_free (text);
    return result;
}

bool fft_import_wisdom (const std::string& text)
{
    if (text.empty() || text.find ('\0') != std::string::npos)
        return false;
    std::lock_guard<std::mutex> guard (plannerLock());
    // FFTW parses the whole text before it keeps any of it: a damaged text leaves its wisdom as it was.
    return fftwf_import_wisdom_from_string (text.c_str()) != 0;
}

void fft_execute (fft_plan* p, const void* in, void* out) noexcept
{
    const size_t bins = p->size / 2 + 1;
    const fftwf_plan plan = p->active.load (std::memory_order_acquire);
    auto* inF = static_cast<float*> (const_cast<void*> (in));
    auto* outF = static_cast<float*> (out);

    if (p->direction < 0)
    {
        const bool inOk = fftwf_alignment_of (inF) == p->realAlignment;
        const bool outOk = fftwf_alignment_of (outF) == p->complexAlignment;
        if (inOk && outOk)
        {
            fftwf_execute_dft_r2c (plan, inF, reinterpret_cast<fftwf_complex*> (outF));
            return;
        }
        if (! inOk)
            std::memcpy (p->real, inF, p->size * sizeof (float));
        auto* target = outOk ? reinterpret_cast<fftwf_complex*> (outF) : reinterpret_cast<fftwf_complex*> (p->complex);
        fftwf_execute_dft_r2c (plan, inOk ? inF : p->real, target);
        if (! outOk)
            std::memcpy (outF, p->complex, bins * sizeof (std::complex<float>));
    }
    else
    {
        const bool inOk = fftwf_alignment_of (inF) == p->complexAlignment;
        const bool outOk = fftwf_alignment_of (outF) == p->realAlignment;
        if (inOk && outOk)
        {
            fftwf_execute_dft_c2r (plan, reinterpret_cast<fftwf_complex*> (inF), outF);
            return;
        }
        if (! inOk)
            std::memcpy (static_cast<void*> (p->complex), inF, bins * sizeof (std::complex<float>));
        auto* source = inOk ? reinterpret_cast<fftwf_complex*> (inF) : reinterpret_cast<fftwf_complex*> (p->complex);
        fftwf_execute_dft_c2r (plan, source, outOk ? outF : p->real);
        if (! outOk)
            std::memcpy (outF, p->real, p->size * sizeof (float));
    }
}

void fft_free (fft_plan* p)
{
    if (p == nullptr)
        return;

    if (! measurerGone.load())
        measurer().forget (p);
    if (p->plan != nullptr || p->measured != nullptr)
    {
        std::lock_guard<std::mutex> guard (plannerLock());
        if (p->plan != nullptr)
            fftwf_destroy_plan (p->plan);
        if (p->measured != nullptr)
            fftwf_destroy_plan (p->measured);
    }

    ostrel::aligned_free (p->real);
    ostrel::aligned_free (p->complex);
    delete p;
}

size_t fft_size (const fft_plan* p) noexcept
{
    return p->size;
}
} // namespace vesk
