#pragma once

#include "EffectMath.h"
#include "RackEffect.h"

#include <memory>

namespace EffectRack
{
/** Room reverb on juce::Reverb: Room Size, Damping and Width map straight onto its parameters,
    Mix m gives wet e = m^1.5 scaled by 0.5 and dry (1 - e) * 0.5 (0.5 is unity in the reverb's
    level scaling). With the switch off the reverb turns itself fully dry as well. The reverb's
    lines exist only between prepare and release (while the effect is in a chain). */
class HReverb : public RackEffect
{
public:
    HReverb();

    int getFixedNumber() const override { return 70; }
    const char* getName() const override { return "Reverb"; }
    int getTypeID() const override { return 123492; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void reset() override;
    void prepare (double sampleRate) override;
    void release() override;
    void handleInit() override;

    virtual juce::uint32 getColour() const { return 0xff122f57; }

    /** The reverb record of the last update. */
    const juce::Reverb::Parameters& getReverbParameters() const noexcept { return parameters; }

private:
    void updateParameters();

    /** Made by prepare (its comb and all-pass lines, about 100 kB), freed by release; null
        outside the chain, where reset and process do nothing. */
    std::unique_ptr<juce::Reverb> reverb;
    juce::Reverb::Parameters parameters;
    /** What the reverb was last given (juce's defaults until then): a reverb made again by a
        later prepare starts from it, as one kept all along would. */
    juce::Reverb::Parameters applied;
};
} // namespace EffectRack
