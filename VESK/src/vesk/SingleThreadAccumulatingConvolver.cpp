#include "SingleThreadAccumulatingConvolver.h"

#include "ComplexMath.h"
#include "ConvolverAccumulators.h"
#include "FFT.h"

#include <ostrel/Array.h>
#include <ostrel/Memory.h>

#include <algorithm>
#include <atomic>
#include <complex>
#include <cstring>
#include <stdexcept>

namespace vesk
{
namespace
{
    using Complex = std::complex<float>;
    using PlanArray = ostrel::Array<fft_plan*, 0, ostrel::DummyCriticalSection, 0>;

    // Largest kernel a convolver takes: keeps every buffer size within 32-bit sample counts.
    constexpr unsigned int max_kernel_size = 1u << 27;

    // Largest step (see the class comment): host blocks beyond it gain little.
    constexpr unsigned int max_step_size = 1024;

    constexpr uint64_t no_key = ~uint64_t (0);

    // Complex values a block spectrum product covers: the N / 2 + 1 bins, rounded up to the
    // even count the two-at-a-time multiplication works in (never past the block's N / 2 + 2).
    int product_length (unsigned int fft_size) noexcept { return static_cast<int> ((fft_size / 2 + 2) & ~1u); }

    void free_plans (PlanArray& plans)
    {
        for (fft_plan* p : plans)
            fft_free (p);
        plans.clear();
    }
} // namespace

struct SingleThreadAccumulatingConvolver::Guts
{
    ostrel::AlignedBuffer<float> m_td_scratch;
    ostrel::AlignedBuffer<Complex> m_fd_scratch;
    impl::ConvolverInputAccumulator m_input;
    impl::FFTConvolverAccumulator m_output;
    PlanArray m_forward_plans;
    PlanArray m_backward_plans;
    ostrel::RefCountHolder<KernelBlocks> m_kernel { new KernelBlocks() };
    unsigned int m_position = 0;
    unsigned int m_phase = 0; // schedule phase in samples (set_schedule_phase)
    std::atomic<int32_t> m_clear_request { 0 };

    unsigned int m_proc_size = 0;
    unsigned int m_kern_size = 0;
    unsigned int m_planned_size = 0; // the kernel length the blocks cover (at least one chunk)

    // Input spectra of the first block for the last two chunks; the older serves the second block.
    ostrel::AlignedBuffer<Complex> m_x0[2];
    int m_x0_current = 0;
    // Second block's product for the current chunk, added to the first block's before the inverse FFT.
    ostrel::AlignedBuffer<Complex> m_level0_tail;
    bool m_tail_ready = false;

    // Partial chunk or step of process(): its samples so far, and the window of the first block over it.
    ostrel::AlignedBuffer<float> m_pending;
    ostrel::AlignedBuffer<float> m_chunk_out;
    ostrel::AlignedBuffer<float> m_window;
    unsigned int m_fill = 0;

    // The chunk's first-block spectrum of the previous chunk is known (false after a step).
    bool m_x0_valid = true;

    // Steps: -1 while working chunk by chunk, else the step size index of the kernel's step
    // spectra. A step of S samples takes the kernel's first parts x S samples as `parts` slices
    // of S over a delay line of input spectra (one forward and one inverse FFT of 2S per step),
    // and the doubling blocks from offset parts x S on as in chunk mode.
    int m_step = -1;
    uint64_t m_total = 0; // samples since init or the last clear
    ostrel::AlignedBuffer<Complex> m_fdl;        // max_step_parts spectra of max_step + 2 values
    uint64_t m_fdl_key[KernelBlocks::max_step_parts] {}; // end time of each spectrum's window
    ostrel::AlignedBuffer<Complex> m_step_tail;  // the slices after the first, summed for this step
    ostrel::AlignedBuffer<Complex> m_step_fd;
    ostrel::AlignedBuffer<float> m_step_td;
    bool m_step_ready = false;
    unsigned int m_max_step = 0;

    ~Guts()
    {
        free_plans (m_forward_plans);
        free_plans (m_backward_plans);
    }

    void take_clear_request() noexcept
    {
        if (m_clear_request.load() == 0 || m_clear_request.exchange (0) == 0)
            return;

        m_position = phase_position();
        m_input.clear_content();
        m_output.clear_content();
        for (auto& x : m_x0)
            std::memset (static_cast<void*> (x.get()), 0, x.size() * sizeof (Complex));
        std::memset (static_cast<void*> (m_level0_tail.get()), 0, m_level0_tail.size() * sizeof (Complex));
        std::memset (m_pending.get(), 0, m_fill * sizeof (float));
        m_tail_ready = false;
        m_fill = 0;
        m_x0_valid = true;
        m_step = -1;
        m_total = 0;
        m_step_ready = false;
        for (auto& k : m_fdl_key)
            k = no_key;
    }

