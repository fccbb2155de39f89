/*
 * Computes the coefficients of a third-order digital filter from treble, middle and bass settings
 * and one of five sets of component values. These first give an analogue transfer function, (b1 s
 * + b2 s^2 + b3 s^3) / (1 + a1 s + a2 s^2 + a3 s^3), which the bilinear transform then maps to the
 * sample rate.
 */
#include "ToneStack.h"

#include <cmath>

namespace EffectRack
{
const std::array<ToneStackComponents, 5>& toneStackComponents()
{
    static const std::array<ToneStackComponents, 5> rows { {
        { 250000, 250000, 25000, 100000, 2.5e-10, 1e-07, 4.7e-08 },
        { 250000, 250000, 20000, 68000, 2.7e-10, 2.2e-08, 2.2e-08 },
        { 250000, 1000000, 20000, 100000, 6e-10, 4.7e-08, 4.7e-08 },
        { 250000, 1000000, 25000, 47000, 4.7e-10, 2e-08, 2e-08 },
        { 250000, 1000000, 33000, 51000, 2.2e-10, 1.5e-08, 4.7e-08 },
    } };
    return rows;
}

void computeToneStack (const ToneStackSettings& settings, ToneStackCoefficients& out, double sampleRate)
{
    // An index outside 0..4, such as -1 or 5, picks row 0 rather than reading past the table.
    const int row = settings.componentSet >= 0 && settings.componentSet < 5 ? settings.componentSet : 0;
    const auto& c = toneStackComponents()[(size_t) row];
    const double R1 = c.R1, R2 = c.R2, R3 = c.R3, R4 = c.R4, C1 = c.C1, C2 = c.C2, C3 = c.C3;
    // Bass acts exponentially: 1 gives l = 1, 0.5 about 0.18 and 0 about 0.033.
    const double t = settings.treble, m = settings.middle, l = std::exp ((settings.bass - 1.0) * 3.4);

    const double b1 = t * C1 * R1 + m * C3 * R3 + l * (C1 * R2 + C2 * R2) + (C1 * R3 + C2 * R3);
    const double b2 = t * (C1 * C2 * R1 * R4 + C1 * C3 * R1 * R4) - m * m * (C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3)
                    + m * (C1 * C3 * R1 * R3 + C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3)
                    + l * (C1 * C2 * R1 * R2 + C1 * C2 * R2 * R4 + C1 * C3 * R2 * R4)
                    + l * m * (C1 * C3 * R2 * R3 + C2 * C3 * R2 * R3)
                    + (C1 * C2 * R1 * R3 + C1 * C2 * R3 * R4 + C1 * C3 * R3 * R4);
    // The m * m and m terms share one factor, so they cancel at m = 0 and m = 1.
    const double b3 = l * m * (C1 * C2 * C3 * R1 * R2 * R3 + C1 * C2 * C3 * R2 * R3 * R4)
                    - m * m * (C1 * C2 * C3 * R1 * R3 * R3 + C1 * C2 * C3 * R3 * R3 * R4)
                    + m * (C1 * C2 * C3 * R1 * R3 * R3 + C1 * C2 * C3 * R3 * R3 * R4)
                    + t * C1 * C2 * C3 * R1 * R3 * R4 - t * m * C1 * C2 * C3 * R1 * R3 * R4
                    + t * l * C1 * C2 * C3 * R1 * R2 * R4;
    const double a1 = (C1 * R1 + C1 * R3 + C2 * R3 + C2 * R4 + C3 * R4) + m * C3 * R3 + l * (C1 * R2 + C2 * R2);
    const double a2 = m * (C1 * C3 * R1 * R3 - C2 * C3 * R3 * R4 + C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3)
                    + l * m * (C1 * C3 * R2 * R3 + C2 * C3 * R2 * R3) - m * m * (C1 * C3 * R3 * R3 + C2 * C3 * R3 * R3)
                    + l * (C1 * C2 * R2 * R4 + C1 * C2 * R1 * R2 + C1 * C3 * R2 * R4 + C2 * C3 * R2 * R4)
                    + (C1 * C2 * R1 * R4 + C1 * C3 * R1 * R4 + C1 * C2 * R3 * R4 + C1 * C2 * R1 * R3 + C1 * C3 * R3 * R4 + C2 * C3 * R3 * R4);
    const double a3 = l * m * (C1 * C2 * C3 * R1 * R2 * R3 + C1 * C2 * C3 * R2 * R3 * R4)
                    - m * m * (C1 * C2 * C3 * R1 * R3 * R3 + C1 * C2 * C3 * R3 * R3 * R4)
                    + m * (C1 * C2 * C3 * R3 * R3 * R4 + C1 * C2 * C3 * R1 * R3 * R3 - C1 * C2 * C3 * R1 * R3 * R4)
                    + l * C1 * C2 * C3 * R1 * R2 * R4 + C1 * C2 * C3 * R1 * R3 * R4;

    // Substitutes s = k (1 - z^-1) / (1 + z^-1), without prewarping; at 48000 Hz k is 96000.
    // Numerator and denominator are both multiplied by (1 + z^-1)^3 and negated, which leaves
    // their ratio unchanged.
    const double k = 2.0 * sampleRate, k2 = std::pow (k, 2.0), k3 = std::pow (k, 3.0);
    const double B0 = -b1 * k - b2 * k2 - b3 * k3;
    const double B1 = -b1 * k + b2 * k2 + 3.0 * b3 * k3;
    const double B2 = b1 * k + b2 * k2 - 3.0 * b3 * k3;
    const double B3 = b1 * k - b2 * k2 + b3 * k3;
    const double A0 = -1.0 - a1 * k - a2 * k2 - a3 * k3;
    const double A1 = -3.0 - a1 * k + a2 * k2 + 3.0 * a3 * k3;
    const double A2 = -3.0 + a1 * k + a2 * k2 - 3.0 * a3 * k3;
    const double A3 = -1.0 + a1 * k - a2 * k2 + a3 * k3;
    // Dividing by A0 makes the leading denominator coefficient 1, so it is not stored. With middle
    // in 0..1 and a positive rate a1, a2 and a3 are not negative, so A0 is at most -1 and cannot
    // be zero.
    out = { B0 / A0, B1 / A0, B2 / A0, B3 / A0, A1 / A0, A2 / A0, A3 / A0 };
}
} // namespace EffectRack
