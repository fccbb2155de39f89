#pragma once

#include "AppointedRequestQueue.h"
#include "StrPluckTimeline.h"
#include "StrumBuilder.h"

#include "../engine/StringPlayer.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

class EngineOutput;
class VorlakScriptEngine;
class MultiKeyPackage;

/** The stop record of an appointed-string note: the package it was played with (null: nothing to
    stop), the pluck serials of both guitars and its note. */
class AppointedStop
{
public:
    void clear() noexcept
    {
        package = nullptr;
        firstPlucks.fill (StrPluckTimeline::noPluck);
        secondPlucks.fill (StrPluckTimeline::noPluck);
        note = 0;
    }

    ParamPackage::Ptr package;
    StrPluckTimeline::Serials firstPlucks { -2, -2, -2, -2, -2, -2, -2, -2 };
    StrPluckTimeline::Serials secondPlucks { -2, -2, -2, -2, -2, -2, -2, -2 };
    std::int16_t note = 0;
};

/** The timing values of the string side, in milliseconds, and its three strum rows. The engine's
    own defaults are 20 ms gaps, no humanisation and straight strums; the instrument sets the
    tuned values (tuned()) before its first prepare. */
struct StringSideTimings
{
    enum Row { normalRow = 0, mutedRow = 1, chordMappingRow = 2 };
    enum Alternator { singleNoteAlternator = 0, chordAlternator = 1, chordMappingAlternator = 2 };

    float humaniseEarlyMs = 0.0f;   ///< random spread of a start that is not held back
    float humaniseLateMs = 0.0f;    ///< random spread of a start that waits for its lane
    float humaniseGapMs = 0.0f;     ///< least distance between the two guitars with doubling
    float speedMeterGapMs = 20.0f;
    std::array<float, 3> alternatorGapMs { 20.0f, 20.0f, 20.0f };
    std::array<StrumTimingRow, 3> strumRows {};

    /** The instrument's tuned values (from the strumming dynamics table). */
    static StringSideTimings tuned() noexcept;
};

/** The guitarist: places a key package's notes on strings and frets (hand model), picks their
    direction, builds a strum per guitar with humanised times, schedules it on the two pluck
    timelines and, when plucks fall due, decides their articulation and hands them to the output.
    Also plays the single strings the editor appoints through a lock-free request ring.

    Built before the engine (it implements the engine's StringPlayer), then attached to it. Every
    operation except construction, setTimings, attach and prepare runs on the audio thread and
    allocates only through the framework pools; requestAppointed runs on any other thread. */
class GuitarStrings final : public StringPlayer, public StrPluckTimeline::Manager
{
public:
    explicit GuitarStrings (EngineOutput& output);
    ~GuitarStrings() override;

    /** The engine this string side plays for (before its first block). */
    void attach (VorlakScriptEngine& engine) noexcept { owner = &engine; }

    /** Tuned timings (not the audio thread; they take effect at the next prepare). */
    void setTimings (const StringSideTimings& t) noexcept { timings = t; }
    const StringSideTimings& getTimings() const noexcept { return timings; }

    /** Seeds the random numbers of strums and humanisation (tests, reproducible renders). */
    void setRandomSeed (std::int64_t seed) noexcept { random.setSeed (seed); }

    /** Any thread but the audio thread: asks for fret `fret` (0..24) on `string` (1..7), or -1 to
        stop the string only. False for a request out of range or when the queue is full. */
    bool requestAppointed (int string, int fret) noexcept;

    //==============================================================================
    // StringPlayer.

    void prepare (double sampleRate) override;
    void humanise (HumanizationDoubleTimer& timer, int source, bool doubling) noexcept override;
    void playPitched (MultiKeyPackage& package, StopMark& mark, EngineTime time, std::int32_t playCode) noexcept override;
    void stopPitched (StopMark& mark, EngineTime time, std::int32_t velocityClass) noexcept override;
    AppointedStop* playAppointed (int string, int fret, int note, EngineTime time, std::int32_t playCode) noexcept override;
    void stopAppointed (AppointedStop& record, EngineTime time) noexcept override;
    void applyAppointedRequests (EngineTime time) noexcept override;
    void advanceTimelines (EngineTime blockEnd) noexcept override;

