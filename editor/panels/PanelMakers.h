#pragma once

// The panel makers the factory calls, one per effect type, each defined in its panel's own file
// editor/panels/<Effect>Panel.cpp. Every maker builds its panel (none answers null); the factory
// refuses a type ID outside the rack's type table.
#include "EffectGlutBase.h"

#include <memory>

std::unique_ptr<EffectGlutBase> makeBoostPanel (EffectRack::RackEffect& effect);   // 123476 Booster
std::unique_ptr<EffectGlutBase> makeScreamerPanel (EffectRack::RackEffect& effect);   // 123477 Screamer
std::unique_ptr<EffectGlutBase> makeOverDrivePanel (EffectRack::RackEffect& effect);   // 123478 Overdrive
std::unique_ptr<EffectGlutBase> makeEq12Panel (EffectRack::RackEffect& effect);   // 123479 EQ12
std::unique_ptr<EffectGlutBase> makePeqPanel (EffectRack::RackEffect& effect);   // 123480 PEQ
std::unique_ptr<EffectGlutBase> makeAmpPanel (EffectRack::RackEffect& effect);   // 123481 AMP
std::unique_ptr<EffectGlutBase> makeCabinetsPanel (EffectRack::RackEffect& effect);   // 123482 Cabinets
std::unique_ptr<EffectGlutBase> makeTremoloPanel (EffectRack::RackEffect& effect);   // 123483 Tremolo
std::unique_ptr<EffectGlutBase> makeFlangerPanel (EffectRack::RackEffect& effect);   // 123484 Flanger
std::unique_ptr<EffectGlutBase> makeChorusPanel (EffectRack::RackEffect& effect);   // 123485 Chorus
std::unique_ptr<EffectGlutBase> makePhaserPanel (EffectRack::RackEffect& effect);   // 123486 Phaser
std::unique_ptr<EffectGlutBase> makeWahWahPanel (EffectRack::RackEffect& effect);   // 123487 Wahwah
std::unique_ptr<EffectGlutBase> makeTalkerPanel (EffectRack::RackEffect& effect);   // 123488 Talker
std::unique_ptr<EffectGlutBase> makeCompressorPanel (EffectRack::RackEffect& effect);   // 123489 Compressor
std::unique_ptr<EffectGlutBase> makePingPongPanel (EffectRack::RackEffect& effect);   // 123490 Ping Pong Delay
std::unique_ptr<EffectGlutBase> makeTapDelayPanel (EffectRack::RackEffect& effect);   // 123491 Tap Delay
std::unique_ptr<EffectGlutBase> makeReverbPanel (EffectRack::RackEffect& effect);   // 123492 Reverb
std::unique_ptr<EffectGlutBase> makeStepperPanel (EffectRack::RackEffect& effect);   // 123493 Stepper
std::unique_ptr<EffectGlutBase> makeUtilityPanel (EffectRack::RackEffect& effect);   // 123494 Utility
std::unique_ptr<EffectGlutBase> makeWahXPanel (EffectRack::RackEffect& effect);   // 123495 WahX
std::unique_ptr<EffectGlutBase> makePitchPedalPanel (EffectRack::RackEffect& effect);   // 123496 PitchPedal
std::unique_ptr<EffectGlutBase> makeOctavePanel (EffectRack::RackEffect& effect);   // 123497 Octave
std::unique_ptr<EffectGlutBase> makeHammerMetalPanel (EffectRack::RackEffect& effect);   // 123498 HammerMetal
std::unique_ptr<EffectGlutBase> makeFullODPanel (EffectRack::RackEffect& effect);   // 123499 FullOD
std::unique_ptr<EffectGlutBase> makeFuzzFuzzPanel (EffectRack::RackEffect& effect);   // 123500 FuzzFuzz
std::unique_ptr<EffectGlutBase> makeMainTankPanel (EffectRack::RackEffect& effect);   // 123501 MainTank
std::unique_ptr<EffectGlutBase> makeDriveSoundPanel (EffectRack::RackEffect& effect);   // 123502 DriveSound
std::unique_ptr<EffectGlutBase> makeSuperDrunkPanel (EffectRack::RackEffect& effect);   // 123503 SuperDrunk
std::unique_ptr<EffectGlutBase> makeBigBuffPanel (EffectRack::RackEffect& effect);   // 123504 BigBuff
std::unique_ptr<EffectGlutBase> makeVoc30Panel (EffectRack::RackEffect& effect);   // 123505 Voc30
std::unique_ptr<EffectGlutBase> makeTenderRevPanel (EffectRack::RackEffect& effect);   // 123506 TenderRev
std::unique_ptr<EffectGlutBase> makeBassGuyPanel (EffectRack::RackEffect& effect);   // 123507 BassGuy
std::unique_ptr<EffectGlutBase> makeBrit800Panel (EffectRack::RackEffect& effect);   // 123508 Brit800
std::unique_ptr<EffectGlutBase> makeMetalBallPanel (EffectRack::RackEffect& effect);   // 123509 MetalBall
