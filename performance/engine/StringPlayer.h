#pragma once

#include "StopMark.h"

#include <cstdint>

class MultiKeyPackage;

/** The stop record of an appointed-string note (defined by the string side). */
class AppointedStop;

/** The engine's string side: the hand model that places a key package's notes on strings and
    frets, the strum builder, the humanisation processors, the two pluck timelines and the
    appointed-string requests. VorlakScriptEngine calls it at fixed points of its block and of
    playing and stopping key packages; the string side calls back into the engine (output
    interface, current parameter package) through the engine it was built with.

    Every operation except prepare runs on the audio thread and must not allocate (other than
    through the framework pools), lock or throw. */
class StringPlayer
{
public:
    /** Humanisation sources: one per noise index, then the key packages' own. */
    static constexpr int noiseSources = 128;
    static constexpr int packageSource = noiseSources;

    virtual ~StringPlayer() = default;

    /** Prepare step (not the audio thread): sample rate for the alternators, the speed meters and
        the humanisation processors; both timelines reset; appointed-string play prepared. */
    virtual void prepare (double sampleRate) = 0;

    /** Fills the timer's first-guitar time and, with doubling, its second-guitar time from its
        base time, with the processor of `source` (0..127 a noise index, packageSource). */
    virtual void humanise (HumanizationDoubleTimer& timer, int source, bool doubling) noexcept = 0;

    /** Plays a pitched key package: picking direction, display text, speed, humanisation,
        amplitude and muting, string and fret finding, the strums on both timelines. `mark` is
        fresh and holds the package's parameters; the call fills its serial (nothingPlayed when
        no key fits the neck), display id and pluck references. */
    virtual void playPitched (MultiKeyPackage& package, StopMark& mark, EngineTime time, std::int32_t playCode) noexcept = 0;

    /** Stops what `mark` started: strings it used forget their memory, both timelines stop its
        plucks at the humanised stop times with `velocityClass`. */
    virtual void stopPitched (StopMark& mark, EngineTime time, std::int32_t velocityClass) noexcept = 0;

    /** Plays one string chosen by the caller (the editor's neck); returns its stop record or null. */
    virtual AppointedStop* playAppointed (int string, int fret, int note, EngineTime time, std::int32_t playCode) noexcept = 0;

    /** Stops a record returned by playAppointed. */
    virtual void stopAppointed (AppointedStop& record, EngineTime time) noexcept = 0;

    /** Applies the queued appointed-string requests up to `time`. */
    virtual void applyAppointedRequests (EngineTime time) noexcept = 0;

    /** Starts and stops every pluck of both timelines that falls before `blockEnd`. */
    virtual void advanceTimelines (EngineTime blockEnd) noexcept = 0;
};
