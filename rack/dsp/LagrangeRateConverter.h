#pragma once

namespace EffectRack
{
/** Converts an impulse response to another sample rate with fourth-order Lagrange interpolation
    and no further filtering, writing exactly `outLength` samples.

    A window of the five most recent input samples (all zero at the start) slides over the input,
    which reads as zeros past `inLength`; the phase starts at 1. With r = inRate / outRate below 1
    each output first takes the next input when the phase has reached 1, is evaluated at the phase
    and then advances it by r; above 1 each output takes inputs while r exceeds the phase, then
    evaluates at 1 - (phase - r). Evaluation at 0 gives the middle sample, so the result lags the
    input by two input samples. Equal rates copy (and zero-fill).

    Allocates nothing and takes no lock: fit for the audio thread. Rates that are not positive and
    finite give silence. */
void convertLagrange (const float* in, unsigned inLength, double inRate, double outRate, float* out,
                      unsigned outLength) noexcept;

/** The fourth-order Lagrange polynomial through (-2, w4), (-1, w3), (0, w2), (1, w1), (2, w0) at f. */
float lagrangeAt (float w0, float w1, float w2, float w3, float w4, float f) noexcept;
} // namespace EffectRack