    // Where a fresh history starts in the block schedule: the phase in whole chunks, within the
    // planned size (as if that many chunks of silence had gone before).
    unsigned int phase_position() const noexcept
    {
        if (m_proc_size == 0 || m_planned_size == 0)
            return 0;
        return (m_phase / m_proc_size * m_proc_size) % m_planned_size;
    }

    // Kernel samples the head of a mode covers: the two first blocks in chunk mode, the slices
    // of a step size in step mode. The doubling blocks from there on run in both modes.
    unsigned int head_of (int step) const noexcept
    {
        const KernelBlocks& kb = *m_kernel;
        return step < 0 ? 2 * m_proc_size : kb.step_parts (step) * kb.step_size (step);
    }

    // Modes may change only where no doubling block inside either head straddles the position:
    // then every output gets each slice of the kernel exactly once.
    bool may_switch (int from, int to) const noexcept
    {
        const unsigned int align = std::max (head_of (from), head_of (to)) / 2;
        return align == 0 || m_position % align == 0;
    }

    // The step size index for a call that still has `remaining` samples: the largest step that
    // fits, or chunk mode.
    int step_for (unsigned int remaining) const noexcept
    {
        const KernelBlocks& kb = *m_kernel;
        int best = -1;
        for (int s = 0; s < kb.num_step_sizes(); ++s)
            if (kb.step_size (s) <= remaining)
                best = s;
        return best;
    }

    // The doubling blocks from kernel offset `head` on that are due at this position.
    void run_due_blocks (const KernelBlocks::UserScope& scope, unsigned int head) noexcept
    {
        const KernelBlocks& kb = *m_kernel;
        const int blocks = static_cast<int> (kb.num_blocks());
        for (int i = 2; i < blocks; ++i)
        {
            const unsigned int length = kb.get_block_proc_size (i);
            if (kb.get_block_proc_offset (i) < head)
                continue;
            if (m_position % length != 0)
                break; // the later blocks are longer and not due either

            const int level = kb.get_block_level (i);
            const unsigned int n = 2 * length;
            fft_execute (m_forward_plans[level], m_input.data_ending_now (n), m_fd_scratch.get());
            impl::simd_mul_complex_array (scope.get_kernel_block_fd (i), m_fd_scratch.get(), product_length (n));
            fft_execute (m_backward_plans[level], m_fd_scratch.get(), m_td_scratch.get());
            // Overlap-save: the second half is the block's valid output.
            m_output.accumulate (m_td_scratch.get() + length, length, 0);
        }
    }

    // The input spectrum over the 2S samples that end `back` samples before the newest one, kept
    // in the delay line under its end time.
    const Complex* step_spectrum (unsigned int S, int level, unsigned int back) noexcept
    {
        const uint64_t end = m_total - back;
        const uint64_t key = end * 16 + static_cast<uint64_t> (level); // windows of every step size apart
        const unsigned int slot = static_cast<unsigned int> ((end / S) % KernelBlocks::max_step_parts);
        Complex* x = m_fdl.get() + size_t (slot) * (m_max_step + 2);
        if (m_fdl_key[slot] != key)
        {
            fft_execute (m_forward_plans[level], m_input.data_ending_now (back + 2 * S), x);
            m_fdl_key[slot] = key;
        }
        return x;
    }

    static int level_of (unsigned int S, unsigned int P) noexcept { return 31 - __builtin_clz (S / P); }

    // At the first samples of a step: the due doubling blocks beyond the head, and the slices
    // after the first, applied to the spectra of the earlier steps' windows.
    void begin_step (const KernelBlocks::UserScope& scope) noexcept
    {
        const KernelBlocks& kb = *m_kernel;
        const unsigned int S = kb.step_size (m_step);
        const unsigned int parts = kb.step_parts (m_step);
        const int level = level_of (S, m_proc_size);
        const int n = product_length (2 * S);

        run_due_blocks (scope, parts * S);
        std::memset (static_cast<void*> (m_step_tail.get()), 0, size_t (n) * sizeof (Complex));
        for (unsigned int j = 1; j < parts; ++j)
            impl::simd_mac_complex_array (scope.get_step_part_fd (m_step, static_cast<int> (j)), step_spectrum (S, level, (j - 1) * S),
                                          m_step_tail.get(), n);
        m_step_ready = true;
    }

