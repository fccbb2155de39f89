#pragma once

#include "RackEffect.h"
#include "dsp/PedalFilterBank.h"
#include "dsp/FastMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>

namespace EffectRack::pedals
{
/** The knob text of the drive pedals: 100 v with two decimals and "%". */
juce::String percentText (float v);

/** Installs percentText on the effect's local parameters first .. last. */
void installPercentTexts (RackEffect& effect, int first, int last);

/** 10^(dB/20) in single precision by the library power function; 0 at -100 dB or below. */
inline float gainOfDecibels (float dB) noexcept { return decibelsToGainOrZero (dB); }

/** The same worked out in double precision, then rounded to single precision. */
inline float gainOfDecibels (double dB) noexcept
{
    return dB <= -100.0 ? 0.0f : (float) std::pow (10.0, dB / 20.0);
}

/** The last result of a costly function of one knob value, worked out again only when the value
    changes: knobs are read once per block and most blocks repeat the last value. The result is
    the function's own, to the bit. */
class KnobCache
{
public:
    template <typename Fn>
    float operator() (float knob, Fn&& fn) noexcept
    {
        if (! (knob == lastKnob))   // NaN at first: computed on the first call
        {
            lastKnob = knob;
            lastResult = fn (knob);
        }
        return lastResult;
    }

private:
    float lastKnob = std::numeric_limits<float>::quiet_NaN();
    float lastResult = 0.0f;
};

/** Section `index` of a fixed bank, enabled. */
struct FixedSection
{
    int index;
    int type;
    double frequency;
    double Q;
    double gain;
    bool enabled = true;
};

/** Writes a fixed bank: the listed sections take their settings, the others hold a disabled
    0 dB peaking section at 1500 Hz. The order of every section stays 2. */
void configureBank (PedalFilterBank& bank, std::initializer_list<FixedSection> sections) noexcept;

/** Multiplies count samples by g. */
inline void scale (float* x, int count, float g) noexcept
{
    for (int i = 0; i < count; ++i)
        x[i] *= g;
}

/** The filter banks of a pedal: `perChannel` roles for each of the two channels. They exist only
    between prepare and release (while the pedal is in a chain), with the pairs' coefficient
    caches: the pedal's constructor names the function that gives each fresh bank its fixed
    settings (setConfiguration), and make() (prepare calls it) creates the banks (all destroyed
    again when one creation fails) and runs it. The first prepare after making them designs every
    section and the chain's reset finishes the glides, so made-again banks run to the same bits
    as banks kept all along. Before make and after release, ready() is false: reset and forEach
    do nothing, and the pedal's process passes its input through. */
template <int perChannel>
class PedalBanks
{
public:
    using Configure = void (*) (PedalFilterBank& bank, int role);

    PedalBanks() = default;
    ~PedalBanks() { release(); }

    PedalBanks (const PedalBanks&) = delete;
    PedalBanks& operator= (const PedalBanks&) = delete;

    /** The fixed settings of a fresh bank of role r (the pedal's constructor). */
    void setConfiguration (Configure fn) noexcept { configure = fn; }

    /** Creates and configures the banks and the caches unless they exist (allocates: not the
        audio thread). Throws std::bad_alloc. */
    void make()
    {
        if (ready())
            return;
        try
        {
            for (auto& channel : banks)
                for (auto& b : channel)
                    b = PedalFilterBank::create();
            caches = std::make_unique<Caches>();
        }
        catch (...)
        {
            release();
            throw;
        }
        if (configure != nullptr)
            forEach (configure);
    }

    /** Whether the banks exist (between make and release). */
    bool ready() const noexcept { return caches != nullptr; }

    /** The bank of role r for channel ch (ready() only). */
    PedalFilterBank& operator() (int ch, int r) noexcept { return *banks[(size_t) ch][(size_t) r]; }
    const PedalFilterBank& operator() (int ch, int r) const noexcept { return *banks[(size_t) ch][(size_t) r]; }

    /** Runs `configure (bank, role)` on every bank (both channels alike); nothing before make. */
    template <typename Fn>
    void forEach (Fn&& fn)
    {
        if (! ready())
            return;
        for (auto& channel : banks)
            for (int r = 0; r < perChannel; ++r)
                fn (*channel[(size_t) r], r);
    }

    /** Filters both channels, x[0] and x[1], through the two banks of role r at once. */
    void processPair (int r, float* const* x, int count) noexcept
    {
        PedalFilterBank::processPair ((*this) (0, r), (*this) (1, r), x[0], x[1], count, PedalFilterBank::PairKernel::automatic,
                                      &(*caches)[(size_t) r]);
    }

    /** Filters x[0], x[1] through the banks of role r and y[0], y[1] through those of role s, all
        four at once where the processor allows (PedalFilterBank::processTwoPairs). */
    void processTwoPairs (int r, float* const* x, int s, float* const* y, int count) noexcept
    {
        PedalFilterBank::processTwoPairs ((*this) (0, r), (*this) (1, r), x, (*this) (0, s), (*this) (1, s), y, count,
                                          PedalFilterBank::PairKernel::automatic, &(*caches)[(size_t) r]);
    }

    /** Makes the banks when needed and prepares every one (allocates: not the audio thread). */
    void prepare (double rate)
    {
        make();
        forEach ([rate] (PedalFilterBank& b, int) { b.prepare (rate); });
    }
    void reset() noexcept { forEach ([] (PedalFilterBank& b, int) { b.reset(); }); }

    /** Frees the banks and the caches (the pedal's release: not the audio thread). */
    void release() noexcept
    {
        caches.reset();
        for (auto& channel : banks)
            for (auto& b : channel)
            {
                PedalFilterBank::destroy (b);
                b = nullptr;
            }
    }

private:
    using Caches = std::array<PedalFilterBank::LaneCache, (size_t) perChannel>;   ///< role r's, as the first pair of two

    Configure configure = nullptr;
    std::array<std::array<PedalFilterBank*, (size_t) perChannel>, 2> banks {};
    std::unique_ptr<Caches> caches;
};

/** Work buffers of a block, one per channel, for the pedals that run a second path: taken from
    the arena when it has room, else the block is handed over in pieces that fit the pedal's own
    small buffers. fn (float* channelSamples[2], float* work[2], int count) is called once per
    piece. */
class WorkBuffer
{
public:
    static constexpr int fallbackFrames = 64;

    template <typename Fn>
    void run (float** channels, int numSamples, AlignedScratchArena& scratch, Fn&& fn) noexcept
    {
        const int padded = (std::max (numSamples, 0) + 3) & ~3;
        if (float* taken = scratch.takeFloats (2 * padded))
        {
            std::fill (taken, taken + 2 * padded, 0.0f);   // the banks run whole groups of four
            float* ch[2] { channels[0], channels[1] };
            float* work[2] { taken, taken + padded };
            fn (ch, work, numSamples);
            scratch.giveBackFloats (2 * padded);
            return;
        }
        for (int start = 0; start < numSamples; start += fallbackFrames)
        {
            float* ch[2] { channels[0] + start, channels[1] + start };
            fallback.fill (0.0f);
            float* work[2] { fallback.data(), fallback.data() + fallbackFrames };
            fn (ch, work, std::min (fallbackFrames, numSamples - start));
        }
    }

private:
    alignas (16) std::array<float, 2 * fallbackFrames> fallback {};
};
} // namespace EffectRack::pedals
