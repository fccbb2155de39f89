/*
 * Splits a kernel of K samples into consecutive blocks, whole multiples of the process size P
 * long, and works out each block's FFT size and its place in packed time and frequency buffers.
 * init() builds the plan in one of two modes: a zero limit gives blocks that double in length, any
 * other limit caps the FFT size. add_block() fills the per-block tables and the chunk table
 * together, and the offsets are summed once the blocks are in place. The getters read those
 * tables, so init() has to succeed first. search_block_by_proc_chunk() maps a chunk number back to
 * the one or two block FFT frames that contain it.
 */
#include "BufferSizeCalculator.h"

#include <ostrel/Logger.h>
#include <ostrel/String.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace vesk::varblock
{
struct BufferSizeCalculator::Guts
{
    // In limited mode this may end up smaller than the P passed to init(), so later sizes must be
    // derived from this field.
    unsigned int m_proc_size = 0;
    unsigned int m_kern_size = 0;
    ostrel::Array<int, 0, ostrel::DummyCriticalSection, 0> m_block_levels;
    ostrel::Array<unsigned int, 0, ostrel::DummyCriticalSection, 0> m_block_proc_sizes;
    // Running sums with one more entry than there are blocks; the last is the plan's total length.
    ostrel::Array<unsigned int, 0, ostrel::DummyCriticalSection, 0> m_block_proc_offsets;
    // Block index and chunk number inside the block of every process-size chunk of the plan. The
    // chunk number is 32-bit: a doubling plan's last block alone may hold 2^23 chunks.
    ostrel::Array<std::pair<short, unsigned int>, 0, ostrel::DummyCriticalSection, 0> m_proc_chunks;
    unsigned int m_fft_size_limit = 0;
    int m_division_mode = 0; // 0 not initialised, 1 limited, 2 doubling

    // Needs m_proc_size set and a length that is a multiple of it, as the chunk table gets length
    // / m_proc_size entries. Offsets are not touched here.
    void add_block (unsigned int length, int level)
    {
        const auto index = static_cast<short> (m_block_proc_sizes.size());
        m_block_levels.append (level);
        m_block_proc_sizes.append (length);
        for (unsigned int j = 0; j < length / m_proc_size; ++j)
            m_proc_chunks.append ({ index, j });
    }
};

namespace
{
    constexpr int mode_limited = 1;
    constexpr int mode_doubling = 2;

    // Zero passes as well, so callers test for it separately.
    bool is_power_of_two (unsigned int v) noexcept { return (v & (v - 1)) == 0; }

    // Most process-size chunks a plan covers: keeps the chunk table and the block indices in range.
    constexpr unsigned int max_chunks = 1u << 24;
    // Largest value of the short that holds a block index in the chunk table.
    constexpr int max_blocks = 32767;
} // namespace

BufferSizeCalculator::BufferSizeCalculator() : m_guts (std::make_unique<Guts>()) {}

BufferSizeCalculator::BufferSizeCalculator (const BufferSizeCalculator& other)
    : RefCountObject(), m_guts (std::make_unique<Guts> (*other.m_guts))
{
}

// Leaves the source without Guts: it may then be destroyed or assigned to, but its other methods
// would dereference null.
BufferSizeCalculator::BufferSizeCalculator (BufferSizeCalculator&& other) noexcept
    : RefCountObject(), m_guts (std::move (other.m_guts))
{
}

BufferSizeCalculator& BufferSizeCalculator::operator= (const BufferSizeCalculator& other)
{
    if (this != &other)
    {
        // Copied before the old plan is released, so a failed allocation leaves this object as it
        // was.
        auto copy = std::make_unique<Guts> (*other.m_guts);
        m_guts = std::move (copy);
    }
    return *this;
}

BufferSizeCalculator::~BufferSizeCalculator() = default;

void BufferSizeCalculator::init (unsigned int P, unsigned int K, unsigned int limit)
{
    Guts& g = *m_guts;
    // The old plan is dropped before any check, so an init() that throws leaves no offsets and
    // planned_size() returns 0.
    g.m_block_levels.clear();
    g.m_block_proc_sizes.clear();
    g.m_block_proc_offsets.clear();
    g.m_proc_chunks.clear();

    g.m_proc_size = P;
    g.m_kern_size = K;
    g.m_fft_size_limit = limit;
    g.m_division_mode = limit == 0 ? mode_doubling : mode_limited;

    if (P == 0)
        throw std::invalid_argument ("process size must not be zero");

    if (g.m_division_mode == mode_doubling)
    {
        const unsigned int q = K / P;
        if (q != 0 && ! is_power_of_two (q))
            throw std::invalid_argument ("kernel size is not two-power times of processing size");
        if (q > max_chunks)
            throw std::invalid_argument ("kernel size is too large for the process size");

        // Added even when K is below P, so a doubling plan has at least one chunk.
        g.add_block (P, 0);
        const uint64_t half = K / 2;
        if (half >= P)
        {
            // With P = 16 and K = 128, half is 64 and the loop adds 16, 32 and 64; with the first
            // block that makes 16 + 16 + 32 + 64 = 128.
            for (int level = 0;; ++level)
            {
                g.add_block (static_cast<unsigned int> (uint64_t (P) << level), level);
                if ((uint64_t (P) << (level + 1)) > half)
                    break;
            }
        }
    }
    else
    {
        if (limit > builtin_fft_size_limit)
        {
            ostrel::Logger::writeToLog (ostrel::String ("specified FFT size limit ") + ostrel::String (limit)
                                        + " is larger than builtin limit " + ostrel::String (builtin_fft_size_limit) + ", truncated");
            limit = builtin_fft_size_limit;
            g.m_fft_size_limit = limit;
        }

        // The smallest FFT is 2P and must fit the limit: P = 48 with a limit of 64 becomes 32.
        if (limit / 2 < P)
        {
            ostrel::Logger::writeToLog (ostrel::String ("process size ") + ostrel::String (P) + " is larger than half max FFT size "
                                        + ostrel::String (limit) + "/2, truncated");
            P = limit / 2;
            g.m_proc_size = P;
            if (P == 0)
                throw std::invalid_argument ("FFT size limit is too small for any block");
        }

        // Checked after P may have shrunk, since a smaller P means more chunks.
        if (K / P > max_chunks)
            throw std::invalid_argument ("kernel size is too large for the process size");

        if (K > 0)
            g.add_block (P, 0);
        if (K > P)
            g.add_block (P, 0);

        // The remainder, largest blocks first; a remainder that is not a multiple of P ends in a
        // block that reaches past the kernel (padded with silence).
        int64_t remainder = int64_t (K) - int64_t (g.m_block_proc_sizes.size()) * P;
        std::vector<int> levels;
        while (remainder > 0)
        {
            int level = 0;
            while (level < 20)
            {
                // A block at level L is (2P << L) - P long, so that P more samples fill its FFT of
                // 2P << L. With P = 16, K = 128 and limit 128, 96 samples remain after the first
                // two blocks: level 2 would need 112, so level 1 takes 48, twice. The 64-bit
                // arithmetic keeps the shift from wrapping.
                const uint64_t next_fft = (uint64_t (2) * P) << (level + 1);
                if (next_fft > limit || int64_t (next_fft - P) > remainder)
                    break;
                ++level;
            }
            levels.push_back (level);
            remainder -= int64_t ((uint64_t (2) * P) << level) - P;
        }

        // Counts the two leading P blocks too, and runs before add_block() narrows the index to
        // short.
        if (levels.size() + 2 > size_t (max_blocks))
            throw std::invalid_argument ("kernel size is too large for the process size");

        // Reversed, so block lengths never decrease along the kernel: 16, 16, 48, 48 in the
        // example above.
        for (auto it = levels.rbegin(); it != levels.rend(); ++it)
            g.add_block (static_cast<unsigned int> (((uint64_t (2) * P) << *it) - P), *it);
    }

    unsigned int offset = 0;
    g.m_block_proc_offsets.append (0);
    for (unsigned int length : g.m_block_proc_sizes)
    {
        offset += length;
        g.m_block_proc_offsets.append (offset);
    }
}

unsigned int BufferSizeCalculator::proc_size() const noexcept { return m_guts->m_proc_size; }
unsigned int BufferSizeCalculator::kern_size() const noexcept { return m_guts->m_kern_size; }
unsigned int BufferSizeCalculator::get_fft_size_limit() const noexcept { return m_guts->m_fft_size_limit; }
unsigned int BufferSizeCalculator::num_blocks() const noexcept { return static_cast<unsigned int> (m_guts->m_block_proc_sizes.size()); }
bool BufferSizeCalculator::is_inited() const noexcept { return m_guts->m_proc_size != 0; }

// May exceed kern_size() in limited mode, where the last block can reach past the kernel.
unsigned int BufferSizeCalculator::planned_size() const noexcept
{
    const auto& offsets = m_guts->m_block_proc_offsets;
    return offsets.isEmpty() ? 0 : offsets.getLast();
}

int BufferSizeCalculator::get_block_level (int i) const noexcept { return m_guts->m_block_levels[i]; }
unsigned int BufferSizeCalculator::get_block_proc_size (int i) const noexcept { return m_guts->m_block_proc_sizes[i]; }

// Passing i = num_blocks() is valid and gives the end of the plan.
unsigned int BufferSizeCalculator::get_block_proc_offset (int i) const noexcept
{
    // A failed plan has no offsets at all; its end is 0.
    const auto& offsets = m_guts->m_block_proc_offsets;
    return i < offsets.size() ? offsets[i] : 0;
}

void BufferSizeCalculator::require_mode() const
{
    if (m_guts->m_division_mode == 0)
        throw std::runtime_error ("division mode is not initialized");
}

// The mask keeps the shift below 32, beyond which it would be undefined.
unsigned int BufferSizeCalculator::get_level_fft_size (int level) const noexcept
{
    return (2u * m_guts->m_proc_size) << (level & 31);
}

unsigned int BufferSizeCalculator::get_block_fft_size (int i) const
{
    require_mode();
    return m_guts->m_division_mode == mode_doubling ? 2 * get_block_proc_size (i)
                                                    : m_guts->m_proc_size + get_block_proc_size (i);
}

// Sum of the FFT sizes of the blocks before i. For limited blocks 16, 16, 48, 48 with P = 16,
// block 3 starts at 3 * 16 + 80 = 128 = 32 + 32 + 64.
unsigned int BufferSizeCalculator::get_block_fft_td_offset (int i) const
{
    require_mode();
    return m_guts->m_division_mode == mode_doubling ? 2 * get_block_proc_offset (i)
                                                    : static_cast<unsigned int> (i) * m_guts->m_proc_size + get_block_proc_offset (i);
}

// Gives a block of FFT size N a stretch of N / 2 + 2, one more than the N / 2 + 1 bins of a real
// FFT.
unsigned int BufferSizeCalculator::get_block_fft_fd_offset (int i) const
{
    return get_block_fft_td_offset (i) / 2 + 2 * static_cast<unsigned int> (i);
}

// Returns how many entries of blocks and offsets were written: 0, 1 or 2. Offsets are in samples
// from the start of the block's FFT frame, which is longer than the block, so neighbouring frames
// overlap and a chunk can belong to two.
int BufferSizeCalculator::search_block_by_proc_chunk (int k, int (&blocks)[2], unsigned int (&offsets)[2]) const
{
    require_mode();
    const Guts& g = *m_guts;
    const auto& table = g.m_proc_chunks;
    const int n = table.size();
    const unsigned int P = g.m_proc_size;

    if (k < 0 || n == 0)
        return 0;

    auto chunks_of = [&] (int b) { return static_cast<int> (get_block_proc_size (b) / P); };

    if (g.m_division_mode == mode_limited)
    {
        if (k < n)
        {
            const auto [b, j] = table[k];
            if (b <= 0 || j != 0)
            {
                blocks[0] = b;
                offsets[0] = j * P;
                return 1;
            }
            // The first chunk of a block is also the extra P at the end of the previous frame.
            // With blocks 16, 16, 48, 48, chunk 5 gives block 2 at offset 48 and block 3 at 0.
            const auto [pb, pj] = table[k - 1];
            blocks[0] = pb;
            offsets[0] = (pj + 1u) * P;
            blocks[1] = b;
            offsets[1] = 0;
            return 2;
        }
        // One chunk past the plan still falls in the last block's frame.
        if (k == n)
        {
            const auto [pb, pj] = table[n - 1];
            blocks[0] = pb;
            offsets[0] = (pj + 1u) * P;
            return 1;
        }
        return 0;
    }

    if (k < n)
    {
        const auto [b, j] = table[k];
        // A frame is twice its block, so its second half covers the first half of the next block.
        // With blocks of 1, 1, 2 and 4 chunks, chunk 6 lies in block 3 alone. Chunk 1 is excepted
        // because half of a one-chunk block rounds to 0, which would lose block 0's second half.
        if (k != 1 && (int) j >= chunks_of (b) / 2)
        {
            blocks[0] = b;
            offsets[0] = j * P;
            return 1;
        }
        if (b == 0)
            return 0; // only chunk 0 of a one-block plan gets here
        // In the same plan with P = 16, chunk 5 gives block 2 at (2 + 1) * 16 = 48 and block 3 at
        // 16.
        blocks[0] = b - 1;
        offsets[0] = static_cast<unsigned int> (chunks_of (b - 1) + j) * P;
        blocks[1] = b;
        offsets[1] = j * P;
        return 2;
    }

    // Second half of the last frame: chunks 8 to 11 of an 8-chunk plan, at offsets 64 to 112. A
    // one-chunk plan has n / 2 = 0, so chunk 1 needs its own test.
    if (k == 1 || k < n + n / 2)
    {
        const int b = table[n - 1].first;
        blocks[0] = b;
        offsets[0] = static_cast<unsigned int> (k - n + chunks_of (b)) * P;
        return 1;
    }
    return 0;
}
} // namespace vesk::varblock
