#include "ModulationPedalTypes.h"

#include "Chorus.h"
#include "Flanger.h"
#include "Octave.h"
#include "Phaser.h"
#include "PitchPedal.h"
#include "Stepper.h"
#include "Tremolo.h"
#include "WahX.h"
#include "Talker.h"
#include "Wahwah.h"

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

std::vector<PedalParamInfo> stepperParams()
{
    std::vector<PedalParamInfo> params {
        { "Stepper Vol On", on, 0 },
        { "Stepper Pan Depth", knob, 1.0f, P::own },
        { "Stepper Clock", knob, 0.69375f, P::own },
        { "Stepper Vol Depth", knob, 1.0f },
        { "Stepper Filter Q", knob, 0.56875f },
        { "Stepper Filter Freq", knob, 0.23125f },
        { "Stepper Filter Depth", knob, 1.0f },
    };
    const std::pair<const char*, const std::array<float, 16>*> patterns[] {
        { "Stepper Vol Step ", &Stepper::defaultVolumeSteps },
        { "Stepper Pan Step ", &Stepper::defaultPanSteps },
        { "Stepper Filter Step ", &Stepper::defaultFilterSteps },
    };
    static std::vector<std::string> names;   // the table keeps const char* names for the process
    if (names.empty())
        for (const auto& [base, steps] : patterns)
            for (int k = 1; k <= 16; ++k)
                names.push_back (base + std::to_string (k));
    int n = 0;
    for (const auto& [base, steps] : patterns)
        for (float v : *steps)
            params.push_back ({ names[(size_t) n++].c_str(), knob, v, P::own, {}, false });
    return params;
}
} // namespace

const std::vector<PedalTypeInfo>& modulationPedalTypes()
{
    static const std::vector<PedalTypeInfo> types {
        { 123483, "Tremolo", makePedal<Tremolo>,
          { { "Tremolo On", on, 0 }, { "Tremolo Sync", sw, 0 }, { "Tremolo Stereo", sw, 1 }, { "Tremolo Speed", knob, 0.46875f, P::own },
            { "Tremolo Depth", knob, 0.649999f }, { "Tremolo Shape", knob, 0 }, { "Tremolo Level", knob, 0.5f, P::own } } },
        { 123484, "Flanger", makePedal<Flanger>,
          { { "Flanger On", on, 0 }, { "Flanger Sync On", sw, 0 }, { "Flanger Stereo On", sw, 1 }, { "Flanger Speed", knob, 0.09f, P::own },
            { "Flanger Depth", knob, 1 }, { "Flanger Delay", knob, 0 }, { "Flanger Feedback", knob, 0.65f }, { "Flanger Mix", knob, 1 },
            { "Flanger Level", knob, 0, P::own } } },
        { 123485, "Chorus", makePedal<Chorus>,
          { { "Chorus On", on, 0 }, { "Chorus Sync On", sw, 0 }, { "Chorus Stereo On", sw, 1 }, { "Chorus Speed", knob, 0.11875f, P::own },
            { "Chorus Depth", knob, 0.937501f }, { "Chorus Delay", knob, 0.575f }, { "Chorus Mix", knob, 1 },
            { "Chorus Level", knob, 0.5f, P::own } } },
        { 123486, "Phaser", makePedal<Phaser>,
          { { "Phaser On", on, 0 }, { "Phaser Sync On", sw, 0 }, { "Phaser Stereo On", sw, 1 }, { "Phaser Speed", knob, 0.25625f, P::own },
            { "Phaser Depth", knob, 1 }, { "Phaser Feedback", knob, 0.743751f }, { "Phaser Freq", knob, 0.14375f },
            { "Phaser Freq Width", knob, 0.831251f }, { "Phaser Mix", knob, 1 }, { "Phaser Level", knob, 0.5f, P::own } } },
        { 123487, "Wahwah", makePedal<Wahwah>,
          { { "Wah-wah On", on, 0 }, { "Wah-wah LFO Sync", sw, 0 }, { "Wah-wah Pedal", knob, 0.2375f }, { "Wah-wah LFO Depth", knob, 0.768749f },
            { "Wah-wah LFO Speed", knob, 0.225f, P::own }, { "Wah-wah Mix", knob, 1 }, { "Wah-wah Level", knob, 0, P::own } } },
        { 123488, "Talker", makePedal<Talker>,
          { { "Talker On", on, 0 }, { "Talker LFO Sync", sw, 0 }, { "Talker Pedal", knob, 0.687499f }, { "Talker LFO Depth", knob, 1 },
            { "Talker LFO Speed", knob, 0.2125f, P::own }, { "Talker Mix", knob, 1 }, { "Talker Level", knob, 0, P::own } } },
        { 123493, "Stepper", makePedal<Stepper>, stepperParams() },
        { 123495, "WahX", makePedal<WahX>,
          { { "Wah X On", on, 0 }, { "Wah X Type", sw, 2.0f / 7.0f, P::declared, WahX::typeLabels() }, { "Wah X Env. Peak", knob, 0.68f },
            { "Wah X Env. Depth.", knob, 0.79f }, { "Wah X LFO SYNC", sw, 0 }, { "Wah X LFO Speed.", knob, 0.36f, P::own },
            { "Wah X LFO Depth", knob, 0.64f }, { "Wah X Min", knob, 0.5f, P::own }, { "Wah X Max", knob, 0.5f, P::own },
            { "Wah X Q", knob, 0.5f, P::own }, { "Wah X Pedal", knob, 0 } } },
        { 123496, "PitchPedal", makePedal<PitchPedal>,
          { { "PitchPedal On", on, 0 }, { "PitchPedal Level", knob, 0.5f, P::own },
            { "PitchPedal Low", sw, 0, P::declared, PitchPedal::lowLabels() },
            { "PitchPedal High", sw, 24.0f / 25.0f, P::declared, PitchPedal::highLabels() }, { "PitchPedal Pedal", knob, 0.5f } } },
        { 123497, "Octave", makePedal<Octave>,
          { { "Octave On", on, 0 }, { "Octave Voice1", sw, 12.0f / 49.0f, P::declared, Octave::intervalLabels() },
            { "Octave Mix1", knob, 0.5f, P::own }, { "Octave Voice2", sw, 36.0f / 49.0f, P::declared, Octave::intervalLabels() },
            { "Octave Mix2", knob, 0.5f, P::own }, { "Octave Level", knob, 0.5f, P::own } } },
    };
    return types;
}
} // namespace EffectRack
