#pragma once

#include <array>
#include <complex>

/*  Recursive filter design shared by the sampler voices and the rack effects.

    Filters are designed the classical way: an analog prototype as a list of poles and
    zeros, a bilinear transform with frequency prewarping into a digital pole/zero layout,
    and a cascade of second-order stages built from that layout and normalised to a gain at
    one frequency. The cascade runs in double precision. Frequencies handed to the designs
    are normalised: Hz divided by the sample rate, between 0 and 0.5.

    Nothing here allocates: layouts, cascades and states have a fixed capacity of
    IirLayout::maxOrder poles (IirLayout::maxPairs stages).
*/

/** One pole/zero pair of a layout: {pole 1, pole 2, zero 1, zero 2}.
    A pair whose pole 2 and zero 2 are both 0 is a single pair (one real pole, one zero). */
struct IirPoleZeroPair
{
    using Complex = std::complex<double>;

    Complex poles[2] {};
    Complex zeros[2] {};

    /** True for a single pair (one real pole and one zero). */
    bool isSingle() const noexcept { return poles[1] == Complex() && zeros[1] == Complex(); }
};

/** An analog or digital pole/zero layout with a normal frequency and gain. */
struct IirLayout
{
    static constexpr int maxOrder = 16;
    static constexpr int maxPairs = maxOrder / 2;

    /** The point at infinity, written (+inf, 0). */
    static IirPoleZeroPair::Complex infinity() noexcept;

    std::array<IirPoleZeroPair, maxPairs> pairs {};
    int numPairs = 0;
    int numPoles = 0;
    double normalW = 0.0;     ///< radians per sample, 0 to pi
    double normalGain = 1.0;

    /** Empties the layout and resets W to 0 and the gain to 1. */
    void reset() noexcept;

    /** Appends a conjugate pair built from pole and zero (their conjugates become pole 2, zero 2). */
    void addConjugatePair (IirPoleZeroPair::Complex pole, IirPoleZeroPair::Complex zero) noexcept;

    /** Appends a single pair (one real pole, one zero). */
    void addSingle (IirPoleZeroPair::Complex pole, IirPoleZeroPair::Complex zero) noexcept;
};

/** An analog prototype layout plus the order it was last designed for (-1 = never). */
struct IirPrototype
{
    IirLayout layout;
    int order = -1;

    /** Butterworth analog low-pass of `order` (clamped to 1..IirLayout::maxOrder);
        does nothing when the prototype already holds that order. */
    void designButterworthLowPass (int order) noexcept;
};

/** Bilinear transforms of an analog prototype into a digital layout. */
struct IirTransform
{
    /** Low-pass at normalised cut-off fc: s -> (1 + f s) / (1 - f s), f = tan(pi fc); infinity -> -1. */
    static void lowPass (double cutoff, IirLayout& digital, const IirLayout& analog) noexcept;

    /** High-pass at normalised cut-off fc: s -> -(1 + f s) / (1 - f s), f = 1 / tan(pi fc);
        infinity -> +1; the normal frequency becomes pi - the analog one. */
    static void highPass (double cutoff, IirLayout& digital, const IirLayout& analog) noexcept;
};

/** Per-channel memory of an IirCascade: two doubles per stage and the anti-denormal offset. */
struct IirCascadeState
{
    std::array<std::array<double, 2>, IirLayout::maxPairs> memories {};
    double offset = 1.0e-8;

    /** Zeroes the memories and keeps the offset. */
    void clear() noexcept;
};

/** A cascade of second-order stages, run in direct form II in double precision. */
class IirCascade
{
public:
    /** Coefficients of one stage in the stored order; H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2). */
    struct Stage
    {
        double a0 = 1.0, a1 = 0.0, a2 = 0.0, b1 = 0.0, b2 = 0.0, b0 = 1.0;
    };

    /** Builds the stages of a digital layout and scales the first stage so that the response
        at the layout's normal frequency equals its normal gain. */
    void setLayout (const IirLayout& layout) noexcept;

    /** Filters count samples in place (nothing for count <= 0); the state's offset is fed into
        the first stage and changes sign after every sample. Memories that hold a NaN or an
        infinity after the call are cleared, so one bad input sample spoils only its own call. */
    void process (int count, float* samples, IirCascadeState& state) const noexcept;

    /** Complex response at w radians per sample (for tests and displays). */
    std::complex<double> response (double w) const noexcept;

    int getNumStages() const noexcept { return numStages; }
    const Stage& getStage (int index) const noexcept { return stages[(size_t) index]; }

private:
    std::array<Stage, IirLayout::maxPairs> stages {};
    int numStages = 0;
};

/** A Butterworth filter with its own prototype, digital layout and cascade: the usual
    bundle a voice or an effect holds. Channel states stay with the caller. */
class ButterworthFilter
{
public:
    /** Designs a low-pass of `order` at normalised cut-off fc (unity gain at 0 Hz). A cut-off
        outside (0, 0.5) is taken at the nearest edge; NaN keeps the current design. */
    void designLowPass (int order, double cutoff) noexcept;

    /** Designs a high-pass of `order` at normalised cut-off fc (unity magnitude at Nyquist);
        cut-offs as for designLowPass. */
    void designHighPass (int order, double cutoff) noexcept;

    const IirCascade& getCascade() const noexcept { return cascade; }

    /** Runs the cascade over count samples in place. */
    void process (int count, float* samples, IirCascadeState& state) const noexcept { cascade.process (count, samples, state); }

private:
    IirPrototype prototype;
    IirLayout digital;
    IirCascade cascade;
};
