#pragma once

#include <cstdint>
#include <vector>

/** Sound models of the demo library: a plucked steel string by digital waveguide synthesis
    (extended Karplus-Strong), its noises, and seamlessly looping resonance tones. 48 kHz mono,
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
    double brightness = 0.7;      ///< 0 dark .. 1 bright: excitation low-pass and loop damping
    double pickPosition = 0.13;   ///< pluck point as a fraction of the string (comb notch in the excitation)
    double stiffness = 0.15;      ///< 0 .. 0.5: dispersion allpass coefficient (inharmonic upper partials)
    double glideSemitones = 0.0;  ///< start this many semitones off and glide to the note (slides, morphs)
    double glideSeconds = 0.04;
    double attackSeconds = 0.0;   ///< a soft swell instead of a pick attack
    double touchHarmonic = 0.0;   ///< 2, 3, ...: a finger on the node leaves this harmonic's series
    double body = 0.35;           ///< mix of the guitar-body resonances
    std::uint32_t seed = 1;
};

/** Renders a pluck; the peak is normalised to 1. */
std::vector<float> pluck (const Pluck& p);

/** Kinds of non-pitched noises. */
enum class NoiseKind { pickClick, strumScrape, bodyKnock, fretSqueak, releaseSqueak };

/** A noise of the given kind around a centre frequency; the peak is normalised to 1. */
std::vector<float> noise (NoiseKind kind, double seconds, double centreHz, std::uint32_t seed);

/** A sustained ringing tone whose part from loopStart on repeats exactly every loopLength frames:
    an attack of attackFrames, then a strictly periodic wave of a whole number of periods.
    darkness shapes the partials' roll-off; fifth adds a fifth and an octave (chord tails). */
std::vector<float> loopTone (double frequency, int attackFrames, int minLoopFrames, double darkness, bool fifth,
                             std::uint32_t seed, int& loopStart, int& loopLength);

/** Converts to 24-bit values with the given peak (0..1). */
std::vector<std::int32_t> to24Bit (const std::vector<float>& x, double peak);
} // namespace StringModel
