/*
 * Keeps an impulse response as scaled FFT spectra in two copies, one live for readers and one for
 * the writer to change. A change is built in the back copy of the block spectra, the optional step
 * spectra are brought into line with it, and publish() then switches both together under the write
 * hold and refreshes the new back copy. That refresh lets the next change start from current
 * values, which the in-place sum and scale rely on. Planning must come first: init sizes the
 * buffers and FFT plans, and enable_step_spectra adds the step tables on top of them.
 */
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
// Heap-held state, so that move construction and move assignment can pass buffers, plans and lock
// on by pointer alone.
struct KernelBlocks::Guts
{
    ostrel::AlignedBuffer<std::complex<float>> m_spectra[2];
    // Held for reading while live spectra are in use; publish() takes it for writing just for the
    // index switch.
    ostrel::SpinRWLock m_lock;
    // Indexed by block level: entry n transforms get_level_fft_size (n) samples.
    ostrel::Array<fft_plan*, 0, ostrel::DummyCriticalSection, 0> m_forward_plans;
    // Index (0 or 1) of the live copy, shared by m_spectra and m_step_spectra; the back copy is 1
    // minus this.
    std::atomic<int32_t> m_live { 0 };
    ostrel::AlignedBuffer<float> m_frame; // working frame of the largest FFT size

    // Step spectra (enable_step_spectra): per step size its size, slice count and offset into
    // the step buffers; the inverse plans and the head samples serve deriving them from blocks.
    ostrel::AlignedBuffer<std::complex<float>> m_step_spectra[2];
    unsigned int m_step_size[16] {};
    unsigned int m_step_parts[16] {};
    unsigned int m_step_offset[16] {};
    int m_num_steps = 0;
    unsigned int m_step_total = 0;  // complex values per step buffer
    unsigned int m_head = 0;        // kernel samples the step spectra cover
    unsigned int m_max_step = 0;    // as given to enable_step_spectra
    ostrel::Array<fft_plan*, 0, ostrel::DummyCriticalSection, 0> m_backward_plans;
    // The first m_head kernel samples, recovered from the block spectra when a change did not
    // supply samples.
    ostrel::AlignedBuffer<float> m_head_samples;
    // Used both as the padded input of step transforms and as the output of block inverses, so it
    // is sized for the larger of the two.
    ostrel::AlignedBuffer<float> m_step_frame;
    // Holds one block spectrum, because the inverse transform overwrites its input and the back
    // buffer must survive.
    ostrel::AlignedBuffer<std::complex<float>> m_step_work;

    ~Guts()
    {
        free_plans();
        free_step_plans();
    }

    void free_plans()
    {
        for (fft_plan* p : m_forward_plans)
            fft_free (p);
        m_forward_plans.clear();
    }

    void free_step_plans()
    {
        for (fft_plan* p : m_backward_plans)
            fft_free (p);
        m_backward_plans.clear();
    }

    // The size, slice and offset tables are left as they are; with m_num_steps and m_step_total at
    // 0, the loops and copies over steps do nothing.
    void disable_steps()
    {
        free_step_plans();
        m_step_spectra[0].reset();
        m_step_spectra[1].reset();
        m_head_samples.reset();
        m_step_frame.reset();
        m_step_work.reset();
        m_num_steps = 0;
        m_step_total = 0;
        m_head = 0;
        m_max_step = 0;
    }
};

KernelBlocks::KernelBlocks() : m_kguts (std::make_unique<Guts>()) {}

// The new object starts with its own lock and live index 0, whichever copy is live in other. If
// other has no plan, this one stays empty too.
KernelBlocks::KernelBlocks (const KernelBlocks& other) : BufferSizeCalculator(), m_kguts (std::make_unique<Guts>())
{
    if (other.is_inited())
    {
        init (other.proc_size(), other.kern_size(), other.get_fft_size_limit());
        if (other.m_kguts->m_num_steps > 0)
            enable_step_spectra (other.m_kguts->m_max_step);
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
        // The move assignment swaps, so the old buffers and plans end up in the temporary and are
        // freed when it goes out of scope.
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
    {
        // init drops the step spectra, so they are enabled again with other's limit before the
        // copy, which then fills them.
        init (other.proc_size(), other.kern_size(), other.get_fft_size_limit());
        if (other.m_kguts->m_num_steps > 0)
            enable_step_spectra (other.m_kguts->m_max_step);
    }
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
        g.disable_steps();
        throw;
    }
    // Step offsets, slice counts and inverse plans fit just the previous plan, so whoever needs
    // step spectra has to enable them again after init.
    g.disable_steps();

    // The offset one past the last block equals the packed length of all block spectra.
    const unsigned int length = get_block_fft_fd_offset (static_cast<int> (num_blocks()));
    g.m_spectra[0].allocate (length);
    g.m_spectra[1].allocate (length);

    g.free_plans();
    if (num_blocks() > 0)
    {
        // The last block is taken to have the highest level, so its FFT size bounds the shared
        // frame and its level the number of plans.
        const int last = static_cast<int> (num_blocks()) - 1;
        g.m_frame.allocate (get_block_fft_size (last));
        for (int level = 0; level <= get_block_level (last); ++level)
        {
            // Room is reserved before the plan is made, so that append need not allocate while
            // nothing else holds the new plan.
            g.m_forward_plans.ensureStorageAllocated (level + 1);
            g.m_forward_plans.append (fft_init_1d_real (get_level_fft_size (level), -1));
        }
    }
    else
    {
        g.m_frame.reset();
    }
}

