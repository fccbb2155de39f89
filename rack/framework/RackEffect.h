#pragma once

#include "filters/AlignedScratchArena.h"
#include "DlistNode.h"
#include "ParamRecord.h"
#include "RackEffectTypes.h"
#include "UsageCounters.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

class AudioPlugin;

class TSVSerializer;

namespace EffectRack
{
class RackEffectSystem;

/** The host position handed to effects (bpm, ppq, time, playing flag, time signature). */
using PlayPosition = juce::AudioPlayHead::CurrentPositionInfo;

/** The abstract base of every effect of the rack.

    An effect does not own its parameters: the plug-in declares them as its own parameters and
    hands the effect their indices (addParamIndex, in effect-local order); the effect's code
    addresses them by local number 0, 1, 2 ... Local 0 is the on/off switch of every effect whose
    hasOnOffSwitch() answers true; the chain crossfades by it, so no effect reads it itself.

    Life cycle: constructed; setParamHost; addParamIndex for every parameter; registered with the
    chain, which calls handleInit once; then at every prepare of the plug-in the sample rate is
    stored (setSampleRate) in every effect, and prepare and reset run for the effects in the chain;
    an effect that enters the chain later is prepared at the current rate on the editing thread
    before the audio thread sees it; process runs on the audio thread per chain block (16 frames
    in the instrument), in place on two work buffers. An effect that has left the chain is
    released (release) once the audio thread has let it go, so only the chained effects hold their
    buffers. Before its first prepare (or after release) an effect must still take reset and
    process without harm.

    Through its EffectInfoCounter base every effect keeps the process-wide effect-seconds
    collector alive: construct and destroy effects off the audio thread. */
class RackEffect : public juce::ReferenceCountedObject,
                   public DlistNode<RackEffect, 0>,
                   public EffectInfoCounter
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<RackEffect>;

    /** The names of the methods the editor's effect panels call on their slot (defined by the
        editor, editor/panels/EffectGlutBase.h; nothing of it is linked here). */
    struct Data;

    RackEffect();
    ~RackEffect() override;

    //==============================================================================
    // What an effect class overrides.

    /** 70 in every class; nothing calls it. */
    virtual int getFixedNumber() const { return 70; }

    /** The display name of the type table; the base answers empty text. */
    virtual const char* getName() const { return ""; }

    /** True unless the effect has no on/off switch (Cabinets). */
    virtual bool hasOnOffSwitch() const { return true; }

    /** The type identifier of the type table; the base answers 1. */
    virtual int getTypeID() const { return 1; }

