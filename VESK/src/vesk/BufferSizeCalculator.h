#pragma once

#include <ostrel/Array.h>
#include <ostrel/RefCountObject.h>

#include <memory>
#include <utility>

namespace vesk::varblock
{
/** Plans the partition of a kernel into blocks for a partitioned FFT convolution.

    Input is consumed in chunks of the process size P; the kernel of K samples is cut into
    consecutive blocks, each a multiple of P long, growing towards its end. Each block has a
    level L whose FFT size is (2 x P) << L. Two division modes:
    - doubling (no FFT size limit): P, P, 2P, 4P, ... up to K / 2, covering P x 2^m samples;
    - limited (FFT sizes capped): P, P, then blocks of P x (2^(i+1) - 1) samples, the longest
      allowed ones last.
    Block spectra and frames are packed one after another into one buffer each; the offset
    getters give their positions. A kernel shorter than the blocks it needs is covered by the
    plan (the plan's length, planned_size(), may exceed K: the rest is silence). */
class BufferSizeCalculator : public ostrel::RefCountObject
{
public:
    /** Most FFT size the limited mode allows. */
    static constexpr unsigned int builtin_fft_size_limit = 32768;

    /** The empty plan (mode not initialised). */
    BufferSizeCalculator();
    /** A deep copy of the plan; the reference count is not copied. */
    BufferSizeCalculator (const BufferSizeCalculator& other);
    BufferSizeCalculator& operator= (const BufferSizeCalculator& other);
    ~BufferSizeCalculator() override;

    /** Discards the previous plan and makes a new one; a limit of 0 selects the doubling mode.

        Throws std::invalid_argument "kernel size is not two-power times of processing size" in the
        doubling mode when K / P is neither 0 nor a power of two, and std::invalid_argument for a
        process size of 0 (or one that the limit truncates to 0). In the limited mode a limit above
        32768 or a process size above half the limit is truncated, with one log line each. */
    virtual void init (unsigned int proc_size, unsigned int kern_size, unsigned int fft_size_limit);

    /** The process size (0 until planned; the truncated one in the limited mode). */
    unsigned int proc_size() const noexcept;
    /** The kernel size as given to init. */
    unsigned int kern_size() const noexcept;
    /** The FFT size limit (0: doubling mode). */
    unsigned int get_fft_size_limit() const noexcept;
    /** Number of blocks. */
    unsigned int num_blocks() const noexcept;
    /** True once a process size is planned. */
    bool is_inited() const noexcept;
    /** The kernel samples the blocks cover: get_block_proc_offset (num_blocks()). */
    unsigned int planned_size() const noexcept;

    /** Level of block i (unchecked). */
    int get_block_level (int i) const noexcept;
    /** Length of block i in samples (unchecked). */
    unsigned int get_block_proc_size (int i) const noexcept;
    /** First kernel sample of block i, for i from 0 to num_blocks() (unchecked). */
    unsigned int get_block_proc_offset (int i) const noexcept;

    /** FFT size of block i; throws std::runtime_error "division mode is not initialized" before init. */
    unsigned int get_block_fft_size (int i) const;
    /** Offset of block i's frame in the packed frame buffer, in samples (i up to num_blocks()). */
    unsigned int get_block_fft_td_offset (int i) const;
    /** Offset of block i's spectrum in the packed spectrum buffer, in complex values (i up to num_blocks()). */
    unsigned int get_block_fft_fd_offset (int i) const;
    /** (2 x P) << level. */
    unsigned int get_level_fft_size (int level) const noexcept;

    /** Maps a chunk index of the kernel to the block or two blocks concerned and a sample offset
        in each; returns how many pairs it wrote (0, 1 or 2). Throws std::runtime_error before init. */
    int search_block_by_proc_chunk (int chunk, int (&blocks)[2], unsigned int (&offsets)[2]) const;

protected:
    /** Takes over another planner's state (which may afterwards only be destroyed or assigned to). */
    BufferSizeCalculator (BufferSizeCalculator&& other) noexcept;
    /** Exchanges the state of two planners. */
    void swap_plan (BufferSizeCalculator& other) noexcept { std::swap (m_guts, other.m_guts); }

private:
    struct Guts;
    void require_mode() const;

    std::unique_ptr<Guts> m_guts;
};
} // namespace vesk::varblock
