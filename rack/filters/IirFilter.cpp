/*
 * Designs Butterworth low-pass and high-pass filters and runs them over sample blocks. A design
 * call builds the analog poles for the order, maps them with the bilinear transform into digital
 * poles and zeros, then turns each pair into a second-order stage and scales the first one. These
 * steps must run in that order, since each reads the layout the one before it filled. Processing
 * only reads the finished stages; the signal history lives in a state owned by the caller, so one
 * design can serve several channels.
 */
#include "IirFilter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using Complex = IirPoleZeroPair::Complex;

constexpr double pi = 3.14159265358979323846;

// The real part alone decides, because infinity is written as (+inf, 0).
bool isInfinite (Complex c) noexcept { return std::isinf (c.real()); }

/** Maps every point of the analog layout through `map` into the digital layout, pair by pair. */
template <typename Map>
void transformPairs (IirLayout& digital, const IirLayout& analog, Map&& map) noexcept
{
    // The target is emptied before the source is read, so the two must be different layouts. This
    // also resets the normal frequency and gain, which the callers set afterwards.
    digital.reset();
    for (int i = 0; i < analog.numPairs; ++i)
    {
        const auto& pair = analog.pairs[(size_t) i];
        // Only the first pole and zero are mapped. The maps have real coefficients, so the
        // conjugate of the result is the image of the conjugate.
        if (pair.isSingle())
            digital.addSingle (map (pair.poles[0]), map (pair.zeros[0]));
        else
            digital.addConjugatePair (map (pair.poles[0]), map (pair.zeros[0]));
    }
    digital.numPoles = analog.numPoles;
}

/** b1, b2 (or a1, a2) of a second-order factor (1 - r1 z^-1)(1 - r2 z^-1). */
void quadraticTerms (Complex r1, Complex r2, double& c1, double& c2) noexcept
{
    // A complex r1 is taken to have its conjugate as r2: 0.5 + 0.5i gives c1 = -1 and c2 = 0.5.
    // Real roots may differ, and two zeros at -1 give 2 and 1.
    if (r1.imag() != 0.0)
    {
        c1 = -2.0 * r1.real();
        c2 = std::norm (r1);
    }
    else
    {
        c1 = -(r1 + r2).real();
        c2 = (r1 * r2).real();
    }
}
} // namespace

//==============================================================================
Complex IirLayout::infinity() noexcept
{
    return { std::numeric_limits<double>::infinity(), 0.0 };
}

void IirLayout::reset() noexcept
{
    numPairs = 0;
    numPoles = 0;
    normalW = 0.0;
    normalGain = 1.0;
}

void IirLayout::addConjugatePair (Complex pole, Complex zero) noexcept
{
    // A full layout drops further pairs silently. Order 16 needs exactly the eight that fit.
    if (numPairs >= maxPairs)
        return;
    auto& pair = pairs[(size_t) numPairs++];
    pair.poles[0] = pole;
    pair.poles[1] = std::conj (pole);
    pair.zeros[0] = zero;
    pair.zeros[1] = std::conj (zero);
}

void IirLayout::addSingle (Complex pole, Complex zero) noexcept
{
    if (numPairs >= maxPairs)
        return;
    auto& pair = pairs[(size_t) numPairs++];
    pair.poles[0] = pole;
    // Zero in both second slots is what marks the pair as single.
    pair.poles[1] = {};
    pair.zeros[0] = zero;
    pair.zeros[1] = {};
}

//==============================================================================
void IirPrototype::designButterworthLowPass (int newOrder) noexcept
{
    newOrder = std::clamp (newOrder, 1, IirLayout::maxOrder);
    // The prototype does not depend on the cut-off, so sweeping the cut-off at a fixed order skips
    // this work.
    if (newOrder == order)
        return;

    order = newOrder;
    layout.reset();

    // Poles evenly spaced on the left half of the unit circle, zeros at infinity.
    for (int i = 0; i < newOrder / 2; ++i)
    {
        // The angle stays between pi/2 and pi, so every real part is negative and the filter is
        // stable. Order 2 gives 135 degrees, a pole at about -0.707 + 0.707i.
        const double theta = pi / 2.0 + (2 * i + 1) * pi / (2.0 * newOrder);
        layout.addConjugatePair ({ std::cos (theta), std::sin (theta) }, IirLayout::infinity());
    }
    if ((newOrder & 1) != 0)
        layout.addSingle ({ -1.0, 0.0 }, IirLayout::infinity());

    layout.numPoles = newOrder;
}

//==============================================================================
void IirTransform::lowPass (double cutoff, IirLayout& digital, const IirLayout& analog) noexcept
{
    // Prewarping: the analog cut-off at s = i lands exactly on the wanted frequency. At 0.1, f is
    // about 0.325 and the pole -1 maps to about 0.51.
    const double f = std::tan (pi * cutoff);
    transformPairs (digital, analog, [f] (Complex s) -> Complex
    {
        // Infinity needs its limit written out, as the formula would compute inf / inf.
        if (isInfinite (s))
            return { -1.0, 0.0 };
        return (1.0 + f * s) / (1.0 - f * s);
    });
    digital.normalW = analog.normalW;
    digital.normalGain = analog.normalGain;
}

