/*
 * Holds two rings that carry state from one call to the next: past input, and output still being
 * summed. Input chunks are read back as contiguous windows; results are added to slots ahead of
 * time, and each collect hands out the current slot and recycles it. Whatever belongs to the
 * current chunk must be added before its collect.
 */
#include "ConvolverAccumulators.h"

#include <cstring>

namespace vesk::impl
{
void ConvolverInputAccumulator::init (unsigned int P, unsigned int K)
{
    m_buffer.allocate (2 * (size_t (P) + K));
    m_proc_size = P;
    m_length = P + K;
    m_end = 0;
}

void ConvolverInputAccumulator::append_data (const float* in) noexcept
{
    // The ring length is a multiple of P, so a chunk never wraps.
    float* first = m_buffer.get() + m_end;
    std::memmove (first, in, m_proc_size * sizeof (float));
    std::memcpy (first + m_length, first, m_proc_size * sizeof (float));
    m_end += m_proc_size;
    if (m_end >= m_length)
        m_end -= m_length;
}

const float* ConvolverInputAccumulator::data_ending_now (unsigned int count) const noexcept
{
    // With P = 4 and K = 8 the ring is 12 long; after four chunks m_end is 4, and a window of 12
    // covers indices 4 to 15, the last four from the second copy.
    return m_buffer.get() + m_end + m_length - count;
}

const float* ConvolverInputAccumulator::data_by_delay (unsigned int delay) const noexcept
{
    // P + 2 x delay must fit the history, so delay may be at most K / 2.
    return delay == 0 ? data_ending_now (2 * m_proc_size) : data_ending_now (m_proc_size + 2 * delay);
}

void ConvolverInputAccumulator::clear_content() noexcept
{
    if (m_buffer.get() != nullptr)
        std::memset (m_buffer.get(), 0, m_buffer.size() * sizeof (float));
}

void FFTConvolverAccumulator::init (unsigned int P, unsigned int K)
{
    m_proc_size = P;
    m_num_slots = K / P + 1;
    m_current = 0;
    m_buffer.allocate (size_t (m_num_slots) * P);
}

void FFTConvolverAccumulator::accumulate (const float* data, unsigned int count, unsigned int delay) noexcept
{
    const unsigned int P = m_proc_size;
    if (count < P)
        return;

    // With P = 4, K = 16 and m_current 3, 8 samples at delay 8 start at slot (2 + 3) % 5 = 0 and
    // go on in slot 1.
    unsigned int slot = (delay / P + m_current) % m_num_slots;
    for (unsigned int j = 0; j < count / P; ++j)
    {
        float* target = m_buffer.get() + size_t (slot) * P;
        const float* source = data + size_t (j) * P;
        for (unsigned int k = 0; k < P; ++k)
            target[k] += source[k];
        if (++slot == m_num_slots)
            slot = 0;
    }
}

void FFTConvolverAccumulator::collect_and_advance (float* out) noexcept
{
    float* slot = m_buffer.get() + size_t (m_current) * m_proc_size;
    std::memcpy (out, slot, m_proc_size * sizeof (float));
    // The slot now becomes the farthest one ahead; left unzeroed, its old output would be added to
    // a later chunk.
    std::memset (slot, 0, m_proc_size * sizeof (float));
    if (++m_current == m_num_slots)
        m_current = 0;
}

void FFTConvolverAccumulator::clear_content() noexcept
{
    if (m_buffer.get() != nullptr)
        std::memset (m_buffer.get(), 0, m_buffer.size() * sizeof (float));
}
} // namespace vesk::impl
