/*
 * Runs rack effects for tests in two ways: process cuts the host's buffer into 16-frame pieces and
 * sends them through the chain, while renderStandalone feeds one effect directly with a transport
 * of its own. Both need prepareHost first, for the arena and for effects prepared at the host's
 * rate.
 */
#include "RackTestHost.h"

#include "APlugEventQueue.h"

#include <cstring>

namespace EffectRack
{
RackTestHost::RackTestHost()
    : AudioPlugin (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      chain (std::make_unique<RackEffectSystem> (this))
{
    position.bpm = 120.0;
    position.timeSigNumerator = 4;
    position.timeSigDenominator = 4;
}

RackTestHost::~RackTestHost()
{
    stopProcessing();
    // Left to member order, the arena would be destroyed before the chain.
    chain.reset();
}

RackEffect* RackTestHost::addEffect (RackEffect* effect, int instance)
{
    const auto* rows = gvn::params::findEffectTypeParams (effect->getTypeID());
    jassert (rows != nullptr);
    // The effect was handed over with the call, so one without table rows is deleted here; the
    // caller gets null and must drop its pointer.
    if (rows == nullptr)
    {
        delete effect;
        return nullptr;
    }
    return addEffect (effect, *rows, instance);
}

RackEffect* RackTestHost::addEffect (RackEffect* effect, const gvn::params::EffectTypeParams& rows, int instance)
{
    effect->setParamHost (this);
    RackEffect* const copies[] { effect };
    gvn::params::declareEffectParameters (*this, rows, copies, instance);
    // Registration comes last because it calls handleInit, which may then rely on the host and the
    // bound parameters.
    chain->addEffect (effect);
    return effect;
}

void RackTestHost::setEffectParam (RackEffect& effect, int local, float value)
{
    setParameterValue (effect.getParamIndex (local), true, true, value);
}

void RackTestHost::prepareHost (double rate, int maxBlock, size_t extraScratchBytes)
{
    // Stored before prepareToPlay because prepare reads it from the member.
    extraScratch = extraScratchBytes;
    setRateAndBufferSizeDetails (rate, maxBlock);
    prepareToPlay (rate, maxBlock);
}

void RackTestHost::prepare (int samplesPerBlock, double rate)
{
    const auto bytes = RackEffectSystem::scratchBytesForBlock (std::max (samplesPerBlock, internalBlock), 64) + extraScratch;
    // The arena only grows. When it is replaced, references from an earlier getScratch become
    // invalid.
    if (scratch == nullptr || scratch->getCapacity() < bytes)
        scratch = std::make_unique<AlignedScratchArena> (bytes, 64);
    chain->prepareEffects (rate);
    // This loop skips effects already prepared at this rate; a change from 48000 to 96000 prepares
    // them again.
    if (prepareEveryEffect)
        for (int i = 0; i < chain->getNumRegistered(); ++i)
            if (auto* effect = chain->getRegistered (i); effect->getPreparedRate() != rate)
                effect->prepareToRun (rate);
}

void RackTestHost::process (juce::AudioBuffer<float>& buffer, APlugEventQueue&)
{
    if (scratch == nullptr || buffer.getNumChannels() < 2)
        return;

    const PlayPosition hostPosition = getPlayHead() != nullptr ? BlockTransport::fromHost (getPlayHead()->getPosition()) : position;

    chain->beginHostBlock (hostPosition);

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    for (int start = 0; start < buffer.getNumSamples(); start += internalBlock)
    {
        const int n = std::min (internalBlock, buffer.getNumSamples() - start);
        // Each piece gets the position of the buffer's start; the chain itself adds the frames
        // already run. A buffer of 40 frames runs as 16, 16 and 8.
        chain->process (left + start, right + start, nullptr, nullptr, n, *scratch, bypassAll, hostPosition);
    }
}

void RackTestHost::renderStandalone (RackEffect& effect, float* left, float* right, int numSamples,
                                     AlignedScratchArena& scratch, const PlayPosition& position, int blockSize)
{
    BlockTransport transport;
    transport.beginHostBlock (position);
    // A block size of 0 would keep the loop below from advancing.
    blockSize = std::max (1, blockSize);
    // Rounds up to a multiple of 4 floats: 13 frames get 16, and 16 stay 16.
    const int padded = (blockSize + 3) & ~3;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int n = std::min (blockSize, numSamples - start);
        ScopedArenaFloats workLeft (scratch, padded);
        ScopedArenaFloats workRight (scratch, padded);
        // Clears the padding too, so the effect finds zeros rather than old arena contents past
        // frame n.
        std::fill (workLeft.get(), workLeft.get() + padded, 0.0f);
        std::fill (workRight.get(), workRight.get() + padded, 0.0f);
        std::memcpy (workLeft.get(), left + start, sizeof (float) * (size_t) n);
        std::memcpy (workRight.get(), right + start, sizeof (float) * (size_t) n);

        float* channels[4] { workLeft.get(), workRight.get(), nullptr, nullptr };
        effect.process (channels, n, scratch, transport.current (effect.getSampleRate()));
        // Advances after the effect has run, so each block sees the position of its own first
        // frame: 0, 16, 32 and so on.
        transport.advance (n);

        std::memcpy (left + start, workLeft.get(), sizeof (float) * (size_t) n);
        std::memcpy (right + start, workRight.get(), sizeof (float) * (size_t) n);
    }
}
} // namespace EffectRack
