#pragma once

#include "ParamDecl.h"

class AudioPlugin;

namespace gvn::params
{
/** Internal indices of the instrument's own parameters (their place in the declaration order). */
namespace InstrumentParam
{
enum : int
{
    doubling = 0, volKnob, pickup, toneKnob, susKnob, modKnob, fretPosition, downPicking, stringCtrl,
    attackVol, pmMix, dropA, tension, resonance, strummingSpeed, vibSpeed, vibDepth, playOctaves,
    simpleChord, oneKeyFifth, legatoMode, unisonBend, autoSlide, masterVol, masterTune,
    str1Vol, str2Vol, str3Vol, str4Vol, str5Vol, str6Vol, str7Vol,
    bendUpRange, bendDownRange, vibSpeedSync, strummingSync, sustainPedal, velMuting,
    pickingNoiseThreshold, mutingThreshold, softerThreshold, tappingThreshold, chordDetectTime,
    sampleLoadTime, slideCc, vibCc, mutingCc, pickingCc, sampleStart, bypassAllEffects,
    firstGroupEnd,  ///< 50: the first effect parameter follows

    pitch = 752, autoFretPosition, pmPressure, speedModPmPressure, velModPmPressure, ccModPmPressure,
    legatoDetectionTime, legatoReleaseTime,
    minHumanization, maxHumanization, minDoublingRandomTime, maxDoublingDelayTime,
    randomHarmonicChange, randomPitchAttackChange, randomPitchSustainChange,
    middleGroupEnd  ///< 767: the first parameter of the last fifteen effect types follows
};
} // namespace InstrumentParam

/** The declarations of the instrument's parameters 0 to 49, in declaration order. */
std::span<const ParamDecl> instrumentParamsFirst();

/** The declarations of the instrument's parameters 752 to 766 (performance and humanisation). */
std::span<const ParamDecl> instrumentParamsMiddle();

/** Declares parameters 0 to 49 (the plug-in must have none yet), then runs the plug-in's named
    method "factoryResetAllParam" for every section. Construction only, on the constructing thread. */
void declareInstrumentParameters (AudioPlugin& plugin);

/** Declares parameters 752 to 766 (the plug-in must hold exactly 752) and gives "pitch",
    "P.M. pressure" and the two legato times their texts right after their declarations.
    Construction only. */
void declareInstrumentParametersMiddle (AudioPlugin& plugin);
} // namespace gvn::params
