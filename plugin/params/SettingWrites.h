#pragma once

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

namespace gvn::params
{
/** The one-value settings files that instrument parameters write back when they change. */
enum class SettingFile : uint8_t
{
    chordNorm,         ///< "chord_norm.txt": "chord dect. time", normalised, 0..1
    sampleOffsetNorm,  ///< "sample_offset_norm.txt": "sample start", normalised, 0..1
    legatoNorm,        ///< "legato_norm.txt": "legato release time", normalised, 0..1
    preloadKb          ///< "QXV.qxv": the disk preload size in kB, 15..300
};

/** Hands parameter changes to the settings files without touching a file on the caller's thread.

    A change function may run on the audio thread (a MIDI controller mapped to the parameter), so
    post() only stores the latest value of each file in an atomic; flush() writes the values that
    are pending, once each, through the writer given at construction. A timer on the message thread
    flushes while the object lives, and the destructor flushes what is left, so no change is lost.

    Nothing is posted while the object is disarmed (as it is at construction): the plug-in's
    constructor resets and loads its parameters before it reads the files, and those writes would
    replace the user's settings with the values that are about to be overridden. It arms the
    object once the files have been applied. */
class SettingWrites : private juce::Timer
{
public:
    /** Writes one value: the normalised value, or the size in kB for preloadKb. Called by flush(). */
    using Writer = std::function<void (SettingFile, float)>;

    explicit SettingWrites (Writer writer);

    /** Flushes what is pending. Message thread (or the thread that owns the plug-in). */
    ~SettingWrites() override;

    /** Records the newest value for a file (ignored while disarmed). Lock-free, allocation-free:
        any thread, the audio thread included. */
    void post (SettingFile file, float value) noexcept;

    /** Writes the newest pending value of each file, once. Must not run on the audio thread. */
    void flush();

    /** Enables or disables post(). */
    void setArmed (bool shouldPost) noexcept { armed.store (shouldPost); }

    /** True when post() records values. */
    bool isArmed() const noexcept { return armed.load(); }

    /** Starts flushing every intervalMs on the message thread. Message thread. */
    void startFlushing (int intervalMs = 200) { startTimer (intervalMs); }

    /** Stops the timed flushes (the destructor still flushes). Message thread. */
    void stopFlushing() { stopTimer(); }

private:
    static constexpr uint64_t pendingBit = uint64_t (1) << 32;

    Writer writer;
    std::atomic<bool> armed { false };
    std::array<std::atomic<uint64_t>, 4> pending {};

    void timerCallback() override { flush(); }
};
} // namespace gvn::params
