#pragma once

#include <cstdint>
#include <vector>

/** Sound models of the demo library: a plucked steel string by digital waveguide synthesis
    (extended Karplus-Strong) and its noises. 48 kHz mono,
    floats in -1..1. Deterministic for a given seed. */
namespace StringModel
{
inline constexpr double sampleRate = 48000.0;

/** One plucked note. */
struct Pluck
{
    double frequency = 110.0;     ///< fundamental in Hz
    double seconds = 1.0;         ///< rendered length
    double decaySeconds = 3.0;    ///< T60 of the fundamental
    double brightness = 0.7;      ///< 0 dark .. 1 bright: the excitation's low-pass
    double pickPosition = 0.13;   ///< pluck point as a fraction of the string (comb notch in the excitation)
    double stiffness = 0.15;      ///< 0 .. 0.5: inharmonicity B = stiffness x 2e-4 (partial n at n f sqrt(1 + B n^2))
    double glideSemitones = 0.0;  ///< start this many semitones off and glide to the note (slides, morphs)
    double glideSeconds = 0.04;
    double attackSeconds = 0.0;   ///< a soft swell instead of a pick attack
    double touchHarmonic = 0.0;   ///< 2, 3, ...: a finger on the node leaves this harmonic's series
    double body = 0.35;           ///< mix of the guitar-body resonances
    double fadeSeconds = 0.02;    ///< fade at the end: linear when short, from 0.1 s on an exponential fall by 60 dB
    double lowpassHz = 0.0;       ///< > 0: a two-pole low-pass on the output (a palm on the strings)
    double earlyDamping = 0.0;    ///< extra loss of the highs right after the pick, as a multiple of a plain string's (4 dB/s per kHz) ...
    double earlyDampingSeconds = 0.03;   ///< ... falling away with this time constant (the bright pick turns mellow)
    double highLossPerKhz = 4.0;  ///< loss of the upper partials: dB/s per kHz above the fundamental's (wound strings lose more)
    double pickupHz = 0.0;        ///< > 0: the pickup's resonant low-pass (coil and cable) at this frequency ...
    double pickupQ = 1.0;         ///< ... and Q
    double pickRampSeconds = 0.0; ///< the pick lets go of the string over this time (a raised-cosine onset, not a step)
    std::uint32_t seed = 1;
};

/** The coefficient of the four equal first-order allpasses in the string loop that give partial n
    of a string at f Hz the frequency n f sqrt(1 + B n^2) (a stiff string), B = inharmonicity. */
double dispersionCoefficient (double frequency, double inharmonicity);

/** Frequency in Hz of partial n of a pluck's string as the model tunes it (the loop's resonance). */
double partialFrequency (const Pluck& p, int n);

/** Renders a pluck; the peak is normalised to 1. */
std::vector<float> pluck (const Pluck& p);

/** A pickup's response in place: a resonant two-pole low-pass at hz with the given Q (coil and
    its load), then the cable's and the amplifier input's gentle roll-off an octave above. */
void pickup (std::vector<float>& x, double hz, double q);

/** A two-pole low-pass (RBJ) in place. */
void lowPass (std::vector<float>& x, double hz, double q);

/** Kinds of non-pitched noises. */
enum class NoiseKind { pickClick, strumScrape, bodyKnock, fretSqueak, releaseSqueak };

/** A noise of the given kind around a centre frequency; the peak is normalised to 1. */
std::vector<float> noise (NoiseKind kind, double seconds, double centreHz, std::uint32_t seed);

/** Converts to 24-bit values with the given peak (0..1). */
std::vector<std::int32_t> to24Bit (const std::vector<float>& x, double peak);
} // namespace StringModel
