#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <vector>

/** The loop player record: the MIDI loop the loop browser plays into the instrument. The browser
    writes it under its spin lock on the message thread; the MIDI pre-pass tries the lock once per
    block and skips the block when it is taken. Events are time-ordered MIDI messages whose time
    stamps are MIDI ticks. */
struct LoopPlayerRecord
{
    std::atomic<std::int32_t> spinLock { 0 };   ///< 0 free, 1 taken
    std::vector<juce::MidiMessage> events;      ///< written only under the lock
    std::int16_t ticksPerQuarter = 480;
    float tempo = 120.0f;
    bool followHost = false;
    bool playing = false;
    bool restartRequest = false;
    bool notesOffRequest = false;

    /** Message thread: holds the lock while the browser edits the record. */
    class ScopedEdit
    {
    public:
        explicit ScopedEdit (LoopPlayerRecord& r) noexcept : record (r)
        {
            for (;;)
            {
                std::int32_t expected = 0;
                if (record.spinLock.compare_exchange_weak (expected, 1))
                    return;
                juce::Thread::yield();
            }
        }
        ~ScopedEdit() { record.spinLock.store (0); }
        ScopedEdit (const ScopedEdit&) = delete;
        ScopedEdit& operator= (const ScopedEdit&) = delete;

    private:
        LoopPlayerRecord& record;
    };
};

/** The loop position {position in samples, sample rate}; the rate is NaN until the first prepare. */
struct LoopPosition
{
    std::int64_t position = 0;
    double sampleRate = std::numeric_limits<double>::quiet_NaN();
};

/** The loop part of the MIDI pre-pass for one block of n samples: adds the loop's events that
    fall into the block to `midi` and advances the position. Audio thread; takes the record's
    lock once and does nothing when it is busy. `hostTempo` is the tempo the loop follows with
    follow-host (a valid one: positive and finite). */
void playLoopIntoBlock (LoopPlayerRecord& record, LoopPosition& where, const juce::AudioPlayHead::CurrentPositionInfo& transport,
                        double hostTempo, int n, juce::MidiBuffer& midi) noexcept;
