#include "InstrumentTestPlugin.h"

#include "InstrumentParams.h"
#include "Object.h"

namespace gvn::params::test
{
namespace
{
void addStandIns (AudioPlugin& plugin, int count, int visible)
{
    for (int i = 0; i < count; ++i)
        plugin.addParameter ("effect stand-in " + juce::String (plugin.getNumParams()), { "%" }, 1, i < visible,
                             0.0f, MIDI::none, 2);
}
} // namespace

InstrumentTestPlugin::InstrumentTestPlugin (bool finish)
    : AudioPlugin (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    declareInstrumentParameters (*this);
    if (finish)
        finishConstruction();
}

InstrumentTestPlugin::~InstrumentTestPlugin()
{
    stopProcessing();
}

void InstrumentTestPlugin::finishConstruction()
{
    if (finished)
        return;
    finished = true;
    addStandIns (*this, InstrumentParam::pitch - getNumParams(), 474);
    declareInstrumentParametersMiddle (*this);
    addStandIns (*this, 1049 - getNumParams(), 282);
    factoryReset();
    installInstrumentFunctions (*this, { &tempo, &dropA, &muting, &settings });
    applyInstrumentFlags (*this);
}

void InstrumentTestPlugin::factoryReset()
{
    int section = -1, unused = 0;
    helper::DynamicMethodParamStack args;
    args.setArg (0, &section).setResult (&unused);
    callDynamicMethod ("factoryResetAllParam", args);
}

juce::String InstrumentTestPlugin::text (int index, float v) const
{
    const auto& p = parameter (index);
    return p.textFunction ({ v, p.numChoices() });
}

float InstrumentTestPlugin::realFloat (int index, float v) const
{
    const auto& p = parameter (index);
    return p.converter (ParamConversion::typedValue ({ v, p.numChoices() })).f;
}

int InstrumentTestPlugin::realInt (int index, float v) const
{
    const auto& p = parameter (index);
    return p.converter (ParamConversion::typedValue ({ v, p.numChoices() })).i;
}
} // namespace gvn::params::test
