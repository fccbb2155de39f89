/*
 * Ties an effect to parameters the plug-in owns and brackets the time it is prepared. A read turns
 * the local number into the plug-in's index and fetches the record from the host. Writes go
 * through the host's setParameterValue and are skipped while no host is set.
 */
#include "RackEffect.h"

#include "AudioPlugin.h"

namespace EffectRack
{
RackEffect::RackEffect() : DlistNode<RackEffect, 0> (true)
{
}

RackEffect::~RackEffect()
{
    unlink();
}

void RackEffect::prepareToRun (double rate)
{
    setSampleRate (rate);
    prepare (rate);
    clearSwitchFade();
    reset();
    // Stored last, so a non-zero rate means prepare and reset have already finished.
    preparedRate.store (rate);
}

void RackEffect::releaseResources()
{
    // Zeroed before release, so the effect no longer counts as prepared while its buffers go.
    preparedRate.store (0.0);
    release();
}

void RackEffect::addParamIndex (int parameterIndex)
{
    if (firstParamIndex == -1)
        firstParamIndex = parameterIndex;
    paramIndices.push_back (parameterIndex);
}

int RackEffect::getParamIndex (int k) const noexcept
{
    return k >= 0 && k < (int) paramIndices.size() ? paramIndices[(size_t) k] : 0;
}

ParamRecord& RackEffect::param (int k) const noexcept
{
    jassert (paramHost != nullptr);
    return paramHost->parameter (getParamIndex (k));
}

float RackEffect::paramValue (int k) const noexcept
{
    return param (k).value.load();
}

int RackEffect::paramChoice (int k) const noexcept
{
    const auto& p = param (k);
    return ParamConversion::choiceIndex (p.value.load(), p.numChoices());
}

ParamValueUnion RackEffect::paramMapped (int k) const
{
    const auto& p = param (k);
    return p.converter (ParamConversion::typedValue (p.current()));
}

bool RackEffect::isSwitchOn() const noexcept
{
    // param() only asserts that a host exists, so the null test must come first.
    return paramHost != nullptr && paramSwitch (0);
}

void RackEffect::updateOnOffSwitch (bool turnOn)
{
    if (! hasOnOffSwitch() || paramHost == nullptr)
        return;

    // This never turns a switch off: false with the switch at 1 writes 1 again.
    const float value = (turnOn || isSwitchOn()) ? 1.0f : 0.0f;
    paramHost->setParameterValue (getParamIndex (0), true, true, value);
}

void RackEffect::resetToFactorySetting()
{
    if (paramHost == nullptr)
        return;

    if (hasOnOffSwitch())
        paramHost->setParameterValue (getParamIndex (0), true, true, 0.0f);

    for (int k = 1; k < getNumParams(); ++k)
    {
        const int index = getParamIndex (k);
        paramHost->setParameterValue (index, true, false, paramHost->parameter (index).defaultValue.load());
    }
}

} // namespace EffectRack
