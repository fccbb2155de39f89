#pragma once

#include "dsp/VoiceSourceChain.h"

#include "VoiceStopReactor.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace qrm
{
/** Everything a voice needs to start (HSampler::startVoice). Defaults are those of a fresh record.

    Times are milliseconds, gains decibels (-100 or less: silent). The sampler sanitises every
    field it turns into a frame count, an index or a gain: NaN becomes the default, infinities
    and huge values are clamped, so a damaged record gives a safe voice, never a crash. */
struct VoiceStartInfo
{
    LayerStartInfo layers;                 ///< three layer samples and their starts; no first layer: a silent voice
    std::uint8_t plain = 0;                ///< ignore pitch bend, vibrato, scoop, drift, tune ratio; no resonators
    float gainDb = 0.0f;                   ///< base gain
    float fundamentalHz = 440.0f;          ///< fundamental of the sample's own note
    double pitchRatio = 1.0;               ///< playback ratio from the sample's note to the played note
    double glideStartFactor = 1.0;         ///< the pitch starts at pitchRatio x this factor
    double glideDelayMs = 0.0;             ///< time the start pitch is held
    double glideMs = 0.0;                  ///< linear glide to pitchRatio
    std::int32_t bus = 0;                  ///< bus 0..7
    float pan = 0.0f;                      ///< -1 left .. +1 right
    std::uint8_t useTuneRatio = 1;         ///< follow mixer level 8 (tune ratio)
    std::uint8_t vibrato = 1;              ///< apply the vibrato curve
    std::uint8_t followPitchBend = 1;      ///< follow mixer level 7 (pitch bend)
    double startDelayMs = 0.0;             ///< silence before the gain opens
    double fadeInMs = 0.0;                 ///< linear fade-in after the start delay
    double accentHoldMs = 0.0;             ///< accent level held (counted with the fade-in)
    float accentDb = 0.0f;                 ///< accent added to gainDb at the start
    double accentDecayMs = 0.0;            ///< linear move from the accent level to the base level
    double dampDelayMs = 3.1536e11;        ///< time before the sustain level may damp the voice
    double dampMs = 90.0;                  ///< time damping takes to close the gain fully
    double fadeOutMs = 90.0;               ///< fade-out length until a release sets its own
    float dampEnable = 1.0f;               ///< damping acts only when exactly 1.0
    float fadeOutCurve = 1.0f;             ///< exponent of the fade-out (1.0 linear)
    double vibratoSpeedDelayMs = 10.0, vibratoSpeedRiseMs = 5.0;
    double vibratoDepthDelayMs = 10.0, vibratoDepthRiseMs = 5.0;
    float vibratoRange = 5.6f;             ///< semitones of swing at curve value 1
    std::array<float, 4> resonatorTracking { 0.0f, 0.0f, 0.0f, 0.0f };   ///< dB per semitone, harmonics 4, 3, 2, 1
    float resonatorQ = 8.0f;
    std::uint8_t resonatorOnly = 0;        ///< the resonators replace the signal

    struct PeakingArrays
    {
        std::array<float, 16> q, frequency, gainDb;
        PeakingArrays() noexcept { q.fill (9.0f); frequency.fill (100.0f); gainDb.fill (0.0f); }
    };
    PeakingArrays eq;                      ///< first eight entries: the serial peaking filters
    struct FilterBankArrays : PeakingArrays
    {
        std::array<std::uint8_t, 16> enabled {};
    };
    FilterBankArrays filterBank;           ///< the parallel filter bank (enabled ones first)

    std::uint8_t bypassFilters = 1;        ///< skip both low-passes and the darkening cross-fade
    double darkenDelayMs = 3.1536e11;      ///< before the cross-fade to the darkened signal (capped at 100000)
    double darkenMs = 1000.0;              ///< length of that cross-fade
    double darkenCutoffHz = 10.0;          ///< third-order low-pass making the darkened signal
    double toneCutoffHz = 1.0;             ///< second-order low-pass on the voice; negative: none
    std::uint8_t drift = 0;                ///< +6 cents over the first second
    std::uint8_t scoop = 0;                ///< +6 cents over 130 ms, back over 70 ms
    LinkedWeakPtr<VoiceStopReactor> owner; ///< told when the voice ends by itself
};

/** How a voice is released (HSampler::releaseVoice). */
struct VoiceReleaseInfo
{
    DFDSample::Ptr releaseSample;          ///< played as the release (cross-faded into); may be null
    std::int64_t releaseStart = 0;         ///< start frame within the release sample
    float releaseGainDb = 0.0f;
    float releaseCrossfadeMs = 0.0f;       ///< x 48 frames, capped at 2^31 - 1
    float releaseCrossfadeCurve = 1.0f;
    float fadeDelayMs = 0.0f;              ///< from the release time to the start of the fade-out
    float fadeOutMs = 0.0f;                ///< length of the fade-out
};

namespace VoiceMath
{
    /** 2^(x/12) as the sampler computes pitch ratios: 2^trunc(x/12) times the Taylor series of
        e^(f ln 2) up to the 8th power, f the remaining fraction. Non-finite x gives 1, x is taken
        within +-1200. Inline: the voices call it per block and per four frames. */
    inline float pitchRatio (float semitones) noexcept
    {
        if (! std::isfinite (semitones))
            return 1.0f;
        const float octaves = std::clamp (semitones, -1200.0f, 1200.0f) / 12.0f;
        const float whole = std::trunc (octaves);
        const float f = (octaves - whole) * 0.69314718f;     // f ln 2
        // e^y up to the 8th power (Horner form of sum y^k / k!)
        const float series = 1.0f + f * (1.0f + f * (1.0f / 2 + f * (1.0f / 6 + f * (1.0f / 24 + f * (1.0f / 120
                             + f * (1.0f / 720 + f * (1.0f / 5040 + f * (1.0f / 40320))))))));
        // series lies within (1/2, 2) and whole within +-100: scaling by the power of two built
        // from its exponent bits is exact, as ldexp would be, without the library call.
        return series * std::bit_cast<float> ((std::uint32_t) ((int) whole + 127) << 23);
    }

    /** Frames of a time in ms at a rate, truncated; NaN and negatives give 0, huge values are
        capped (about ten years), so the result is always a safe frame count. */
    std::int64_t msToFrames (double ms, double rate) noexcept;

    /** A finite value clamped to [lo, hi]; NaN gives fallback. */
    double sane (double v, double lo, double hi, double fallback) noexcept;

    /** The dB offset of resonator lane k (0..3) at attenuation amount a: with I = 3a,
        (u_k (1 - min(I, 1)) - (min(|p_k - I|, 2) - 1)) s_k. */
    inline float resonatorOffsetDb (size_t k, float attenuation) noexcept
    {
        static constexpr std::array<float, 4> u { 0.0f, 0.0f, 1.0f, 1.0f };
        static constexpr std::array<float, 4> p { -1.0f, 1.0f, 2.0f, 3.0f };
        static constexpr std::array<float, 4> s { 5.6f, 12.0f, 14.4f, 14.4f };
        const float intensity = 3.0f * attenuation;
        return (u[k] * (1.0f - std::min (intensity, 1.0f)) - (std::min (std::fabs (p[k] - intensity), 2.0f) - 1.0f)) * s[k];
    }
}
} // namespace qrm