void KernelBlocks::enable_step_spectra (unsigned int max_step)
{
    require_init();
    Guts& g = *m_kguts;
    g.disable_steps();

    const unsigned int P = proc_size();
    const unsigned int planned = planned_size();
    int n = 0;
    unsigned int total = 0, head = 0;
    // Example with P = 64, 4096 planned samples and max_step 1024: sizes 128, 256, 512 and 1024
    // get 8, 8, 8 and 4 slices at offsets 0, 1040, 3104 and 7216, for a total of 11320 values. The
    // head is the longest stretch covered, here 4096 samples. A slice takes S + 2 values: S + 1
    // bins and one of padding.
    for (unsigned int S = 2 * P; S <= max_step && 2 * S <= planned && n < 16; S *= 2, ++n)
    {
        g.m_step_size[n] = S;
        g.m_step_parts[n] = std::min (max_step_parts, planned / S);
        g.m_step_offset[n] = total;
        total += g.m_step_parts[n] * (S + 2);
        head = std::max (head, g.m_step_parts[n] * S);
    }
    // No step size fits; disable_steps has already left the counts at 0.
    if (n == 0)
        return;

    g.m_step_spectra[0].allocate (total);
    g.m_step_spectra[1].allocate (total);
    g.m_head_samples.allocate (head);
    g.m_step_frame.allocate (std::max (2 * g.m_step_size[n - 1], get_block_fft_size (static_cast<int> (num_blocks()) - 1)));
    g.m_step_work.allocate (get_block_fft_size (static_cast<int> (num_blocks()) - 1) / 2 + 2);
    const int last = get_block_level (static_cast<int> (num_blocks()) - 1);
    for (int level = 0; level <= last; ++level)
    {
        g.m_backward_plans.ensureStorageAllocated (level + 1);
        g.m_backward_plans.append (fft_init_1d_real (get_level_fft_size (level), 1));
    }
    // Set after the allocations and plans have succeeded: if one of them throws, the step count
    // stays 0 and the partial buffers are not used.
    g.m_num_steps = n;
    g.m_step_total = total;
    g.m_head = head;
    g.m_max_step = max_step;
    steps_from_blocks(); // the back buffer equals the live one between changes
    std::memcpy (static_cast<void*> (g.m_step_spectra[g.m_live.load()].get()), g.m_step_spectra[1 - g.m_live.load()].get(),
                 total * sizeof (std::complex<float>));
}

int KernelBlocks::num_step_sizes() const noexcept
{
    return m_kguts->m_num_steps;
}

// s is not checked and must be below num_step_sizes(); later table entries may be left over from
// an earlier setup.
unsigned int KernelBlocks::step_size (int s) const noexcept
{
    return m_kguts->m_step_size[s];
}

unsigned int KernelBlocks::step_parts (int s) const noexcept
{
    return m_kguts->m_step_parts[s];
}

