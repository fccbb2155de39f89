/*
 * Builds a plug-in from the real parameter declarations, with or without the effect chain, and
 * converts single values to text or real units. The order of declaration fixes every index: the
 * constructor declares the first instrument parameters, then finishConstruction adds the first
 * effects, the middle instrument block and the last effects. Resetting, functions and flags follow
 * once all parameters exist.
 */
#include "InstrumentTestPlugin.h"

#include "InstrumentParams.h"
#include "Object.h"

namespace gvn::params::test
{
InstrumentTestPlugin::InstrumentTestPlugin (bool finish, bool withEffects)
    : AudioPlugin (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    if (withEffects)
        chain = std::make_unique<EffectRack::RackEffectSystem> (this);
    declareInstrumentParameters (*this);
    if (withEffects)
        effects = std::make_unique<EffectInstances> (*this, 4);
    if (finish)
        finishConstruction();
}

InstrumentTestPlugin::~InstrumentTestPlugin()
{
    stopProcessing();
    // The chain goes first because the effects are registered with it.
    chain.reset();
    effects.reset();
}

void InstrumentTestPlugin::finishConstruction()
{
    // A second call would declare the parameters again.
    if (finished)
        return;
    finished = true;
    declareEffectParametersFirst (*this, effects.get());
    if (chain != nullptr)
        registerEffectsFirst (*chain, *effects);
    declareInstrumentParametersMiddle (*this);
    declareEffectParametersLast (*this, effects.get());
    if (chain != nullptr)
        registerEffectsLast (*chain, *effects);
    factoryReset();
    installInstrumentFunctions (*this, { &tempo, &dropA, &muting, &settings });
    applyInstrumentFlags (*this);
}

void InstrumentTestPlugin::factoryReset()
{
    int section = -1, unused = 0;
    helper::DynamicMethodParamStack args;
    // The arguments are passed by address, so both locals must live until the call returns.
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
