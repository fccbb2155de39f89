#pragma once

#include <cmath>

/** A direct-form-I biquad in double precision with the audio-EQ-cookbook designs, for code that
    builds impulse responses offline (the AMP's and the cabinets' built-in responses). Not for the
    audio thread's filters, which have their own float banks. */
struct DesignBiquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    double run (double x) noexcept
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1; x1 = x; y2 = y1; y1 = y;
        return y;
    }

    /** Coefficients divided by a0. */
    static DesignBiquad normalised (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
    {
        DesignBiquad q;
        q.b0 = b0 / a0; q.b1 = b1 / a0; q.b2 = b2 / a0; q.a1 = a1 / a0; q.a2 = a2 / a0;
        return q;
    }

    static DesignBiquad lowPass (double f, double Q, double fs) noexcept
    {
        const double w = 2 * pi * f / fs, c = std::cos (w), a = std::sin (w) / (2 * Q);
        return normalised ((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + a, -2 * c, 1 - a);
    }

    static DesignBiquad highPass (double f, double Q, double fs) noexcept
    {
        const double w = 2 * pi * f / fs, c = std::cos (w), a = std::sin (w) / (2 * Q);
        return normalised ((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + a, -2 * c, 1 - a);
    }

    /** Peaking filter of dB gain at f. */
    static DesignBiquad peak (double f, double Q, double dB, double fs) noexcept
    {
        const double A = std::pow (10.0, dB / 40.0), w = 2 * pi * f / fs, c = std::cos (w), a = std::sin (w) / (2 * Q);
        return normalised (1 + a * A, -2 * c, 1 - a * A, 1 + a / A, -2 * c, 1 - a / A);
    }

    /** Shelf of slope 1 with dB gain above (high) or below f. */
    static DesignBiquad shelf (double f, double dB, bool high, double fs) noexcept
    {
        const double A = std::pow (10.0, dB / 40.0), w = 2 * pi * f / fs, c = std::cos (w);
        const double a = std::sin (w) / 2 * std::sqrt (2.0), s = 2 * std::sqrt (A) * a;
        if (high)
            return normalised (A * ((A + 1) + (A - 1) * c + s), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - s),
                               (A + 1) - (A - 1) * c + s, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - s);
        return normalised (A * ((A + 1) - (A - 1) * c + s), 2 * A * ((A - 1) - (A + 1) * c), A * ((A + 1) - (A - 1) * c - s),
                           (A + 1) + (A - 1) * c + s, -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - s);
    }

    static constexpr double pi = 3.14159265358979323846;
};
