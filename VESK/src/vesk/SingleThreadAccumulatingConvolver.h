#pragma once

#include "Convolver.h"
#include "KernelBlocks.h"

#include <memory>

namespace vesk
{
/** Zero-latency partitioned FFT convolution in the calling thread.

    The kernel is planned in the doubling mode (blocks P, P, 2P, 4P, ...). The two blocks of length
    P run on every chunk, a block of length 2^m x P on every 2^m-th chunk; each block's result is
    added ahead into a ring of future output chunks, so the output of a call is the convolution
    for the samples of that call. Blocks after the first only read input from earlier chunks.

    The first block's input spectrum is kept for the next chunk, where it serves the second block
    (same window, one chunk later), and both products are summed before one inverse FFT.

    process_online takes exactly one chunk; process takes any number of samples (host blocks of
    changing sizes) with the same zero latency: the part of a chunk that has arrived is computed
    from the first block alone, over a zero-padded window, while the later blocks' share of the
    chunk (known from earlier input) is computed once, on the chunk's first samples.

    Kernel operations may run on another thread than the processing (one writer at a time); the
    kernel store keeps each processing call on one consistent kernel. The processing path
    allocates nothing, makes no system call and takes one read hold on the kernel's lock. */
class SingleThreadAccumulatingConvolver : public Convolver
{
public:
    /** Not initialised: processing writes nothing until init. */
    SingleThreadAccumulatingConvolver();
    ~SingleThreadAccumulatingConvolver() override;

    /** Prepares for chunks of proc_size samples and a kernel of kern_size samples; the kernel is silent afterwards.

        kern_size / proc_size must be 0 or a power of two, and kern_size a multiple of proc_size when
        larger than it (std::invalid_argument "kernel size is not two-power times of process size");
        a kernel shorter than one chunk is padded to one chunk. A proc_size of 0 throws
        std::invalid_argument. Not on the audio thread. */
    void init (unsigned int proc_size, unsigned int kern_size, unsigned int = 0, unsigned int = 0, unsigned int = 0, unsigned int = 0) override;

    /** Asks for the signal history to be forgotten at the next processing call (any thread). */
    void clear_buffer() override;

    /** Shifts the block schedule by `samples` (taken in whole chunks, within the planned size):
        the convolver works as if that many samples of silence had gone before its first chunk.
        The output stays the convolution of the input (to float rounding), but the long blocks
        fall due on other chunks, so convolvers given different phases do not all run their
        longest blocks in the same call. Kept over init and clear_buffer; asks for a clear (the
        history is forgotten). Not while another thread processes. */
    void set_schedule_phase (unsigned int samples);

    /** The kernel becomes the first kern_size samples of data (null: silence). */
    void set_kernel (const float* data, unsigned int length) override;

    /** The kernel becomes silence. */
    void zero_kernel() override;

    /** Adds blocks planned with the same process and kernel size (doubling mode) to the kernel. */
    void add_kernel (const KernelBlocks& blocks);

    /** Scales the kernel. */
    void mul_kernel (float gain);

    /** One chunk of proc_size samples; in and out may be the same buffer. */
    void process_online (const float* in, float* out) override;

    /** The same as process_online. */
    void process_offline (const float* in, float* out) override;

    /** Any number of samples (0 up), with zero latency; in and out may be the same buffer.
        Do not mix with process_online in the middle of a chunk. */
    void process (const float* in, float* out, unsigned int num_samples);

    /** The process size (0 before init). */
    unsigned int proc_size() const noexcept;

    /** The kernel size given to init. */
    unsigned int kern_size() const noexcept;

    /** The kernel store (to read its plan). */
    const KernelBlocks& kernel() const noexcept;

private:
    struct Guts;
    std::unique_ptr<Guts> m_guts;
};
} // namespace vesk
