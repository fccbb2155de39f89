#pragma once

#include <ostrel/Memory.h>

namespace vesk::impl
{
/** The last P + K input samples of a convolver, newest at the end.

    Kept as a ring stored twice in a row (each chunk is written at its ring position and once more
    one ring length later), so every window of up to P + K samples that ends at the newest sample
    or earlier is one contiguous run, without moving the history on each call. */
class ConvolverInputAccumulator
{
public:
    /** Zeroed history of P + K samples for chunks of P. Not on the audio thread. */
    void init (unsigned int P, unsigned int K);

    /** Appends the P samples at in. */
    void append_data (const float* in) noexcept;

    /** The window a block at kernel offset delay reads: the last 2P samples for delay 0, else the
        2 x delay samples that end P samples before the newest one. */
    const float* data_by_delay (unsigned int delay) const noexcept;

    /** The last count samples (count up to P + K). */
    const float* data_ending_now (unsigned int count) const noexcept;

    /** Forgets the history (zeroes it). */
    void clear_content() noexcept;

    unsigned int proc_size() const noexcept { return m_proc_size; }
    unsigned int length() const noexcept { return m_length; }

private:
    ostrel::AlignedBuffer<float> m_buffer; // 2 x length
    unsigned int m_proc_size = 0;
    unsigned int m_length = 0;
    unsigned int m_end = 0; // ring index one past the newest sample
};

/** A ring of K / P + 1 slots of P output samples; slot j sums what is known so far of the output
    chunk j calls ahead of the current one. */
class FFTConvolverAccumulator
{
public:
    /** Zeroed slots for chunks of P and a kernel of K. Not on the audio thread. */
    void init (unsigned int P, unsigned int K);

    /** Adds count samples (whole chunks; fewer than P adds nothing) into the slots from delay / P ahead of the current one. */
    void accumulate (const float* data, unsigned int count, unsigned int delay) noexcept;

    /** Copies the current slot to out, zeroes it and moves to the next slot. */
    void collect_and_advance (float* out) noexcept;

    /** The current slot's P samples. */
    const float* current_slot() const noexcept { return m_buffer.get() + size_t (m_current) * m_proc_size; }

    /** The P samples of the slot `chunks` ahead of the current one (chunks below the slot count). */
    const float* slot_ahead (unsigned int chunks) const noexcept
    {
        unsigned int slot = m_current + chunks;
        if (slot >= m_num_slots)
            slot -= m_num_slots;
        return m_buffer.get() + size_t (slot) * m_proc_size;
    }

    /** Zeroes every slot; the current slot stays. */
    void clear_content() noexcept;

private:
    ostrel::AlignedBuffer<float> m_buffer;
    unsigned int m_proc_size = 0;
    unsigned int m_num_slots = 0;
    unsigned int m_current = 0;
};
} // namespace vesk::impl
