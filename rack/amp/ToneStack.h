#pragma once

#include "AmpModels.h"

#include <juce_core/juce_core.h>

#include <array>

namespace EffectRack
{
/** Third-order IIR of the passive tone stack: (B0 + B1 z^-1 + B2 z^-2 + B3 z^-3) /
    (1 + A1 z^-1 + A2 z^-2 + A3 z^-3), in the order b0, b1, b2, b3, a1, a2, a3. */
using ToneStackCoefficients = std::array<double, 7>;

/** Component values of one tone-stack row: R1 treble pot, R2 bass pot, R3 middle pot, R4 fixed
    resistor (ohms); C1 treble, C2 bass, C3 middle capacitor (farads). */
struct ToneStackComponents
{
    double R1, R2, R3, R4, C1, C2, C3;
};

/** The five component rows (0..4). */
const std::array<ToneStackComponents, 5>& toneStackComponents();

/** Bilinear-transformed coefficients of a settings record at a sample rate. The bass knob has a
    logarithmic taper l = exp ((bass - 1) x 3.4). A row outside 0..4 uses row 0. */
void computeToneStack (const ToneStackSettings& settings, ToneStackCoefficients& out, double sampleRate);

/** The AMP's sixteen coefficient sets and the rate they were computed for (0 until then). */
class AmpToneStackIirParams : public juce::ReferenceCountedObject
{
public:
    std::array<ToneStackCoefficients, 16> sets {};
    double sampleRate = 0.0;
};
} // namespace EffectRack
