// The host's audio callback: prepare, the MIDI pre-pass, the per-message hook, the block, the
// output layout, the level meter, the effect-chain hook and the latency.

#include "VorlakPlugin.h"
#include "VorlakPluginKernel.h"

#include "FftWisdomFile.h"

#include "APlugEventQueue.h"
#include "AppDataFiles.h"
#include "InstrumentParams.h"

#include <cmath>

using namespace gvn::params;

//==============================================================================
#if ! GORVANTH_EFFECTS_ONLY   // the effects-only build has its own (fxplugin/VorlakPluginFx.cpp)
void VorlakPlugin::prepare (int, double rate)
{
    // The diagnostics reports look at their switch and marker on the message thread.
    if (auto* reports = UserInfoCollector::getInstance())
        reports->triggerAsyncUpdate();

    kernel->prepare (rate);
    resetForPrepare();
    engine->prepare (rate);
    rack->prepareEffects (rate);

    // Tempo carries over from lastValidTempo and the meter starts at 4/4, so the transport is
    // usable before any play head has been read. With wasPlaying false, the first block cannot
    // report a stop.
    transport = {};
    transport.bpm = lastValidTempo;
    transport.timeSigNumerator = 4;
    transport.timeSigDenominator = 4;
    wasPlaying = false;
    loopProgress = { 0, rate };

    pendingLatency.store (computeLatency (rate));
    setLatencySamples (pendingLatency.load());

    // The level is read back from the stored configuration, where the setResampleLevel method puts
    // each valid choice, so it holds across a new prepare.
    kernel->setResampleLevel (ConfigOnMyComputer::GetResampleLevel());
    // The kernel gets the address of the flag, not its value; process() then only has to store
    // into offlineWait for each block.
    kernel->setOfflineWaitFlag (&offlineWait);
    FftWisdomFile::saveIfChanged();   // the chain's transforms are planned by now
}
#endif

//==============================================================================
void VorlakPlugin::preprocessMidi (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Order matters: loop notes and editor keys go into the buffer first, so that updateKeyDisplay
    // sees them together with the host's own events.
    playLoopIntoBlock (loopPreview.getState(), loopProgress, transport, lastValidTempo, buffer.getNumSamples(), midi);
    keyboardToMidi (midi);
    updateKeyDisplay (midi);
}

// Each input cell packs a change counter in its upper 16 bits and a value in the lower 16. An
// event is made only when the counter differs from lastSeen, so the same value sent twice still
// counts as two changes if a block runs between them; of several changes between two blocks only
// the latest is seen. lastSeen holds keys at 0 to 127, controllers at 128 to 255 and the pitch
// wheel at 256. Events go out on channel 1 at the block's first sample.
void VorlakPlugin::keyboardToMidi (juce::MidiBuffer& midi) noexcept
{
    for (int k = 0; k < 128; ++k)
    {
        const auto entry = keyInput[(size_t) k].load();
        const auto counter = (std::int16_t) ((std::uint32_t) entry >> 16);
        if (counter == lastSeen[(size_t) k])
            continue;
        lastSeen[(size_t) k] = counter;
        // Adding 116 modulo 128 takes 12 off the key index: cell 72 gives note 60, and cells 0 to
        // 11 wrap round to notes 116 to 127. updateKeyDisplay applies the opposite shift.
        const int note = (k + 116) & 127;
        const int velocity = entry & 0xFFFF;
        // The whole lower half is compared with the release mark before any masking. A velocity of
        // 0 is raised to 1, because a note-on with velocity 0 means note-off in MIDI; 200 is cut
        // to 127.
        if (velocity == released)
            midi.addEvent (juce::MidiMessage::noteOff (1, note, (juce::uint8) 0), 0);
        else
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) (velocity <= 1 ? 1 : std::min (velocity & 0xFF, 127))), 0);
    }
    for (int c = 0; c < 128; ++c)
    {
        const auto entry = controllerInput[(size_t) c].load();
        const auto counter = (std::int16_t) ((std::uint32_t) entry >> 16);
        if (counter == lastSeen[(size_t) (128 + c)])
            continue;
        lastSeen[(size_t) (128 + c)] = counter;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, c, entry & 0x7F), 0);
    }
    const auto bend = pitchBendInput.load();
    const auto counter = (std::int16_t) ((std::uint32_t) bend >> 16);
    if (counter != lastSeen[256])
    {
        lastSeen[256] = counter;
        // The mask keeps the 14 bits of a pitch wheel message, 0 to 16383 with the centre at 8192.
        midi.addEvent (juce::MidiMessage::pitchWheel (1, bend & 0x3FFF), 0);
    }
}

