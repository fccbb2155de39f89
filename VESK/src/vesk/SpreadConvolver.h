#pragma once

#include <memory>

namespace vesk
{
/** Zero-latency partitioned FFT convolution whose work per chunk stays close to its average.

    The doubling plan (SingleThreadAccumulatingConvolver) needs a block of B samples the moment
    its last input arrives, so every long block's transforms land whole in one chunk. This plan
    gives every long block B samples of slack and spreads its work over the chunks of its period:

    - level 0: four blocks of P (kernel offsets 0, P, 2P, 3P), one forward transform of 2P per
      chunk, the three older blocks reusing the spectra of the last three chunks;
    - level l = 1 .. M (L = P << l): blocks of L at kernel offsets 2L, 3L, ...: two per level up
      to L = 16P, then as many blocks of 32P as the kernel needs (so no transform is longer than
      64P, whatever the kernel). Once per period of L samples the input window of 2L that ended
      at the period's start is transformed; the older blocks reuse the spectra of earlier periods
      (a ring). The products are summed and transformed back later in the period, and the result
      goes into the output chunks one period ahead. Level 1 does its forward transform on the
      period's first chunk and the rest on the second; a longer level transforms a quarter into
      the period and transforms back at three quarters; the last level, when it has more than two
      blocks, multiplies its older blocks one or two per chunk over the whole period.

    So in chunk n of the plan (counted from the phase) a level l >= 2 transforms only when the
    lowest set bit of n is l - 2: a chunk does level 0 and 1 work, a few products and at most one
    longer transform. The plan covers the kernel rounded up to a power of two (at least 4P; past
    the kernel it is silence). Convolvers that run side by side take different phases
    (set_schedule_phase) so that their long transforms fall on different chunks.

    process takes any number of samples with zero latency: the part of a chunk that has arrived is
    computed from the first block over a zero-padded window, the older blocks' share once per chunk.

    Threads: init and set_schedule_phase off the audio thread, with nothing processing; set_kernel,
    zero_kernel, clear_buffer and process on the processing thread (or while nothing processes).
    Processing and set_kernel allocate nothing, take no lock and make no system call. */
class SpreadConvolver
{
public:
    /** Not initialised: processing writes nothing until init. */
    SpreadConvolver();
    ~SpreadConvolver();

    SpreadConvolver (const SpreadConvolver&) = delete;
    SpreadConvolver& operator= (const SpreadConvolver&) = delete;

    /** Prepares for chunks of proc_size samples (a power of two, 2 or more) and kernels up to
        kern_size samples; the kernel is silent and the history cleared afterwards. Throws
        std::invalid_argument for a bad proc_size or a kern_size above 2^27. Not on the audio thread. */
    void init (unsigned int proc_size, unsigned int kern_size);

    /** Starts the block schedule `samples` into the plan (taken in whole chunks, modulo the plan
        length), as if that much silence had gone before; clears the history. The output stays the
        convolution of the input. Kept over init and clear_buffer. */
    void set_schedule_phase (unsigned int samples);

    /** The kernel becomes the first kern_size samples of data (null or length 0: silence). What the
        old kernel already added to the coming output stays. */
    void set_kernel (const float* data, unsigned int length) noexcept;

    /** The kernel becomes silence. */
    void zero_kernel() noexcept { set_kernel (nullptr, 0); }

    /** Forgets the signal history (at once). */
    void clear_buffer() noexcept;

    /** Any number of samples, with zero latency; in and out may be the same buffer. */
    void process (const float* in, float* out, unsigned int num_samples) noexcept;

    /** The process size (0 before init). */
    unsigned int proc_size() const noexcept;

    /** Kernel samples the plan covers (0 before init). */
    unsigned int planned_size() const noexcept;

    /** Levels beyond level 0 (M above). */
    int num_levels() const noexcept;

private:
    struct Guts;
    std::unique_ptr<Guts> m_guts;
};
} // namespace vesk
