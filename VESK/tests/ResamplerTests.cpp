/*
 * Compares the resampler with closed formulas, with known signals and with libsamplerate. Its
 * filter is a finely sampled half of a windowed sinc, built once per rate by systemResampler and
 * shared by the tests that need it. The tests first pin down that table, then output lengths and
 * refused steps, then the level and accuracy of converted signals. The last two cover the static
 * window functions and the alternating Rand, whose result depends on earlier calls.
 */
#include <vesk/Resampler.h>

#include <gtest/gtest.h>
#include <samplerate.h>

#include <cmath>
#include <vector>

using vesk::Resampler;

namespace
{
constexpr double pi = 3.14159265358979323846;

/** The resampler the impulse-response data uses for material at `rate`. */
const Resampler& systemResampler (double rate)
{
    // Kept for the whole process, so the large table is built only on first use. Every rate other
    // than 44100 shares r96, which keeps the table of the first such rate; the tests ask only for
    // 44100 and 96000.
    static Resampler r44, r96;
    Resampler& r = rate == 44100.0 ? r44 : r96;
    // The second argument scales with the rate: 20000 at 44100 and about 43537 at 96000, both
    // about 0.4535 of the rate and so below half of it.
    if (r.getTaps() == 0)
        r.init (rate, rate * 20000.0 / 44100.0, 128, 16384);
    return r;
}

std::vector<float> sine (double frequency, double rate, int count)
{
    std::vector<float> s ((size_t) count);
    for (int i = 0; i < count; ++i)
        s[(size_t) i] = (float) std::sin (2.0 * pi * frequency * i / rate);
    return s;
}

/** libsamplerate's best converter over the same input. */
std::vector<float> referenceConvert (const std::vector<float>& in, double ratio)
{
    // The product is cut to a whole number, so 16 spare frames leave room for rounding: 4000
    // samples at 48000/44100 give 4353 + 16. The vector is trimmed below to what was really
    // produced.
    std::vector<float> out ((size_t) (in.size() * ratio) + 16);
    SRC_DATA d {};
    d.data_in = in.data();
    d.input_frames = (long) in.size();
    d.data_out = out.data();
    d.output_frames = (long) out.size();
    // This ratio is output rate over input rate, the inverse of the step that Resampler takes.
    d.src_ratio = ratio;
    EXPECT_EQ (src_simple (&d, SRC_SINC_BEST_QUALITY, 1), 0);
    out.resize ((size_t) d.output_frames_gen);
    return out;
}
} // namespace

TEST (Resampler, TableIsTheNormalisedWindowedSinc)
{
    const Resampler& r = systemResampler (44100.0);
    // 128 x 16384 = 2097152 entries span the half-length; another 16384 and one end point make
    // 2113537.
    ASSERT_EQ (r.getTableSize(), 2113537);
    const double* t = r.getTable();
    const int n = 128 * 16384;

    double largest = 0.0, sum = 0.0;
    for (int i = 0; i <= n; ++i)
        largest = std::max (largest, std::abs (t[i]));
    EXPECT_EQ (largest, t[0]);
    for (int i = n + 1; i < r.getTableSize(); ++i)
        ASSERT_EQ (t[i], 0.0) << i;
    for (int i = 0; i < n; ++i)
        sum += t[i];
    // This sum counts the centre entry twice and the edge entry once. Counting the centre once
    // would shift the result by t[0] / 16384, far more than the tolerance allows.
    EXPECT_NEAR ((2.0 * sum + t[n]) / 16384.0, 1.0, 1e-12);

    // Entry i is the sinc at i / points input samples times the window over the half-length.
    const double w = 2.0 * pi * 20000.0 / 44100.0;
    // Sinc and window are both 1 at the centre, so dividing by t[0] removes the normalisation and
    // leaves their bare product.
    const double scale = t[0];
    // With 16384 entries per input sample, these lie at about 0.06, 1, 30.5 and 122 samples from
    // the centre.
    for (int i : { 1000, 16384, 500000, 2000000 })
        EXPECT_NEAR (t[i] / scale,
                     Resampler::sinc (w * i / 16384.0) * Resampler::continues_blackman_nuttall_window_one_point (n, i), 1e-12)
            << i;
}

