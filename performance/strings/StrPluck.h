#pragma once

#include "../../sampler/engine/VoiceStopReactor.h"

#include "../GuitarNeckInfo.h"
#include "../HPerf.h"
#include "../engine/ParamPackage.h"

#include "../../framework/DlistNode.h"
#include "../../framework/ObjectPool.h"

#include <atomic>
#include <cstdint>

namespace HPerfSeparate
{
/** The parts of an articulation identifier (HPerf) while a pluck is being decided, plus the parts
    of the release that replaces it. All -1 until set.

    One vocabulary for the identifier's fields across the tree, HPerf's own:
      technique  (bits 0-2)  — elsewhere called the "attack kind"
      solo       (bit 3)     — elsewhere the "soft flag" (1 solo sample set, 0 chord sample set)
      motion     (bits 4-9)  — elsewhere the "transition kind"
      slow       (bit 10)    — elsewhere the "release base" (1 slow, 0 fast)
    `special` (elsewhere the "technique group") picks the special set 1600 + value for 0..31;
    `releaseTechnique` / `releaseMotion` (elsewhere the "release class" / "release transition")
    are the technique and motion of the release identifier built when the next pluck takes over
    the string. */
struct Data
{
    std::int32_t technique = -1;
    std::int32_t solo = -1;
    std::int32_t motion = -1;
    std::int32_t slow = -1;
    std::int32_t special = -1;
    std::int32_t releaseTechnique = -1;
    std::int32_t releaseMotion = -1;
};
} // namespace HPerfSeparate

namespace FastSpeedManager
{
/** The fast-playing prompt of one pluck: its speed and the slow/fast part of its identifier. */
class HPerfPrompt : public Prompt
{
public:
    explicit HPerfPrompt (HPerfSeparate::Data& parts) noexcept : data (parts) {}

    /** Fast playing takes the fast release sets (slow = 0), else the slow ones (slow = 1). */
    virtual void set (bool fast) noexcept { data.slow = fast ? 0 : 1; }

protected:
    HPerfSeparate::Data& data;
};
} // namespace FastSpeedManager

/** One event on one string of one guitar: a pluck to sound, or a stop record (string 255) that
    ends the pluck before it on the same string.

    List 0 is the strum item's list while a strum is built, then the string's list on a timeline;
    list 1 is the item's strum list once the strum is placed in time. On a timeline the plucks of
    one strum are chained (latest first) through `chainEarlier` / `chainLater`.

    Pooled (blocks of 1024, created on first use, never shrinking); audio thread only; deleted by
    the timeline that holds it. A voice of the pluck keeps a weak pointer to it (VoiceStopReactor),
    which the destructor clears. */
class StrPluck : public DlistNode<StrPluck, 0>,
                 public DlistNode<StrPluck, 1>,
                 public HPerfSeparate::Data,
                 public CreateFromPool<StrPluck, true, 1024>,
                 public FastSpeedManager::HPerfPrompt,
                 public qrm::VoiceStopReactor
{
public:
    using Node0 = DlistNode<StrPluck, 0>;
    using Node1 = DlistNode<StrPluck, 1>;

    static constexpr std::uint8_t stopString = StringFret::noString;

    /** A pluck at `start` on a string and fret, played with `package` (a reference is taken);
        serial from the process-wide counter. */
    StrPluck (std::uint8_t chordNameFlag, EngineTime start, int string, int fret, ParamPackage* package) noexcept;

    /** A stop record at `start` for the pluck with `stoppedSerial`; kind 4 is stored as 1 with the
        stop variant flag set. */
    StrPluck (EngineTime start, std::int64_t stoppedSerial, int kind) noexcept;

    ~StrPluck() override;

    StrPluck (const StrPluck&) = delete;
    StrPluck& operator= (const StrPluck&) = delete;

    bool isStop() const noexcept { return position.string == stopString; }

    /** The record's release articulation for stop kind `k` (stored in releaseSet). */
    void chooseReleasePerf (int k) noexcept;

    /** A voice of this pluck ended by itself. */
    void onVoiceStop() noexcept override { voiceStopped = 1; }

    /** Unlinks the record from its strum chain, joining its neighbours. */
    void leaveChain() noexcept;

    /** Neighbours on the string list (null at either end). */
    StrPluck* previousOnString (const Node0& head) noexcept;
    StrPluck* nextOnString (const Node0& head) noexcept;

    /** The value the process-wide pluck counter will give next (tests). */
    static std::int64_t peekNextSerial() noexcept;

    ParamPackage::Ptr package;
    StringFret position;
    StringFret previousPosition;
    std::uint8_t strumItemFlag = 0;
    std::int8_t downFlag = -1;
    std::int8_t guitarFlag = -1;
    std::int8_t strumFlag = -1;
    std::int8_t itemFlag = -1;
    std::int8_t firstShift = -1;
    std::uint8_t secondShift = 255;
    float playingSpeed = 0.0f;
    float velocityAmount = -1.0f;
    std::uint8_t timbreFlag = 0;
    std::int8_t velocity = 0;
    std::uint8_t releaseVariant = 0;
    std::uint8_t breakFlag = 0;
    std::uint8_t stopVariant = 0;
    EngineTime stoppedStart = -1;
    std::int32_t playedSet = -1;
    std::uint8_t due = 0;
    std::int8_t stopKind = 0;
    std::int64_t serial = 0;
    std::int64_t voiceId = -1;
    EngineTime startTime = 0;
    std::int32_t releaseSet = -1;
    std::uint8_t voiceStopped = 0;

    StrPluck* chainEarlier = nullptr;   ///< the strum's next earlier pluck on this timeline
    StrPluck* chainLater = nullptr;     ///< the strum's next later pluck on this timeline
};
