/*
 * Holds the doubling-plan convolver to a direct convolution in double precision and checks the
 * conditions around it: bad sizes, clearing, kernel changes and mixes, allocation, and kernel
 * swaps from a second thread. The output tests typically feed seeded noise through process or
 * process_online and compare sample by sample without any shift, so added latency fails as well.
 * init has to come before set_kernel, which throws on an uninitialised convolver. Where one
 * convolver serves several runs, init or clear_buffer between them must remove the earlier signal.
 */
#include <vesk/SingleThreadAccumulatingConvolver.h>

#include <AllocationCounter.h>
#include <TestSignals.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

using vesk::SingleThreadAccumulatingConvolver;

namespace
{
constexpr unsigned int chunk = 16; // the process size the effects use

using gvn::test::decayingNoise;

std::vector<float> noise (size_t length, unsigned seed)
{
    return gvn::test::uniformNoise (length, seed);
}

// Direct convolution in double precision: the reference every result is held to.
std::vector<double> directConvolution (const std::vector<float>& h, const std::vector<float>& x)
{
    std::vector<double> y (x.size(), 0.0);
    for (size_t n = 0; n < x.size(); ++n)
    {
        double acc = 0.0;
        // Input before the stream's start counts as silence, so sample n uses at most n + 1 taps;
        // this also keeps the unsigned index n - m from wrapping below zero.
        const size_t taps = std::min (h.size(), n + 1);
        for (size_t m = 0; m < taps; ++m)
            acc += double (h[m]) * double (x[n - m]);
        y[n] = acc;
    }
    return y;
}

// From one chunk up, the smallest 16 times a power of two that holds the length, as the
// convolver's init demands: 17 gives 32, 1000 gives 1024 and 8195 gives 16384.
unsigned int kernelSizeFor (size_t length)
{
    if (length < chunk)
        return unsigned (length); // shorter than one chunk: padded by the convolver
    unsigned int k = chunk;
    while (k < length)
        k *= 2;
    return k;
}

// Float precision for a sum over the kernel: the FFT path's rounding grows with the log of the
// largest FFT and with the kernel's energy (the input stays within +-1). Four float epsilons per
// unit of that leaves a margin of about ten over the errors the convolver actually makes.
double toleranceFor (const std::vector<float>& h, unsigned int kernelSize)
{
    double energy = 0.0;
    for (float v : h)
        energy += double (v) * double (v);
    // For a kernel size of 4096 the logarithm is 13, so the bound is 52 float epsilons times the
    // root of the energy. The max keeps the logarithm at 5 for kernels shorter than a chunk.
    return 4.0 * double (FLT_EPSILON) * std::log2 (2.0 * std::max (kernelSize, chunk)) * std::sqrt (energy);
}

// One way of cutting a stream into process calls. The name goes into failure messages and is also
// a lookup key: SchedulePhaseKeepsTheOutput finds "16", "mixed" and "random" by it, so these must
// stay in the table.
struct Schedule
{
    const char* name;
    std::vector<unsigned int> sizes; // host block sizes, used in turn; empty = seeded random 1..4096
};

const std::vector<Schedule>& schedules()
{
    // Built on first use and kept until the program ends, so references to its entries stay valid.
    static const std::vector<Schedule> table {
        { "1", { 1 } },         { "7", { 7 } },       { "16", { 16 } },        { "64", { 64 } },
        { "333", { 333 } },     { "4096", { 4096 } }, { "mixed", { 1, 15, 16, 17, 3, 100, 48, 2 } },
        { "random", {} },
    };
    return table;
}

// Feeds all of x through conv in the schedule's pieces and returns the output. It neither
// initialises nor clears conv, so whatever history conv holds runs on into this stream; callers
// reset it themselves.
std::vector<float> runStream (SingleThreadAccumulatingConvolver& conv, const std::vector<float>& x, const Schedule& schedule, bool inPlace)
{
    // A sample that process leaves unwritten keeps -999 and shows up in the comparison.
    std::vector<float> y (x.size(), -999.0f);
    // Seeded afresh in every call, so the random schedule cuts streams of equal length in the same
    // way each time.
    std::mt19937 rng (77);
    std::uniform_int_distribution<unsigned int> randomSize (1, 4096);
    size_t pos = 0, turn = 0;
    std::vector<float> scratch;
    while (pos < x.size())
    {
        // Testing for an empty list first also keeps the modulo from dividing by zero.
        unsigned int n = schedule.sizes.empty() ? randomSize (rng) : schedule.sizes[turn++ % schedule.sizes.size()];
        // The last piece shrinks to what is left, so process never reads or writes past the
        // vectors.
        n = unsigned (std::min<size_t> (n, x.size() - pos));
        if (inPlace)
        {
            // x is const and serves further runs, so the in-place call overwrites a copy of this
            // piece.
            scratch.assign (x.begin() + long (pos), x.begin() + long (pos + n));
            conv.process (scratch.data(), scratch.data(), n);
            std::copy (scratch.begin(), scratch.end(), y.begin() + long (pos));
        }
        else
        {
            conv.process (x.data() + pos, y.data() + pos, n);
        }
        pos += n;
    }
    return y;
}

class ConvolverEquivalence : public ::testing::TestWithParam<size_t>
{
};
} // namespace