TEST (Resampler, OutputLengthsAndRefusals)
{
    const Resampler& r = systemResampler (44100.0);
    std::vector<double> in (1000, 0.25);
    std::vector<float> inF (1000, 0.25f);

    struct Case { double step; int expected; };
    // The lengths follow 1000 / step + 257, where 257 = 2 x 128 + 1: step 2 gives 500 + 257 = 757.
    // Double or float input, with one step or a step per sample, must agree on them.
    for (const Case c : { Case { 2.0, 757 }, Case { 0.5, 2257 }, Case { 1.0, 1257 } })
    {
        EXPECT_EQ (r.resample (in.data(), c.step, 1000).size(), c.expected) << c.step;
        EXPECT_EQ (r.resample (inF.data(), (float) c.step, 1000).size(), c.expected) << c.step;
        std::vector<double> steps (1000, c.step);
        std::vector<float> stepsF (1000, (float) c.step);
        EXPECT_EQ (r.resample (in.data(), steps.data(), 1000).size(), c.expected) << c.step;
        EXPECT_EQ (r.resample (inF.data(), stepsF.data(), 1000).size(), c.expected) << c.step;
    }

    // Steps that are not positive and finite give nothing rather than an endless or huge output.
    for (double bad : { 0.0, -1.0, (double) NAN, (double) INFINITY })
    {
        EXPECT_TRUE (r.resample (in.data(), bad, 1000).isEmpty()) << bad;
        std::vector<double> steps (1000, 1.0);
        // One bad entry in the middle is enough to refuse the whole conversion.
        steps[500] = bad;
        EXPECT_TRUE (r.resample (in.data(), steps.data(), 1000).isEmpty()) << bad;
        std::vector<float> out (8, 7.0f);
        r.resample (inF.data(), (float) bad, 1000, out.data(), 8);
        // The overload that writes to the caller's buffer reports nothing; a refusal shows in the
        // untouched 7.
        EXPECT_EQ (out[0], 7.0f);
    }
    // A step so small that the length leaves 32 bits gives nothing.
    EXPECT_TRUE (r.resample (in.data(), 1e-9, 1000).isEmpty());
}

TEST (Resampler, WithoutInitNothingIsProducedAndTheMessageIsPrinted)
{
    Resampler r;
    std::vector<float> in (100, 1.0f), out (10, 3.0f);
    // Capturing must start before both calls: each prints the message once, so the text holds it
    // twice.
    testing::internal::CaptureStdout();
    EXPECT_TRUE (r.resample (in.data(), 1.0f, 100).isEmpty());
    r.resample (in.data(), 1.0f, 100, out.data(), 10);
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ (text, "set samplerate first!!\nset samplerate first!!\n");
    EXPECT_EQ (out[0], 3.0f);
}

TEST (Resampler, ConstantInputKeepsItsLevelAndTapersAtTheEnds)
{
    const Resampler& r = systemResampler (44100.0);
    std::vector<double> in (1000, 1.0);
    for (double step : { 1.0, 0.5, 2.0 })
    {
        const auto out = r.resample (in.data(), step, 1000);
        // Output k lies near input position k x step, so this index falls around input sample 500,
        // far from both ends: 250 for step 2, 1000 for step 0.5.
        const int middle = (int) (500 / step);
        EXPECT_NEAR (out[middle], 1.0, 1e-4) << step;
        // The output is longer than 1000 / step, so its last value lies beyond the end of the
        // input, where nothing holds up the level.
        EXPECT_LT (std::abs (out.getLast()), 1e-3) << step;
    }

    // A varying step (0.5 rising to 2) keeps the level too.
    std::vector<double> steps (1000);
    for (int i = 0; i < 1000; ++i)
        steps[(size_t) i] = 0.5 + 1.5 * i / 999.0;
    const auto out = r.resample (in.data(), steps.data(), 1000);
    for (int k = 300; k < 700; k += 50)
        EXPECT_NEAR (out[k], 1.0, 2e-3) << k;
}

