#include "FFT.h"

#include <ostrel/Memory.h>

#include <complex>
#include <cstring>
#include <fftw3.h>
#include <atomic>
#include <mutex>
#include <stdexcept>

namespace vesk
{
struct fft_plan
{
    fftwf_plan plan = nullptr;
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
} // namespace

void fft_set_measured_planning (bool measure) noexcept
{
    measuredPlanning.store (measure);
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

        const int n = static_cast<int> (size);
        auto* c = reinterpret_cast<fftwf_complex*> (p->complex);
        {
            std::lock_guard<std::mutex> guard (plannerLock());
            // Measured plans: FFTW times candidate algorithms on this machine once per size and
            // direction and keeps the result (its wisdom) for the process, so later plans of the
            // same size come at once.
            const unsigned flags = measuredPlanning.load() && size <= max_measured_size ? FFTW_MEASURE : FFTW_ESTIMATE;
            p->plan = direction < 0 ? fftwf_plan_dft_r2c_1d (n, p->real, c, flags)
                                    : fftwf_plan_dft_c2r_1d (n, c, p->real, flags);
        }

        if (p->plan == nullptr)
            throw std::runtime_error ("FFT plan could not be created");

        p->realAlignment = fftwf_alignment_of (p->real);
        p->complexAlignment = fftwf_alignment_of (reinterpret_cast<float*> (p->complex));
        // Measuring wrote into the scratch buffers.
        std::memset (p->real, 0, size * sizeof (float));
        std::memset (static_cast<void*> (p->complex), 0, (size / 2 + 1) * sizeof (std::complex<float>));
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
    auto* inF = static_cast<float*> (const_cast<void*> (in));
    auto* outF = static_cast<float*> (out);

    if (p->direction < 0)
    {
        const bool inOk = fftwf_alignment_of (inF) == p->realAlignment;
        const bool outOk = fftwf_alignment_of (outF) == p->complexAlignment;
        if (inOk && outOk)
        {
            fftwf_execute_dft_r2c (p->plan, inF, reinterpret_cast<fftwf_complex*> (outF));
            return;
        }
        if (! inOk)
            std::memcpy (p->real, inF, p->size * sizeof (float));
        auto* target = outOk ? reinterpret_cast<fftwf_complex*> (outF) : reinterpret_cast<fftwf_complex*> (p->complex);
        fftwf_execute_dft_r2c (p->plan, inOk ? inF : p->real, target);
        if (! outOk)
            std::memcpy (outF, p->complex, bins * sizeof (std::complex<float>));
    }
    else
    {
        const bool inOk = fftwf_alignment_of (inF) == p->complexAlignment;
        const bool outOk = fftwf_alignment_of (outF) == p->realAlignment;
        if (inOk && outOk)
        {
            fftwf_execute_dft_c2r (p->plan, reinterpret_cast<fftwf_complex*> (inF), outF);
            return;
        }
        if (! inOk)
            std::memcpy (static_cast<void*> (p->complex), inF, bins * sizeof (std::complex<float>));
        auto* source = inOk ? reinterpret_cast<fftwf_complex*> (inF) : reinterpret_cast<fftwf_complex*> (p->complex);
        fftwf_execute_dft_c2r (p->plan, source, outOk ? outF : p->real);
        if (! outOk)
            std::memcpy (outF, p->real, p->size * sizeof (float));
    }
}

void fft_free (fft_plan* p)
{
    if (p == nullptr)
        return;

    if (p->plan != nullptr)
    {
        std::lock_guard<std::mutex> guard (plannerLock());
        fftwf_destroy_plan (p->plan);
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