void IirTransform::highPass (double cutoff, IirLayout& digital, const IirLayout& analog) noexcept
{
    const double f = 1.0 / std::tan (pi * cutoff);
    transformPairs (digital, analog, [f] (Complex s) -> Complex
    {
        if (isInfinite (s))
            return { 1.0, 0.0 };
        return -(1.0 + f * s) / (1.0 - f * s);
    });
    // The prototype's 0 becomes pi, so a high-pass is normalised at Nyquist instead of at 0 Hz.
    digital.normalW = pi - analog.normalW;
    digital.normalGain = analog.normalGain;
}

//==============================================================================
void IirCascadeState::clear() noexcept
{
    for (auto& m : memories)
        m = { 0.0, 0.0 };
}

//==============================================================================
void IirCascade::setLayout (const IirLayout& layout) noexcept
{
    // An odd order rounds up, so order 3 makes two stages: one pair and one single.
    numStages = std::min ((layout.numPoles + 1) / 2, IirLayout::maxPairs);
    numStages = std::min (numStages, layout.numPairs);

    for (int i = 0; i < numStages; ++i)
    {
        const auto& pair = layout.pairs[(size_t) i];
        auto& st = stages[(size_t) i];
        st.a0 = 1.0;

        if (pair.isSingle())
        {
            st.a1 = -pair.poles[0].real();
            st.a2 = 0.0;
            // Numerator 1 - z z^-1: the zero at z with unit gain far from it. (Writing it as
            // -z + z^-1 would give the same magnitude but negate a high-pass, whose zero is at +1.)
            st.b0 = 1.0;
            st.b1 = -pair.zeros[0].real();
            st.b2 = 0.0;
        }
        else
        {
            quadraticTerms (pair.poles[0], pair.poles[1], st.a1, st.a2);
            quadraticTerms (pair.zeros[0], pair.zeros[1], st.b1, st.b2);
            st.b0 = 1.0;
        }
    }

    if (numStages == 0)
        return;

    // Measured on the still unscaled stages, so it must follow the loop. A first-order low-pass at
    // 0.25 has b0 = b1 = 1 and a gain of about 2 at 0 Hz, so both become about 0.5.
    const double magnitude = std::abs (response (layout.normalW));
    if (magnitude > 0.0 && std::isfinite (magnitude))
    {
        const double scale = layout.normalGain / magnitude;
        auto& first = stages[0];
        first.b0 *= scale;
        first.b1 *= scale;
        first.b2 *= scale;
    }
}

std::complex<double> IirCascade::response (double w) const noexcept
{
    const Complex z1 = std::polar (1.0, -w);
    const Complex z2 = std::polar (1.0, -2.0 * w);
    Complex num (1.0, 0.0), den (1.0, 0.0);
    for (int i = 0; i < numStages; ++i)
    {
        const auto& st = stages[(size_t) i];
        num *= st.b0 + st.b1 * z1 + st.b2 * z2;
        den *= 1.0 + st.a1 * z1 + st.a2 * z2;
    }
    return num / den;
}

void IirCascade::process (int count, float* samples, IirCascadeState& state) const noexcept
{
    if (count <= 0 || numStages == 0)
        return;

    // The sign carries over through the state, so the offset keeps alternating across calls even
    // after an odd count.
    double d = state.offset;
    for (int n = 0; n < count; ++n)
    {
        double x = (double) samples[n];
        double offset = d;
        for (int i = 0; i < numStages; ++i)
        {
            const auto& st = stages[(size_t) i];
            auto& m = state.memories[(size_t) i];
            const double w = x - st.a1 * m[0] - st.a2 * m[1] - offset;
            x = st.b0 * w + st.b1 * m[0] + st.b2 * m[1];
            // The older memory must take m[0] before w overwrites it.
            m[1] = m[0];
            m[0] = w;
            offset = 0.0;
        }
        samples[n] = (float) x;
        d = -d;
    }
    state.offset = d;

    // One NaN or infinite input would otherwise stay in the memories for good.
    bool finite = true;
    for (int i = 0; i < numStages; ++i)
        finite = finite && std::isfinite (state.memories[(size_t) i][0]) && std::isfinite (state.memories[(size_t) i][1]);
    if (! finite)
        state.clear();
}

namespace
{
/** A normalised cut-off taken within (0, 0.5): the bilinear transforms need tan(pi fc) finite
    and positive. */
double usableCutoff (double cutoff) noexcept
{
    // At 0 the high-pass would divide by tan(0). NaN passes through clamp unchanged, which is why
    // the callers test for it first.
    return std::clamp (cutoff, 1.0e-6, 0.5 - 1.0e-6);
}
} // namespace

//==============================================================================
void ButterworthFilter::designLowPass (int order, double cutoff) noexcept
{
    // Tested before the prototype is touched, so the order stays as it was too.
    if (cutoff != cutoff)
        return; // NaN: keep the current design
    prototype.designButterworthLowPass (order);
    IirTransform::lowPass (usableCutoff (cutoff), digital, prototype.layout);
    cascade.setLayout (digital);
}

void ButterworthFilter::designHighPass (int order, double cutoff) noexcept
{
    if (cutoff != cutoff)
        return; // NaN: keep the current design
    prototype.designButterworthLowPass (order);
    IirTransform::highPass (usableCutoff (cutoff), digital, prototype.layout);
    cascade.setLayout (digital);
}