// Every host block size schedule against the direct convolution, sample by sample, no latency.
TEST_P (ConvolverEquivalence, MatchesDirectConvolutionForEveryHostBlockSchedule)
{
    const size_t length = GetParam();
    const unsigned int kernelSize = kernelSizeFor (length);
    const auto h = decayingNoise (length, unsigned (length));
    // The input runs 3000 samples past the kernel length, so the output is also checked with every
    // tap in use.
    const auto x = noise (length + 3000, 5);
    const auto reference = directConvolution (h, x);
    const double tolerance = toleranceFor (h, kernelSize);

    SingleThreadAccumulatingConvolver conv;
    for (const Schedule& schedule : schedules())
    {
        for (bool inPlace : { false, true })
        {
            // Only schedules with one fixed size also run in place; the mixed one has eight sizes
            // and the random one has none.
            if (inPlace && schedule.sizes.size() != 1)
                continue;
            // The same convolver serves every schedule, so init must also drop the previous run's
            // history, or its tail would be added to this output.
            conv.init (chunk, kernelSize);
            conv.set_kernel (h.data(), unsigned (h.size()));
            const auto y = runStream (conv, x, schedule, inPlace);

            double worst = 0.0;
            size_t worstAt = 0;
            for (size_t n = 0; n < x.size(); ++n)
            {
                const double err = std::abs (double (y[n]) - reference[n]);
                if (! (err <= worst)) // also catches NaN
                {
                    worst = err;
                    worstAt = n;
                }
            }
            EXPECT_LE (worst, tolerance) << "kernel " << length << ", host blocks " << schedule.name << (inPlace ? " in place" : "")
                                         << ", worst at sample " << worstAt;
        }
    }
}

// Lengths below, at and just above one chunk, then longer ones on and off a power of two. 8195
// takes a plan of 16384, so almost half of that plan has to count as silence.
INSTANTIATE_TEST_SUITE_P (KernelLengths, ConvolverEquivalence, ::testing::Values (1, 5, 16, 17, 100, 1000, 4096, 8195, 16384));

