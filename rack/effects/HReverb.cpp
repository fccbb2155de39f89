/*
 * Drives a juce::Reverb from the effect's parameters and processes the stereo block in place. The
 * reverb exists only between prepare and release; without it, process still cleans bad samples and
 * updates the stored settings but adds no reverb. Settings are refreshed at the start of each
 * block.
 */
#include "HReverb.h"

namespace EffectRack
{
HReverb::HReverb()
{
    parameters.roomSize = 0.5f;
    parameters.damping = 0.5f;
    parameters.wetLevel = 0.33f;
    parameters.dryLevel = 0.4f;
    parameters.width = 1.0f;
    parameters.freezeMode = 0.0f;
}

void HReverb::updateParameters()
{
    // Parameter 0 is the on switch: below 0.5 the mix counts as 0, giving dry 0.5, which
    // juce::Reverb doubles to unity, and wet 0. A mix of 0.25 gives e = 0.125, so dry is 0.4375
    // and wet 0.0625.
    const float m = paramValue (0) >= 0.5f ? paramValue (4) : 0.0f;
    const float e = std::pow (std::clamp (m, 0.0f, 1.0f), 1.5f);
    parameters.freezeMode = 0.0f;
    parameters.dryLevel = (1.0f - e) * 0.5f;
    parameters.wetLevel = e * 0.5f;
    parameters.damping = paramValue (2);
    parameters.roomSize = paramValue (1);
    parameters.width = paramValue (3);
    if (reverb != nullptr)
    {
        reverb->setParameters (parameters);
        applied = parameters;
    }
}

void HReverb::prepare (double sampleRate)
{
    // The reverb sizes its comb and all-pass lines here (allocation is allowed in prepare).
    if (reverb == nullptr)
    {
        reverb = std::make_unique<juce::Reverb>();
        reverb->setParameters (applied);
    }
    reverb->setSampleRate (std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : 44100.0);
    updateParameters();
    reverb->reset();
}

// This destroys the object, unlike reverb->reset(), which only clears the tail; the next prepare
// builds a new one and hands it the last applied settings first.
void HReverb::release() { reverb.reset(); }

void HReverb::reset()
{
    if (reverb != nullptr)
        reverb->reset();
}

void HReverb::handleInit()
{
    RackEffect::handleInit();
    for (int k = 1; k <= 4; ++k)
        param (k).textFunction = [] (const ParamNormalizedValue& v) { return fx::fixed (100.0f * v.value, 2) + " %"; };
}

void HReverb::process (float** channels, int numSamples, AlignedScratchArena&, const PlayPosition&)
{
    clearBadSamples (channels, numSamples);
    updateParameters();
    if (numSamples > 0 && reverb != nullptr)
        reverb->processStereo (channels[0], channels[1], numSamples);
}
} // namespace EffectRack
