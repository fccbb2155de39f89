#pragma once

#include "TSVSerializer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <limits>

class AudioPlugin;
class LoopCollectionModel;

/** The record shared by the loop browser (message thread) and the plug-in's loop player (audio
    thread). Every field but savedParameters and parametersSaved may be read by the audio
    thread, so the message thread writes them only while it holds `lock`; the player tries the
    lock once per block and skips the loop for that block when it is held. */
struct LoopPreviewState
{
    juce::MidiMessageSequence events;                                  ///< the loop, times in ticks
    float bpm = std::numeric_limits<float>::quiet_NaN();               ///< the loop's own tempo
    std::atomic<std::int32_t> lock { 0 };                              ///< spin lock: 0 free, 1 held
    std::int16_t ticksPerQuarter = 0;                                  ///< time base of events
    bool restartPending = false;   ///< the player starts the loop from its beginning at its next block
    bool syncToHost = true;        ///< the player follows the host's tempo instead of bpm
    bool playing = false;          ///< the preview is on
    bool stopPending = false;      ///< at its next block the player sends all-notes-off and rewinds
    bool parametersSaved = false;  ///< savedParameters holds the plug-in's state from before the preview
    TSVSerializer savedParameters; ///< that state (message thread only)

    /** The message thread's hold of `lock`: a compare-and-swap from 0 to 1, up to 20 more tries
        at once, then yielding the thread between tries; released by an exchange of 0. */
    class ScopedLock
    {
    public:
        explicit ScopedLock (LoopPreviewState& s) noexcept;
        ~ScopedLock() { state.lock.exchange (0, std::memory_order_release); }
        ScopedLock (const ScopedLock&) = delete;
        ScopedLock& operator= (const ScopedLock&) = delete;

    private:
        LoopPreviewState& state;
    };

    /** The audio thread's single try; true when the lock is now held (release with unlock). */
    bool tryLock() noexcept
    {
        std::int32_t expected = 0;
        return lock.compare_exchange_strong (expected, 1, std::memory_order_acquire);
    }

    void unlock() noexcept { lock.exchange (0, std::memory_order_release); }
};

/** The loop player's position: samples played into the loop at `sampleRate` (NaN until the
    plug-in's first prepare). Audio thread, and prepare. */
struct LoopPreviewProgress
{
    std::int64_t position = 0;
    double sampleRate = std::numeric_limits<double>::quiet_NaN();
};

/** Owner of the preview record and the hand-over of the selected loop into it. A member of the
    plug-in; every operation runs on the message thread. */
class LoopPreviewController : public juce::ReferenceCountedObject
{
public:
    LoopPreviewController();
    ~LoopPreviewController() override;

    LoopPreviewState& getState() noexcept { return *state; }

    /** Hands the model's selected loop to the player: its events, time base and tempo; saves the
        plug-in's parameters once (so the state from before the first previewed loop is the one
        kept), resets the controller assignments the loop does not drive and applies the loop's
        stored settings. When the loop cannot be read nothing changes (the model's lastError
        says why). */
    void prepareSelectedLoop (LoopCollectionModel& model, AudioPlugin& plugin);

    /** Sets "slide cc", "vib. cc", "muting cc" and "picking cc" back to their defaults and adds a
        centred pitch bend at time 0 when the events hold none. The caller holds the lock. */
    static void resetUndrivenParameters (LoopPreviewState& state, AudioPlugin& plugin);

    /** The play button on: `playing` set, then the selected loop (if any) handed over. */
    void startPreview (LoopCollectionModel& model, AudioPlugin& plugin);

    /** The play button off: `playing` cleared and `stopPending` set under the lock; then the
        saved state, when there is one, is loaded back into the plug-in and dropped. */
    void stopPreview (AudioPlugin& plugin);

    /** Nothing to play (no loop selected any more): restart and stop pending, events emptied,
        time base and tempo 0. `playing` stays as it is. */
    void clearLoop();

    /** Whether the player follows the host tempo; with a loop selected its tempo is refreshed
        from the model (120 when it cannot be read). */
    void setSyncToHost (bool sync, LoopCollectionModel& model);

    /** A holder of a running preview (the loops window): destroying it stops the preview and
        gives the plug-in its own parameters back, however the holder goes away. */
    class Session
    {
    public:
        Session (LoopPreviewController& controller, AudioPlugin& plugin) noexcept : owner (controller), target (plugin) {}
        ~Session() { owner.stopPreview (target); }
        Session (const Session&) = delete;
        Session& operator= (const Session&) = delete;

    private:
        LoopPreviewController& owner;
        AudioPlugin& target;
    };

private:
    std::unique_ptr<LoopPreviewState> state;

    JUCE_DECLARE_NON_COPYABLE (LoopPreviewController)
};
