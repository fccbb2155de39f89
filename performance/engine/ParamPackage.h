#pragma once

#include "../../framework/LinkedWeakPtr.h"
#include "../../framework/ObjectPool.h"

#include <juce_core/juce_core.h>

#include <cstdint>

/** Engine times: sample counts on the engine's 64-bit sample clock. */
using EngineTime = std::int64_t;

namespace UpDnManager
{
/** The picking request of a package: 0 down, 1 up, 2 alternate; the engine's alternator replaces
    it by the direction it chose (0 or 1) when the package is played. */
struct Prompt
{
    std::uint8_t pickingSelector = 2;
};
} // namespace UpDnManager

namespace FastSpeedManager
{
/** Base of the fast-playing prompts: the time since the previous played package. */
class Prompt
{
public:
    virtual ~Prompt() = default;

    float speedMs = 1000000.0f;   ///< min (interval in samples, 100000) * 1000 / sample rate
};

/** The fast-playing decision of a package: 255 undecided, else 1 fast or 0. */
class BoolPrompt : public Prompt
{
public:
    /** Stores the decision. */
    virtual void set (bool fast) noexcept { isFast = fast ? 1 : 0; }

    std::uint8_t isFast = 255;
};
} // namespace FastSpeedManager

/** Per-note decisions the engine writes while it plays. */
struct MidLayerPerfStruct
{
    std::uint8_t mutingSwitch = 2;   ///< 0, 1 or 2 ("muting cc", velocity or technique key)
    std::int32_t pluckMode = 1;      ///< chosen from velocity and thresholds when played
    std::uint8_t velocityClass = 1;  ///< 1 normally; 2, 1 or 3 while the stop gesture is held
    std::int32_t slideFlag = 0;      ///< "slide cc" above 21
    std::int32_t noAutoSlide = 0;    ///< "auto slide" off
    std::int32_t technique = 0;      ///< special technique (function keys), 0 none
};

/** Bits of ParamPackage::switches. */
namespace PackageSwitch
{
enum : std::uint64_t
{
    playOctaves = 0x1,
    dropTuning = 0x2,
    simpleChord = 0x4,
    oneKeyFifth = 0x8,
    unisonBend = 0x10,
    doubling = 0x20,
    velocityMuting = 0x40,
    sustainPedal = 0x80,
    legatoMode = 0x100,
};
} // namespace PackageSwitch

/** A snapshot of the performance settings one note or group of notes is played with.

    The engine holds one current package and writes every parameter change into it; key packages,
    strum items and plucks hold counted references to the package they were made with. Before a
    change must stop reaching notes already under way the engine renews its package (a pooled copy
    becomes current), so earlier holders keep their values. Audio thread only; the reference count
    is atomic and the pool lock-free (blocks of 128). */
class ParamPackage : public juce::ReferenceCountedObject,
                     public UpDnManager::Prompt,
                     public FastSpeedManager::BoolPrompt,
                     public CreateFromPool<ParamPackage, true, 128>,
                     public MidLayerPerfStruct,
                     public LinkedWeakPtr<ParamPackage>::Master
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ParamPackage>;

    /** Every default; the fields without a default of their own start at zero. */
    ParamPackage() noexcept = default;

    /** A copy of every value of `other`, with no references and no weak pointers. */
    ParamPackage (const ParamPackage& other) noexcept = default;

    ParamPackage& operator= (const ParamPackage&) = delete;

    ~ParamPackage() override = default;

    bool has (std::uint64_t bit) const noexcept { return (switches & bit) != 0; }
    void setSwitch (std::uint64_t bit, bool on) noexcept { switches = on ? (switches | bit) : (switches & ~bit); }

    /** The sustain-pedal release length: max (0, trunc (legatoReleaseTime * 200 ms)) in samples. */
    std::int32_t releaseSamples (double sampleRate) const noexcept;

    std::int32_t transpose = 0;             ///< "pitch" index - 12
    std::uint8_t autoFretPosition = 0;      ///< "auto fret position"
    float pmPressure = 1.0f;                ///< "P.M. pressure"
    std::uint8_t pmPressureBySpeed = 0;
    std::uint8_t pmPressureByVelocity = 0;
    std::uint8_t pmPressureByMutingCc = 0;
    float mutingAmount = 0.0f;              ///< "muting cc" between the two muting thresholds, 0..1
    float legatoReleaseTime = 0.0f;         ///< fraction of 200 ms
    std::int32_t legatoDetectionTime = 0;
    std::uint64_t switches = 0;             ///< PackageSwitch bits
    std::uint8_t softThreshold = 0;         ///< "sofer thr." 0..127
    std::uint8_t tappingThreshold = 0;      ///< "tapping thr." 0..127
    std::uint8_t preferredFret = 0;         ///< "fret position" 0..24
    float tension = 0.0f;
    float resonance = 0.0f;
    float attackVolume = 0.0f;
    float pmMix = 0.0f;
    float sampleRate = 44100.0f;
    float strumTimeMs = 0.0f;
    std::int32_t chordWaitSamples = 0;      ///< the chord-detection window in samples
    std::int32_t stringControl = 0;         ///< 0 auto, else string 1..7
    float sampleStart = 0.0f;
    double chordDetectionMs = 0.0;
    std::uint8_t tapFlag = 255;
    std::uint8_t vibSpeedSync = 255;        ///< 255 unset, 0 or 1
};
