/*
 * Formats knob values as percentages and writes fixed filter-bank settings for the pedals.
 */
#include "PedalSupport.h"

namespace EffectRack::pedals
{
juce::String percentText (float v)
{
    return ParamConversion::twoDecimals (v * 100.0f) + "%";
}

void installPercentTexts (RackEffect& effect, int first, int last)
{
    // Both ends are included, so 5, 5 sets one parameter and a first above last sets none.
    for (int k = first; k <= last; ++k)
        effect.param (k).textFunction = [] (const ParamNormalizedValue& v) { return percentText (v.value); };
}

void configureBank (PedalFilterBank& bank, std::initializer_list<FixedSection> sections) noexcept
{
    // Every section gets defaults first, so nothing survives from earlier settings; if an index is
    // listed twice, the later entry wins.
    for (int s = 0; s < PedalFilterBank::numSections; ++s)
    {
        auto& section = bank.section (s);
        section.type = PedalFilterBank::peaking;
        section.cutoff = 1500.0;
        section.Q = 0.0;
        section.gain = 0.0;
        section.enabled = false;
        section.order = 2;
    }
    for (const auto& f : sections)
    {
        auto& section = bank.section (f.index);
        section.type = f.type;
        section.cutoff = f.frequency;
        section.Q = f.Q;
        section.gain = f.gain;
        section.enabled = f.enabled;
    }
}
} // namespace EffectRack::pedals