    /** Processes one block in place. channels[0] and channels[1] are the chain's left and right
        work buffers (16-byte aligned, room for numSamples rounded up to a multiple of 4);
        channels[2] and [3] are the caller's auxiliary pair, which no effect uses. Temporary
        buffers come from `scratch` and are given back before returning. `position` is the host
        position advanced to the first frame of this block. Audio thread: no allocation, no lock. */
    virtual void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) {}

    /** Writes state that is not held in parameters (only Cabinets has some). */
    virtual void saveExtraState (TSVSerializer& store) {}

    /** Asked before a state load; true in every class. */
    virtual bool acceptsExtraState (const TSVSerializer& store) { return true; }

    /** Reads what saveExtraState wrote. */
    virtual void loadExtraState (const TSVSerializer& store) {}

    /** Clears the DSP state (delay lines, filter memories, envelopes). Audio thread. */
    virtual void reset() {}

    /** Recomputes what depends on the sample rate and sizes the buffers; getSampleRate() already
        holds the rate. Called off the audio thread while the audio thread does not run the effect
        (when it enters the chain, or at the plug-in's prepare while it is in the chain); may
        allocate. */
    virtual void prepare (double sampleRate) {}

    /** Frees what prepare allocated (delay lines, kernels). Called off the audio thread once the
        effect has left the chain and the audio thread no longer runs it; the next prepare makes it
        ready again. Parameters stay bound and keep their values. The base frees nothing. */
    virtual void release() {}

    /** Called once by RackEffectSystem::addEffect after every parameter is bound: install value
        texts and value mappings on the parameter records here. */
    virtual void handleInit() {}

    //==============================================================================
    // Parameters.

    /** The object whose parameters the effect reads and writes (set right after construction). */
    void setParamHost (AudioPlugin* host) noexcept { paramHost = host; }
    AudioPlugin* getParamHost() const noexcept { return paramHost; }

    /** Appends the plug-in index of the next effect-local parameter (construction only). */
    void addParamIndex (int parameterIndex);

    /** Number of effect-local parameters. */
    int getNumParams() const noexcept { return (int) paramIndices.size(); }

    /** The plug-in index of local k; k outside the list maps to the plug-in's parameter 0. */
    int getParamIndex (int k) const noexcept;

    /** The first index ever added (local 0), -1 before any. */
    int getFirstParamIndex() const noexcept { return firstParamIndex; }

    /** The parameter record of local k (see getParamIndex); needs a parameter host. */
    ParamRecord& param (int k) const noexcept;

    /** Raw read: the normalised value of local k (an atomic load; it sees every earlier write). */
    float paramValue (int k) const noexcept;

    /** Raw read of a choice or switch: the step index of local k with its step count. */
    int paramChoice (int k) const noexcept;

    /** Raw read of a switch: on when its step index is 1 (v >= 0.5 for two steps). */
    bool paramSwitch (int k) const noexcept { return paramChoice (k) == 1; }

    /** Mapped read: the parameter's value-mapping function applied to its typed value (a float
        for one label, a bool for two, the step index otherwise). */
    ParamValueUnion paramMapped (int k) const;

    /** Whether the on/off switch (local 0) is on. */
    bool isSwitchOn() const noexcept;

    /** Switch off (when the effect has one), every other parameter to its user default: host told,
        editor not told for the defaults. Not for the audio thread: host listeners are called. */
    void resetToFactorySetting();

    /** Sets the switch to 1 when turnOn or when it is on, else 0 (so false re-announces it),
        telling host and editor. Not for the audio thread: host listeners are called. */
    void updateOnOffSwitch (bool turnOn);

    //==============================================================================
    // Chain bookkeeping (written by the chain and the plug-in's prepare step only).

    /** The host sample rate; NaN before the first prepare. */
    double getSampleRate() const noexcept { return sampleRate; }
    void setSampleRate (double rate) noexcept { sampleRate = rate; }

    /** Readies the effect to run at `rate`: setSampleRate, prepare, a cleared switch crossfade and
        reset. Off the audio thread, while the audio thread does not run the effect (the chain calls
        it when the effect enters the chain or the plug-in prepares). */
    void prepareToRun (double rate);

    /** release(), and the effect counts as unprepared. Same thread rules as prepareToRun. */
    void releaseResources();

    /** The rate of the last prepareToRun, 0 when the effect holds nothing prepared (never
        prepared, or released since). */
    double getPreparedRate() const noexcept { return preparedRate.load(); }

    /** The position in the chain's list of registered effects; -1 before registration. */
    int getIndexInSystem() const noexcept { return indexInSystem; }

    /** Audio time processed so far, in seconds. */
    double getSecondsProcessed() const noexcept { return secondsProcessed; }

    /** Asks the chain to clear the effect's DSP state before its next block (any thread). */
    void requestReset() noexcept { resetRequests.fetch_add (1); }

    /** 1 while the effect is in the chain's pending list. */
    bool isInChain() const noexcept { return inChain.load() != 0; }

    /** The switch crossfade values: target at the last block, level at its last sample. */
    float getSwitchTarget() const noexcept { return switchTarget; }
    float getSwitchLevel() const noexcept { return switchLevel; }

    /** Clears the switch crossfade (the plug-in's prepare step; no block may run). */
    void clearSwitchFade() noexcept { switchTarget = switchLevel = previousSwitchLevel = 0.0f; }

    /** The resets the chain performed (the value of the requests at the last one; -1 none). */
    int getResetsDone() const noexcept { return resetsDone; }
    int getResetRequests() const noexcept { return resetRequests.load(); }

private:
    friend class RackEffectSystem;

    std::atomic<int> inChain { 0 };
    double sampleRate = std::numeric_limits<double>::quiet_NaN();
    double secondsProcessed = 0.0;
    std::atomic<int> resetRequests { 0 };
    int resetsDone = -1;
    float switchTarget = 0.0f;
    float switchLevel = 0.0f;
    float previousSwitchLevel = 0.0f;
    int indexInSystem = -1;
    AudioPlugin* paramHost = nullptr;
    std::vector<int> paramIndices;
    int firstParamIndex = -1;
    std::atomic<bool> hostAnnouncementDue { false };
    std::atomic<double> preparedRate { 0.0 };
    std::atomic<bool> claimedByAudio { false };   // the audio thread has taken it over into its running list

    JUCE_DECLARE_NON_COPYABLE (RackEffect)
};

/** The largest sample magnitude an effect takes in: +120 dBFS, far above any signal the rack
    carries (a guitar through three boosters and an amplifier stays below +60 dBFS) and still
    small enough that squares and cubes of it stay finite in floats. */
inline constexpr float maxSampleMagnitude = 1.0e6f;

/** Sets every sample of channels[0] and channels[1] that is NaN, infinite or larger than
    maxSampleMagnitude to 0. Every effect calls it first in process, and the chain on its input
    and output, so that one bad sample (from a host, a plug-in before ours or a fault upstream)
    cannot lodge in filter memories, delay lines or envelopes and silence or break the rack: the
    block after the bad one sounds as it would have without it. Zero, not a clamp: a clamped
    1e30 would still be a +120 dB click. */
inline void clearBadSamples (float* const* channels, int numSamples) noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        float* samples = channels[ch];
        // Every sample written back (kept or zeroed): a loop the compiler runs four at a time.
        for (int i = 0; i < numSamples; ++i)
            samples[i] = std::abs (samples[i]) <= maxSampleMagnitude ? samples[i] : 0.0f;
    }
}
} // namespace EffectRack
