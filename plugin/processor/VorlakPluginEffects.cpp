// Construction steps 13 to 18: the effect instances, their parameters and their registration with
// the chain, with the instrument's parameters 752 to 766 between the two groups of effect types.

#include "VorlakPlugin.h"

#include "InstrumentParams.h"

using namespace gvn::params;

void VorlakPlugin::buildEffectsAndParameters (int)
{
    // Stand-ins until the effect parameter tables are joined in.
    const auto addStandIns = [this] (int count, int visible)
    {
        for (int i = 0; i < count; ++i)
            addParameter ("effect stand-in " + juce::String (getNumParams()), { "%" }, 1, i < visible, 0.0f, MIDI::none, 2);
    };
    addStandIns (InstrumentParam::pitch - getNumParams(), 474);
    declareInstrumentParametersMiddle (*this);
    addStandIns (numParameters - getNumParams(), 282);
}
