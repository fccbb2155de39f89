#pragma once

#include <ostrel/Array.h>
#include <ostrel/RefCountObject.h>

#include <memory>

namespace vesk
{
/** Whole-block sample-rate conversion with a windowed-sinc filter kept as a finely sampled table.

    The table holds the right half of a Blackman-Nuttall windowed sinc (cut-off over the input
    rate) at `pointsPerTap` points per input sample over `taps` input samples, normalised so that
    the whole filter sums to 1 per input sample; the filter is read by linear interpolation.

    The step (input samples advanced per output sample) is fixed or given per input sample; when
    it exceeds 1 the filter is stretched by it, so that it also removes what would alias. The first
    output sample lies one step after the first input sample.

    init allocates (taps x pointsPerTap + pointsPerTap + 1 doubles: 17 MB for 128 x 16384) and
    must not overlap a resampling call on the same object; resampling only reads the table, so
    several threads may resample with one object at once. Not for the audio thread. */
class Resampler : public ostrel::RefCountObject
{
public:
    using DoubleArray = ostrel::Array<double, 0, ostrel::DummyCriticalSection, 0>;
    using FloatArray = ostrel::Array<float, 0, ostrel::DummyCriticalSection, 0>;

    Resampler();
    ~Resampler() override;

    /** Builds the filter table for input at sampleRate, the given cut-off in Hz, `taps` input
        samples on each side and `pointsPerTap` table points per input sample. Throws
        std::bad_alloc when the table does not fit in memory; sizes below 1 give a one-point
        table. */
    void init (double sampleRate, double cutoff, int taps, int pointsPerTap);

    /** b / a: the ratio of rate b to rate a. */
    static double genSRConvertRatio (double a, double b) { return b / a; }

    /** Forms 1-4 return 2 x taps + sum(1/step) + 1 samples (empty when that is not a positive
        32-bit length). Without init, or with a step that is not positive and finite, nothing
        is produced: the message "set samplerate first!!" is printed for a missing table. */
    DoubleArray resample (const double* in, const double* steps, int count) const;
    DoubleArray resample (const double* in, double step, int count) const;
    FloatArray resample (const float* in, const float* steps, int count) const;
    FloatArray resample (const float* in, float step, int count) const;
    /** Writes exactly outCount samples to out. */
    void resample (const float* in, float step, int count, float* out, int outCount) const;

    /** Table half-length and points per tap (0 before init), and the table itself. */
    int getTaps() const noexcept;
    int getPointsPerTap() const noexcept;
    const double* getTable() const noexcept;
    int getTableSize() const noexcept;

    //==============================================================================
    // Single-point filter and window evaluations (the spelling is the kit's).

    static double continues_rectangular_sinc_filter_ont_point (double a, double b, double q, double t);
    static double continues_blackman_harris_window_one_point (double a, double t);
    static double continues_blackman_nuttall_window_one_point (double a, double t);
    static double continues_hann_window_one_point (double a, double t);
    static double continues_flat_top_window_one_point (double a, double t);
    static double continues_resampling_filter_one_point (double a, double b, double h, double t, double e);
    /** Writes the centred filter of 2h + 1 values (entry i at distance i - h from the centre),
        normalised to sum 1. */
    static void continues_resampling_filter (double* out, double a, double b, double h, double e);

    /** sinc(x) with the kit's series near 0. */
    static double sinc (double x) noexcept;

    struct FilterTable;

private:
    template <typename Sample, typename StepAt>
    void run (const Sample* in, int count, StepAt stepAt, Sample* out, int outCount) const;
    /** The array-returning forms with a step per input sample and with one step. */
    template <typename Array, typename Sample>
    Array resampleVarying (const Sample* in, const Sample* steps, int count) const;
    template <typename Array, typename Sample>
    Array resampleFixed (const Sample* in, Sample step, int count) const;
    bool reportMissingTable() const;

    std::unique_ptr<FilterTable> table;
};

/** +1e-7 on the first call, then alternately -1e-7 and +1e-7 (one process-wide toggle, not
    synchronised). */
double Rand();
} // namespace vesk
