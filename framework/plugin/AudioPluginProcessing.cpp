// prepareToPlay and processBlock: the block lock, the MXCSR guard, MIDI learn, the controller
// map and the building of the block's event queue.

#include "AudioPlugin.h"

#include "APlugEventQueue.h"

void AudioPlugin::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    BlockLock::Scoped lock (blockLock);
    if (processingStopped)
        return;

    reclaimControllers();
    sampleClock = 0;
    sampleRate.store (newSampleRate);

    for (auto* p : params)
        p->seenCount = p->changeCount.load() - 1;

    if (eventParams.empty())
    {
        for (auto* p : params)
        {
            if (! p->sendsEvents)
                continue;
            p->eventSlot = (int32_t) eventParams.size();
            eventParams.push_back (p);
        }
    }

    prepare (samplesPerBlock, newSampleRate);
}

void AudioPlugin::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    BlockLock::Scoped lock (blockLock);

    if (processingStopped)
    {
        buffer.clear();
        midi.clear();
        return;
    }

    ScopedDenormalGuard denormals;

    preprocessMidi (buffer, midi);

    APlugEventQueue queue (*this, midi, buffer.getNumSamples(), ! producesMidi());
    buildBlockQueue (buffer, midi, queue);

    process (buffer, queue);

    sampleClock += queue.numSamples;
    queue.end();
}

namespace
{
using Gut = APlugEventQueue::ParamEventGut;

Gut* makeParamEvent (ParamRecord& p, int32_t key)
{
    auto* e = new Gut();
    e->kind = 0;
    e->paramIndex = p.index;
    e->snapshot = p.snapshot();
    e->key = key;
    return e;
}

/** True when the data bytes of a channel message (the bytes after the status, up to its length)
    are all below 0x80. Hosts pass malformed bytes through unchanged; such a message drives no
    controller slot and is never captured by MIDI learn. */
bool dataBytesAreValid (const juce::uint8* d, int size, int length) noexcept
{
    for (int i = 1; i < length && i < size; ++i)
        if (d[i] >= 0x80)
            return false;
    return true;
}

/** The controller slot and 0..1 value a message drives, or false when it has none. */
bool controllerOf (const juce::uint8* d, int size, int& slot, float& value) noexcept
{
    if (size < 2)
        return false;
    const auto status = d[0] & 0xF0;
    if (! dataBytesAreValid (d, size, status == 0xD0 ? 2 : 3))
        return false;
    int raw = 0;
    switch (status)
    {
        case 0xA0: if (size < 3) return false; slot = MIDI::aftertouch; raw = d[2]; break;
        case 0xB0: if (size < 3) return false; slot = d[1]; raw = d[2]; break;
        case 0xD0: slot = MIDI::aftertouch; raw = d[1]; break;
        case 0xE0:
            if (size < 3) return false;
            slot = MIDI::pitchBend;
            value = juce::jlimit (0.0f, 1.0f, (float) ((d[2] * 128 + d[1]) - 8192) / 8191.0f);
            return true;
        default: return false;
    }
    value = juce::jlimit (0.0f, 1.0f, (float) raw / 127.0f);
    return true;
}
} // namespace

void AudioPlugin::buildBlockQueue (juce::AudioBuffer<float>&, juce::MidiBuffer& midi, APlugEventQueue& queue)
{
    // Changes made since the last block, at position 0, in event-parameter order.
    for (auto* p : eventParams)
    {
        const auto count = p->changeCount.load();
        if (count == p->seenCount)
            continue;
        queue.append (makeParamEvent (*p, 0));
        p->seenCount = count;
    }

    APlugEventQueue::List plain, notes;
    const int lastPosition = juce::jmax (0, queue.numSamples - 1);
    int last = 0;

    for (const auto meta : midi)
    {
        const auto position = juce::jlimit (0, lastPosition, juce::jmax (meta.samplePosition, last));
        if (position != last)
        {
            queue.flush (plain, notes);
            last = position;
        }

        const auto* data = meta.data;
        const auto size = meta.numBytes;
        const auto message = meta.getMessage();
        handleMidiMessage (message);

        const auto status = size > 0 ? (data[0] & 0xF0) : 0;

        // MIDI learn: the first controller (or polyphonic aftertouch) while waiting is captured.
        if (learnState.load() != learnIdle && size >= 3 && (status == 0xA0 || status == 0xB0)
            && dataBytesAreValid (data, size, 3))
        {
            int32_t expected = learnWaiting;
            const int32_t slot = status == 0xA0 ? (int32_t) MIDI::aftertouch : (int32_t) data[1];
            if (learnState.compare_exchange_strong (expected, slot))
            {
                // Reported only when an editor listens; otherwise the slot waits in learnState.
                if (openEditors.load (std::memory_order_acquire) > 0)
                    editorEpochs.learn.fetch_add (1, std::memory_order_release);
                continue;
            }
        }

        int slot = -1;
        float value = 0.0f;
        if (controllerOf (data, size, slot, value) && MIDI::isSlot (slot))
        {
            const auto target = controllerMap[(size_t) slot].load();
            if (juce::isPositiveAndBelow (target, getNumParams()))
            {
                setParameterValue (target, false, true, value);
                auto& p = parameter (target);
                if (p.sendsEvents)
                {
                    const auto count = p.changeCount.load();
                    if (count != p.seenCount)
                    {
                        plain.append (makeParamEvent (p, 4 * position));
                        p.seenCount = count;
                    }
                    continue;
                }
            }
        }

        auto* e = new Gut();
        e->kind = 1;
        e->paramIndex = -1;
        e->message = message;
        const auto eventClass = APlugEventQueue::classOf (data, size);
        e->key = 4 * position + eventClass;
        if (eventClass == APlugEventQueue::classPlain)
            plain.append (e);
        else
            notes.append (e);
    }

    queue.flush (plain, notes);
}
