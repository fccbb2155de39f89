#pragma once

#include "StrPluckTimeline.h"

#include "../engine/StopMark.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

/** One strum timing row: spacing jitter J (ms), curve K and curve variation V; the fourth value is
    kept with the row and read by nothing here. */
struct StrumTimingRow
{
    float jitterMs = 0.0f;
    float curve = 1.0f;
    float curveVariation = 0.0f;
    float unused = 0.0f;
};

namespace StringAndFretFinder
{
/** The strings and frets of the strum being built, and the package it is played with. */
class Strum
{
public:
    virtual ~Strum() = default;

    /** Sets the fret of a string (1..7) and counts the note. */
    virtual void setStringFret (int string, int fret) noexcept = 0;

    /** Adds the note of one string to both guitars' items. */
    virtual void addNote (int string, int fret, bool chordNameFlag) noexcept = 0;

    /** Calls addNote for every string with a fret, from string 7 down to 1, at most noteCount
        times. */
    void commit() noexcept;

    ParamPackage::Ptr package;
    std::uint8_t down = 0;
    std::int32_t noteCount = 0;
    std::uint8_t chordNameFlag = 0;
    std::array<std::int32_t, 8> frets { -1, -1, -1, -1, -1, -1, -1, -1 };
};
} // namespace StringAndFretFinder

/** No operation of its own; the builder's second level. */
class KillPluckIfTooFastGenerator : public StringAndFretFinder::Strum
{
};

/** Builds one strum for both guitars: each note becomes a pluck in the first guitar's item and one
    in the second's, each item then spreads its plucks in time like a pick crossing the strings.
    Audio thread only; the items live on the caller's stack for one strum. */
class DubStrummingGenerator : public KillPluckIfTooFastGenerator
{
public:
    /** One guitar's strum: its plucks until run() places them in time. */
    class Item : public StrPluckTimeline::StrPluckStrumming
    {
    public:
        explicit Item (juce::Random& randomSource) noexcept : random (randomSource) {}
        ~Item() override;

        /** Strikes the plucks in order (string 7 first for a down stroke) at curved, slightly
            random offsets from their start, and moves them to the strum list. */
        bool run() noexcept override;

        std::uint8_t down = 0;
        const StrumTimingRow* timing = nullptr;
        float amplitude = 99999.0f;
        std::uint8_t velocity = 255;
        std::uint8_t mark = 0;
        std::int32_t playCode = -1;
        std::int32_t pluckCount = 0;
        StrPluck::Node0 itemList { false };
        std::uint8_t ran = 0;

    private:
        juce::Random& random;
    };

    /** Starts a strum: package, direction, both start times, the timing row and both items; frets
        cleared, note count 0. */
    void setUp (ParamPackage* pp, bool downStroke, EngineTime firstStart, EngineTime secondStart, const StrumTimingRow& row,
                bool chordName, Item& first, Item& second) noexcept;

    void setStringFret (int string, int fret) noexcept override;
    void addNote (int string, int fret, bool chordName) noexcept override;

    /** Forgets the items and the package (after scheduling). */
    void finish() noexcept;

    Item* firstItem = nullptr;
    Item* secondItem = nullptr;
    StrumTimingRow timingRow;
    EngineTime firstStart = 0;
    EngineTime secondStart = 0;
};

/** The start offset of position k of a strum: trunc ((k / m)^e x m x d), never negative and never
    NaN; m = max (n - 1, 1). Computed in single precision. */
EngineTime strumOffset (int k, int n, float curveExponent, float stepSamples) noexcept;

/** Gives the two guitars of a timed source their own, slightly random start times.

    Lane 0 is the first guitar, lane 1 the second. A start that would come before the lane's last
    result waits for it (late spread B); otherwise it spreads early (A); with doubling the two
    starts keep at least the gap G apart. Audio thread only (prepare between blocks). */
class HumanizationTimeProcessor
{
public:
    using DoubleTimer = HumanizationDoubleTimer;

    /** Sets the three times in milliseconds. */
    void setTimesMs (float earlyMs, float lateMs, float gapMs) noexcept;

    /** Rate for the conversions; lanes and the last request cleared. */
    void prepare (double sampleRate) noexcept;

    /** Fills the timer's two times from its base time. */
    void process (DoubleTimer& timer, bool doubling, juce::Random& random) noexcept;

    std::int32_t early = 0, late = 0, gap = 0;
    std::array<EngineTime, 2> lanes {};
    float rate = 44100.0f;
    float earlyMs = 0.0f, lateMs = 0.0f, gapMs = 0.0f;
    EngineTime lastBase = -1;
    std::array<EngineTime, 2> lastResult { -1, -1 };

private:
    EngineTime serve (int lane, EngineTime t, juce::Random& random) noexcept;
};
