/*
 * Turns the host's tempo and song position into the rate and phase of a pedal's LFO, and formats
 * the texts shown for it. beginBlock bounds the free rate; with sync on it also stores the tempo,
 * snaps the rate to a note value and asks hostLockedPhase where in its cycle the block starts. It
 * has to run before the block is rendered, since it sets the phase that rendering starts from.
 */
#include "TempoSyncedLfo.h"

#include <cmath>

namespace EffectRack::pedals
{
std::optional<float> hostLockedPhase (const PlayPosition& position, double cycleBeats) noexcept
{
    const double bpm = position.bpm;
    const int numerator = position.timeSigNumerator, denominator = position.timeSigDenominator;
    if (! std::isfinite (position.ppqPosition) || ! std::isfinite (position.ppqPositionOfLastBarStart)
        || ! std::isfinite (position.timeInSeconds) || ! std::isfinite (position.editOriginTime)
        || ! std::isfinite (bpm) || bpm <= 0.0 || numerator <= 0 || denominator <= 0
        || ! std::isfinite (cycleBeats) || cycleBeats <= 0.0)
        return std::nullopt;

    // Integer division gives whole quarter notes: 6/8 makes 24 / 8 = 3, while 1/8 makes 0 and is
    // refused before anything divides by it.
    const auto barBeats = (double) ((4 * numerator) / denominator);
    if (barBeats <= 0.0)
        return std::nullopt;

    const auto beatSeconds = (float) (60.0 / bpm);
    const float barSeconds = (float) numerator * beatSeconds * 4.0f / (float) denominator;
    if (! (barSeconds > 0.0f) || ! std::isfinite (barSeconds))
        return std::nullopt;
    const double bars = (position.timeInSeconds + position.editOriginTime) / barSeconds;

    const double ppq = position.ppqPosition, barStart = position.ppqPositionOfLastBarStart;
    double inBar = (barStart != 0.0 && barStart < ppq) ? ppq - barStart : ppq;
    if (inBar >= barBeats)
        inBar = std::fmod (inBar, barBeats);

    // In 4/4, one beat into the bar after two whole bars, a cycle of 8 beats gives (0.25 + 2) x 4
    // / 8 = 1.125 cycles, so phase 0.125.
    const double cycles = (inBar / barBeats + std::floor (bars)) * barBeats / cycleBeats;
    if (! std::isfinite (cycles))
        return std::nullopt;
    auto phase = (float) (cycles - std::floor (cycles));
    phase -= std::floor (phase);   // float rounding can give exactly 1
    if (phase >= 1.0f)
        phase = 0.0f;
    return phase;
}

float TempoSyncedLfo::beginBlock (float freeRate, bool sync, const PlayPosition& position) noexcept
{
    float rate = std::isfinite (freeRate) && freeRate > 0.0f ? freeRate : 0.0f;
    if (! sync)
        return rate;

    // An unusable tempo leaves the last good one in place; the store is atomic because speedText
    // may read it from another thread.
    if (std::isfinite (position.bpm) && position.bpm > 0.0)
        lastTempo.store ((float) position.bpm, std::memory_order_relaxed);
    const float tempo = getLastTempo();
    rate = TempoSyncTable::quantizeRate (tempo, rate);

    // 120 BPM at 2 Hz is 120 / 2 / 60 = 1 quarter note per cycle. When no phase comes back, the
    // oscillator runs on from its own.
    if (position.isPlaying)
        if (const auto phase = hostLockedPhase (position, (double) (tempo / rate / 60.0f)))
            oscillator.phase = *phase;
    return rate;
}

juce::String TempoSyncedLfo::speedText (float freeRate, bool sync) const
{
    if (sync)
        return TempoSyncTable::labelForTime (getLastTempo(), 1000.0f / freeRate);
    return juce::String ((double) freeRate, 2) + " Hz";
}

juce::String decibelText (double dB)
{
    return juce::String (dB, 2) + " dB";
}

double clampedRate (double sampleRate, double lo, double hi) noexcept
{
    if (! std::isfinite (sampleRate))
        return sampleRate > 0.0 ? hi : lo;
    return std::clamp (std::trunc (sampleRate), lo, hi);
}
} // namespace EffectRack::pedals
