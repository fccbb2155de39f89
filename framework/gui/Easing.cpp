/*
 * Maps elapsed time to an animated value through closed formulas that keep no state, so calls may
 * come in any order. Each curve works out a shape of the time fraction t / d, then scales it by dv
 * and shifts it by b. The duration d must not be zero, since it is a divisor throughout.
 */
#include "Easing.h"

#include <cmath>

namespace Easing
{
double easeLinear (double t, double b, double dv, double d)
{
    return t * (dv / d) + b;
}

double easeOutElastic (double t, double b, double dv, double d)
{
    // Both ends return early for exactness: at u = 1 the formula would still add dv * 2^-10 * 0.5,
    // about 0.0005 dv.
    if (t == 0.0)
        return b;

    const double u = t / d;
    if (u == 1.0)
        return b + dv;

    const double p = 0.3 * d;
    const double s = p / 4.0;
    constexpr double twoPi = 6.283185307179586;
    return dv * std::pow (2.0, -10.0 * u) * std::sin ((u * d - s) * twoPi / p) + dv + b;
}

double bounce (double u)
{
    // Thresholds 1/2.75, 2/2.75, 2.5/2.75; subtracted centres 1.5/2.75, 2.25/2.75, 2.625/2.75.
    if (u < 0.36363636363636365)
        return 7.5625 * u * u;
    if (u < 0.7272727272727273)
    {
        const double v = u - 0.5454545454545454;
        return 7.5625 * v * v + 0.75;
    }
    if (u < 0.9090909090909091)
    {
        const double v = u - 0.8181818181818182;
        return 7.5625 * v * v + 0.9375;
    }
    const double v = u - 0.9545454545454546;
    return 7.5625 * v * v + 0.984375;
}

double easeOutBounce (double t, double b, double dv, double d)
{
    return dv * bounce (t / d) + b;
}

double easeInBounce (double t, double b, double dv, double d)
{
    // The bounce runs backwards in time: t = 0 gives dv - dv * bounce (1) + b = b.
    return dv - dv * bounce ((d - t) / d) + b;
}

double easeInBack (double t, double b, double dv, double d)
{
    constexpr double s = 1.70158;
    const double u = t / d;
    // Negative while u < 1.70158 / 2.70158, about 0.63.
    return (u * 2.70158 - s) * (dv * u * u) + b;
}

double easeOutBack (double t, double b, double dv, double d)
{
    constexpr double s = 1.70158;
    const double v = t / d - 1.0;
    return ((v * 2.70158 + s) * v * v + 1.0) * dv + b;
}
} // namespace Easing
