// The effects-only build's audio path: prepare, the block (the host's input through the sampler
// stage with input capture), the effect-chain hook with the stereo-input rule, the fixed latency
// and the engine's output stubs. Everything else of VorlakPlugin is the instrument's code compiled
// with GORVANTH_EFFECTS_ONLY.

#include "VorlakPlugin.h"
#include "VorlakPluginKernel.h"

#include "FftWisdomFile.h"

#include "APlugEventQueue.h"
#include "AppDataFiles.h"
#include "InstrumentParams.h"

#include <cstring>

#if ! GORVANTH_EFFECTS_ONLY
 #error "fxplugin/ is compiled for the effects-only build only"
#endif

using namespace gvn::params;

qrm::HSampler& VorlakPlugin::getStage() noexcept { return *kernel; }

//==============================================================================
void VorlakPlugin::prepare (int, double rate)
{
    kernel->prepare (rate);   // 16 frames of silence in front: the fixed latency
    resetForPrepare();
    engine->prepare (rate);
    rack->prepareEffects (rate);   // the bypass crossfade starts at dry

    transport = {};
    transport.bpm = lastValidTempo;
    transport.timeSigNumerator = 4;
    transport.timeSigDenominator = 4;
    wasPlaying = false;
    loopProgress = { 0, rate };

    pendingLatency.store (reportedLatencyAtStart);
    if (getLatencySamples() != reportedLatencyAtStart)
        setLatencySamples (reportedLatencyAtStart);

    kernel->setResampleLevel (ConfigOnMyComputer::GetResampleLevel());
    FftWisdomFile::saveIfChanged();   // the chain's transforms are planned by now
}

void VorlakPlugin::process (juce::AudioBuffer<float>& buffer, APlugEventQueue&)
{
    // The queue is left unread: notes make no sound here; mapped controllers have already set
    // their parameters.
    readHostPosition();

    const int k = buffer.getNumChannels();
    const int n = buffer.getNumSamples();
    if (k <= 0 || n <= 0)
        return;

    // The buffer holds the host's input. Channels 0 and 1 that no input feeds (a mono input)
    // hold whatever the host left there: they count as silence.
    for (int c = juce::jmax (0, getTotalNumInputChannels()); c < juce::jmin (k, 2); ++c)
        buffer.clear (c, 0, n);

    std::array<float*, 8> channels {};
    for (int c = 0; c < juce::jmin (8, k); ++c)
        channels[(size_t) c] = buffer.getWritePointer (c);

    rack->beginHostBlock (transport);
    kernel->setOutputBuffer (channels.data(), n);
    kernel->render (true);

    layOutOutputChannels (buffer);
    announceToHost();
}

void VorlakPlugin::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    hostBypassed = false;
    AudioPlugin::processBlock (buffer, midi);
}

void VorlakPlugin::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // JUCE's default passes the input straight through: 16 frames early against the latency the
    // host compensates, and at once. Here the stage keeps running with the chain faded out.
    hostBypassed = true;
    AudioPlugin::processBlock (buffer, midi);
}

void VorlakPlugin::updateLatency() noexcept
{
    // Fixed: the stage's 16 frames, whatever the timing parameters hold.
    pendingLatency.store (reportedLatencyAtStart);
}

//==============================================================================
HPerf VorlakPlugin::Kernel::playPluck (StrPluck*, StrPluck& pluck)
{
    const int string = pluck.position.string == StringFret::noString ? -1 : (int) pluck.position.string - 1;
    plugin.notePluck (1, pluck.velocity, string, pluck.position.fret, pluck.serial);
    pluck.voiceId = -2;
    return {};
}

void VorlakPlugin::Kernel::processEffectRack (float* const* channels, float* const* side, int frames,
                                              AlignedScratchArena& arena) noexcept
{
    const auto stepOf = [this] (int index)
    {
        const auto& p = plugin.parameter (index);
        return ParamConversion::choiceIndex (p.value.load(), p.numChoices());
    };

    // "doubling" off: a mono source, the left input on both sides.
    if (stepOf (InstrumentParam::doubling) != 1)
        std::memcpy (channels[1], channels[0], sizeof (float) * (std::size_t) frames);

    // "bypass all effects", or the host's bypass: the same crossfade to the (delayed) dry input.
    const bool bypassAll = stepOf (InstrumentParam::bypassAllEffects) == 1 || plugin.hostBypassed;
    plugin.rack->process (channels[0], channels[1], side != nullptr ? side[0] : nullptr, side != nullptr ? side[1] : nullptr,
                          frames, arena, bypassAll, plugin.transport);
}
