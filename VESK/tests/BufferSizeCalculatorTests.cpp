/*
 * Checks how a kernel is cut into partition blocks for FFT convolution: block lengths, levels, FFT
 * sizes and packed offsets, and the lookup from an output chunk to the blocks that reach it. A
 * parameterised table runs one body over small plans, reading them back through two helpers that
 * turn the indexed getters into vectors. The other tests pin offsets and lookups by hand, the
 * exceptions for bad sizes and for use before init, the truncation of oversized arguments, and
 * copying. With a limit of 0 the block lengths double; any other limit caps the FFT size.
 */
#include <vesk/BufferSizeCalculator.h>

#include <ostrel/Logger.h>

#include <StderrCapture.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using vesk::varblock::BufferSizeCalculator;

namespace
{
// One expected plan: the three init arguments, then what init must make of them. spectrumLength
// sums FFT size / 2 + 2 over the blocks: block 16 and kernel 128 give FFTs of 32, 32, 64 and 128,
// so 18 + 18 + 34 + 66 = 136.
struct PlanCase
{
    unsigned int proc, kern, limit;
    std::vector<unsigned int> lengths;
    std::vector<int> levels;
    unsigned int spectrumLength;
};

/** Readable and the same in every build: the case's name in CTest. */
void PrintTo (const PlanCase& c, std::ostream* os)
{
    *os << "block " << c.proc << ", kernel " << c.kern << ", limit " << c.limit;
}

// Collects the lengths in block order, so that a whole plan compares in one EXPECT_EQ; a plan
// without blocks gives an empty vector.
std::vector<unsigned int> lengthsOf (const BufferSizeCalculator& p)
{
    std::vector<unsigned int> v;
    for (int i = 0; i < int (p.num_blocks()); ++i)
        v.push_back (p.get_block_proc_size (i));
    return v;
}

// Same order as lengthsOf. In the table's plans level l stands for an FFT of 2P << l, so level 2
// with P = 64 means 512.
std::vector<int> levelsOf (const BufferSizeCalculator& p)
{
    std::vector<int> v;
    for (int i = 0; i < int (p.num_blocks()); ++i)
        v.push_back (p.get_block_level (i));
    return v;
}

const std::vector<unsigned int> eightTimes960 (8, 960u);

class PlannerExamples : public ::testing::TestWithParam<PlanCase>
{
};
} // namespace

TEST_P (PlannerExamples, BlocksLevelsAndPackedSizes)
{
    const PlanCase& c = GetParam();
    BufferSizeCalculator plan;
    gvn::test::StderrCapture quiet;
    plan.init (c.proc, c.kern, c.limit);
    quiet.stop();

    EXPECT_EQ (lengthsOf (plan), c.lengths);
    EXPECT_EQ (levelsOf (plan), c.levels);
    // The index one past the last block is valid here and answers the total length of the packed
    // spectra, 0 for a plan without blocks.
    EXPECT_EQ (plan.get_block_fft_fd_offset (int (plan.num_blocks())), c.spectrumLength);

    // Invariants: non-decreasing lengths and levels, multiples of P, FFT size = level's FFT size,
    // offsets are running sums, one chunk entry per P samples.
    unsigned int offset = 0;
    for (int i = 0; i < int (plan.num_blocks()); ++i)
    {
        EXPECT_EQ (plan.get_block_proc_offset (i), offset);
        EXPECT_EQ (plan.get_block_proc_size (i) % plan.proc_size(), 0u);
        EXPECT_EQ (plan.get_block_fft_size (i), plan.get_level_fft_size (plan.get_block_level (i)));
        if (i > 0)
        {
            EXPECT_GE (plan.get_block_proc_size (i), plan.get_block_proc_size (i - 1));
            EXPECT_GE (plan.get_block_level (i), plan.get_block_level (i - 1));
            // Spectra are packed without gaps: an FFT of 32 moves the next block's offset by 18.
            EXPECT_EQ (plan.get_block_fft_fd_offset (i) - plan.get_block_fft_fd_offset (i - 1), plan.get_block_fft_size (i - 1) / 2 + 2);
        }
        offset += plan.get_block_proc_size (i);
    }
    // The planned size can differ from the kernel size: block 16 and kernel 40 plan 32 samples
    // with limit 0, but 48 with limit 64.
    EXPECT_EQ (plan.planned_size(), offset);
}