    // Completes a step with its S input samples and writes its S output samples.
    void finish_step (const KernelBlocks::UserScope& scope, const float* in, float* out) noexcept
    {
        const KernelBlocks& kb = *m_kernel;
        const unsigned int S = kb.step_size (m_step);
        const unsigned int P = m_proc_size;
        const int level = level_of (S, P);

        for (unsigned int c = 0; c < S; c += P)
            m_input.append_data (in + c); // before out is written: they may be the same buffer
        m_total += S;

        const Complex* x = step_spectrum (S, level, 0);
        impl::simd_mul_add_complex_array (scope.get_step_part_fd (m_step, 0), x, m_step_tail.get(), m_step_fd.get(),
                                          product_length (2 * S));
        fft_execute (m_backward_plans[level], m_step_fd.get(), m_step_td.get());

        const float* y = m_step_td.get() + S;
        for (unsigned int c = 0; c < S; c += P)
        {
            m_output.collect_and_advance (out + c);
            for (unsigned int j = 0; j < P; ++j)
                out[c + j] += y[c + j];
        }

        m_position += S;
        if (m_position >= m_planned_size)
            m_position -= m_planned_size;
        m_step_ready = false;
        m_x0_valid = false;
    }

    // Output samples from .. count - 1 of a step of which count samples have arrived.
    void speculate_step (const KernelBlocks::UserScope& scope, unsigned int count, unsigned int from, float* out) noexcept
    {
        const KernelBlocks& kb = *m_kernel;
        const unsigned int S = kb.step_size (m_step);
        const unsigned int P = m_proc_size;
        const int level = level_of (S, P);

        float* w = m_window.get();
        std::memcpy (w, m_input.data_ending_now (S), S * sizeof (float));
        std::memcpy (w + S, m_pending.get(), count * sizeof (float));
        std::memset (w + S + count, 0, (S - count) * sizeof (float));

        fft_execute (m_forward_plans[level], w, m_step_fd.get());
        impl::simd_mul_add_complex_array (scope.get_step_part_fd (m_step, 0), m_step_fd.get(), m_step_tail.get(), m_step_fd.get(),
                                          product_length (2 * S));
        fft_execute (m_backward_plans[level], m_step_fd.get(), m_step_td.get());

        const float* y = m_step_td.get() + S;
        for (unsigned int j = from; j < count; ++j)
            out[j - from] = m_output.slot_ahead (j / P)[j % P] + y[j];
    }

    // The share of the current chunk's output that earlier input gives: the second block and every
    // longer block due at this position. Reads the history up to the end of the previous chunk.
    void compute_tail (const KernelBlocks::UserScope& scope) noexcept
    {
        const KernelBlocks& kb = *m_kernel;
        const int blocks = static_cast<int> (kb.num_blocks());
        const int n0 = product_length (2 * m_proc_size);

        if (! m_x0_valid)
        {
            // After a step: the previous chunk's window spectrum is not known yet.
            fft_execute (m_forward_plans[0], m_input.data_ending_now (2 * m_proc_size), m_x0[m_x0_current].get());
            m_x0_valid = true;
        }

        if (blocks < 2)
        {
            std::memset (static_cast<void*> (m_level0_tail.get()), 0, m_level0_tail.size() * sizeof (Complex));
        }
        else
        {
            impl::simd_mul_complex_array (scope.get_kernel_block_fd (1), m_x0[m_x0_current].get(), m_level0_tail.get(), n0);
            run_due_blocks (scope, 2 * m_proc_size);
        }

        m_tail_ready = true;
    }

    // Completes the current chunk with its P input samples and writes its P output samples.
    void finish_chunk (const KernelBlocks::UserScope& scope, const float* in, float* out) noexcept
    {
        const unsigned int P = m_proc_size;
        m_input.append_data (in); // before out is written: they may be the same buffer

        const int next = 1 - m_x0_current;
        fft_execute (m_forward_plans[0], m_input.data_by_delay (0), m_x0[next].get());
        impl::simd_mul_add_complex_array (scope.get_kernel_block_fd (0), m_x0[next].get(), m_level0_tail.get(), m_fd_scratch.get(),
                                          product_length (2 * P));
        m_x0_current = next;
        fft_execute (m_backward_plans[0], m_fd_scratch.get(), m_td_scratch.get());

        m_output.collect_and_advance (out);
        const float* head = m_td_scratch.get() + P;
        for (unsigned int j = 0; j < P; ++j)
            out[j] += head[j];

        m_position += P;
        if (m_position >= m_planned_size)
            m_position -= m_planned_size;
        m_total += P;
        m_tail_ready = false;
    }

