#pragma once

#include "ParamPackage.h"

#include "../../framework/DlistNode.h"

#include <array>
#include <cstdint>

/** Three start times of one timed source: the base time and the humanised first-guitar and
    second-guitar times (-1 until the humanisation fills them). The humanisation processor's
    nested DoubleTimer is this type. */
struct HumanizationDoubleTimer
{
    virtual ~HumanizationDoubleTimer() = default;

    /** Sets the base time and clears both derived times. */
    void setBase (EngineTime t) noexcept
    {
        baseTime = t;
        firstTime = -1;
        secondTime = -1;
    }

    EngineTime baseTime = -1;
    EngineTime firstTime = -1;
    EngineTime secondTime = -1;
};

/** What playing a key package started, so that stopping it can end exactly that: the per-string
    pluck references of both guitars, the noise voices, the display text.

    Pooled (blocks of 256), audio thread only. The note engine owns every mark: a sounding
    package owns its own, the orphan list owns marks taken off re-opened packages. */
class StopMark : public HumanizationDoubleTimer,
                 public CreateFromPool<StopMark, true, 256>,
                 public DlistNode<StopMark, 0>
{
public:
    static constexpr std::int64_t noPluck = -2;        ///< an empty pluck reference
    static constexpr std::int32_t noNoise = -9999;     ///< noiseSlot when no noise plays
    static constexpr std::int64_t nothingPlayed = -3;  ///< serial of a mark that plays nothing

    StopMark() noexcept
    {
        firstPlucks.fill (noPluck);
        secondPlucks.fill (noPluck);
    }

    StopMark (const StopMark&) = delete;
    StopMark& operator= (const StopMark&) = delete;

    bool isStopGesture() const noexcept { return stopGestureMark == 1; }
    bool hasNoise() const noexcept { return noiseSlot != noNoise; }

    ParamPackage::Ptr package;                  ///< parameters of what was played
    std::int64_t serial = -1;                   ///< package serial; nothingPlayed when nothing sounded
    std::array<std::int64_t, 8> firstPlucks;    ///< per-string pluck references, first guitar
    std::array<std::int64_t, 8> secondPlucks;   ///< the same for the second guitar
    std::int32_t noiseSlot = noNoise;
    std::int64_t firstNoiseVoice = -1;
    std::int64_t secondNoiseVoice = -1;
    std::int32_t stopGestureMark = -9999;       ///< 1 for a stop gesture
    std::int16_t firstKey = -1;                 ///< lowest key of the package
    std::int64_t displayId = -1;                ///< id from postDisplayText
};