// In the limited plans a block is one process size shorter than its FFT: P = 64 and limit 1024 end
// in blocks of 1024 - 64 = 960. Two blocks of 64, two of 192 and eight of 960 add up to 8192, and
// their spectra to 2 * 66 + 2 * 130 + 8 * 514 = 4504.
INSTANTIATE_TEST_SUITE_P (
    Table, PlannerExamples,
    ::testing::Values (
        PlanCase { 16, 8192, 0, { 16, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096 }, { 0, 0, 1, 2, 3, 4, 5, 6, 7, 8 }, 8212 },
        PlanCase { 16, 128, 0, { 16, 16, 32, 64 }, { 0, 0, 1, 2 }, 136 },
        PlanCase { 16, 8, 0, { 16 }, { 0 }, 18 },
        PlanCase { 16, 16, 0, { 16 }, { 0 }, 18 },
        PlanCase { 16, 40, 0, { 16, 16 }, { 0, 0 }, 36 },
        PlanCase { 64, 640, 4096, { 64, 64, 64, 448 }, { 0, 0, 0, 2 }, 456 },
        PlanCase { 64, 8192, 1024, { 64, 64, 192, 192, 960, 960, 960, 960, 960, 960, 960, 960 }, { 0, 0, 1, 1, 3, 3, 3, 3, 3, 3, 3, 3 }, 4504 },
        PlanCase { 16, 8192, 4096, { 16, 16, 4080, 4080 }, { 0, 0, 7, 7 }, 4136 },
        PlanCase { 16, 0, 64, {}, {}, 0 },
        // A limited-mode kernel that is no multiple of P ends in a block reaching past it.
        PlanCase { 16, 40, 64, { 16, 16, 16 }, { 0, 0, 0 }, 54 }));

TEST (PartitionPlanner, DoublingOffsetsAndChunkTable)
{
    BufferSizeCalculator plan;
    plan.init (16, 8192, 0);
    const unsigned int offsets[] = { 0, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192 };
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ (plan.get_block_proc_offset (i), offsets[i]);
    // Both blocks before this one use an FFT of 32, which takes 18 entries in the fd offset and
    // the full 32 in the td offset.
    EXPECT_EQ (plan.get_block_fft_fd_offset (2), 36u);
    EXPECT_EQ (plan.get_block_fft_td_offset (2), 64u);

    BufferSizeCalculator small;
    // A block answers for as many samples as its FFT is long, counted from its own offset, so
    // neighbours overlap. Here the blocks start at 0, 16, 32 and 64 and reach to 32, 48, 96 and
    // 192.
    small.init (16, 128, 0);
    const std::pair<int, unsigned int> chunks[] = { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 2, 16 }, { 3, 0 }, { 3, 16 }, { 3, 32 }, { 3, 48 } };
    int blocks[2] = { -7, -7 };
    unsigned int offs[2] = { 99, 99 };
    // Chunks in the second half of their block answer one pair; the first half two.
    ASSERT_EQ (small.search_block_by_proc_chunk (0, blocks, offs), 1);
    EXPECT_EQ (blocks[0], chunks[0].first);
    ASSERT_EQ (small.search_block_by_proc_chunk (1, blocks, offs), 2);
    EXPECT_EQ (blocks[0], 0);
    EXPECT_EQ (offs[0], 16u);
    EXPECT_EQ (blocks[1], 1);
    EXPECT_EQ (offs[1], 0u);
    // Chunk 5 starts at sample 80, which is 48 into block 2 and 16 into block 3; the earlier block
    // is answered first.
    ASSERT_EQ (small.search_block_by_proc_chunk (5, blocks, offs), 2);
    EXPECT_EQ (blocks[0], 2);
    EXPECT_EQ (offs[0], 48u);
    ASSERT_EQ (small.search_block_by_proc_chunk (7, blocks, offs), 1);
    EXPECT_EQ (blocks[0], 3);
    EXPECT_EQ (offs[0], 48u);
    ASSERT_EQ (small.search_block_by_proc_chunk (9, blocks, offs), 1);
    EXPECT_EQ (blocks[0], 3);
    EXPECT_EQ (offs[0], 80u);
    // Chunk 12 starts at sample 192, just where block 3's span ends. A negative chunk number also
    // answers 0 and does not throw.
    EXPECT_EQ (small.search_block_by_proc_chunk (12, blocks, offs), 0);
    EXPECT_EQ (small.search_block_by_proc_chunk (-1, blocks, offs), 0);

    BufferSizeCalculator limited;
    limited.init (64, 640, 4096);
    // Sample 192 is 64 into block 2 and the start of block 3, whose FFT of 512 reaches to 704.
    // Chunk 11 starts there, so chunk 10 is the last one answered.
    ASSERT_EQ (limited.search_block_by_proc_chunk (3, blocks, offs), 2);
    EXPECT_EQ (blocks[0], 2);
    EXPECT_EQ (offs[0], 64u);
    EXPECT_EQ (blocks[1], 3);
    EXPECT_EQ (offs[1], 0u);
    ASSERT_EQ (limited.search_block_by_proc_chunk (10, blocks, offs), 1);
    EXPECT_EQ (blocks[0], 3);
    EXPECT_EQ (offs[0], 448u);
    EXPECT_EQ (limited.search_block_by_proc_chunk (11, blocks, offs), 0);

    BufferSizeCalculator empty;
    empty.init (16, 0, 64);
    EXPECT_EQ (empty.search_block_by_proc_chunk (0, blocks, offs), 0);

    // Chunk numbers past 65535 inside one block: the last block of (1, 2^18) holds 2^17 chunks.
    BufferSizeCalculator wide;
    wide.init (1, 1u << 18, 0);
    ASSERT_EQ (wide.search_block_by_proc_chunk ((1 << 17) + 70000, blocks, offs), 1);
    EXPECT_EQ (blocks[0], 18);
    EXPECT_EQ (offs[0], 70000u);
    ASSERT_EQ (wide.search_block_by_proc_chunk ((1 << 18) - 1, blocks, offs), 1);
    EXPECT_EQ (offs[0], (1u << 17) - 1);
    // Block 17 starts at 2^16 and spans 2^17 samples, up to 196608. It still answers here, but not
    // at 2^17 + 70000 = 201072 above.
    ASSERT_EQ (wide.search_block_by_proc_chunk ((1 << 17) + 5, blocks, offs), 2);
    EXPECT_EQ (blocks[0], 17);
    EXPECT_EQ (offs[0], (1u << 16) + 5);
    EXPECT_EQ (blocks[1], 18);
    EXPECT_EQ (offs[1], 5u);
}