void VorlakPlugin::updateKeyDisplay (const juce::MidiBuffer& midi) noexcept
{
    // Steps the counter in the upper half and puts the on/off state in bit 0: 0x00030001 switched
    // off becomes 0x00040000. Unsigned arithmetic lets the counter wrap from 0xFFFF to 0. Load and
    // store are separate steps, so this needs to be the only writer of the cell.
    const auto bump = [] (std::atomic<std::int32_t>& entry, bool on)
    {
        const auto old = (std::uint32_t) entry.load();
        entry.store ((std::int32_t) ((((old >> 16) + 1u) << 16) | (on ? 1u : 0u)));
    };
    for (const auto meta : midi)
    {
        // Shorter messages, such as program changes, are skipped, which keeps the reads of data[1]
        // and data[2] within the message.
        if (meta.numBytes < 3)
            continue;
        const auto status = meta.data[0] & 0xF0;
        // Notes above 115 have no cell, since adding 12 would pass index 127. A note-on with
        // velocity 0 shows as off. Controllers 120 (all sound off) and 123 (all notes off) release
        // the whole display. The channel is ignored.
        if ((status == 0x80 || status == 0x90) && meta.data[1] <= 115)
            bump (keyDisplay[(size_t) (meta.data[1] + 12)], status == 0x90 && meta.data[2] > 0);
        else if (status == 0xB0 && (meta.data[1] == 120 || meta.data[1] == 123))
            for (auto& e : keyDisplay)
                bump (e, false);
    }
}

void VorlakPlugin::handleMidiMessage (const juce::MidiMessage& message)
{
    if (message.isPitchWheel())
    {
        // Scales 0 to 16383 onto 0 to 1, so a wheel at rest (8192) reads just above 0.5, not 0.
        const float v = (float) message.getPitchWheelValue() / 16383.0f;
        pitchBend.store (v);
        whammyBar.store (v * 1.0f);
    }
    else if (message.isControllerOfType (1))
    {
        modWheel.store ((float) message.getControllerValue() / 127.0f);
    }
}

//==============================================================================
bool VorlakPlugin::readHostPosition() noexcept
{
    // Becomes true only in the block where the host goes from playing to stopped. Without a play
    // head it stays false and the transport keeps its previous contents.
    bool justStopped = false;
    if (auto* head = getPlayHead())
    {
        transport = EffectRack::BlockTransport::fromHost (head->getPosition());
        // A tempo that is 0, negative or not a number keeps the last valid one; a meter with a
        // 0 in it reads as 4/4, so nothing downstream divides by zero.
        if (std::isfinite (transport.bpm) && transport.bpm > 0.0 && transport.bpm < 10000.0)
            lastValidTempo = transport.bpm;
        else
            transport.bpm = lastValidTempo;
        if (transport.timeSigNumerator <= 0 || transport.timeSigDenominator <= 0)
        {
            transport.timeSigNumerator = 4;
            transport.timeSigDenominator = 4;
        }
        // In these two cases the song position is replaced by NaN, so whatever reads ppqPosition
        // must cope with a value that is not a number.
        if (wrapperType == wrapperType_Standalone || wrapperType == wrapperType_Undefined)
            transport.ppqPosition = std::numeric_limits<double>::quiet_NaN();
        hostTempo.store ((float) transport.bpm);
        hostTempoDouble.store (transport.bpm);
        // Has to come before wasPlaying is overwritten, or the change could not be detected.
        justStopped = ! transport.isPlaying && wasPlaying;
        wasPlaying = transport.isPlaying;
    }
    return justStopped;
}

