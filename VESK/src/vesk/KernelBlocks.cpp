#include "KernelBlocks.h"

#include "FFT.h"

#include <ostrel/Memory.h>
#include <ostrel/SpinRWLock.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>

namespace vesk
{
struct KernelBlocks::Guts
{
    ostrel::AlignedBuffer<std::complex<float>> m_spectra[2];
    ostrel::SpinRWLock m_lock;
    ostrel::Array<fft_plan*, 0, ostrel::DummyCriticalSection, 0> m_forward_plans;
    std::atomic<int32_t> m_live { 0 };
    ostrel::AlignedBuffer<float> m_frame; // working frame of the largest FFT size

    ~Guts() { free_plans(); }

    void free_plans()
    {
        for (fft_plan* p : m_forward_plans)
            fft_free (p);
        m_forward_plans.clear();
    }
};

KernelBlocks::KernelBlocks() : m_kguts (std::make_unique<Guts>()) {}

KernelBlocks::KernelBlocks (const KernelBlocks& other) : BufferSizeCalculator(), m_kguts (std::make_unique<Guts>())
{
    if (other.is_inited())
    {
        init (other.proc_size(), other.kern_size(), other.get_fft_size_limit());
        copy_spectra_from (other);
    }
}

KernelBlocks::KernelBlocks (KernelBlocks&& other) noexcept
    : BufferSizeCalculator (std::move (other)), m_kguts (std::move (other.m_kguts))
{
}

KernelBlocks& KernelBlocks::operator= (const KernelBlocks& other)
{
    if (this == &other)
        return *this;

    if (! other.is_inited())
    {
        KernelBlocks empty;
        *this = std::move (empty);
        return *this;
    }

    // Same plan already prepared: only the spectra change, without allocating or planning FFTs,
    // so that mixing kernels into prepared working copies is fit for the audio thread.
    const bool samePlan = is_inited() && proc_size() == other.proc_size() && kern_size() == other.kern_size()
                          && get_fft_size_limit() == other.get_fft_size_limit() && num_blocks() == other.num_blocks()
                          && spectrum_length() == other.spectrum_length() && m_kguts->m_spectra[0].get() != nullptr;
    if (! samePlan)
        init (other.proc_size(), other.kern_size(), other.get_fft_size_limit());
    copy_spectra_from (other);
    return *this;
}

KernelBlocks& KernelBlocks::operator= (KernelBlocks&& other) noexcept
{
    swap_plan (other);
    std::swap (m_kguts, other.m_kguts);
    return *this;
}

KernelBlocks::~KernelBlocks() = default;

void KernelBlocks::init (unsigned int P, unsigned int K, unsigned int limit)
{
    Guts& g = *m_kguts;
    try
    {
        BufferSizeCalculator::init (P, K, limit);
    }
    catch (...)
    {
        // A failed plan has no blocks: keep no buffers that belonged to the old one.
        g.m_spectra[0].reset();
        g.m_spectra[1].reset();
        g.m_frame.reset();
        g.free_plans();
        throw;
    }

    const unsigned int length = get_block_fft_fd_offset (static_cast<int> (num_blocks()));
    g.m_spectra[0].allocate (length);
    g.m_spectra[1].allocate (length);

    g.free_plans();
    if (num_blocks() > 0)
    {
        const int last = static_cast<int> (num_blocks()) - 1;
        g.m_frame.allocate (get_block_fft_size (last));
        for (int level = 0; level <= get_block_level (last); ++level)
        {
            g.m_forward_plans.ensureStorageAllocated (level + 1);
            g.m_forward_plans.append (fft_init_1d_real (get_level_fft_size (level), -1));
        }
    }
    else
    {
        g.m_frame.reset();
    }
}

void KernelBlocks::require_init() const
{
    (void) get_block_fft_fd_offset (0); // throws "division mode is not initialized"
}

unsigned int KernelBlocks::spectrum_length() const
{
    return get_block_fft_fd_offset (static_cast<int> (num_blocks()));
}

std::complex<float>* KernelBlocks::back_buffer() const noexcept
{
    return m_kguts->m_spectra[1 - m_kguts->m_live.load()].get();
}

const std::complex<float>* KernelBlocks::get_spectrum_buffer (int index) const noexcept
{
    return m_kguts->m_spectra[index & 1].get();
}

int KernelBlocks::live_index() const noexcept
{
    return m_kguts->m_live.load();
}

void KernelBlocks::publish()
{
    Guts& g = *m_kguts;
    g.m_lock.EnterWrite();
    const int32_t old = g.m_live.load();
    g.m_live.exchange (1 - old);
    g.m_lock.ExitWrite();

    // Readers never read the back buffer, so both agree again outside the lock.
    const size_t bytes = spectrum_length() * sizeof (std::complex<float>);
    if (bytes > 0)
        std::memcpy (static_cast<void*> (g.m_spectra[old].get()), g.m_spectra[1 - old].get(), bytes);
}

void KernelBlocks::set_kernel_data (const float* data, unsigned int length)
{
    require_init();
    Guts& g = *m_kguts;
    std::complex<float>* back = back_buffer();
    const unsigned int total = spectrum_length();
    if (total > 0)
        std::memset (static_cast<void*> (back), 0, total * sizeof (std::complex<float>));

    // Samples beyond the kernel size (or beyond the data) are silence.
    const unsigned int available = data == nullptr ? 0u : std::min (length, kern_size());
    float* frame = g.m_frame.get();

    for (int i = 0; i < static_cast<int> (num_blocks()); ++i)
    {
        const unsigned int n = get_block_fft_size (i);
        const unsigned int offset = get_block_proc_offset (i);
        const unsigned int count = get_block_proc_size (i);
        const unsigned int copied = offset >= available ? 0u : std::min (count, available - offset);

        if (copied == 0)
            continue; // a silent slice has a silent spectrum

        std::memset (frame, 0, n * sizeof (float));
        std::memcpy (frame, data + offset, copied * sizeof (float));

        std::complex<float>* spectrum = back + get_block_fft_fd_offset (i);
        fft_execute (g.m_forward_plans[get_block_level (i)], frame, spectrum);

        const float scale = 1.0f / static_cast<float> (n);
        for (unsigned int k = 0; k < n / 2 + 1; ++k)
            spectrum[k] *= scale;
    }

    publish();
}

void KernelBlocks::set_zero_kernel()
{
    require_init();
    const unsigned int total = spectrum_length();
    if (total > 0)
        std::memset (static_cast<void*> (back_buffer()), 0, total * sizeof (std::complex<float>));
    publish();
}

KernelBlocks& KernelBlocks::operator+= (const KernelBlocks& other)
{
    require_init();
    other.require_init();

    if (&other == this)
        return *this *= 2.0f;

    bool same = proc_size() == other.proc_size() && num_blocks() == other.num_blocks() && spectrum_length() == other.spectrum_length();
    for (int i = 0; same && i < static_cast<int> (num_blocks()); ++i)
        same = get_block_proc_size (i) == other.get_block_proc_size (i) && get_block_fft_size (i) == other.get_block_fft_size (i);
    if (! same)
        throw std::invalid_argument ("kernel blocks have different plans");

    Guts& og = *other.m_kguts;
    og.m_lock.EnterRead();
    const float* src = reinterpret_cast<const float*> (og.m_spectra[og.m_live.load()].get());
    float* dst = reinterpret_cast<float*> (back_buffer());
    const unsigned int floats = 2 * spectrum_length();
    for (unsigned int k = 0; k < floats; ++k)
        dst[k] += src[k];
    publish();
    og.m_lock.ExitRead();
    return *this;
}

KernelBlocks& KernelBlocks::operator*= (float gain)
{
    require_init();
    float* dst = reinterpret_cast<float*> (back_buffer());
    const unsigned int floats = 2 * spectrum_length();
    for (unsigned int k = 0; k < floats; ++k)
        dst[k] *= gain;
    publish();
    return *this;
}

void KernelBlocks::copy_spectra_from (const KernelBlocks& other)
{
    Guts& og = *other.m_kguts;
    og.m_lock.EnterRead();
    const unsigned int total = spectrum_length();
    if (total > 0)
        std::memcpy (static_cast<void*> (back_buffer()), og.m_spectra[og.m_live.load()].get(), total * sizeof (std::complex<float>));
    og.m_lock.ExitRead();
    publish();
}

KernelBlocks::UserScope::UserScope (const KernelBlocks* blocks) noexcept : m_blocks (blocks), m_live (nullptr)
{
    if (m_blocks == nullptr)
        return;

    m_blocks->incReferenceCount();
    m_blocks->m_kguts->m_lock.EnterRead();
    m_live = m_blocks->m_kguts->m_spectra[m_blocks->m_kguts->m_live.load()].get();
}

KernelBlocks::UserScope::~UserScope()
{
    if (m_blocks == nullptr)
        return;

    m_blocks->m_kguts->m_lock.ExitRead();
    m_blocks->decReferenceCount();
}

const std::complex<float>* KernelBlocks::UserScope::get_kernel_block_fd (int i) const
{
    if (m_blocks == nullptr)
        return nullptr;
    m_blocks->require_init(); // throws "division mode is not initialized"
    return m_live + m_blocks->get_block_fft_fd_offset (i);
}
} // namespace vesk
