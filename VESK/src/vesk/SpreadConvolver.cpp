#include "SpreadConvolver.h"

#include "ComplexMath.h"
#include "ConvolverAccumulators.h"
#include "FFT.h"

#include <ostrel/Memory.h>

#include <algorithm>
#include <complex>
#include <cstring>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace vesk
{
namespace
{
    using Complex = std::complex<float>;

    constexpr unsigned int max_kernel_size = 1u << 27;
    constexpr int max_levels = 28;

    // Longest block in chunks: a longer kernel gets more blocks of this length, not longer ones,
    // so no single transform exceeds 2 x 32 chunks.
    constexpr unsigned int max_block_chunks = 32;

    // Complex values a product covers: the N / 2 + 1 bins of an FFT of N, rounded up to the even
    // count the two-at-a-time multiplication works in.
    int product_length (unsigned int fft_size) noexcept { return static_cast<int> ((fft_size / 2 + 2) & ~1u); }

    void clear (ostrel::AlignedBuffer<Complex>& b) noexcept
    {
        if (b.get() != nullptr)
            std::memset (static_cast<void*> (b.get()), 0, b.size() * sizeof (Complex));
    }
} // namespace

// An input history and the spectra of its windows: level 0's last four windows of 2P, and for each
// longer level a ring of the windows of 2L that ended at the starts of its last n periods.
struct Spectra
{
    impl::ConvolverInputAccumulator input;
    ostrel::AlignedBuffer<Complex> x0[4];
    int newest = 0;
    ostrel::AlignedBuffer<Complex> x[max_levels];
    unsigned int newest_window[max_levels] {};

    void clear() noexcept
    {
        input.clear_content();
        for (auto& s : x0)
            clear_spectrum (s);
        for (auto& s : x)
            clear_spectrum (s);
    }

    static void clear_spectrum (ostrel::AlignedBuffer<Complex>& b) noexcept { vesk::clear (b); }
};

struct SpreadConvolverBank::Guts
{
    unsigned int P = 0;        // chunk size (0: not initialised)
    unsigned int kern = 0;     // kernel samples taken from set_kernel
    unsigned int planned = 0;  // samples the plan covers: 4P << M
    unsigned int chunks = 0;   // planned / P: the schedule's period in chunks
    int M = 0;                 // levels beyond level 0
    unsigned int phase = 0;    // schedule phase in samples
    unsigned int position = 0; // chunk number in the schedule of the chunk being produced
    unsigned int warm_up = 0;  // chunks a kernel started among running ones reads its own history

    fft_plan* forward[max_levels] {};
    fft_plan* backward[max_levels] {};

    // Level l >= 1: blocks of L at kernel offsets 2L, 3L, ... (n of them).
    struct Level
    {
        unsigned int L = 0;      // block length
        unsigned int period = 0; // L / P chunks
        unsigned int n = 0;      // blocks
        size_t stride = 0;       // complex values per spectrum (64-byte multiples)
        // A level of more than two blocks: the older blocks multiplied on chunk `at` of the period
        // are older_from[at] .. older_to[at] - 1 (see older_product_at).
        unsigned int older_from[max_block_chunks] {}, older_to[max_block_chunks] {};
    };
    Level levels[max_levels];

    // One kernel: block spectra (level 0: its first four chunks; level l: h[l], n blocks), the older
    // level-0 blocks' products for the current chunk, each level's products summed so far for its
    // next backward transform, its output to come.
    struct Kernel
    {
        ostrel::AlignedBuffer<Complex> h0[4];
        ostrel::AlignedBuffer<Complex> tail0;
        ostrel::AlignedBuffer<Complex> h[max_levels], acc[max_levels];
        impl::FFTConvolverAccumulator output;
        Spectra own;          // its own history while it warms up
        unsigned int warm = 0; // chunks left on its own history
        unsigned int skip = 0; // samples of the current chunk from before its start (its own history zeroes them)
        bool running = false;
    };
    Kernel* kernels = nullptr;
    unsigned int num_kernels = 0;
    bool any_running = false;
    bool fresh = true; // nothing processed since the history was cleared

    Spectra shared;
    ostrel::AlignedBuffer<float> td;   // time-domain work, 2 L of the largest level
    ostrel::AlignedBuffer<Complex> fd; // spectrum work, L + 2 of the largest level
    ostrel::AlignedBuffer<Complex> spec; // a partial chunk's window spectrum (shared history)

    // A partial chunk: its samples so far, the window of the first block over it, a finished chunk's output.
    ostrel::AlignedBuffer<float> pending;
    ostrel::AlignedBuffer<float> window;
    ostrel::AlignedBuffer<float> chunk_in;
    ostrel::AlignedBuffer<float> chunk_out;     // P per kernel
    std::unique_ptr<float*[]> chunk_outs;       // each kernel's part of chunk_out
    unsigned int fill = 0;
    bool tail_ready = false;

    ~Guts()
    {
        free_plans();
        delete[] kernels;
    }

    void free_plans()
    {
        for (int l = 0; l < max_levels; ++l)
        {
            fft_free (forward[l]);
            fft_free (backward[l]);
            forward[l] = backward[l] = nullptr;
        }
    }

    unsigned int length_of (int level) const noexcept { return P << level; }

    Complex* block (const Kernel& k, int l, unsigned int j) const noexcept { return k.h[l].get() + j * levels[l].stride; }
    Complex* window_of (const Spectra& s, int l, unsigned int j) const noexcept { return s.x[l].get() + j * levels[l].stride; }
    const Spectra& source (const Kernel& k) const noexcept { return k.warm > 0 ? k.own : shared; }

    // The chunks into a level's period of its forward and its backward transform.
    static unsigned int forward_at (unsigned int period) noexcept { return period == 2 ? 0u : period / 4; }
    static unsigned int backward_at (unsigned int period) noexcept { return period == 2 ? 1u : 3u * period / 4; }

    // The chunk after the backward transform on which a level of more than two blocks multiplies
    // its older block j (1 .. n - 1) into the next sum: spread evenly over the period.
    static unsigned int older_product_at (const Level& v, unsigned int j) noexcept
    {
        const unsigned int s = (j - 1) * (v.period - 1) / (v.n - 1);
        return (backward_at (v.period) + 1 + s) % v.period;
    }

    void clear_kernel (Kernel& k) noexcept
    {
        k.output.clear_content();
        clear (k.tail0);
        for (int l = 1; l <= M; ++l)
            clear (k.acc[l]);
        k.warm = 0;
        k.skip = 0;
    }

    void restart() noexcept
    {
        position = P == 0 ? 0 : (phase / P) % chunks;
        shared.clear();
        shared.newest = 0;
        std::fill (std::begin (shared.newest_window), std::end (shared.newest_window), 0u);
        for (unsigned int i = 0; i < num_kernels; ++i)
            clear_kernel (kernels[i]);
        tail_ready = false;
        fill = 0;
        fresh = true;
    }

    // Transforms count samples at data (zero-padded to the level's FFT size) into a block
    // spectrum scaled for the unnormalised inverse transform.
    void block_spectrum (int level, const float* data, unsigned int count, Complex* out) noexcept
    {
        const unsigned int L = length_of (level), n = 2 * L;
        float* w = td.get();
        std::fill (w, w + n, 0.0f);
        if (data != nullptr && count > 0)
            std::memcpy (w, data, std::min (count, L) * sizeof (float));
        fft_execute (forward[level], w, out);
        const float scale = 1.0f / static_cast<float> (n);
        for (unsigned int k = 0; k < L + 1; ++k)
            out[k] *= scale;
    }

    // Kernel samples from `offset` that exist in data (length samples, capped at the kernel size).
    static unsigned int available (unsigned int length, unsigned int offset) noexcept { return length > offset ? length - offset : 0; }

    // The forward transforms of the longer levels that fall on this chunk.
    void forward_windows (Spectra& s) noexcept
    {
        for (int l = 1; l <= M; ++l)
        {
            const Level& v = levels[l];
            const unsigned int at = position % v.period;
            if (at == forward_at (v.period))
            {
                // The window of 2L that ended at the period's start, `at` chunks ago.
                s.newest_window[l] = s.newest_window[l] + 1 == v.n ? 0 : s.newest_window[l] + 1;
                fft_execute (forward[l], s.input.data_ending_now (2 * v.L + at * P), window_of (s, l, s.newest_window[l]));
            }
        }
    }

    // A kernel's work that only needs input up to the end of the previous chunk: the older level-0
    // blocks, the products of the longer levels due on this chunk, and their backward transforms.
    void kernel_tail (Kernel& k) noexcept
    {
        const Spectra& s = source (k);
        const int n0 = product_length (2 * P);
        const int i1 = s.newest, i2 = (s.newest + 3) & 3, i3 = (s.newest + 2) & 3;
        impl::fast_mul_complex_array (k.h0[1].get(), s.x0[i1].get(), k.tail0.get(), n0);
        impl::fast_mac_complex_array (k.h0[2].get(), s.x0[i2].get(), k.tail0.get(), n0);
        impl::fast_mac_complex_array (k.h0[3].get(), s.x0[i3].get(), k.tail0.get(), n0);

        for (int l = 1; l <= M; ++l)
        {
            const Level& v = levels[l];
            const unsigned int at = position % v.period;
            const unsigned int f = forward_at (v.period), b = backward_at (v.period);
            const int n = product_length (2 * v.L);
            const unsigned int newest = s.newest_window[l];
            // Spectrum of the window that ended j periods before the start of the period whose sum
            // is being built (the current one up to its backward transform, then the next one).
            auto older = [&] (unsigned int j)
            {
                const unsigned int ahead = at < f || at > b ? 1 : 0;
                return window_of (s, l, (newest + v.n + ahead - j) % v.n);
            };
            Complex* acc = k.acc[l].get();
            if (v.n > 2)
                for (unsigned int j = v.older_from[at]; j < v.older_to[at]; ++j)
                    impl::fast_mac_complex_array (block (k, l, j), older (j), acc, n);
            if (at == b)
            {
                if (v.n == 2)
                    impl::fast_mac_complex_array (block (k, l, 1), older (1), acc, n);
                impl::fast_mul_add_complex_array (block (k, l, 0), window_of (s, l, newest), acc, fd.get(), n);
                clear (k.acc[l]);
                fft_execute (backward[l], fd.get(), td.get());
                // Overlap-save: the second half is valid; it is the output from one period after
                // the period's start, `period - at` chunks ahead of this one.
                k.output.accumulate (td.get() + v.L, v.L, (v.period - at) * P);
            }
        }
    }

    void compute_tail() noexcept
    {
        forward_windows (shared);
        for (unsigned int i = 0; i < num_kernels; ++i)
        {
            Kernel& k = kernels[i];
            if (! k.running)
                continue;
            if (k.warm > 0)
                forward_windows (k.own);
            kernel_tail (k);
        }
        tail_ready = true;
    }

    static void append_window (Spectra& s, const fft_plan* plan, const float* in, unsigned int P) noexcept
    {
        s.input.append_data (in);
        s.newest = (s.newest + 1) & 3;
        fft_execute (const_cast<fft_plan*> (plan), s.input.data_ending_now (2 * P), s.x0[s.newest].get());
    }

    // Completes the current chunk with its P input samples and writes each running kernel's P
    // output samples into outs[k] + offset.
    void finish_chunk (const float* in, float* const* outs, unsigned int offset) noexcept
    {
        // Every history takes the input before any output is written: they may be the same buffer.
        for (unsigned int i = 0; i < num_kernels; ++i)
        {
            Kernel& k = kernels[i];
            if (! k.running || k.warm == 0)
                continue;
            const float* x = in;
            if (k.skip > 0)
            {
                float* c = chunk_in.get();
                std::memset (c, 0, k.skip * sizeof (float));
                std::memcpy (c + k.skip, in + k.skip, (P - k.skip) * sizeof (float));
                x = c;
                k.skip = 0;
            }
            append_window (k.own, forward[0], x, P);
        }
        append_window (shared, forward[0], in, P);

        const int n0 = product_length (2 * P);
        for (unsigned int i = 0; i < num_kernels; ++i)
        {
            Kernel& k = kernels[i];
            if (! k.running)
                continue;
            const Spectra& s = source (k);
            impl::fast_mul_add_complex_array (k.h0[0].get(), s.x0[s.newest].get(), k.tail0.get(), fd.get(), n0);
            fft_execute (backward[0], fd.get(), td.get());
            float* out = outs[i] + offset;
            k.output.collect_and_advance (out);
            const float* y = td.get() + P;
            for (unsigned int j = 0; j < P; ++j)
                out[j] += y[j];
            if (k.warm > 0)
                --k.warm; // at 0 it reads the shared history from the next chunk on
        }

        if (++position == chunks)
            position = 0;
        tail_ready = false;
    }

    // Output samples from .. count - 1 of a chunk of which count samples have arrived (count < P),
    // into outs[k] + offset.
    void speculate (unsigned int count, unsigned int from, float* const* outs, unsigned int offset) noexcept
    {
        const int n0 = product_length (2 * P);
        bool shared_done = false;
        for (unsigned int i = 0; i < num_kernels; ++i)
        {
            Kernel& k = kernels[i];
            if (! k.running)
                continue;
            const Complex* x = spec.get();
            if (k.warm > 0 || ! shared_done)
            {
                const Spectra& s = source (k);
                float* w = window.get();
                std::memcpy (w, s.input.data_ending_now (P), P * sizeof (float));
                std::memcpy (w + P, pending.get(), count * sizeof (float));
                std::memset (w + P + count, 0, (P - count) * sizeof (float));
                if (k.warm > 0 && k.skip > 0)
                    std::memset (w + P, 0, std::min (k.skip, count) * sizeof (float));
                Complex* target = k.warm > 0 ? fd.get() : spec.get();
                fft_execute (forward[0], w, target);
                x = target;
                if (k.warm == 0)
                    shared_done = true;
            }
            impl::fast_mul_add_complex_array (k.h0[0].get(), x, k.tail0.get(), fd.get(), n0);
            fft_execute (backward[0], fd.get(), td.get());

            const float* slot = k.output.current_slot();
            const float* y = td.get() + P;
            float* out = outs[i] + offset;
            for (unsigned int j = from; j < count; ++j)
                out[j - from] = slot[j] + y[j];
        }
    }
};

SpreadConvolverBank::SpreadConvolverBank() : m_guts (std::make_unique<Guts>()) {}

SpreadConvolverBank::~SpreadConvolverBank() = default;

void SpreadConvolverBank::init (unsigned int P, unsigned int K, unsigned int num_kernels)
{
    if (P < 2 || (P & (P - 1)) != 0)
        throw std::invalid_argument ("process size must be a power of two, 2 or more");
    if (K > max_kernel_size || P > max_kernel_size / 4)
        throw std::invalid_argument ("kernel size is too large");
    if (num_kernels == 0)
        throw std::invalid_argument ("a bank needs a kernel");

    Guts& g = *m_guts;
    g.P = 0; // processing stays off until everything below is ready
    unsigned int planned = 4 * P;
    while (planned < K)
        planned *= 2;
    g.kern = K;
    g.planned = planned;
    g.chunks = planned / P;

    // Pairs of blocks of 2P, 4P, ... up to the longest block length, then as many of that as the
    // plan still needs.
    int M = 0;
    unsigned int covered = 4 * P;
    const unsigned int longest = max_block_chunks * P;
    for (auto& v : g.levels)
        v = Guts::Level {};
    while (covered < planned)
    {
        Guts::Level& v = g.levels[++M];
        v.L = P << M;
        v.period = 1u << M;
        v.n = v.L < longest ? 2 : (planned - covered) / v.L;
        v.stride = (size_t (v.L) + 2 + 7) & ~size_t (7);
        covered += v.n * v.L;
        if (v.n > 2)
        {
            // Each older block's chunk follows from j without going back, so a chunk's blocks are one run.
            for (unsigned int j = 1; j < v.n; ++j)
            {
                const unsigned int at = Guts::older_product_at (v, j);
                if (v.older_to[at] == 0)
                    v.older_from[at] = j;
                v.older_to[at] = j + 1;
            }
        }
    }
    g.M = M;

    g.free_plans();
    for (int l = 0; l <= M; ++l)
    {
        const unsigned int n = 2 * (P << l);
        g.forward[l] = fft_init_1d_real (n, -1);
        g.backward[l] = fft_init_1d_real (n, 1);
    }

    const unsigned int bins0 = P + 2;
    const unsigned int largest = P << M;
    // The longest window: 2L ending a quarter period (L / 4 samples) back.
    const unsigned int history = std::max (planned, 2 * largest + largest / 4 + P);
    auto size_spectra = [&] (Spectra& s)
    {
        for (auto& x : s.x0)
            x.allocate (bins0);
        for (int l = 0; l < max_levels; ++l)
            if (l >= 1 && l <= M)
                s.x[l].allocate (g.levels[l].n * g.levels[l].stride);
            else
                s.x[l].reset();
        s.input.init (P, history);
    };
    size_spectra (g.shared);

    delete[] g.kernels;
    g.kernels = nullptr;
    g.num_kernels = 0;
    g.kernels = new Guts::Kernel[num_kernels];
    for (unsigned int i = 0; i < num_kernels; ++i)
    {
        auto& k = g.kernels[i];
        for (auto& h : k.h0)
            h.allocate (bins0);
        k.tail0.allocate (bins0);
        for (int l = 1; l <= M; ++l)
        {
            k.h[l].allocate (g.levels[l].n * g.levels[l].stride);
            k.acc[l].allocate (g.levels[l].stride);
        }
        k.output.init (P, planned);
        // A lone kernel never warms up on its own history.
        if (num_kernels > 1)
            size_spectra (k.own);
    }
    g.num_kernels = num_kernels;
    g.any_running = false;

    // Every window a kernel's sums or its coming output may still hold reaches back at most the
    // history plus a few of the longest periods.
    g.warm_up = 2 * g.chunks + 8 * g.levels[M].period + 8;

    g.td.allocate (2 * size_t (largest));
    g.fd.allocate (size_t (largest) + 2);
    g.spec.allocate (bins0);
    g.pending.allocate (P);
    g.window.allocate (2 * size_t (P));
    g.chunk_in.allocate (P);
    g.chunk_out.allocate (size_t (P) * num_kernels);
    g.chunk_outs = std::make_unique<float*[]> (num_kernels);
    for (unsigned int i = 0; i < num_kernels; ++i)
        g.chunk_outs[i] = g.chunk_out.get() + size_t (i) * P;

    g.P = P;
    for (unsigned int i = 0; i < num_kernels; ++i)
        set_kernel (i, nullptr, 0);
    g.restart();
}

void SpreadConvolverBank::set_schedule_phase (unsigned int samples)
{
    m_guts->phase = samples;
    clear_buffer();
}

void SpreadConvolverBank::set_kernel (unsigned int index, const float* data, unsigned int length) noexcept
{
    Guts& g = *m_guts;
    if (g.P == 0 || index >= g.num_kernels)
        return;
    auto& k = g.kernels[index];
    const unsigned int n = data == nullptr ? 0 : std::min (length, g.kern);
    for (unsigned int b = 0; b < 4; ++b)
        g.block_spectrum (0, data + (data == nullptr ? 0 : b * g.P), Guts::available (n, b * g.P), k.h0[b].get());
    for (int l = 1; l <= g.M; ++l)
    {
        const auto& v = g.levels[l];
        for (unsigned int j = 0; j < v.n; ++j)
        {
            const unsigned int offset = (2 + j) * v.L;
            g.block_spectrum (l, data == nullptr ? nullptr : data + std::min (offset, n), Guts::available (n, offset), g.block (k, l, j));
        }
    }
}

void SpreadConvolverBank::start (unsigned int index) noexcept
{
    Guts& g = *m_guts;
    if (g.P == 0 || index >= g.num_kernels)
        return;
    auto& k = g.kernels[index];
    bool others = false;
    for (unsigned int i = 0; i < g.num_kernels; ++i)
        others = others || (i != index && g.kernels[i].running);
    k.running = true;
    g.any_running = true;
    if (! others)
    {
        // Nothing has kept the shared history: it starts over with this kernel.
        g.restart();
        return;
    }
    g.clear_kernel (k);
    if (g.fresh)
        return; // the shared history holds nothing from before this start
    // Its own history, in step with the shared one but empty: the samples of the current chunk
    // that came before this start are left out when the chunk completes.
    k.own.clear();
    k.own.newest = g.shared.newest;
    std::copy (std::begin (g.shared.newest_window), std::end (g.shared.newest_window), std::begin (k.own.newest_window));
    k.warm = g.warm_up;
    k.skip = g.fill;
}

void SpreadConvolverBank::stop (unsigned int index) noexcept
{
    Guts& g = *m_guts;
    if (index >= g.num_kernels)
        return;
    g.kernels[index].running = false;
    g.any_running = false;
    for (unsigned int i = 0; i < g.num_kernels; ++i)
        g.any_running = g.any_running || g.kernels[i].running;
}

bool SpreadConvolverBank::running (unsigned int index) const noexcept
{
    return index < m_guts->num_kernels && m_guts->kernels[index].running;
}

void SpreadConvolverBank::clear_buffer() noexcept
{
    if (m_guts->P != 0)
        m_guts->restart();
}

void SpreadConvolverBank::process (const float* in, float* const* outs, unsigned int num_samples) noexcept
{
    Guts& g = *m_guts;
    const unsigned int P = g.P;
    if (P == 0 || in == nullptr || outs == nullptr || ! g.any_running || num_samples == 0)
        return;
    g.fresh = false;

    unsigned int offset = 0;
    while (num_samples > 0)
    {
        if (! g.tail_ready)
            g.compute_tail();

        if (g.fill == 0 && num_samples >= P)
        {
            g.finish_chunk (in, outs, offset);
            in += P;
            offset += P;
            num_samples -= P;
            continue;
        }

        const unsigned int k = std::min (P - g.fill, num_samples);
        std::memcpy (g.pending.get() + g.fill, in, k * sizeof (float)); // before any output is written
        if (g.fill + k == P)
        {
            // The finished chunk's outputs go to chunk_out, the part from this call on to outs.
            g.finish_chunk (g.pending.get(), g.chunk_outs.get(), 0);
            for (unsigned int i = 0; i < g.num_kernels; ++i)
                if (g.kernels[i].running)
                    std::memcpy (outs[i] + offset, g.chunk_outs[i] + g.fill, k * sizeof (float));
            g.fill = 0;
        }
        else
        {
            g.speculate (g.fill + k, g.fill, outs, offset);
            g.fill += k;
        }
        in += k;
        offset += k;
        num_samples -= k;
    }
}

unsigned int SpreadConvolverBank::proc_size() const noexcept
{
    return m_guts->P;
}

unsigned int SpreadConvolverBank::planned_size() const noexcept
{
    return m_guts->P == 0 ? 0 : m_guts->planned;
}

unsigned int SpreadConvolverBank::num_kernels() const noexcept
{
    return m_guts->P == 0 ? 0 : m_guts->num_kernels;
}

unsigned int SpreadConvolverBank::warm_up_chunks() const noexcept
{
    return m_guts->P == 0 ? 0 : m_guts->warm_up;
}

SpreadConvolver::SpreadConvolver() = default;

SpreadConvolver::~SpreadConvolver() = default;

void SpreadConvolver::init (unsigned int P, unsigned int K)
{
    m_bank.init (P, K, 1);
    m_bank.start (0);
}

void SpreadConvolver::set_schedule_phase (unsigned int samples)
{
    m_bank.set_schedule_phase (samples);
}

void SpreadConvolver::set_kernel (const float* data, unsigned int length) noexcept
{
    m_bank.set_kernel (0, data, length);
}

void SpreadConvolver::clear_buffer() noexcept
{
    m_bank.clear_buffer();
}

void SpreadConvolver::process (const float* in, float* out, unsigned int num_samples) noexcept
{
    float* const outs[1] { out };
    m_bank.process (in, outs, num_samples);
}

unsigned int SpreadConvolver::proc_size() const noexcept
{
    return m_bank.proc_size();
}

unsigned int SpreadConvolver::planned_size() const noexcept
{
    return m_bank.planned_size();
}

int SpreadConvolver::num_levels() const noexcept
{
    return m_bank.m_guts->P == 0 ? 0 : m_bank.m_guts->M;
}
} // namespace vesk