void VorlakPlugin::layOutOutputChannels (juce::AudioBuffer<float>& buffer) noexcept
{
    // 0/1 master, 2 = left copy, 3 and 4 silent, 5 = right copy, the rest silent.
    const int k = buffer.getNumChannels();
    const int n = buffer.getNumSamples();
    // Each channel is tested against the count separately, so any layout works: stereo passes
    // unchanged, and four channels get the left copy and one silent channel.
    if (k >= 3)
        buffer.copyFrom (2, 0, buffer, 0, 0, n);
    if (k >= 4)
        buffer.clear (3, 0, n);
    if (k >= 5)
        buffer.clear (4, 0, n);
    if (k >= 6)
        buffer.copyFrom (5, 0, buffer, 1, 0, n);
    for (int c = 6; c < k; ++c)
        buffer.clear (c, 0, n);
}

void VorlakPlugin::measureOutputLevel (const float* const* channels, int frames) noexcept
{
    // With no frames, or a null channel below, the previous level stays in place.
    if (frames < 1)
        return;
    for (int c = 0; c < 2; ++c)
    {
        const float* x = channels[c];
        if (x == nullptr)
            continue;
        float sum = 0.0f;
        for (int i = 0; i < frames; i += 4)
            sum += x[i] * x[i];
        outputLevel[(size_t) c].store (std::sqrt (sum / (float) frames * 0.25f));
    }
}

#if ! GORVANTH_EFFECTS_ONLY
void VorlakPlugin::process (juce::AudioBuffer<float>& buffer, APlugEventQueue& queue)
{
    // The position is read first because the rack and the engine both use its result in this same
    // block.
    const bool justStopped = readHostPosition();

    buffer.clear();
    offlineWait.store (isNonRealtime());
    if (offlineWait.load())
        waitForLibraryOffline();

    rack->beginHostBlock (transport);
    engine->processBlock (buffer, queue, justStopped);

    const int k = buffer.getNumChannels();
    const int n = buffer.getNumSamples();

    // The engine has already run the block and taken its events; until the counter is exactly 100
    // only the sound is dropped.
    auto* shared = samplePatch();
    if (shared == nullptr || shared->loadCounter.load() != 100)
        buffer.clear();

    // A fault upstream (a NaN that slipped into an effect's state) costs one silent block: the
    // chain's effects start again from clean state.
    bool finite = true;
    // A finite sample times zero is zero, while infinity or NaN gives NaN, which then stays in the
    // sum. One comparison thus checks a whole channel. This relies on strict floating-point rules:
    // under fast-math the product may be folded to zero. Two channels are enough, as the others
    // are filled from them or cleared later.
    for (int c = 0; c < std::min (k, 2) && finite; ++c)
    {
        const float* x = buffer.getReadPointer (c);
        float sum = 0.0f;
        for (int i = 0; i < n; ++i)
            sum += x[i] * 0.0f;
        finite = sum == 0.0f;
    }
    if (! finite)
    {
        buffer.clear();
        std::array<EffectRack::RackEffect*, EffectRack::RackEffectSystem::maxChainLength> running {};
        const int count = rack->copyRunningList (running);
        for (int i = 0; i < count; ++i)
            running[(size_t) i]->requestReset();
        nonFiniteBlocks.fetch_add (1);
    }

    // Runs after both silencing steps, so the copies in channels 2 and 5 carry the final signal.
    layOutOutputChannels (buffer);
    announceToHost();
}

void VorlakPlugin::waitForLibraryOffline() noexcept
{
    // Offline nobody listens in real time, and a block that passes while the library is still
    // loading loses its notes (a host's export started right after the plug-in was made would be
    // silent). So the block waits for the load, as the voices wait for the disk thread, but for
    // at most libraryWaitLimitMs in the plug-in's life: a loader that waits for the user to choose
    // a folder, or never ends, costs one bounded wait, not one per block.
    auto* shared = samplePatch();
    if (shared == nullptr || libraryWaitLeftMs <= 0)
        return;
    auto last = juce::Time::getMillisecondCounter();
    for (;;)
    {
        const auto counter = shared->loadCounter.load();
        // Only 0 to 99 counts as loading; a negative counter ends the wait as well as a finished
        // load.
        if (counter < 0 || counter >= 100 || libraryWaitLeftMs <= 0)
            return;
        juce::Thread::sleep (2);
        const auto now = juce::Time::getMillisecondCounter();
        // At least 1 ms is charged per turn, so the budget runs out even if the clock stands
        // still. The unsigned difference stays right when the millisecond counter wraps.
        libraryWaitLeftMs -= (int) juce::jmax (1u, now - last);
        last = now;
    }
}

