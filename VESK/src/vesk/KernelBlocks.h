#pragma once

#include "BufferSizeCalculator.h"

#include <complex>
#include <memory>

namespace vesk
{
/** One impulse response as pre-scaled block spectra over its own partition plan.

    For every block of the plan it keeps the spectrum of the block's kernel slice (zero-padded to
    the block's FFT size N, every value times 1/N so that an unnormalised inverse FFT needs no
    scaling), N / 2 + 2 complex values per block, packed into one buffer. The buffer exists twice:
    a change is written into the copy nobody reads, then published by switching the live index
    under the write hold of a spin read-write lock; readers hold it for reading through a
    UserScope for one processing call. One writer at a time; init, construction, assignment and
    destruction must not overlap any other use.

    Changing operations (set_kernel_data, set_zero_kernel, +=, *=) allocate nothing. */
class KernelBlocks : public varblock::BufferSizeCalculator
{
public:
    /** An empty plan with no buffers. */
    KernelBlocks();
    /** Plans like other and copies its live spectra. Not on the audio thread. */
    KernelBlocks (const KernelBlocks& other);
    /** Takes over other's plan and spectra; other may afterwards only be destroyed or assigned to. */
    KernelBlocks (KernelBlocks&& other) noexcept;
    /** Plans like other and copies its live spectra; assigning an object to itself changes nothing.
        When this object already has the same plan, only the spectra are copied (no allocation, no
        FFT planning); otherwise not on the audio thread. */
    KernelBlocks& operator= (const KernelBlocks& other);
    /** Exchanges plans and spectra with other. */
    KernelBlocks& operator= (KernelBlocks&& other) noexcept;
    ~KernelBlocks() override;

    /** Re-plans, and prepares silent spectra and FFT plans. Not on the audio thread. */
    void init (unsigned int proc_size, unsigned int kern_size, unsigned int fft_size_limit) override;

    /** The kernel becomes the first kern_size() samples of data, padded with silence; a null
        data pointer gives silence. Throws std::runtime_error before init. */
    void set_kernel_data (const float* data, unsigned int length);

    /** The kernel becomes silence. */
    void set_zero_kernel();

    /** Adds other's live spectra (mixing impulse responses). Throws std::invalid_argument when the
        plans differ. Adding an object to itself doubles it. */
    KernelBlocks& operator+= (const KernelBlocks& other);

    /** Scales the spectra by gain. */
    KernelBlocks& operator*= (float gain);

    /** Adds other's live spectra times gain (mixing scaled impulse responses in one pass, without
        a scaled copy). Throws std::invalid_argument when the plans differ. */
    KernelBlocks& add_scaled (const KernelBlocks& other, float gain);

    /** Number of complex values in one spectrum buffer. */
    unsigned int spectrum_length() const;

    /** Spectrum buffer 0 or 1 (live or back), for checks and diagnostics; null before init. */
    const std::complex<float>* get_spectrum_buffer (int index) const noexcept;

    /** Adds the step spectra that a convolver needs to work in steps of several chunks: for every
        step size S = 2P, 4P, ... up to max_step and half the planned size, the first
        step_parts(s) slices of S kernel samples (at most max_step_parts), each zero-padded to
        2S, transformed and scaled by 1/(2S), S + 2 complex values per slice. They follow every
        later change of the kernel (they are derived from the block spectra where the change
        does not give the samples) and are published with the block spectra. init removes them.
        Not on the audio thread. */
    void enable_step_spectra (unsigned int max_step);

    /** Slices kept per step size at most. */
    static constexpr unsigned int max_step_parts = 8;

    /** Number of step sizes with spectra (0 unless enabled). */
    int num_step_sizes() const noexcept;

    /** Step size s (2P << s) and its slice count. */
    unsigned int step_size (int s) const noexcept;
    unsigned int step_parts (int s) const noexcept;

    /** Index of the live spectrum buffer. */
    int live_index() const noexcept;

    /** A read scope: a counted reference and a read hold on the kernel for its lifetime. */
    class UserScope
    {
    public:
        /** Takes a counted reference (the object must be held by a counted holder) and a read hold; null is allowed. */
        explicit UserScope (const KernelBlocks* blocks) noexcept;
        /** Leaves the read hold, then releases the reference. */
        ~UserScope();
        UserScope (const UserScope&) = delete;
        UserScope& operator= (const UserScope&) = delete;

        /** The live spectrum of block i; null for a null scope. On an object that was never
            initialised it throws std::runtime_error "division mode is not initialized" (the
            convolver never gets here before init, so its processing path cannot throw). */
        const std::complex<float>* get_kernel_block_fd (int i) const;

        /** The live spectrum of slice j of step size s (see enable_step_spectra); null for a
            null scope. */
        const std::complex<float>* get_step_part_fd (int s, int j) const noexcept;

    private:
        const KernelBlocks* m_blocks;
        const std::complex<float>* m_live;
        const std::complex<float>* m_live_steps;
    };

private:
    struct Guts;
    void require_init() const;
    std::complex<float>* back_buffer() const noexcept;
    void publish();
    void copy_spectra_from (const KernelBlocks& other);
    void steps_from_samples (const float* data, unsigned int available);
    void steps_from_blocks();

    std::unique_ptr<Guts> m_kguts;
};
} // namespace vesk
