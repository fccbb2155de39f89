#include "PedalTypes.h"

#include "BassGuy.h"
#include "BigBuff.h"
#include "Brit800.h"
#include "DriveSound.h"
#include "FullOD.h"
#include "FuzzFuzz.h"
#include "HammerMetal.h"
#include "MainTank.h"
#include "MetalBall.h"
#include "Overdrive.h"
#include "Screamer.h"
#include "SuperDrunk.h"
#include "TenderRev.h"
#include "Voc30.h"

namespace EffectRack
{
namespace
{
template <typename T>
RackEffect* makePedal() { return new T(); }

using P = PedalParamInfo;
constexpr auto on = P::onOffSwitch;
constexpr auto sw = P::choiceSwitch;
constexpr auto knob = P::knob;
} // namespace

const std::vector<PedalTypeInfo>& drivePedalTypes()
{
    static const std::vector<PedalTypeInfo> types {
        { 123477, "Screamer", makePedal<Screamer>,
          { { "Screamer On", on, 0 }, { "Screamer Drive", knob, 0.2f }, { "Screamer Tone", knob, 0.8f }, { "Screamer Level", knob, 0.5f } } },
        { 123478, "Overdrive", makePedal<Overdrive>,
          { { "Overdrive On", on, 0 }, { "Overdrive Drive", knob, 0.375f, P::own }, { "Overdrive Level", knob, 0.5f, P::own } } },
        { 123498, "HammerMetal", makePedal<HammerMetal>,
          { { "HammerMetal On", on, 0 }, { "HammerMetal Dist", knob, 0.5f }, { "HammerMetal Low", knob, 0.5f },
            { "HammerMetal High", knob, 0.5f }, { "HammerMetal Level", knob, 0.5f } } },
        { 123499, "FullOD", makePedal<FullOD>,
          { { "FullOD On", on, 0 }, { "FullOD HPLP", sw, 0 }, { "FullOD Drive", knob, 0.5f }, { "FullOD Tone", knob, 0.5f },
            { "FullOD Level", knob, 0.5f } } },
        { 123500, "FuzzFuzz", makePedal<FuzzFuzz>,
          { { "FuzzFuzz On", on, 0 }, { "FuzzFuzz Volume", knob, 0.5f }, { "FuzzFuzz Fuzz", knob, 0.5f } } },
        { 123501, "MainTank", makePedal<MainTank>,
          { { "MainTank On", on, 0 }, { "MainTank Dist", knob, 0.5f }, { "MainTank Low", knob, 0.5f }, { "MainTank Mid Freq", knob, 0.5f },
            { "MainTank Mid", knob, 0.5f }, { "MainTank High", knob, 0.5f }, { "MainTank Level", knob, 0.5f } } },
        { 123502, "DriveSound", makePedal<DriveSound>,
          { { "DriveSound On", on, 0 }, { "DriveSound Drive", knob, 0.5f }, { "DriveSound Tone", knob, 0.5f }, { "DriveSound Level", knob, 0.5f } } },
        { 123503, "SuperDrunk", makePedal<SuperDrunk>,
          { { "SuperDrunk On", on, 0 }, { "SuperDrunk Drive", knob, 0.5f }, { "SuperDrunk Tone", knob, 0.5f }, { "SuperDrunk Level", knob, 0.5f } } },
        { 123504, "BigBuff", makePedal<BigBuff>,
          { { "BigBuff On", on, 0 }, { "BigBuff Level", knob, 0.5f }, { "BigBuff Tone", knob, 0.5f }, { "BigBuff Sustain", knob, 0.5f } } },
        { 123505, "Voc30", makePedal<Voc30>,
          { { "Voc30 On", on, 0 }, { "Voc30 Normal", knob, 0.5f }, { "Voc30 Brilliant", knob, 0.5f }, { "Voc30 Low", knob, 0.5f },
            { "Voc30 Mid Freq", knob, 0.5f }, { "Voc30 Mid", knob, 0.5f }, { "Voc30 High", knob, 0.5f }, { "Voc30 Level", knob, 0.5f },
            { "Voc30 Presence", knob, 0.5f } } },
        { 123506, "TenderRev", makePedal<TenderRev>,
          { { "TenderRev On", on, 0 }, { "TenderRev Volume", knob, 0.5f }, { "TenderRev Treble", knob, 0.5f },
            { "TenderRev Mid Freq", knob, 0.5f }, { "TenderRev Middle", knob, 0.5f }, { "TenderRev Bass", knob, 0.5f } } },
        { 123507, "BassGuy", makePedal<BassGuy>,
          { { "BassGuy On", on, 0 }, { "BassGuy Bass", knob, 0.5f }, { "BassGuy Mid Freq", knob, 0.5f }, { "BassGuy Mid", knob, 0.5f },
            { "BassGuy Treble", knob, 0.5f }, { "BassGuy Presence", knob, 0.5f }, { "BassGuy Volume", knob, 0.5f } } },
        { 123508, "Brit800", makePedal<Brit800>,
          { { "Brit800 On", on, 0 }, { "Brit800 Gain", knob, 0.5f }, { "Brit800 Low", knob, 0.5f }, { "Brit800 Mid", knob, 0.5f },
            { "Brit800 High", knob, 0.5f }, { "Brit800 Presence", knob, 0.5f }, { "Brit800 Lead Gain", knob, 0.5f },
            { "Brit800 Level", knob, 0.5f } } },
        { 123509, "MetalBall", makePedal<MetalBall>,
          { { "MetalBall On", on, 0 }, { "MetalBall Drive", knob, 0.5f }, { "MetalBall Low Gain", knob, 0.5f },
            { "MetalBall Mid Freq", knob, 0.5f }, { "MetalBall Mid Gain", knob, 0.5f }, { "MetalBall High Gain", knob, 0.5f },
            { "MetalBall Presence", knob, 0.5f }, { "MetalBall Boom", knob, 0.5f }, { "MetalBall Ultrahigh", knob, 0.5f },
            { "MetalBall Level", knob, 0.5f } } },
    };
    return types;
}
} // namespace EffectRack