TEST (AccumulatingConvolver, ImpulsesPassAndDelayTheInputWithChunkCalls)
{
    SingleThreadAccumulatingConvolver conv;
    conv.init (chunk, 8192);
    const auto x = noise (20000, 9);
    std::vector<float> y (x.size());

    // Delay 0 sits in the first block. Delay 1000 is 62 chunks and 8 samples, so it falls inside a
    // chunk, in the doubling plan's block for taps 512 to 1023.
    for (unsigned int delay : { 0u, 1000u })
    {
        std::vector<float> h (8192, 0.0f);
        h[delay] = 1.0f;
        conv.init (chunk, 8192);
        conv.set_kernel (h.data(), 8192);
        // process_online takes exactly one chunk and no count; 20000 samples are 1250 chunks, so
        // the last call ends with the vectors.
        for (size_t pos = 0; pos < x.size(); pos += chunk)
            conv.process_online (x.data() + pos, y.data() + pos);
        for (size_t n = 0; n < x.size(); ++n)
            ASSERT_NEAR (y[n], n >= delay ? x[n - delay] : 0.0f, 2e-5f) << "delay " << delay << " sample " << n;
    }
}

// A schedule phase moves where the long blocks fall due, never the output: every phase (also
// past the planned size and between chunks) against the direct convolution, before and after a
// clear, in chunk calls and in host blocks that use the step mode.
TEST (AccumulatingConvolver, SchedulePhaseKeepsTheOutput)
{
    for (const size_t length : { size_t (4096), size_t (8195) })
    {
        const unsigned int kernelSize = kernelSizeFor (length);
        const auto h = decayingNoise (length, 11);
        const auto x = noise (length + 5000, 8);
        const auto reference = directConvolution (h, x);
        const double tolerance = toleranceFor (h, kernelSize);
        // For a kernel size of 4096 these are 112, 1000, 1536 and 4144: whole chunks, a value
        // between two chunks (62.5), a part of the plan, and one past its end.
        for (const unsigned int phase : { chunk * 7, 1000u, kernelSize * 3 / 8, kernelSize + 48 })
            for (const char* scheduleName : { "16", "mixed", "random" })
            {
                const auto& schedule = *std::find_if (schedules().begin(), schedules().end(),
                                                      [&] (const Schedule& s) { return std::string (s.name) == scheduleName; });
                SingleThreadAccumulatingConvolver conv;
                conv.init (chunk, kernelSize);
                conv.set_schedule_phase (phase);
                conv.set_kernel (h.data(), unsigned (h.size()));
                for (int round = 0; round < 2; ++round)   // the phase holds over a clear
                {
                    const auto y = runStream (conv, x, schedule, false);
                    double worst = 0.0;
                    for (size_t n = 0; n < x.size(); ++n)
                        worst = std::max (worst, std::abs (double (y[n]) - reference[n]) + (std::isnan (y[n]) ? 1.0 : 0.0));
                    EXPECT_LE (worst, tolerance) << "kernel " << length << ", phase " << phase << ", host blocks "
                                                 << scheduleName << ", round " << round;
                    // The next round replays the same stream against the same reference, which
                    // fits only if nothing of this round's tail is left.
                    conv.clear_buffer();
                }
            }
    }
}

TEST (AccumulatingConvolver, ClearForgetsTheHistory)
{
    SingleThreadAccumulatingConvolver conv;
    conv.init (chunk, 256);
    const auto h = decayingNoise (256, 3);
    conv.set_kernel (h.data(), 256);

    const auto before = noise (1000, 1);
    std::vector<float> out (1000);
    conv.process (before.data(), out.data(), 1000); // leaves a partial chunk too
    conv.clear_buffer();

    const auto after = noise (500, 2);
    std::vector<float> y (500);
    conv.process (after.data(), y.data(), 500);
    // The reference knows only the input after the clear, so any remnant of the first 1000 samples
    // would show as an error.
    const auto reference = directConvolution (h, after);
    for (size_t n = 0; n < y.size(); ++n)
        ASSERT_NEAR (y[n], reference[n], 1e-4) << n;
}

