#pragma once

#include "../../framework/plugin/ParamRecord.h"

#include <cstdint>

/** Declaration indices of the instrument parameters the engine reads or writes. */
namespace EngineParam
{
enum Index : int
{
    doubling = 0,
    volKnob = 1,
    pickup = 2,
    toneKnob = 3,
    susKnob = 4,
    modKnob = 5,
    fretPosition = 6,
    downPicking = 7,
    stringCtrl = 8,
    attackVol = 9,
    pmMix = 10,
    dropA = 11,
    tension = 12,
    resonance = 13,
    strummingSpeed = 14,
    vibSpeed = 15,
    vibDepth = 16,
    playOctaves = 17,
    simpleChord = 18,
    oneKeyFifth = 19,
    legatoMode = 20,
    unisonBend = 21,
    autoSlide = 22,
    masterVol = 23,
    masterTune = 24,
    str1Vol = 25,
    str7Vol = 31,
    bendUpRange = 32,
    bendDnRange = 33,
    vibSpeedSync = 34,
    sustainPedal = 36,
    velMuting = 37,
    pickingNoiseThreshold = 38,
    mutingThreshold = 39,
    soferThr = 40,
    tappingThr = 41,
    chordDectTime = 42,
    slideCc = 44,
    vibCc = 45,
    mutingCc = 46,
    pickingCc = 47,
    sampleStart = 48,
    pitch = 752,
    autoFretPosition = 753,
    pmPressure = 754,
    pmPressureBySpeed = 755,
    pmPressureByVelocity = 756,
    pmPressureByMutingCc = 757,
    legatoDetectionTime = 758,
    legatoReleaseTime = 759,
};
} // namespace EngineParam

/** How the engine reaches the instrument's parameters, by declaration index. The plug-in adapts
    its AudioPlugin (AudioPluginParameters); tests supply a fixture. Audio thread: no allocation,
    no lock, no throw. */
class EngineParameterSource
{
public:
    virtual ~EngineParameterSource() = default;

    /** The current value of parameter `index` with its functions, read after a full fence. */
    virtual ParamSnapshot read (int index) const noexcept = 0;

    /** Sets parameter `index` to a normalised value, telling the host and the editor. */
    virtual void write (int index, float normalised) noexcept = 0;
};

/** Reading a parameter value the way the framework does. A converter keeps its parameter's kind
    (a float for a continuous parameter, a bool for a switch, an integer for a choice), so its
    result is read by that kind and then handed out as a float or an integer. */
namespace EngineValue
{
/** The choice index: a switch is on when value * 2 truncates above 0; a one-step parameter has 0;
    any other the framework's choice index. */
std::int32_t choiceIndex (const ParamNormalizedValue& v) noexcept;

/** The plain typed value (float, bool or choice index). */
ParamValueUnion plain (const ParamNormalizedValue& v) noexcept;

/** The converted value. Without a converter pointer `hasConverter` is false and the result 0; an
    empty conversion function gives the plain value (a call would throw on the audio thread). */
ParamValueUnion converted (const ParamSnapshot& s, bool* hasConverter = nullptr) noexcept;

/** The converted value as a number (integer: truncated, clamped to 32 bits; NaN reads 0). */
float convertedFloat (const ParamSnapshot& s, bool* hasConverter = nullptr) noexcept;
std::int32_t convertedInt (const ParamSnapshot& s, bool* hasConverter = nullptr) noexcept;

/** Whether the converted value is non-zero (false without a converter). */
bool convertedNonZero (const ParamSnapshot& s) noexcept;
} // namespace EngineValue