void KernelBlocks::steps_from_samples (const float* data, unsigned int available)
{
    // Writes the back step buffer from the first `available` kernel samples (the rest silence).
    Guts& g = *m_kguts;
    if (g.m_num_steps == 0)
        return;
    std::complex<float>* back = g.m_step_spectra[1 - g.m_live.load()].get();
    float* frame = g.m_step_frame.get();
    for (int s = 0; s < g.m_num_steps; ++s)
    {
        const unsigned int S = g.m_step_size[s];
        // Picks the forward plan of size 2S, relying on level n having FFT size 2P << n. With P =
        // 64 and S = 256, 512 / 128 = 4 gives level 2.
        const int level = 31 - __builtin_clz (2 * S / (2 * proc_size()));
        const float scale = 1.0f / static_cast<float> (2 * S);
        for (unsigned int j = 0; j < g.m_step_parts[s]; ++j)
        {
            std::complex<float>* spectrum = back + g.m_step_offset[s] + j * (S + 2);
            const unsigned int offset = j * S;
            // The test comes first because available - offset would wrap round below zero. With
            // 700 samples and S = 256, slice 2 copies 188 and slice 3 none.
            const unsigned int copied = offset >= available ? 0u : std::min (S, available - offset);
            // Cleared before the skip below, so that a slice which is now silent loses its
            // previous spectrum and the padding value stays 0.
            std::memset (static_cast<void*> (spectrum), 0, (S + 2) * sizeof (std::complex<float>));
            if (copied == 0)
                continue;
            std::memset (frame, 0, 2 * S * sizeof (float));
            std::memcpy (frame, data + offset, copied * sizeof (float));
            fft_execute (g.m_forward_plans[level], frame, spectrum);
            for (unsigned int k = 0; k < S + 1; ++k)
                spectrum[k] *= scale;
        }
    }
}

void KernelBlocks::steps_from_blocks()
{
    // The head samples back from the back buffer's block spectra (pre-scaled, so the plain
    // inverse transform gives the samples), then the step spectra from them.
    Guts& g = *m_kguts;
    if (g.m_num_steps == 0)
        return;
    const std::complex<float>* back = back_buffer();
    float* head = g.m_head_samples.get();
    float* frame = g.m_step_frame.get();
    std::memset (head, 0, g.m_head * sizeof (float));
    for (int i = 0; i < static_cast<int> (num_blocks()); ++i)
    {
        // Blocks are taken in rising offset order, so the first one at or past the head ends the
        // loop.
        const unsigned int offset = get_block_proc_offset (i);
        if (offset >= g.m_head)
            break;
        const unsigned int n = get_block_fft_size (i);
        // The block that crosses the end of the head is cut there, or the copy would run past
        // m_head_samples.
        const unsigned int count = std::min (get_block_proc_size (i), g.m_head - offset);
        std::complex<float>* work = g.m_step_work.get();
        std::memcpy (static_cast<void*> (work), back + get_block_fft_fd_offset (i), (n / 2 + 1) * sizeof (std::complex<float>));
        fft_execute (g.m_backward_plans[get_block_level (i)], work, frame);
        std::memcpy (head + offset, frame, count * sizeof (float));
    }
    steps_from_samples (head, g.m_head);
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

// Makes the finished back buffers live. The write hold excludes readers, so none still uses the
// old copy when it is overwritten below, and it covers no more than the index switch, which keeps
// the wait for readers short. Block and step spectra share the index, so a reader gets both from
// the same kernel.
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
    if (g.m_step_total > 0)
        std::memcpy (static_cast<void*> (g.m_step_spectra[old].get()), g.m_step_spectra[1 - old].get(),
                     g.m_step_total * sizeof (std::complex<float>));
}

// Builds the whole kernel anew in the back buffer, one transform per block that has samples, then
// derives the step spectra from the same samples and publishes both at once.
void KernelBlocks::set_kernel_data (const float* data, unsigned int length)
{
    require_init();
    Guts& g = *m_kguts;
    std::complex<float>* back = back_buffer();
    const unsigned int total = spectrum_length();
    // Blocks without samples are skipped below, so their old spectra have to be cleared here.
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

        // The inverse returns n times its input, which this cancels in advance: a single 1.0 at
        // the slice start gives bins of 1/n, and the inverse restores 1.0.
        const float scale = 1.0f / static_cast<float> (n);
        for (unsigned int k = 0; k < n / 2 + 1; ++k)
            spectrum[k] *= scale;
    }

    steps_from_samples (data, available);
    publish();
}

void KernelBlocks::set_zero_kernel()
{
    require_init();
    const unsigned int total = spectrum_length();
    if (total > 0)
        std::memset (static_cast<void*> (back_buffer()), 0, total * sizeof (std::complex<float>));
    Guts& g = *m_kguts;
    if (g.m_step_total > 0)
        std::memset (static_cast<void*> (g.m_step_spectra[1 - g.m_live.load()].get()), 0, g.m_step_total * sizeof (std::complex<float>));
    publish();
}

KernelBlocks& KernelBlocks::operator+= (const KernelBlocks& other)
{
    return add_scaled (other, 1.0f);
}