TEST (AccumulatingConvolver, KernelChangeIsCompleteAfterHalfTheKernel)
{
    constexpr unsigned int K = 4096;
    const auto a = decayingNoise (K, 1), b = decayingNoise (K, 2);
    const auto x = noise (6 * K, 4);
    // The reference is b over the whole input, so samples that arrived before the change must be
    // convolved with b too: set_kernel has to keep the input history.
    const auto reference = directConvolution (b, x);

    // All on chunk boundaries: inside a stretch of 2048 samples, exactly at its end, one chunk
    // after it, and one chunk before the end of the next.
    for (unsigned int changeAt : { 1600u, 2048u, 2064u, 4080u })
    {
        SingleThreadAccumulatingConvolver conv;
        conv.init (chunk, K);
        conv.set_kernel (a.data(), K);
        std::vector<float> y (x.size());
        conv.process (x.data(), y.data(), changeAt);
        conv.set_kernel (b.data(), K);
        conv.process (x.data() + changeAt, y.data() + changeAt, unsigned (x.size() - changeAt));

        // Output already accumulated with the old kernel may still be due for as long as the
        // longest block, which is K / 2 = 2048 in a doubling plan for 4096. For a change at 1600
        // the check therefore starts at sample 3648.
        for (size_t n = changeAt + K / 2; n < x.size(); ++n)
            ASSERT_NEAR (y[n], reference[n], 1e-3) << "change at " << changeAt << ", sample " << n;
    }
}

TEST (AccumulatingConvolver, MixedKernelsMatchTheMixedImpulseResponse)
{
    constexpr unsigned int K = 1024;
    const auto a = decayingNoise (K, 11), b = decayingNoise (K, 12);
    ostrel::RefCountHolder<vesk::KernelBlocks> slotA (new vesk::KernelBlocks()), slotB (new vesk::KernelBlocks());
    slotA->init (chunk, K, 0);
    slotB->init (chunk, K, 0);
    slotA->set_kernel_data (a.data(), K);
    slotB->set_kernel_data (b.data(), K);
    // The gain goes onto a copy, so the slot itself is not scaled.
    vesk::KernelBlocks working (*slotA);
    working *= 0.5f;

    SingleThreadAccumulatingConvolver conv;
    conv.init (chunk, K);
    // add_kernel sums onto what the convolver already holds, so the mix starts from silence.
    // mul_kernel then scales the whole sum: 2 * (0.5a + b) is a + 2b.
    conv.zero_kernel();
    conv.add_kernel (working);
    conv.add_kernel (*slotB);
    conv.mul_kernel (2.0f);

    std::vector<float> mixed (K);
    for (unsigned int i = 0; i < K; ++i)
        mixed[i] = 2.0f * (0.5f * a[i] + b[i]);
    const auto x = noise (5000, 8);
    const auto reference = directConvolution (mixed, x);
    std::vector<float> y (x.size());
    conv.process (x.data(), y.data(), unsigned (x.size()));
    for (size_t n = 0; n < y.size(); ++n)
        ASSERT_NEAR (y[n], reference[n], 1e-4) << n;

    // Kernels can only be summed when they are cut into the same blocks; one planned for twice the
    // size is refused with an exception.
    vesk::KernelBlocks otherPlan;
    otherPlan.init (chunk, 2 * K, 0);
    EXPECT_THROW (conv.add_kernel (otherPlan), std::invalid_argument);
}

TEST (AccumulatingConvolver, BadSizesAndUninitialisedUse)
{
    SingleThreadAccumulatingConvolver conv;
    std::vector<float> in (64, 1.0f), out (64, 42.0f);
    // Before init, both processing calls return without touching the output, which keeps its 42,
    // while the kernel calls report the misuse by throwing.
    conv.process_online (in.data(), out.data());
    conv.process (in.data(), out.data(), 64);
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float v) { return v == 42.0f; }));
    EXPECT_THROW (conv.set_kernel (in.data(), 64), std::runtime_error);
    EXPECT_THROW (conv.zero_kernel(), std::runtime_error);

    // 48 is three chunks, and 40 and 100 are not whole numbers of chunks. The planner takes 16 and
    // 40 with limit 0, so this refusal is the convolver's own, and its message says "process"
    // where the planner's says "processing".
    for (auto [p, k] : { std::pair { 16u, 48u }, std::pair { 16u, 40u }, std::pair { 16u, 100u } })
    {
        try
        {
            conv.init (p, k);
            ADD_FAILURE() << p << ", " << k;
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ (e.what(), "kernel size is not two-power times of process size");
        }
    }
    EXPECT_THROW (conv.init (0, 64), std::invalid_argument);
    EXPECT_THROW (conv.init (16, 1u << 30), std::invalid_argument);

    // A one-block kernel (K = P) and a null kernel give silence or the plain result.
    conv.init (16, 16);
    // The object that refused the sizes above must still work after a valid init. A null kernel
    // counts as silence, and the zeros are compared exactly.
    conv.set_kernel (nullptr, 16);
    conv.process (in.data(), out.data(), 64);
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float v) { return v == 0.0f; }));
}

