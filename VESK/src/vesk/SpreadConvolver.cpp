#include "SpreadConvolver.h"

#include "ComplexMath.h"
#include "ConvolverAccumulators.h"
#include "FFT.h"

#include <ostrel/Memory.h>

#include <algorithm>
#include <complex>
#include <cstring>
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

struct SpreadConvolver::Guts
{
    unsigned int P = 0;        // chunk size (0: not initialised)
    unsigned int kern = 0;     // kernel samples taken from set_kernel
    unsigned int planned = 0;  // samples the plan covers: 4P << M
    unsigned int chunks = 0;   // planned / P: the schedule's period in chunks
    int M = 0;                 // levels beyond level 0
    unsigned int phase = 0;    // schedule phase in samples
    unsigned int position = 0; // chunk number in the schedule of the chunk being produced

    fft_plan* forward[max_levels] {};
    fft_plan* backward[max_levels] {};

    // Level 0: block spectra of the kernel's first four chunks; input spectra of the windows of
    // 2P that ended with the last four chunks (x0[newest] the last one).
    ostrel::AlignedBuffer<Complex> h0[4];
    ostrel::AlignedBuffer<Complex> x0[4];
    int newest = 0;
    ostrel::AlignedBuffer<Complex> tail0; // the older level-0 blocks' products for the current chunk
    bool tail_ready = false;

    // Level l >= 1: blocks of L at kernel offsets 2L, 3L, ... (n of them), their spectra h; the
    // input spectra of the windows that ended at the starts of the last n periods (a ring, newest
    // the last one); the products summed so far for the next backward transform.
    struct Level
    {
        unsigned int L = 0;      // block length
        unsigned int period = 0; // L / P chunks
        unsigned int n = 0;      // blocks
        size_t stride = 0;       // complex values per spectrum (64-byte multiples)
        ostrel::AlignedBuffer<Complex> h, x, acc;
        unsigned int newest = 0;

        Complex* block (unsigned int j) const noexcept { return h.get() + j * stride; }
        Complex* window (unsigned int j) const noexcept { return x.get() + j * stride; }
    };
    Level levels[max_levels];

    impl::ConvolverInputAccumulator input;
    impl::FFTConvolverAccumulator output;
    ostrel::AlignedBuffer<float> td;   // time-domain work, 2 L of the largest level
    ostrel::AlignedBuffer<Complex> fd; // spectrum work, L + 2 of the largest level

    // A partial chunk: its samples so far, the window of the first block over it, a finished chunk's output.
    ostrel::AlignedBuffer<float> pending;
    ostrel::AlignedBuffer<float> window;
    ostrel::AlignedBuffer<float> chunk_out;
    unsigned int fill = 0;

    ~Guts() { free_plans(); }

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