    //==============================================================================
    // Timeline manager.

    void onPluckDue (StrPluckTimeline& timeline, StrPluck* previous, StrPluck& pluck) noexcept override;
    void onStopDue (StrPluckTimeline& timeline, StrPluck& pluck, EngineTime time, int stopKind) noexcept override;

    //==============================================================================
    // State (tests read it).

    StrPluckTimeline& timeline (int guitar) noexcept { return guitar == 0 ? firstTimeline : secondTimeline; }
    StringFret memoryOf (int string) const noexcept { return stringMemory[(size_t) string]; }
    StringFret lastPositionPlayed() const noexcept { return lastPosition; }
    std::int16_t lastNotePlayed() const noexcept { return lastNote; }
    int handPosition() const noexcept { return handPos; }
    const AppointedStop& appointed (int string) const noexcept { return slots[(size_t) string]; }
    const AppointedRequestQueue& requests() const noexcept { return requestQueue; }
    HumanizationTimeProcessor& humaniser (int source) noexcept { return humanisers[(size_t) source]; }

private:
    struct Alternator
    {
        std::uint8_t state = 1;
        EngineTime last = 0;
        EngineTime gap = 1;
    };

    struct Keys
    {
        std::array<std::int16_t, 8> k {};
        int n = 0;
        void insert (int key) noexcept;
    };

    static constexpr EngineTime longAgo = -(EngineTime (1) << 60);

    void resetHandMemory() noexcept;
    void choosePicking (Alternator& a, ParamPackage& pp, EngineTime t) noexcept;
    void measureSpeed (ParamPackage& pp, EngineTime t) noexcept;
    float amplitudeAndMuting (const MultiKeyPackage& p, ParamPackage& pp, int velocity, bool& tap) noexcept;
    void copyKeys (const MultiKeyPackage& p, Keys& keys, ParamPackage* techniqueTarget) noexcept;
    bool findLowest (const Keys& keys, ParamPackage& pp, bool tap, StringFret& pos) noexcept;
    void placeKeys (const Keys& keys, StringFret lowest, bool drop) noexcept;
    void publishHand (int fret) noexcept;
    void scheduleStrum (DubStrummingGenerator::Item& first, DubStrummingGenerator::Item& second,
                        StrPluckTimeline::Serials& firstSerials, StrPluckTimeline::Serials& secondSerials,
                        StrPluckTimeline::Overtake scope = StrPluckTimeline::Overtake::allStrings) noexcept;

    EngineOutput& out;
    VorlakScriptEngine* owner = nullptr;
    StringSideTimings timings;
    juce::Random random;
    double rate = 44100.0;

    // Hand model.
    std::array<StringFret, 8> stringMemory {};
    StringFret lastPosition;
    std::int16_t lastNote = -1;
    std::array<std::int64_t, 8> stringSerials {};
    std::int64_t packageSerial = 0;
    int handPos = 0;
    int rememberedFret = -1;
    int rememberedStringControl = -1;
    int rememberedStringControlOn = -1;
    int rememberedSlide = 0;
    std::array<Alternator, 3> alternators {};
    Alternator speedMeter {};

    DubStrummingGenerator builder;
    std::array<HumanizationTimeProcessor, StringPlayer::noiseSources + 1> humanisers {};
    StrPluckTimeline firstTimeline { *this };
    StrPluckTimeline secondTimeline { *this };

    // Per guitar and string: start of the last pluck, for its speed.
    std::array<std::array<EngineTime, 8>, 2> pluckMeter {};
    EngineTime pluckMeterGap = 1;

    // Appointed strings.
    AppointedRequestQueue requestQueue;
    std::array<AppointedStop, 8> slots {};
};
