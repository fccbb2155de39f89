#include "LoopPlayer.h"

#include <cmath>
#include <limits>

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

/** At most this many of the loop's events go into one block (a musical loop has a few dozen at
    most): adding events to the block's buffer costs more the more it holds. */
constexpr int maxEventsPerBlock = 1024;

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

    // The events lie in time order, so a block's events are found by bisection, not by a walk
    // over the whole loop: first those whose time, one loop later, falls into the block (where the
    // block runs over the loop's end), then those whose time falls into it. Times beyond what
    // samples can count never fall into a block.
    const auto sampleOf = [&] (int i) noexcept {
        const double atSamples = std::trunc (record.events.getEventPointer (i)->message.getTimeStamp()) * msPerTick * r / 1000.0;
        if (! (atSamples < maxSamples))
            return std::numeric_limits<std::int64_t>::max();
        return atSamples > -maxSamples ? roundHalfAway (atSamples) : std::numeric_limits<std::int64_t>::min();
    };
    const auto firstAtOrAfter = [&] (std::int64_t at) noexcept {
        int lo = 0, hi = numEvents;
        while (lo < hi)
        {
            const int mid = lo + (hi - lo) / 2;
            if (sampleOf (mid) < at)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    int added = 0;
    const auto addFrom = [&] (std::int64_t from, std::int64_t to, std::int64_t shift) noexcept {
        for (int i = firstAtOrAfter (from); i < numEvents && added <= maxEventsPerBlock; ++i)
        {
            const auto at = sampleOf (i);
            if (at >= to)
                break;
            if (added++ == maxEventsPerBlock)
            {
                // A pile of events at one instant (a crafted file): the rest of it is left out
                // and the notes are ended, so none hangs.
                midi.addEvent (juce::MidiMessage::allNotesOff (1), n - 1);
                break;
            }
            midi.addEvent (record.events.getEventPointer (i)->message, (int) std::min<std::int64_t> (at + shift - start, n - 1));
        }
    };
    addFrom (start - length, std::min (start + n - length, start), length);
    addFrom (start, start + n, 0);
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