    // Output samples from .. count - 1 of a chunk of which count samples have arrived (count < P):
    // the first block over the arrived samples padded with silence, plus the earlier input's share.
    void speculate (const KernelBlocks::UserScope& scope, unsigned int count, unsigned int from, float* out) noexcept
    {
        const unsigned int P = m_proc_size;
        float* w = m_window.get();
        std::memcpy (w, m_input.data_ending_now (P), P * sizeof (float));
        std::memcpy (w + P, m_pending.get(), count * sizeof (float));
        std::memset (w + P + count, 0, (P - count) * sizeof (float));

        fft_execute (m_forward_plans[0], w, m_fd_scratch.get());
        impl::simd_mul_add_complex_array (scope.get_kernel_block_fd (0), m_fd_scratch.get(), m_level0_tail.get(), m_fd_scratch.get(),
                                          product_length (2 * P));
        fft_execute (m_backward_plans[0], m_fd_scratch.get(), m_td_scratch.get());

        const float* slot = m_output.current_slot();
        const float* head = m_td_scratch.get() + P;
        for (unsigned int j = from; j < count; ++j)
            out[j - from] = slot[j] + head[j];
    }
};

SingleThreadAccumulatingConvolver::SingleThreadAccumulatingConvolver() : m_guts (std::make_unique<Guts>()) {}

SingleThreadAccumulatingConvolver::~SingleThreadAccumulatingConvolver() = default;

void SingleThreadAccumulatingConvolver::init (unsigned int P, unsigned int K, unsigned int, unsigned int, unsigned int, unsigned int)
{
    if (P == 0)
        throw std::invalid_argument ("process size must not be zero");

    const unsigned int q = K / P;
    if ((q != 0 && (q & (q - 1)) != 0) || (q != 0 && K % P != 0))
        throw std::invalid_argument ("kernel size is not two-power times of process size");

    if (K > max_kernel_size || P > max_kernel_size)
        throw std::invalid_argument ("kernel size is too large");

    Guts& g = *m_guts;
    g.m_proc_size = 0; // processing stays off until everything below is ready
    g.m_position = 0;
    g.m_kernel->init (P, K, 0);

    // A kernel shorter than one chunk is planned as one block of P: pad everything to it.
    const unsigned int planned = g.m_kernel->planned_size();
    g.m_kern_size = K;
    g.m_planned_size = planned;

    // Steps: up to max_step_size samples (or half the planned size); the input history keeps
    // one step more than the kernel, for the delay line's windows.
    g.m_kernel->enable_step_spectra (std::min (max_step_size, planned / 2));
    const int steps = g.m_kernel->num_step_sizes();
    g.m_max_step = steps > 0 ? g.m_kernel->step_size (steps - 1) : P; // a multiple of P
    g.m_input.init (P, planned + g.m_max_step);
    g.m_output.init (P, planned);

    const unsigned int n = std::max (2 * P, planned);
    g.m_td_scratch.allocate (n);
    g.m_fd_scratch.allocate (n / 2 + 2);

    free_plans (g.m_forward_plans);
    free_plans (g.m_backward_plans);
    const int last_level = g.m_kernel->get_block_level (static_cast<int> (g.m_kernel->num_blocks()) - 1);
    for (int level = 0; level <= last_level; ++level)
    {
        const unsigned int size = g.m_kernel->get_level_fft_size (level);
        g.m_forward_plans.append (fft_init_1d_real (size, -1));
        g.m_backward_plans.append (fft_init_1d_real (size, 1));
    }

    const unsigned int bins = P + 2;
    g.m_x0[0].allocate (bins);
    g.m_x0[1].allocate (bins);
    g.m_x0_current = 0;
    g.m_level0_tail.allocate (bins);
    g.m_tail_ready = false;

    g.m_pending.allocate (g.m_max_step);
    g.m_chunk_out.allocate (P);
    g.m_window.allocate (2 * size_t (g.m_max_step));
    g.m_fill = 0;
    g.m_x0_valid = true;
    g.m_step = -1;
    g.m_total = 0;
    g.m_step_ready = false;
    g.m_fdl.allocate (size_t (KernelBlocks::max_step_parts) * (g.m_max_step + 2));
    for (auto& k : g.m_fdl_key)
        k = no_key;
    g.m_step_tail.allocate (g.m_max_step + 2);
    g.m_step_fd.allocate (g.m_max_step + 2);
    g.m_step_td.allocate (2 * size_t (g.m_max_step));
    g.m_proc_size = P;
    g.m_position = g.phase_position();
}

void SingleThreadAccumulatingConvolver::clear_buffer()
{
    m_guts->m_clear_request.store (1);
}

void SingleThreadAccumulatingConvolver::set_schedule_phase (unsigned int samples)
{
    m_guts->m_phase = samples;
    clear_buffer();
}

void SingleThreadAccumulatingConvolver::set_kernel (const float* data, unsigned int length)
{
    m_guts->m_kernel->set_kernel_data (data, length);
}

void SingleThreadAccumulatingConvolver::zero_kernel()
{
    m_guts->m_kernel->set_zero_kernel();
}

void SingleThreadAccumulatingConvolver::add_kernel (const KernelBlocks& blocks)
{
    *m_guts->m_kernel += blocks;
}

void SingleThreadAccumulatingConvolver::mul_kernel (float gain)
{
    *m_guts->m_kernel *= gain;
}

void SingleThreadAccumulatingConvolver::process_online (const float* in, float* out)
{
    Guts& g = *m_guts;
    if (g.m_proc_size == 0 || in == nullptr || out == nullptr)
        return;

    g.take_clear_request();
    if (g.m_step >= 0 || g.m_fill != 0)
    {
        // Inside a step (or a partial chunk): the general path keeps the modes consistent.
        process (in, out, g.m_proc_size);
        return;
    }

    KernelBlocks::UserScope scope (g.m_kernel.get());
    if (! g.m_tail_ready)
        g.compute_tail (scope);
    g.finish_chunk (scope, in, out);
}

void SingleThreadAccumulatingConvolver::process_offline (const float* in, float* out)
{
    process_online (in, out);
}

void SingleThreadAccumulatingConvolver::process (const float* in, float* out, unsigned int num_samples)
{
    Guts& g = *m_guts;
    const unsigned int P = g.m_proc_size;
    if (P == 0 || in == nullptr || out == nullptr)
        return;

    g.take_clear_request();
    KernelBlocks::UserScope scope (g.m_kernel.get());

    // Feeds the call into a block of `size` frames: a whole block goes straight through `finish`; a
    // part block is gathered in m_pending, finished into `blockOut` once full, else speculated.
    auto feed = [&] (unsigned int size, float* blockOut, auto&& finish, auto&& speculate)
    {
        if (g.m_fill == 0 && num_samples >= size)
        {
            finish (in, out);
            in += size;
            out += size;
            num_samples -= size;
            return;
        }

        const unsigned int k = std::min (size - g.m_fill, num_samples);
        std::memcpy (g.m_pending.get() + g.m_fill, in, k * sizeof (float)); // before out is written
        if (g.m_fill + k == size)
        {
            finish (g.m_pending.get(), blockOut);
            std::memcpy (out, blockOut + g.m_fill, k * sizeof (float));
            g.m_fill = 0;
        }
        else
        {
            speculate (g.m_fill + k, g.m_fill, out);
            g.m_fill += k;
        }
        in += k;
        out += k;
        num_samples -= k;
    };

    while (num_samples > 0)
    {
        // Between chunks or steps: work in the largest step the call still holds, where the
        // position allows a change of mode.
        if (g.m_fill == 0)
        {
            const int wanted = g.step_for (num_samples);
            if (wanted != g.m_step && ! g.m_tail_ready && ! g.m_step_ready && g.may_switch (g.m_step, wanted))
                g.m_step = wanted;
        }

        if (g.m_step < 0)
        {
            if (! g.m_tail_ready)
                g.compute_tail (scope);
            feed (P, g.m_chunk_out.get(),
                  [&] (const float* i, float* o) { g.finish_chunk (scope, i, o); },
                  [&] (unsigned int count, unsigned int from, float* o) { g.speculate (scope, count, from, o); });
            continue;
        }

        const unsigned int S = g.m_kernel->step_size (g.m_step);
        if (! g.m_step_ready)
            g.begin_step (scope);
        // m_window holds a finished part step's output (it is free between speculations).
        feed (S, g.m_window.get(),
              [&] (const float* i, float* o) { g.finish_step (scope, i, o); },
              [&] (unsigned int count, unsigned int from, float* o) { g.speculate_step (scope, count, from, o); });
    }
}

unsigned int SingleThreadAccumulatingConvolver::proc_size() const noexcept
{
    return m_guts->m_proc_size;
}

unsigned int SingleThreadAccumulatingConvolver::kern_size() const noexcept
{
    return m_guts->m_kern_size;
}

const KernelBlocks& SingleThreadAccumulatingConvolver::kernel() const noexcept
{
    return *m_guts->m_kernel;
}
} // namespace vesk
