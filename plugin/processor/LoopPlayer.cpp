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
} // namespace

void playLoopIntoBlock (LoopPlayerRecord& record, LoopPosition& where, const juce::AudioPlayHead::CurrentPositionInfo& transport,
                        double hostTempo, int n, juce::MidiBuffer& midi) noexcept
{
    std::int32_t expected = 0;
    if (n <= 0 || ! record.spinLock.compare_exchange_strong (expected, 1))
        return;

    const double r = where.sampleRate;
    if (record.notesOffRequest)
    {
        record.notesOffRequest = false;
        midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        where.position = 0;
    }
    else if (! record.events.empty() && record.playing && record.ticksPerQuarter > 0 && record.tempo > 0.0f
             && std::isfinite (r) && r > 0.0)
    {
        const double q = record.ticksPerQuarter;
        const double tempo = record.followHost ? hostTempo : (double) record.tempo;
        if (tempo > 0.0 && std::isfinite (tempo))
        {
            const double msPerBeat = 60.0 / tempo * 1000.0;
            const int numerator = transport.timeSigNumerator > 0 ? transport.timeSigNumerator : 4;
            const int denominator = transport.timeSigDenominator > 0 ? transport.timeSigDenominator : 4;
            // A bar holds numerator x 4 / denominator quarter notes.
            const double quartersPerBar = (double) numerator * 4.0 / (double) denominator;
            const auto samplesPerBar = std::max<std::int64_t> (1, roundHalfAway (quartersPerBar * r * msPerBeat / 1000.0));

            const double lastTick = std::max (0.0, record.events.back().getTimeStamp());
            const double bar = 4.0 * q;
            const double loopTicks = std::max (bar, std::ceil (lastTick / bar) * bar);
            const double msPerTick = msPerBeat / q;
            const auto length = (std::int64_t) (loopTicks * msPerTick * r / 1000.0);

            if (length > 0)
            {
                if (record.restartRequest)
                {
                    record.restartRequest = false;
                    where.position = 0;
                }

                if (transport.isPlaying && record.followHost && std::isfinite (transport.ppqPosition))
                {
                    double lastBarStart = transport.ppqPositionOfLastBarStart;
                    if (lastBarStart == 0.0 || ! std::isfinite (lastBarStart))
                        lastBarStart = std::floor (transport.ppqPosition / quartersPerBar) * quartersPerBar;
                    const double offset = transport.ppqPosition - lastBarStart;
                    where.position = where.position - positiveMod (where.position, samplesPerBar)
                                     + (std::int64_t) (r * (60.0 / hostTempo * 1000.0) * offset / 1000.0);
                }

                where.position = positiveMod (where.position, length);
                const auto start = where.position;
                for (const auto& e : record.events)
                {
                    const auto at = roundHalfAway (std::trunc (e.getTimeStamp()) * msPerTick * r / 1000.0);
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
        }
    }

    record.spinLock.store (0);
}
