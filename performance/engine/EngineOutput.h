#pragma once

#include "ParamPackage.h"

#include "../HPerf.h"

#include <cstdint>

class StrPluck;

/** The engine's output interface: everything the performance engine hands to the sampler. The
    plug-in implements it by forwarding to its sampler object; tests record the calls.

    Every operation is called on the audio thread inside VorlakScriptEngine::processBlock and must
    not allocate, lock, wait or throw. Times are engine times (the 64-bit sample clock); values are
    converted parameter values unless said. */
class EngineOutput
{
public:
    virtual ~EngineOutput() = default;

    /** Starts the voices of a pluck; `previous` is the pluck before it on the string or null. */
    virtual HPerf playPluck (StrPluck* previous, StrPluck& pluck) = 0;

    /** Ends the voices of a pluck with its release articulation (or empty), the articulation of the
        following pluck (or empty), at `time`; `next` is the following pluck or null. */
    virtual void stopPluck (StrPluck& pluck, HPerf release, HPerf following, EngineTime time, StrPluck* next) = 0;

    /** Schedules the pitch bend: 14-bit value, ranges in semitones. */
    virtual void setPitchBend (EngineTime time, int bend, float downRange, float upRange) = 0;

    /** Where the sampler renders this block: eight channel pointers (null for missing channels). */
    virtual void setOutputBuffer (float* const* channels, int numSamples) = 0;

    /** Renders the block into the buffer given last. */
    virtual void renderSampler() = 0;

    /** Per-string volume, string index 0..6. */
    virtual void setMixerLevel (int stringIndex, EngineTime time, float value) = 0;

    virtual void setResonance (EngineTime time, float value) = 0;        ///< "resonance"
    virtual void setSmoothingCutoff (EngineTime time, float value) = 0;  ///< "tone knob"
    virtual void setAttenuation (EngineTime time, float amount) = 0;     ///< 1 - "mod. knob"
    virtual void setSustainKnob (EngineTime time, float value) = 0;      ///< "sus. knob"
    virtual void setOutputGain (EngineTime time, float gain) = 0;        ///< "master vol."
    virtual void setShapedAmount (EngineTime time, float value) = 0;     ///< "vol knob"
    virtual void setModeFromTable (EngineTime time, int mode) = 0;       ///< "pickup"
    virtual void setVibratoSpeed (EngineTime time, float value) = 0;     ///< "vib.speed"
    virtual void setTuneRatio (EngineTime time, float ratio) = 0;        ///< "master tune" as a ratio
    virtual void setVibratoDepth (EngineTime time, float value) = 0;     ///< depth times vibrato controller

    /** Recomputes the latency and reports it to the host when it changed. */
    virtual void updateLatency() = 0;

    /** Publishes a chord name for the editor (the text outlives the call); returns its id. */
    virtual std::int64_t postDisplayText (const char* text) = 0;

    /** Clears the text when it still carries `id`. */
    virtual void clearDisplayText (std::int64_t id) = 0;

    // Noises (the NoiseWrapper operations).

    /** Starts noise `noiseIndex` for the first or second guitar; returns the voice id. */
    virtual std::int64_t playNoise (int noiseIndex, int velocity, EngineTime time, bool firstGuitar, bool doubling) = 0;

    /** Stops the noise voice `expectedVoice` of a slot (the fourth value is not used). */
    virtual void stopNoise (int noiseIndex, std::int64_t expectedVoice, EngineTime time, int unused, bool firstGuitar) = 0;

    /** Stops every noise. */
    virtual void stopAllNoises (EngineTime time) = 0;
};