// Sums into the back buffer, which equals the live one beforehand, so the result is the current
// kernel plus gain times other. A plan mismatch throws before anything has changed.
KernelBlocks& KernelBlocks::add_scaled (const KernelBlocks& other, float gain)
{
    require_init();
    other.require_init();

    // Adding to itself is a plain scale: gain 1 gives factor 2, gain 0.5 gives 1.5. The step
    // spectra are then scaled too, without a round of transforms.
    if (&other == this)
        return *this *= 1.0f + gain;

    bool same = proc_size() == other.proc_size() && num_blocks() == other.num_blocks() && spectrum_length() == other.spectrum_length();
    for (int i = 0; same && i < static_cast<int> (num_blocks()); ++i)
        same = get_block_proc_size (i) == other.get_block_proc_size (i) && get_block_fft_size (i) == other.get_block_fft_size (i);
    if (! same)
        throw std::invalid_argument ("kernel blocks have different plans");

    // The read hold keeps other's live index fixed while its spectra are read; it is released
    // before this object's steps are rebuilt and published.
    Guts& og = *other.m_kguts;
    og.m_lock.EnterRead();
    const float* src = reinterpret_cast<const float*> (og.m_spectra[og.m_live.load()].get());
    float* dst = reinterpret_cast<float*> (back_buffer());
    const unsigned int floats = 2 * spectrum_length();
    if (gain == 1.0f)
        for (unsigned int k = 0; k < floats; ++k)
            dst[k] += src[k];
    else
        for (unsigned int k = 0; k < floats; ++k)
            dst[k] += gain * src[k];
    og.m_lock.ExitRead();
    // The step spectra are worked out from the summed blocks, so other need not have any enabled.
    steps_from_blocks();
    publish();
    return *this;
}

// Scaling is linear, so block and step spectra are multiplied directly. Real and imaginary parts
// are handled as separate floats, hence twice the complex count.
KernelBlocks& KernelBlocks::operator*= (float gain)
{
    require_init();
    float* dst = reinterpret_cast<float*> (back_buffer());
    const unsigned int floats = 2 * spectrum_length();
    for (unsigned int k = 0; k < floats; ++k)
        dst[k] *= gain;
    Guts& g = *m_kguts;
    float* steps = reinterpret_cast<float*> (g.m_step_spectra[1 - g.m_live.load()].get());
    for (unsigned int k = 0; k < 2 * g.m_step_total; ++k)
        steps[k] *= gain;
    publish();
    return *this;
}

// Both plans must match already, as the length and offsets used are this object's own. Step
// spectra are derived from the copied blocks rather than taken from other, so they follow this
// object's own step setup.
void KernelBlocks::copy_spectra_from (const KernelBlocks& other)
{
    Guts& og = *other.m_kguts;
    og.m_lock.EnterRead();
    const unsigned int total = spectrum_length();
    if (total > 0)
        std::memcpy (static_cast<void*> (back_buffer()), og.m_spectra[og.m_live.load()].get(), total * sizeof (std::complex<float>));
    og.m_lock.ExitRead();
    steps_from_blocks();
    publish();
}

KernelBlocks::UserScope::UserScope (const KernelBlocks* blocks) noexcept : m_blocks (blocks), m_live (nullptr), m_live_steps (nullptr)
{
    if (m_blocks == nullptr)
        return;

    // The reference is taken before the lock so that the object outlives the hold, and the index
    // is read under the hold, so both pointers stay live until the destructor.
    m_blocks->incReferenceCount();
    m_blocks->m_kguts->m_lock.EnterRead();
    const int live = m_blocks->m_kguts->m_live.load();
    m_live = m_blocks->m_kguts->m_spectra[live].get();
    m_live_steps = m_blocks->m_kguts->m_step_spectra[live].get();
}

// Also null when no step spectra are enabled. s and j are not checked. With P = 64 and 8 slices of
// size 128, s = 1 and j = 3 give 1040 + 3 * 258 = 1814.
const std::complex<float>* KernelBlocks::UserScope::get_step_part_fd (int s, int j) const noexcept
{
    if (m_live_steps == nullptr)
        return nullptr;
    const Guts& g = *m_blocks->m_kguts;
    return m_live_steps + g.m_step_offset[s] + static_cast<unsigned int> (j) * (g.m_step_size[s] + 2);
}

KernelBlocks::UserScope::~UserScope()
{
    if (m_blocks == nullptr)
        return;

    // The lock lives inside the object, and dropping the reference may destroy it, so the hold has
    // to end first.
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