TEST (PartitionPlanner, Failures)
{
    BufferSizeCalculator plan;
    EXPECT_EQ (plan.num_blocks(), 0u);
    EXPECT_FALSE (plan.is_inited());
    int blocks[2];
    unsigned int offs[2];
    // The unary plus turns each lambda, a type of its own, into a plain function pointer; without
    // it the braced list has no common element type for the loop.
    for (auto query : { +[] (const BufferSizeCalculator& p) { (void) p.get_block_fft_size (0); },
                        +[] (const BufferSizeCalculator& p) { (void) p.get_block_fft_td_offset (0); },
                        +[] (const BufferSizeCalculator& p) { (void) p.get_block_fft_fd_offset (0); } })
    {
        try
        {
            query (plan);
            ADD_FAILURE() << "no exception";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ (e.what(), "division mode is not initialized");
        }
    }
    EXPECT_THROW (plan.search_block_by_proc_chunk (0, blocks, offs), std::runtime_error);

    try
    {
        // 48 is three chunks of 16, and the doubling plan needs a power-of-two number of chunks.
        plan.init (16, 48, 0);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ (e.what(), "kernel size is not two-power times of processing size");
    }
    // After a refused init the plan is empty but can be queried, whereas the never initialised
    // plan above throws for the same getter.
    EXPECT_EQ (plan.num_blocks(), 0u);
    EXPECT_EQ (plan.get_block_fft_fd_offset (0), 0u); // a failed plan has an empty packed buffer

    EXPECT_THROW (plan.init (0, 1024, 0), std::invalid_argument);
    EXPECT_THROW (plan.init (1, 1u << 31, 0), std::invalid_argument); // more chunks than a plan indexes
    EXPECT_THROW (plan.init (1, 1u << 30, 64), std::invalid_argument);
    EXPECT_THROW (plan.init (16, 16 * 40000, 32), std::invalid_argument); // more blocks than a plan indexes
    EXPECT_THROW (plan.init (0, 1024, 64), std::invalid_argument);
    gvn::test::StderrCapture quiet;
    EXPECT_THROW (plan.init (16, 1024, 1), std::invalid_argument); // the limit leaves no room for a block
}

// The limit is cut to 32768 first, then the process size to half of that, 16384. The kernel size
// stays 98304: six blocks of 16384, each with 16386 spectrum entries, 98316 together.
TEST (PartitionPlanner, LimitedModeTruncatesWithLogLines)
{
    gvn::test::StderrCapture capture;
    BufferSizeCalculator plan;
    plan.init (20000, 98304, 65536);
    capture.stop();

    EXPECT_EQ (capture.lines(), (std::vector<std::string> { "specified FFT size limit 65536 is larger than builtin limit 32768, truncated",
                                                              "process size 20000 is larger than half max FFT size 32768/2, truncated" }));
    EXPECT_EQ (plan.get_fft_size_limit(), 32768u);
    EXPECT_EQ (plan.proc_size(), 16384u);
    EXPECT_EQ (plan.kern_size(), 98304u);
    EXPECT_EQ (lengthsOf (plan), std::vector<unsigned int> (6, 16384u));
    EXPECT_EQ (plan.get_block_fft_fd_offset (6), 98316u);
}

// Planning a copy anew must leave its source with the old twelve blocks, and a copy must report a
// reference count of 0.
TEST (PartitionPlanner, CopiesAreIndependent)
{
    BufferSizeCalculator source;
    source.init (64, 8192, 1024);
    BufferSizeCalculator copy (source);
    EXPECT_EQ (copy.getReferenceCount(), 0);
    EXPECT_EQ (lengthsOf (copy), lengthsOf (source));
    EXPECT_EQ (copy.get_block_fft_fd_offset (int (copy.num_blocks())), 4504u);

    copy.init (16, 128, 0);
    EXPECT_EQ (lengthsOf (source), lengthsOf (BufferSizeCalculator (source)));
    EXPECT_EQ (source.num_blocks(), 12u);

    BufferSizeCalculator assigned;
    assigned = copy;
    // Self-assignment has to keep the plan; the next check expects its four blocks unchanged.
    assigned = assigned;
    EXPECT_EQ (lengthsOf (assigned), (std::vector<unsigned int> { 16, 16, 32, 64 }));
}
