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
/** Several kernels convolved with one input: SpreadConvolver's plan, with the input history and
    the forward transforms of its windows shared by every kernel. Each kernel keeps its own block
    spectra, products, inverse transforms and output, so each gives its own output (the same, to
    float rounding, as a SpreadConvolver with that kernel and the bank's phase).

    Kernels run or stop one by one. A stopped kernel costs nothing. A kernel started while no other
    runs clears the shared history; one started while others run convolves only the input from its
    start, like a freshly cleared SpreadConvolver: unless nothing was processed since the history
    was cleared, it reads windows of its own history (its own forward transforms, about two plan
    lengths) until the shared history holds nothing from before its start, then the shared ones.

    Threads as SpreadConvolver: init and set_schedule_phase off the audio thread, the rest on the
    processing thread; processing, set_kernel, start and stop allocate nothing and take no lock. */
class SpreadConvolverBank
{
public:
    /** Not initialised: processing writes nothing until init. */
    SpreadConvolverBank();
    ~SpreadConvolverBank();

    SpreadConvolverBank (const SpreadConvolverBank&) = delete;
    SpreadConvolverBank& operator= (const SpreadConvolverBank&) = delete;

    /** Chunks of proc_size samples (a power of two, 2 or more), kernels up to kern_size samples,
        `kernels` kernels (1 or more); every kernel silent and stopped. Throws std::invalid_argument
        for a bad size or no kernel. Not on the audio thread. */
    void init (unsigned int proc_size, unsigned int kern_size, unsigned int kernels);

    /** As SpreadConvolver::set_schedule_phase, for every kernel; clears the history. */
    void set_schedule_phase (unsigned int samples);

    /** Kernel k becomes the first kern_size samples of data (null or length 0: silence). What the
        old kernel already added to the coming output stays. */
    void set_kernel (unsigned int k, const float* data, unsigned int length) noexcept;

    /** Kernel k starts convolving from silence (nothing from before this call is heard). Starting
        a running kernel restarts it. */
    void start (unsigned int k) noexcept;

    /** Kernel k stops; process no longer writes its output. */
    void stop (unsigned int k) noexcept;

    bool running (unsigned int k) const noexcept;

    /** Forgets the history of the input and of every kernel (at once); running kernels go on. */
    void clear_buffer() noexcept;

    /** Any number of samples, with zero latency: outs[k] receives kernel k's output for each
        running kernel (other entries are not touched and may be null). in may be one of the outputs. */
    void process (const float* in, float* const* outs, unsigned int num_samples) noexcept;

    unsigned int proc_size() const noexcept;
    unsigned int planned_size() const noexcept;
    unsigned int num_kernels() const noexcept;

    /** Chunks a kernel started among running ones reads its own history (0 before init). */
    unsigned int warm_up_chunks() const noexcept;

private:
    friend class SpreadConvolver;
    struct Guts;
    std::unique_ptr<Guts> m_guts;
};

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
    SpreadConvolverBank m_bank;
};
} // namespace vesk
