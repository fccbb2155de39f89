/*
 * Tests how KernelBlocks cuts a kernel into blocks and keeps their spectra in two buffers, one of
 * which live_index() names. Most tests build a store with init, fill it through set_kernel_data,
 * then compare the snapshots that live and back take, or read single blocks through a UserScope.
 * Arithmetic, copies and moves are judged on these spectra alone, without running a convolution.
 * The last test reverses the order and calls operations before init, where an exception is
 * expected.
 */
#include <vesk/KernelBlocks.h>

#include <TestSignals.h>
#include <gtest/gtest.h>

#include <complex>
#include <random>
#include <vector>

using vesk::KernelBlocks;

namespace
{
using Spectrum = std::vector<std::complex<float>>;

// Returns a copy, so a snapshot taken before an operation still holds the old values afterwards.
Spectrum live (const KernelBlocks& k)
{
    const auto* p = k.get_spectrum_buffer (k.live_index());
    return Spectrum (p, p + k.spectrum_length());
}

Spectrum back (const KernelBlocks& k)
{
    // The two buffers have indices 0 and 1, so 1 minus the live index is the other one.
    const auto* p = k.get_spectrum_buffer (1 - k.live_index());
    return Spectrum (p, p + k.spectrum_length());
}

// The limit itself passes, so a tolerance of 0 demands equal values. A failed ASSERT leaves only
// this helper; the calling test goes on.
void expectNear (const Spectrum& a, const Spectrum& b, float tolerance)
{
    ASSERT_EQ (a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_LE (std::abs (a[i] - b[i]), tolerance) << "value " << i;
}

std::vector<float> randomKernel (size_t n, unsigned seed)
{
    return gvn::test::uniformNoise (n, seed);
}

// Kernel stores are counted objects: tests hold them the way the convolver does.
ostrel::RefCountHolder<KernelBlocks> makeBlocks (unsigned int P, unsigned int K)
{
    ostrel::RefCountHolder<KernelBlocks> k (new KernelBlocks());
    k->init (P, K, 0);
    return k;
}
} // namespace

// A unit impulse at the first sample of a block has the value 1 in every bin, and the store scales
// it by 1/N: with N = 128 each bin holds 1/128 = 0.0078125. The factor sits in the stored
// spectrum, so an unscaled inverse transform returns the impulse at 1.
TEST (KernelBlocks, ImpulseAtABlockStartFillsThatBlockWithOneOverN)
{
    ostrel::RefCountHolder<KernelBlocks> limited (new KernelBlocks());
    // Each FFT size here is the block length plus 64: 64 + 64 = 128 and 448 + 64 = 512.
    limited->init (64, 640, 4096); // blocks 64, 64, 64, 448 with FFT sizes 128, 128, 128, 512
    for (auto k : { makeBlocks (16, 256), limited })
    {
        for (int target = 0; target < int (k->num_blocks()); ++target)
        {
            std::vector<float> impulse (k->kern_size(), 0.0f);
            impulse[k->get_block_proc_offset (target)] = 1.0f;
            k->set_kernel_data (impulse.data(), k->kern_size());

            // The scope ends with each target, so the next set_kernel_data runs after this reader
            // has gone.
            KernelBlocks::UserScope scope (k.get());
            for (int i = 0; i < int (k->num_blocks()); ++i)
            {
                const unsigned int n = k->get_block_fft_size (i);
                const std::complex<float>* s = scope.get_kernel_block_fd (i);
                // Blocks other than the target must hold 0: a kernel sample belongs to one block
                // only.
                const float expected = i == target ? 1.0f / float (n) : 0.0f;
                for (unsigned int b = 0; b <= n / 2; ++b)
                {
                    ASSERT_NEAR (s[b].real(), expected, 1e-7f) << "block " << i << " bin " << b;
                    ASSERT_NEAR (s[b].imag(), 0.0f, 1e-7f);
                }
                // Bins run from 0 to n / 2, so with n = 128 the last bin is 64 and the spare value
                // is at 65.
                ASSERT_EQ (s[n / 2 + 1], std::complex<float> (0.0f)) << "the spare value stays 0";
            }
        }
    }
}

TEST (KernelBlocks, ShortKernelsArePaddedAndLongOnesCut)
{
    auto k = makeBlocks (16, 8192);
    auto padded = makeBlocks (16, 8192);
    const auto data = randomKernel (9000, 1);

    k->set_kernel_data (data.data(), 100);
    std::vector<float> withZeros (data.begin(), data.begin() + 100);
    withZeros.resize (8192, 0.0f);
    padded->set_kernel_data (withZeros.data(), 8192);
    expectNear (live (*k), live (*padded), 1e-6f);

    // The 808 samples beyond 8192 must have no effect. Both stores are refilled, so this also
    // shows that a new kernel fully replaces the old one.
    k->set_kernel_data (data.data(), 9000);
    padded->set_kernel_data (data.data(), 8192);
    expectNear (live (*k), live (*padded), 1e-6f);

    // A kernel shorter than one block (and a null kernel) never reads past its data.
    auto tiny = makeBlocks (16, 3);
    EXPECT_EQ (tiny->num_blocks(), 1u);
    const float three[] = { 1.0f, 2.0f, 3.0f };
    tiny->set_kernel_data (three, 3);
    // A null pointer counts as silence whatever length comes with it, and it replaces the three
    // samples set just before.
    tiny->set_kernel_data (nullptr, 100);
    expectNear (live (*tiny), Spectrum (tiny->spectrum_length()), 0.0f);
}

TEST (KernelBlocks, MixingScalingAndBothBuffersAgree)
{
    auto a = makeBlocks (16, 1024);
    auto b = makeBlocks (16, 1024);
    const auto ka = randomKernel (1024, 2), kb = randomKernel (1024, 3);
    a->set_kernel_data (ka.data(), 1024);
    b->set_kernel_data (kb.data(), 1024);
    // Taken before the sums below change a; the expected values are built from these.
    const Spectrum sa = live (*a), sb = live (*b);
    expectNear (back (*a), sa, 0.0f);

    *a += *b;
    Spectrum sum (sa.size());
    for (size_t i = 0; i < sa.size(); ++i)
        sum[i] = sa[i] + sb[i];
    expectNear (live (*a), sum, 1e-6f);
    expectNear (back (*a), live (*a), 0.0f);

    *a += *a; // adding an object to itself doubles it
    for (auto& v : sum)
        v *= 2.0f;
    expectNear (live (*a), sum, 1e-6f);

    // A scaled add in one pass: sum + 0.25 b, and -0.5 of itself halves it.
    a->add_scaled (*b, 0.25f);
    // The sum was doubled above, so it is now 2 sa + 2.25 sb, and the halving below leaves sa +
    // 1.125 sb.
    for (size_t i = 0; i < sum.size(); ++i)
        sum[i] += 0.25f * sb[i];
    expectNear (live (*a), sum, 1e-6f);
    expectNear (back (*a), live (*a), 0.0f);
    a->add_scaled (*a, -0.5f);
    for (auto& v : sum)
        v *= 0.5f;
    expectNear (live (*a), sum, 1e-6f);
    EXPECT_THROW (a->add_scaled (*makeBlocks (16, 2048), 2.0f), std::invalid_argument);

    *a *= 0.0f;
    auto zero = makeBlocks (16, 1024);
    // Filled with real data first, so that set_zero_kernel has something to clear.
    zero->set_kernel_data (ka.data(), 1024);
    zero->set_zero_kernel();
    expectNear (live (*a), live (*zero), 0.0f);
    expectNear (back (*zero), live (*zero), 0.0f);

    auto other = makeBlocks (16, 2048);
    EXPECT_THROW (*a += *other, std::invalid_argument);
}

TEST (KernelBlocks, CopiesAndAssignmentsCarryPlanAndSpectra)
{
    auto source = makeBlocks (16, 512);
    const auto data = randomKernel (512, 4);
    source->set_kernel_data (data.data(), 512);

    ostrel::RefCountHolder<KernelBlocks> copy (new KernelBlocks (*source));
    EXPECT_EQ (copy->num_blocks(), source->num_blocks());
    // The copy starts its own count: only its new holder is counted, not the holder of the source.
    EXPECT_EQ (copy->getReferenceCount(), 1);
    expectNear (live (*copy), live (*source), 0.0f);

    // Starts with another layout, so the assignment has to replace the block plan as well as the
    // spectra.
    auto assigned = makeBlocks (32, 64);
    *assigned = *source;
    *assigned = *assigned;
    EXPECT_EQ (assigned->proc_size(), 16u);
    expectNear (live (*assigned), live (*source), 0.0f);

    auto samePlan = makeBlocks (16, 512); // prepared with the same plan: only the spectra are copied
    const auto other = randomKernel (512, 5);
    samePlan->set_kernel_data (other.data(), 512);
    *samePlan = *source;
    expectNear (live (*samePlan), live (*source), 0.0f);
    expectNear (back (*samePlan), live (*source), 0.0f);

    // Only the contents move out; the holder still owns the emptied object, which is why it can be
    // assigned to below.
    KernelBlocks moved (std::move (*copy));
    EXPECT_EQ (moved.num_blocks(), source->num_blocks());
    *copy = std::move (moved); // a moved-from object may be assigned to again
    expectNear (live (*copy), live (*source), 0.0f);

    // init starts again from silence.
    source->init (16, 512, 0);
    expectNear (live (*source), Spectrum (source->spectrum_length()), 0.0f);

    // An empty store copies as an empty store.
    KernelBlocks empty;
    KernelBlocks emptyCopy (empty);
    EXPECT_FALSE (emptyCopy.is_inited());
}

TEST (KernelBlocks, OperationsBeforeInitThrowTheDivisionModeError)
{
    KernelBlocks k;
    const float one = 1.0f;
    // The unary plus turns each lambda into a plain function pointer, giving the list one element
    // type to loop over.
    for (auto op : { +[] (KernelBlocks& b, const float* d) { b.set_kernel_data (d, 1); }, +[] (KernelBlocks& b, const float*) { b.set_zero_kernel(); },
                     +[] (KernelBlocks& b, const float*) { b *= 2.0f; } })
    {
        try
        {
            op (k, &one);
            ADD_FAILURE() << "no exception";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ (e.what(), "division mode is not initialized");
        }
    }

    // A scope over no store yields a null block, while a scope over a store without init throws.
    KernelBlocks::UserScope nullScope (nullptr);
    EXPECT_EQ (nullScope.get_kernel_block_fd (0), nullptr);
    {
        ostrel::RefCountHolder<KernelBlocks> held (new KernelBlocks());
        KernelBlocks::UserScope scope (held.get());
        try
        {
            (void) scope.get_kernel_block_fd (0);
            ADD_FAILURE() << "no exception";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ (e.what(), "division mode is not initialized");
        }
    }

    // A failed init leaves no buffers behind and later operations stay safe.
    EXPECT_THROW (k.init (16, 48, 0), std::invalid_argument);
    // Before the failed init such calls threw; now they must return quietly, since an escaping
    // exception would fail the test.
    k.set_kernel_data (&one, 1);
    k *= 3.0f;
}