    void restart() noexcept
    {
        position = P == 0 ? 0 : (phase / P) % chunks;
        input.clear_content();
        output.clear_content();
        for (auto& s : x0)
            clear (s);
        clear (tail0);
        for (int l = 1; l <= M; ++l)
        {
            clear (levels[l].x);
            clear (levels[l].acc);
        }
        tail_ready = false;
        fill = 0;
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

    // Work that only needs input up to the end of the previous chunk: the older level-0 blocks,
    // and whatever transform of the longer levels falls on this chunk.
    void compute_tail() noexcept
    {
        const int n0 = product_length (2 * P);
        const int i1 = newest, i2 = (newest + 3) & 3, i3 = (newest + 2) & 3;
        impl::simd_mul_complex_array (h0[1].get(), x0[i1].get(), tail0.get(), n0);
        impl::simd_mac_complex_array (h0[2].get(), x0[i2].get(), tail0.get(), n0);
        impl::simd_mac_complex_array (h0[3].get(), x0[i3].get(), tail0.get(), n0);

        for (int l = 1; l <= M; ++l)
        {
            Level& v = levels[l];
            const unsigned int at = position % v.period;
            const unsigned int f = forward_at (v.period), b = backward_at (v.period);
            const int n = product_length (2 * v.L);
            if (at == f)
            {
                // The window of 2L that ended at the period's start, `at` chunks ago.
                v.newest = v.newest + 1 == v.n ? 0 : v.newest + 1;
                fft_execute (forward[l], input.data_ending_now (2 * v.L + at * P), v.window (v.newest));
            }
            // Spectrum of the window that ended j periods before the start of the period whose sum
            // is being built (the current one up to its backward transform, then the next one).
            auto older = [&] (unsigned int j)
            {
                const unsigned int ahead = at < f || at > b ? 1 : 0;
                return v.window ((v.newest + v.n + ahead - j) % v.n);
            };
            if (v.n > 2)
                for (unsigned int j = 1; j < v.n; ++j)
                    if (older_product_at (v, j) == at)
                        impl::simd_mac_complex_array (v.block (j), older (j), v.acc.get(), n);
            if (at == b)
            {
                if (v.n == 2)
                    impl::simd_mac_complex_array (v.block (1), older (1), v.acc.get(), n);
                impl::simd_mul_add_complex_array (v.block (0), v.window (v.newest), v.acc.get(), fd.get(), n);
                clear (v.acc);
                fft_execute (backward[l], fd.get(), td.get());
                // Overlap-save: the second half is valid; it is the output from one period after
                // the period's start, `period - at` chunks ahead of this one.
                output.accumulate (td.get() + v.L, v.L, (v.period - at) * P);
            }
        }
        tail_ready = true;
    }

    // Completes the current chunk with its P input samples and writes its P output samples.
    void finish_chunk (const float* in, float* out) noexcept
    {
        input.append_data (in); // before out is written: they may be the same buffer
        newest = (newest + 1) & 3;
        fft_execute (forward[0], input.data_ending_now (2 * P), x0[newest].get());
        impl::simd_mul_add_complex_array (h0[0].get(), x0[newest].get(), tail0.get(), fd.get(), product_length (2 * P));
        fft_execute (backward[0], fd.get(), td.get());

        output.collect_and_advance (out);
        const float* y = td.get() + P;
        for (unsigned int j = 0; j < P; ++j)
            out[j] += y[j];

        if (++position == chunks)
            position = 0;
        tail_ready = false;
    }

    // Output samples from .. count - 1 of a chunk of which count samples have arrived (count < P).
    void speculate (unsigned int count, unsigned int from, float* out) noexcept
    {
        float* w = window.get();
        std::memcpy (w, input.data_ending_now (P), P * sizeof (float));
        std::memcpy (w + P, pending.get(), count * sizeof (float));
        std::memset (w + P + count, 0, (P - count) * sizeof (float));

        fft_execute (forward[0], w, fd.get());
        impl::simd_mul_add_complex_array (h0[0].get(), fd.get(), tail0.get(), fd.get(), product_length (2 * P));
        fft_execute (backward[0], fd.get(), td.get());

        const float* slot = output.current_slot();
        const float* y = td.get() + P;
        for (unsigned int j = from; j < count; ++j)
            out[j - from] = slot[j] + y[j];
    }
};

SpreadConvolver::SpreadConvolver() : m_guts (std::make_unique<Guts>()) {}

SpreadConvolver::~SpreadConvolver() = default;

void SpreadConvolver::init (unsigned int P, unsigned int K)
{
    if (P < 2 || (P & (P - 1)) != 0)
        throw std::invalid_argument ("process size must be a power of two, 2 or more");
    if (K > max_kernel_size || P > max_kernel_size / 4)
        throw std::invalid_argument ("kernel size is too large");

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
        v.h.allocate (v.n * v.stride);
        v.x.allocate (v.n * v.stride);
        v.acc.allocate (v.stride);
        covered += v.n * v.L;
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
    for (int b = 0; b < 4; ++b)
    {
        g.h0[b].allocate (bins0);
        g.x0[b].allocate (bins0);
    }
    g.tail0.allocate (bins0);

    const unsigned int largest = P << M;
    // The longest window: 2L ending a quarter period (L / 4 samples) back.
    g.input.init (P, std::max (planned, 2 * largest + largest / 4 + P));
    g.output.init (P, planned);
    g.td.allocate (2 * size_t (largest));
    g.fd.allocate (size_t (largest) + 2);
    g.pending.allocate (P);
    g.window.allocate (2 * size_t (P));
    g.chunk_out.allocate (P);

    g.P = P;
    set_kernel (nullptr, 0);
    g.restart();
}

void SpreadConvolver::set_schedule_phase (unsigned int samples)
{
    m_guts->phase = samples;
    clear_buffer();
}

void SpreadConvolver::set_kernel (const float* data, unsigned int length) noexcept
{
    Guts& g = *m_guts;
    if (g.P == 0)
        return;
    const unsigned int n = data == nullptr ? 0 : std::min (length, g.kern);
    for (unsigned int b = 0; b < 4; ++b)
        g.block_spectrum (0, data + (data == nullptr ? 0 : b * g.P), Guts::available (n, b * g.P), g.h0[b].get());
    for (int l = 1; l <= g.M; ++l)
    {
        const auto& v = g.levels[l];
        for (unsigned int j = 0; j < v.n; ++j)
        {
            const unsigned int offset = (2 + j) * v.L;
            g.block_spectrum (l, data == nullptr ? nullptr : data + std::min (offset, n), Guts::available (n, offset), v.block (j));
        }
    }
}

void SpreadConvolver::clear_buffer() noexcept
{
    if (m_guts->P != 0)
        m_guts->restart();
}

void SpreadConvolver::process (const float* in, float* out, unsigned int num_samples) noexcept
{
    Guts& g = *m_guts;
    const unsigned int P = g.P;
    if (P == 0 || in == nullptr || out == nullptr)
        return;

    while (num_samples > 0)
    {
        if (! g.tail_ready)
            g.compute_tail();

        if (g.fill == 0 && num_samples >= P)
        {
            g.finish_chunk (in, out);
            in += P;
            out += P;
            num_samples -= P;
            continue;
        }

        const unsigned int k = std::min (P - g.fill, num_samples);
        std::memcpy (g.pending.get() + g.fill, in, k * sizeof (float)); // before out is written
        if (g.fill + k == P)
        {
            g.finish_chunk (g.pending.get(), g.chunk_out.get());
            std::memcpy (out, g.chunk_out.get() + g.fill, k * sizeof (float));
            g.fill = 0;
        }
        else
        {
            g.speculate (g.fill + k, g.fill, out);
            g.fill += k;
        }
        in += k;
        out += k;
        num_samples -= k;
    }
}

unsigned int SpreadConvolver::proc_size() const noexcept
{
    return m_guts->P;
}

unsigned int SpreadConvolver::planned_size() const noexcept
{
    return m_guts->P == 0 ? 0 : m_guts->planned;
}

int SpreadConvolver::num_levels() const noexcept
{
    return m_guts->M;
}
} // namespace vesk
