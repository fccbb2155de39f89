#pragma once

#include "RackEffect.h"
#include "dsp/ModulationOscillators.h"

#include <array>
#include <atomic>
#include <cmath>
#include <optional>

namespace EffectRack::pedals
{
/** The host-locked phase of a cycle of `cycleBeats` quarter notes at the block's position: whole
    bars counted from the host time in seconds, the place inside the bar from the ppq position.
    Nothing (the caller keeps its phase) when the position cannot place it: ppq, time or tempo not
    finite, tempo <= 0, a meter with a zero part or a bar shorter than a quarter note, or a cycle
    length that is not positive and finite. The result lies in [0, 1). */
std::optional<float> hostLockedPhase (const PlayPosition& position, double cycleBeats) noexcept;

/** The tempo step of the modulation pedals: a Speed rate, optionally locked to the nearest note
    value of the host tempo, with the LFO phase following the host's song position while it plays.

    The position handed to process is the one of the block's first frame (the chain advances it
    per internal block), so aligning at every call keeps the LFO locked over host blocks of any
    length without repeating a segment. The phase survives reset and prepare. */
class TempoSyncedLfo
{
public:
    /** Builds the tables (phase 0) unless `buildNow` is false (the owner builds them in prepare). */
    explicit TempoSyncedLfo (bool buildNow = true) { if (buildNow) oscillator.buildTables(); }

    /** Builds the tables when they are not built yet (off the audio thread). */
    void build() { oscillator.buildTables(); }

    /** Works out the block's rate and, when synced and the host plays, sets the phase. A free
        rate that is negative or not finite counts as 0. Returns the rate to render with. */
    float beginBlock (float freeRate, bool sync, const PlayPosition& position) noexcept;

    /** Renders count values (out holds count rounded up to four floats, 16-byte aligned). */
    void render (float* out, int count, int waveform, float rate, double sampleRate) noexcept
    {
        oscillator.render (out, count, waveform, rate, (float) sampleRate);
    }

    /** The Speed text: the note label at the last synced tempo when sync is on, else the rate
        with two decimals and " Hz". Any thread. */
    juce::String speedText (float freeRate, bool sync) const;

    /** The tempo of the last block processed with sync on (120 until then); any thread. */
    float getLastTempo() const noexcept { return lastTempo.load (std::memory_order_relaxed); }

    float getPhase() const noexcept { return oscillator.phase; }
    void setPhase (float p) noexcept { oscillator.phase = p; }

private:
    LowFrequencyOscillator oscillator;
    std::atomic<float> lastTempo { 120.0f };
};

/** Blocks of scratch floats for a pedal's block: taken from the arena (each rounded up to four
    floats) when it has room, else the block is handed over in pieces of the pedal's own small
    buffers. fn (float* left, float* right, int count, float* const* buffers) runs per piece. */
template <int numBuffers>
class ScratchBlocks
{
public:
    static constexpr int fallbackFrames = 64;

    template <typename Fn>
    void run (float** channels, int numSamples, AlignedScratchArena& scratch, Fn&& fn) noexcept
    {
        if (numSamples <= 0)
            return;
        const int padded = (numSamples + 3) & ~3;
        std::array<float*, numBuffers> taken {};
        int got = 0;
        for (; got < numBuffers; ++got)
            if ((taken[(size_t) got] = scratch.takeFloats (padded)) == nullptr)
                break;

        if (got == numBuffers)
        {
            fn (channels[0], channels[1], numSamples, taken.data());
            for (int b = 0; b < numBuffers; ++b)
                scratch.giveBackFloats (padded);
            return;
        }
        for (int b = 0; b < got; ++b)
            scratch.giveBackFloats (padded);

        std::array<float*, numBuffers> own {};
        for (int b = 0; b < numBuffers; ++b)
            own[(size_t) b] = fallback[(size_t) b].data();
        for (int start = 0; start < numSamples; start += fallbackFrames)
            fn (channels[0] + start, channels[1] + start, std::min (fallbackFrames, numSamples - start), own.data());
    }

private:
    alignas (16) std::array<std::array<float, fallbackFrames>, numBuffers> fallback {};
};

/** The level text: dB with two decimals and " dB". */
juce::String decibelText (double dB);

/** The sample rate truncated to an integer and clamped into lo..hi (NaN counts as lo). */
double clampedRate (double sampleRate, double lo, double hi) noexcept;
} // namespace EffectRack::pedals
