#pragma once

#include "ChordDetection.h"
#include "DelayedNoteOffEvent.h"
#include "MultiKeyPackage.h"
#include "StopMark.h"

#include <array>
#include <cstdint>

class AppointedStop;

/** The note engine between note handling and the strings: one record per MIDI key, the key
    package still collecting keys, the time-ordered delayed events, the sounding packages and the
    stop marks taken off re-opened packages. It owns every package and event in its lists and
    every orphan stop mark.

    The engine (VorlakScriptEngine) implements the pure operations. Everything except
    construction, destruction and prepareToPlay runs on the audio thread inside the block, and
    allocates only through the framework pools. */
class PolyNoteEngine
{
public:
    /** Play codes handed to playKeyPackage. */
    static constexpr std::int32_t playCodeNormal = 123;
    static constexpr std::int32_t playCodeUnisonBend = 345;
    static constexpr std::int32_t playCodeNonPitch = 456;

    /** Stop kinds. */
    static constexpr std::int32_t stopKindAllOff = 1;
    static constexpr std::int32_t stopKindReplaced = 4;

    /** `detector` finds chords when pitch packages close; it must outlive the engine. */
    explicit PolyNoteEngine (const ChordDetector& detector) noexcept;

    /** Drops everything without stopping it. Not on the audio thread. */
    virtual ~PolyNoteEngine();

    PolyNoteEngine (const PolyNoteEngine&) = delete;
    PolyNoteEngine& operator= (const PolyNoteEngine&) = delete;

    //==============================================================================
    // Operations the engine implements.

    /** A pooled copy of the current parameter package becomes current. */
    virtual void renewParamPackage() = 0;

    /** Plays a closed key package; returns what stops it (never null). */
    virtual StopMark* playKeyPackage (MultiKeyPackage& package, EngineTime time, std::int32_t playCode) = 0;

    /** Ends what a stop mark started. */
    virtual void stopKeyPackage (StopMark& mark, EngineTime time, std::int32_t velocityClass) = 0;

    /** The current parameter package (no reference added). */
    virtual ParamPackage* currentParamPackage() const noexcept = 0;

    /** Schedules the pitch bend with the engine's ranges. */
    virtual void requestPitchBend (int bend, EngineTime time) = 0;

    /** Plays one chosen string; returns its stop record or null. */
    virtual AppointedStop* playAppointedString (int string, int fret, int note, EngineTime time, std::int32_t playCode) = 0;

    /** Stops an appointed-string note. */
    virtual void stopAppointedString (AppointedStop& record, EngineTime time) = 0;

    //==============================================================================
    // Key packages.

    /** Key `k` (0..127) went down with velocity v at t: it joins the collecting package, re-opens
        the last sounding package that holds it (legato mode off, some of its keys held) or starts
        a new package, which is (re)scheduled for t + its window. */
    void addKey (int k, int v, EngineTime t);

    /** Technique key `k` (24..29) went down: the collecting (else the last sounding) package is
        re-opened with a detached copy of the parameters carrying muting switch m and picking
        selector s. Nothing happens without a package. */
    void restrike (EngineTime t, int k, int v, int m, int s);

    /** Closes the collecting package when its window has passed by T: drops it when it has no
        playable key, else detects its chord, plays it and decides what it replaces. */
    void advanceTo (EngineTime T);

    //==============================================================================
    // Delayed events.

    /** Key k (or -1: the sustain pedal) went up at t: when it was the package's last held key, a
        note-off is scheduled for t + W + R. */
    void releaseKey (int k, EngineTime t, std::int32_t W, std::int32_t R);

    /** Schedules a stop of everything at t + W + R with the current velocity class. */
    void scheduleStopAll (EngineTime t, std::int32_t W, std::int32_t R);

    /** Places an event by due time, ahead of events due at the same time or later. */
    void scheduleEvent (DelayedEvent& event) noexcept;

    /** Fires an event the driver took off the list, at its due time D; deletes a release. */
    void fireEvent (DelayedEvent& event, EngineTime D);

    //==============================================================================
    // Whole-engine operations.

    /** Stops and deletes the sounding packages (all, or only those without a held key) and every
        orphan stop mark, with stop kind s at D. */
    void stopSounding (EngineTime D, std::int32_t s, bool releasedOnly);

    /** Ends everything: the collecting package, every sounding package (kind 1), every pending
        event dropped. Held keys stay held but belong to no package. */
    void allOff (EngineTime t);

    /** Drops everything without stopping it; both times become 0. Between blocks only. */
    void prepareToPlay (double sampleRate);

    /** An appointed-string note: its note on the neck and play code from the current package. */
    AppointedStop* playOnString (int string, int fret, EngineTime t);

    /** Stops an appointed-string note; null does nothing. */
    void stopOnString (AppointedStop* record, EngineTime t);

    //==============================================================================
    // State (tests and the driver read it).

    MultiKeyPackage* currentPackage() const noexcept { return collecting.get(); }
    MultiKeyPackage* lastSoundingPackage() const noexcept;
    int countSounding() const noexcept { return soundingPackages.countNodes(); }
    int countOrphans() const noexcept { return orphanStopMarks.countNodes(); }
    int countDelayed() const noexcept { return delayedEvents.countNodes(); }
    const MultiKeyPackage::Key& key (int k) const noexcept { return keys[(size_t) k]; }

    /** The first pending event, or null. */
    DelayedEvent* firstDelayed() const noexcept;

    EngineTime lastCloseTime = -1;
    EngineTime processedTime = -1;

protected:
    /** Drops every package, event and orphan without stopping anything. */
    void dropEverything() noexcept;

    const ChordDetector& chordDetector;
    std::array<MultiKeyPackage::Key, 128> keys;
    DlistNode<DelayedEvent, 0> delayedEvents { false };
    LinkedWeakPtr<MultiKeyPackage> collecting;
    DlistNode<MultiKeyPackage, 0> soundingPackages { false };
    DlistNode<StopMark, 0> orphanStopMarks { false };
};