//==============================================================================
long long VorlakPlugin::leadInFrames (double rate, float sampleStart) noexcept
{
    // Written as a negated comparison so that NaN is caught along with zero and negative rates.
    if (! (rate > 0.0) || ! std::isfinite (rate))
        return 0;
    // Each unit of sampleStart takes 30 ms off the lead-in, down to zero at the least. At 48000 Hz
    // a rise of 0.5 removes 15 ms, or 720 frames. A non-finite value counts as 0 and leaves the
    // full lead-in.
    const double pre = std::max (0.0, libraryLeadInMs - 30.0 * (std::isfinite (sampleStart) ? (double) sampleStart : 0.0));
    return (long long) (rate * pre / 1000.0);
}

int VorlakPlugin::computeLatency (double rate) const noexcept
{
    if (! (rate > 0.0) || ! std::isfinite (rate))
        return reportedLatencyAtStart;
    const float s = parameter (InstrumentParam::sampleStart).value.load();
    const auto& chord = parameter (InstrumentParam::chordDetectTime);
    // The converter turns the stored choice into milliseconds; without one the detection time
    // counts as zero.
    float d = chord.converter ? chord.converter (ParamConversion::typedValue ({ chord.value.load(), chord.numChoices() })).f : 0.0f;
    if (! std::isfinite (d) || d < 0.0f)
        d = 0.0f;
    // A detection time of 10 ms at 48000 Hz adds 480 frames to the lead-in, plus the fixed 16. The
    // sum is kept in 64 bits and limited before it is narrowed to int.
    const auto latency = leadInFrames (rate, s) + (long long) ((double) d * rate / 1000.0) + 16;
    return (int) juce::jlimit (0LL, (long long) std::numeric_limits<int>::max() / 2, latency);
}

void VorlakPlugin::updateLatency() noexcept
{
    // The host hears of it at the end of the block (announceToHost).
    pendingLatency.store (computeLatency (sampleRate.load()));
}

//==============================================================================
HPerf VorlakPlugin::Kernel::playPluck (StrPluck* previous, StrPluck& pluck)
{
    // Strings count from 1 in the pluck but from 0 in the plug-in's bookkeeping, with -1 for a
    // pluck that has no string.
    const int string = pluck.position.string == StringFret::noString ? -1 : (int) pluck.position.string - 1;
    plugin.notePluck (1, pluck.velocity, string, pluck.position.fret, pluck.serial);
    return SamplerKernel::playPluck (previous, pluck);
}

void VorlakPlugin::Kernel::stopPluck (StrPluck& pluck, HPerf release, HPerf following, EngineTime time, StrPluck* next)
{
    // A pluck without a string has no string entry to end. The serial tells the bookkeeping which
    // pluck is meant, matching the one given to notePluck.
    if (pluck.position.string != StringFret::noString)
        plugin.notePluckEnded ((int) pluck.position.string - 1, pluck.serial);
    SamplerKernel::stopPluck (pluck, release, following, time, next);
}

void VorlakPlugin::Kernel::processEffectRack (float* const* channels, float* const* side, int frames,
                                              AlignedScratchArena& arena) noexcept
{
    // The rack is called even when bypassed and receives the flag, so it still sees every block
    // passed here. The first two channels must exist; a missing side input is passed as two null
    // pointers.
    const bool bypassAll = plugin.parameter (InstrumentParam::bypassAllEffects).value.load() >= 0.5f;
    plugin.rack->process (channels[0], channels[1], side != nullptr ? side[0] : nullptr, side != nullptr ? side[1] : nullptr,
                          frames, arena, bypassAll, plugin.transport);
}

void VorlakPlugin::Kernel::measureOutputLevel (const float* const* channels, int frames) noexcept
{
    plugin.measureOutputLevel (channels, frames);
}
#endif