TEST (AccumulatingConvolver, ProcessingAllocatesNothing)
{
    if (! gvn::test::AllocationCounter::available())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    SingleThreadAccumulatingConvolver conv;
    conv.init (chunk, 8192);
    const auto h = decayingNoise (8192, 1);
    const auto x = noise (9000, 2);
    std::vector<float> y (x.size());

    // Counting starts only after init and the test's own vectors, which do allocate; set_kernel is
    // inside the counted part.
    gvn::test::AllocationCounter counter;
    conv.set_kernel (h.data(), 8192);
    size_t pos = 0;
    // Calls below, at and above one chunk. They add up to 7155 samples, which leaves room in the
    // 9000 for the single chunk that follows.
    for (unsigned int n : { 1u, 16u, 5u, 4096u, 3000u, 37u })
    {
        conv.process (x.data() + pos, y.data() + pos, n);
        pos += n;
    }
    conv.process_online (x.data() + pos, y.data() + pos);
    conv.mul_kernel (0.5f);
    conv.zero_kernel();
    EXPECT_EQ (counter.count(), 0u);

    // Mixing a slot into a prepared working copy of the same plan, as a cabinet mix change does.
    counter.pause();
    // Setting up the slots allocates, so it happens while the counter is paused.
    ostrel::RefCountHolder<vesk::KernelBlocks> slot (new vesk::KernelBlocks()), working (new vesk::KernelBlocks());
    slot->init (chunk, 8192, 0);
    working->init (chunk, 8192, 0);
    slot->set_kernel_data (h.data(), 8192);
    // From here on, copying, scaling and adding must make do with the storage both objects already
    // have, which is why both were initialised for the same plan.
    counter.resume();
    *working = *slot;
    *working *= 0.25f;
    conv.zero_kernel();
    conv.add_kernel (*working);
    conv.process (x.data(), y.data(), 100);
    EXPECT_EQ (counter.count(), 0u);
}

// A writer swaps between two one-tap kernels (gain 1 and gain 2) while the audio thread runs:
// every chunk must come out wholly with one gain, never a mix of a half-written kernel.
TEST (AccumulatingConvolver, KernelSwapsFromAnotherThreadKeepEachCallConsistent)
{
    SingleThreadAccumulatingConvolver conv;
    conv.init (chunk, 64);
    const float one[] = { 1.0f }, two[] = { 2.0f };
    // Set before the writer starts, so that even the first chunk has a gain of 1 or 2 and not the
    // silence left by init.
    conv.set_kernel (one, 1);

    std::atomic<bool> stop { false };
    std::thread writer ([&] {
        for (int i = 0; ! stop; ++i)
            conv.set_kernel (i % 2 == 0 ? two : one, 1);
    });

    const auto x = noise (chunk, 3);
    std::vector<float> in (chunk), y (chunk);
    int mixed = 0;
    for (int call = 0; call < 20000; ++call)
    {
        for (unsigned int j = 0; j < chunk; ++j)
            in[j] = x[j] + 2.0f; // never near zero, so the gain reads cleanly
        conv.clear_buffer();     // each chunk stands alone
        conv.process_online (in.data(), y.data());
        // A one-tap kernel only scales, so the first sample tells the gain for the whole chunk.
        // The loop then demands that the other samples share it and that it is 1 or 2; it counts
        // failing samples, not calls.
        const float gain = y[0] / in[0];
        for (unsigned int j = 0; j < chunk; ++j)
            if (std::abs (y[j] - gain * in[j]) > 1e-4f || (std::abs (gain - 1.0f) > 1e-4f && std::abs (gain - 2.0f) > 1e-4f))
                ++mixed;
    }
    // The writer loops until it sees stop, so the flag must be set before join, and the thread
    // joined before conv goes out of scope.
    stop = true;
    writer.join();
    EXPECT_EQ (mixed, 0);
}

