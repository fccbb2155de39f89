#include "LoopPlayer.h"

#include <cmath>

namespace
{
std::int64_t roundHalfAway (double v) noexcept
{
    return (std::int64_t) (v < 0.0 ? -std::floor (-v + 0.5) : std::floor (v + 0.5));
}

std::int64_t positiveMod (std::int64_t a, std::int64_t m) noexcept
{
    const auto r = a % m;
    return r < 0 ? r + m : r;
}

/** Sample counts above this are refused (no overflow when positions and offsets are added). */
constexpr double maxSamples = 4.0e15;

bool isPlayableTempo (double bpm) noexcept
{
    return std::isfinite (bpm) && bpm >= 1.0 && bpm <= 1000.0;
}

void play (LoopPreviewState& record, LoopPreviewProgress& where, const juce::AudioPlayHead::CurrentPositionInfo& transport,
           double hostTempo, int n, juce::MidiBuffer& midi) noexcept
{
    const double r = where.sampleRate;
    const auto numEvents = record.events.getNumEvents();
    if (numEvents == 0 || ! record.playing || record.ticksPerQuarter <= 0 || ! std::isfinite (r) || r <= 0.0)
        return;

    const double q = record.ticksPerQuarter;
    const double tempo = record.syncToHost ? hostTempo : (double) record.bpm;
    if (! isPlayableTempo (tempo) || ! isPlayableTempo ((double) record.bpm))
        return;

    const double msPerBeat = 60.0 / tempo * 1000.0;
    const int numerator = transport.timeSigNumerator > 0 ? transport.timeSigNumerator : 4;
    const int denominator = transport.timeSigDenominator > 0 ? transport.timeSigDenominator : 4;
    // A bar holds numerator x 4 / denominator quarter notes.
    const double quartersPerBar = (double) numerator * 4.0 / (double) denominator;
    const double barSamples = quartersPerBar * r * msPerBeat / 1000.0;

    const double lastTick = std::max (0.0, record.events.getEventPointer (numEvents - 1)->message.getTimeStamp());
    const double bar = 4.0 * q;
    const double loopTicks = std::max (bar, std::ceil (lastTick / bar) * bar);
    const double msPerTick = msPerBeat / q;
    const double lengthSamples = loopTicks * msPerTick * r / 1000.0;

    if (! (barSamples >= 1.0 && barSamples < maxSamples && lengthSamples >= 1.0 && lengthSamples < maxSamples))
        return;

    const auto samplesPerBar = roundHalfAway (barSamples);
    const auto length = (std::int64_t) lengthSamples;

    if (record.restartPending)
    {
        record.restartPending = false;
        where.position = 0;
    }

    if (transport.isPlaying && record.syncToHost && std::isfinite (transport.ppqPosition))
    {
        double lastBarStart = transport.ppqPositionOfLastBarStart;
        if (lastBarStart == 0.0 || ! std::isfinite (lastBarStart))
            lastBarStart = std::floor (transport.ppqPosition / quartersPerBar) * quartersPerBar;
        const double offset = transport.ppqPosition - lastBarStart;
        const double into = r * (60.0 / hostTempo * 1000.0) * offset / 1000.0;
        if (std::isfinite (into) && std::abs (into) < maxSamples)
            where.position = where.position - positiveMod (where.position, samplesPerBar) + (std::int64_t) into;
    }

    where.position = positiveMod (where.position, length);
    const auto start = where.position;
    for (int i = 0; i < numEvents; ++i)
    {
        const auto& e = record.events.getEventPointer (i)->message;
        const double atSamples = std::trunc (e.getTimeStamp()) * msPerTick * r / 1000.0;
        if (! (std::abs (atSamples) < maxSamples))
            continue;
        const auto at = roundHalfAway (atSamples);
        std::int64_t hit = -1;
        if (at >= start && at < start + n)
            hit = at;
        else if (at + length >= start && at + length < start + n)
            hit = at + length;
        if (hit >= 0)
            midi.addEvent (e, (int) std::min<std::int64_t> (std::max<std::int64_t> (hit, 0) - start, n - 1));
    }
    where.position = positiveMod (start + n, length);
}
} // namespace

void playLoopIntoBlock (LoopPreviewState& record, LoopPreviewProgress& where, const juce::AudioPlayHead::CurrentPositionInfo& transport,
                        double hostTempo, int n, juce::MidiBuffer& midi) noexcept
{
    if (n <= 0 || ! record.tryLock())
        return;

    if (record.stopPending)
    {
        record.stopPending = false;
        midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        where.position = 0;
    }
    else
    {
        play (record, where, transport, hostTempo, n, midi);
    }

    record.unlock();
}