TEST (Resampler, AgreesWithLibsamplerateAndRemovesAliases)
{
    // Up: 44.1 -> 48 kHz, a 1 kHz tone. Our output k lies at input position (k + 1) x step,
    // libsamplerate's output j at j x step.
    {
        const double step = 44100.0 / 48000.0;
        const auto in = sine (1000.0, 44100.0, 4000);
        const auto ours = systemResampler (44100.0).resample (in.data(), (float) step, 4000);
        const auto ref = referenceConvert (in, 1.0 / step);
        double worst = 0.0;
        // Our output 0 lies at position 0.91875, which is libsamplerate's output 1, hence the k +
        // 1. The range leaves out both ends, where the signal tapers.
        for (int k = 400; k < 3800; ++k)
            worst = std::max (worst, (double) std::abs (ours[k] - ref[(size_t) k + 1]));
        EXPECT_LT (worst, 1e-4);
    }
    // Down: 96 -> 44.1 kHz with a 30 kHz tone, which must not fold back to 14.1 kHz, and a 1 kHz
    // tone that must pass.
    {
        const double step = 96000.0 / 44100.0;
        auto in = sine (1000.0, 96000.0, 8000);
        const auto high = sine (30000.0, 96000.0, 8000);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] += high[i];
        const auto ours = systemResampler (96000.0).resample (in.data(), (float) step, 8000);
        const auto ref = referenceConvert (in, 1.0 / step);
        double oursError = 0.0, refError = 0.0;
        for (int k = 400; k < 3300; ++k)
        {
            // The 1 kHz tone alone at that input position, so whatever remains of the 30 kHz tone
            // counts as error.
            const double truth = std::sin (2.0 * pi * 1000.0 * (k + 1) * step / 96000.0);
            oursError = std::max (oursError, std::abs (ours[k] - truth));
            // Holding the reference to the same truth confirms that the one-place offset and the
            // limit are fair.
            refError = std::max (refError, std::abs (ref[(size_t) k + 1] - truth));
        }
        EXPECT_LT (oursError, 1e-3);
        EXPECT_LT (refError, 1e-3);
    }
}

TEST (ResamplerWindows, PointFunctions)
{
    struct Case { const char* what; double got, expected; };
    // The windows differ at their ends: Hann reaches 0, Blackman-Nuttall stops at 0.0003628, and
    // the flat top peaks at 4.636 instead of 1. The sinc cases have the argument 2 pi x 12000 /
    // 48000 = pi / 2 one sample from the centre.
    const Case cases[] {
        { "ratio", Resampler::genSRConvertRatio (48000, 96000), 2.0 },
        { "hann centre", Resampler::continues_hann_window_one_point (4, 0), 1.0 },
        { "hann edge", Resampler::continues_hann_window_one_point (4, 4), 0.0 },
        { "hann left edge", Resampler::continues_hann_window_one_point (4, -4), 0.0 },
        { "nuttall centre", Resampler::continues_blackman_nuttall_window_one_point (4, 0), 1.0 },
        { "nuttall edge", Resampler::continues_blackman_nuttall_window_one_point (4, 4), 0.0003628 },
        { "harris centre", Resampler::continues_blackman_harris_window_one_point (4, 0), 1.0 },
        { "flat top centre", Resampler::continues_flat_top_window_one_point (4, 0), 4.636 },
        { "flat top edge", Resampler::continues_flat_top_window_one_point (4, -4), 0.0 },
        { "sinc", Resampler::continues_rectangular_sinc_filter_ont_point (48000, 12000, 0, 1), std::sin (pi / 2) / (pi / 2) },
        { "sinc symmetric", Resampler::continues_rectangular_sinc_filter_ont_point (48000, 12000, 0, -1), std::sin (pi / 2) / (pi / 2) },
        { "filter point", Resampler::continues_resampling_filter_one_point (48000, 12000, 4, 1, 0),
          std::sin (pi / 2) / (pi / 2) * Resampler::continues_blackman_nuttall_window_one_point (4, 1) },
        { "sinc series", Resampler::sinc (1e-5), 1.0 - 1e-10 / 6.0 },
        { "sinc zero", Resampler::sinc (0.0), 1.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (c.got, c.expected, 1e-9) << c.what;

    // The filter fill is centred and sums to 1.
    std::vector<double> f (9);
    Resampler::continues_resampling_filter (f.data(), 48000, 12000, 4, 0);
    double sum = 0.0;
    for (double v : f)
        sum += v;
    EXPECT_NEAR (sum, 1.0, 1e-12);
    EXPECT_EQ (*std::max_element (f.begin(), f.end()), f[4]);
    EXPECT_NEAR (f[3], f[5], 1e-15);
}

// Rand keeps its sign between calls, and the test expects the positive one first: an odd number of
// earlier calls in the same process would swap all three results.
TEST (ResamplerWindows, RandAlternates)
{
    EXPECT_EQ (vesk::Rand(), 1e-7);
    EXPECT_EQ (vesk::Rand(), -1e-7);
    EXPECT_EQ (vesk::Rand(), 1e-7);
}