// Host blocks of 16 to 1024 samples let the convolver work in steps of several chunks; its output
// must stay that of the chunk-by-chunk doubling plan within float rounding, through every switch
// between step sizes (the block sizes alternate) and across several kernel periods.
TEST (AccumulatingConvolver, StepsForLargerHostBlocksKeepTheChunkByChunkOutput)
{
    for (unsigned int K : { 2048u, 8192u })
    {
        const auto h = decayingNoise (K, K);
        const auto x = noise (3 * K + 1000, 9);
        SingleThreadAccumulatingConvolver byChunk;
        // Fed by process_online one chunk at a time, this convolver provides the output that the
        // larger steps are compared with.
        byChunk.init (chunk, K);
        byChunk.set_kernel (h.data(), K);
        std::vector<float> reference (x.size());
        size_t pos = 0;
        for (; pos + chunk <= x.size(); pos += chunk)
            byChunk.process_online (x.data() + pos, reference.data() + pos);
        // The streams are no multiple of 16, and process_online takes only full chunks. For K =
        // 2048, 7144 samples hold 446 chunks, so the comparison stops at 7136.
        const size_t whole = pos;
        const double tolerance = toleranceFor (h, K);

        // The last list adds up to 2944 samples, which is no multiple of either kernel size, so
        // successive passes through it start at different places in the kernel period.
        for (const std::vector<unsigned int>& blocks : std::vector<std::vector<unsigned int>> {
                 { 32 }, { 64 }, { 128 }, { 256 }, { 512 }, { 1024 }, { 1024, 64, 512, 16, 256, 1024, 48 } })
        {
            SingleThreadAccumulatingConvolver conv;
            conv.init (chunk, K);
            conv.set_kernel (h.data(), K);
            std::vector<float> y (x.size());
            size_t at = 0, turn = 0;
            while (at < whole)
            {
                const unsigned int n = unsigned (std::min<size_t> (blocks[turn++ % blocks.size()], whole - at));
                conv.process (x.data() + at, y.data() + at, n);
                at += n;
            }
            double worst = 0.0;
            for (size_t n = 0; n < whole; ++n)
                worst = std::max (worst, std::abs (double (y[n]) - double (reference[n])));
            EXPECT_LE (worst, tolerance) << "kernel " << K << ", first host block " << blocks[0];
        }
    }

    // A process size that is not a power of two: steps of 96 to 768 samples.
    const unsigned int P = 48, K = 48 * 64;
    const auto h = decayingNoise (K, 5);
    const auto x = noise (4 * K, 6);
    const auto reference = directConvolution (h, x);
    SingleThreadAccumulatingConvolver conv;
    conv.init (P, K);
    conv.set_kernel (h.data(), K);
    std::vector<float> y (x.size());
    // 1000 samples are 20 chunks and 40 samples, so the calls begin at changing places within a
    // chunk; the last one takes the remaining 288.
    for (size_t at = 0; at < x.size(); at += 1000)
        conv.process (x.data() + at, y.data() + at, unsigned (std::min<size_t> (1000, x.size() - at)));
    for (size_t n = 0; n < x.size(); ++n)
        ASSERT_NEAR (y[n], reference[n], toleranceFor (h, K)) << "process size 48, sample " << n;
}
