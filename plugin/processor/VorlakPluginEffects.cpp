// Construction steps 13 to 18: the effect instances, their parameters and their registration with
// the chain, with the instrument's parameters 752 to 766 between the two groups of effect types.

#include "VorlakPlugin.h"

#include "EffectParams.h"
#include "InstrumentParams.h"

using namespace gvn::params;

void VorlakPlugin::buildEffectsAndParameters (int ampOversampling)
{
    EffectInstances effects (*this, ampOversampling);   // the chain keeps its own references
    declareEffectParametersFirst (*this, &effects);
    registerEffectsFirst (*rack, effects);
    declareInstrumentParametersMiddle (*this);
    declareEffectParametersLast (*this, &effects);
    registerEffectsLast (*rack, effects);
}
