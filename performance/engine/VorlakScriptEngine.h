#pragma once

#include "EngineOutput.h"
#include "EngineParameters.h"
#include "FunctionKeyStack.h"
#include "PolyNoteEngine.h"
#include "StringPlayer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

class APlugEventQueue;
struct ParamChange;

/** Key-level note handling: key-down flags and the note operations the block driver calls. */
class MidiNotePreProcessor
{
public:
    virtual ~MidiNotePreProcessor() = default;

    virtual void noteOn (int key, int velocity, EngineTime time) = 0;
    virtual void noteOff (int key, EngineTime time) = 0;
    virtual void allNotesOff (EngineTime) {}

    std::array<bool, 128> keyDown {};
};

/** Integers the engine publishes for the editor (atomic exchanges; the editor polls them). */
struct EngineDisplayFlags
{
    std::atomic<std::int32_t> stopKeyHeld { 0 };
    std::atomic<std::int32_t> techniqueKeysHeld { 0 };
    std::atomic<std::int32_t> key3Held { 0 };
    std::atomic<std::int32_t> key4Held { 0 };
    std::atomic<std::int32_t> specialTechnique { 0 };
    std::atomic<std::int32_t> handPosition { 0 };
};

/** One block's events in time order, as APlugEventQueue::popEvent hands them out. */
class BlockEventSource
{
public:
    virtual ~BlockEventSource() = default;

    /** Takes the next event: kind 0 a parameter change (in `change`), 1 MIDI (in `message`). */
    virtual bool popEvent (int& kind, ParamChange& change, juce::MidiMessage& message, int& position) = 0;
};

/** The performance engine: turns each host block's parameter changes and MIDI into key packages,
    delayed events and calls on its output interface.

    Built with the plug-in (not on the audio thread) with its output, the instrument's parameters,
    the string side and the chord detector, all of which must outlive it. prepare() runs between
    blocks; processBlock() on the audio thread, once per host block. */
class VorlakScriptEngine : public MidiNotePreProcessor, public PolyNoteEngine
{
public:
    VorlakScriptEngine (EngineOutput& output, EngineParameterSource& parameters, StringPlayer& strings,
                        const ChordDetector& detector);
    ~VorlakScriptEngine() override;

    /** Prepare step (not the audio thread): sample rate, function keys cleared, the string side
        prepared, the note engine emptied without stopping, the pools sized, the clock reset to 0
        (the sampler's clock is reset in the same prepare). */
    void prepare (double sampleRate);

    /** One host block (audio thread). */
    void processBlock (juce::AudioBuffer<float>& buffer, BlockEventSource& events, bool transportJustStopped);

    /** The same, reading the plug-in base's block queue. */
    void processBlock (juce::AudioBuffer<float>& buffer, APlugEventQueue& queue, bool transportJustStopped);

    //==============================================================================
    // Note handling.

    void noteOn (int key, int velocity, EngineTime time) override;
    void noteOff (int key, EngineTime time) override;
    void allNotesOff (EngineTime time) override;

    //==============================================================================
    // PolyNoteEngine operations.

    void renewParamPackage() override;
    StopMark* playKeyPackage (MultiKeyPackage& package, EngineTime time, std::int32_t playCode) override;
    void stopKeyPackage (StopMark& mark, EngineTime time, std::int32_t velocityClass) override;
    ParamPackage* currentParamPackage() const noexcept override { return current.get(); }
    void requestPitchBend (int bend, EngineTime time) override;
    AppointedStop* playAppointedString (int string, int fret, int note, EngineTime time, std::int32_t playCode) override;
    void stopAppointedString (AppointedStop& record, EngineTime time) override;

    /** The noise path of non-pitch packages and key clusters: one noise voice, two with doubling,
        at humanised times; the returned mark holds the voices. */
    StopMark* playNoiseWithStopMark (int noiseIndex, int velocity, EngineTime time, ParamPackage& package);

    //==============================================================================
    // State.

    EngineOutput& output() noexcept { return out; }
    const EngineDisplayFlags& display() const noexcept { return displayFlags; }
    EngineDisplayFlags& display() noexcept { return displayFlags; }   ///< the string side publishes the hand position
    const FunctionKeyStack& functionKeys() const noexcept { return fnKeys; }
    double getSampleRate() const noexcept { return sampleRate; }
    EngineTime getSampleClock() const noexcept { return sampleClock; }
    std::int32_t heldCount() const noexcept { return held; }
    float bendRangeDown() const noexcept { return bendDown; }
    float bendRangeUp() const noexcept { return bendUp; }
    EngineTime lastPlayTime() const noexcept { return lastPlay; }

private:
    void readBlockParameters (EngineTime blockStart);
    /** Fires the delayed events due by t, closes a package due by t and hands over the plucks
        starting before t (at block end also the appointed-string requests). */
    void settleTo (EngineTime t, bool blockEnd = false);
    void handleParameter (const ParamChange& change, EngineTime time);
    void applyToPackage (int index, const ParamSnapshot& s);
    void applyToOutput (int index, const ParamSnapshot& s, EngineTime time);
    void handleMidi (const juce::MidiMessage& message, EngineTime time, bool& reset);
    void stopGesture (int velocity, EngineTime time);
    std::int32_t chordWait() const noexcept { return current->chordWaitSamples; }
    std::int32_t releaseLength() const noexcept { return current->releaseSamples (sampleRate); }

    EngineOutput& out;
    EngineParameterSource& params;
    StringPlayer& strings;
    EngineDisplayFlags displayFlags;
    ParamPackage::Ptr current;
    FunctionKeyStack fnKeys;

    EngineTime sampleClock = 0;
    EngineTime blockEnd = 0;
    EngineTime lastPlay = -1;
    double sampleRate = 44100.0;
    float lastSampleStart = -1.0f;
    std::int64_t lastChordWait = -1;
    float bendDown = 12.0f;
    float bendUp = 2.0f;
    float vibratoDepth = 0.0f;
    float vibratoController = 0.0f;
    float mutingFloor = 0.0f;
    float mutingSpan = 0.0f;
    std::int32_t held = 0;
    std::array<std::uint8_t, 6> techniqueKeys {};
};
