#pragma once

#include "HSampler.h"

#include "../../performance/engine/EngineOutput.h"
#include "../../performance/strings/StrPluck.h"
#include "../library/SamplePick.h"

#include "../../framework/usage/UsageCounters.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

/** The instrument's sampler object: the sampler side of the performance engine's output
    interface. Each pluck becomes a voice on the sampler (articulation key, up to three sample
    layers from the sample patch, pitch, bus and pan, tone and level shaping from the dynamics
    tables and the pluck's parameters, start timing); stops become releases with one of 33
    release types; noises are single samples of the "noise" set on bus 7 remembered in two tables
    of 128 slots (first and second guitar).

    Construction, destruction and prepare (HSampler::prepare) are off the audio thread; every
    output-interface operation runs on the audio thread and allocates nothing, locks nothing.

    The first-guitar pluck becomes the owner of its voice: the voice tells it when it ends, by
    itself or because it was stolen. */
class SamplerKernel : public qrm::HSampler, public GlbPerfCounter, public EngineOutput
{
public:
    static constexpr std::int64_t noNoise = -12345;       ///< a noise slot after construction or stopAllNoises
    static constexpr int noiseBus = 7;
    static constexpr std::int32_t noiseSet = 1600, resonanceSet = 1601, tailSet = 1630;

    /** A kernel playing from `patchUser` (a counted reference is kept; the user must be registered
        with its patch). Not on the audio thread. */
    explicit SamplerKernel (SamplePatch::User::Ptr patchUser);
    ~SamplerKernel() override;

    /** Seeds the kernel's random generator (humanisation of tone and level, tremolo). */
    void setRandomSeed (std::int64_t seed) noexcept { random.setSeed (seed); }

    //==============================================================================
    // Plucks (audio thread).

    /** Starts the voice of a pluck; returns the set played, or empty when the pluck does not
        sound (its voice id is then -2). */
    HPerf playPluck (StrPluck* previous, StrPluck& pluck) override;

    /** Releases the voice of a pluck with the release type chosen from its played set, the
        following set and the release set. Nothing for a pluck marked -2. */
    void stopPluck (StrPluck& pluck, HPerf release, HPerf following, EngineTime time, StrPluck* next) override;

    //==============================================================================
    // Noises (audio thread).

    std::int64_t playNoise (int noise, int velocity, EngineTime time, bool firstGuitar, bool doubled) override;
    void stopNoise (int noise, std::int64_t expectedVoice, EngineTime time, int unused, bool firstGuitar) override;
    void stopAllNoises (EngineTime time) override;

    /** The voice id a noise slot holds (tests, diagnostics). */
    std::int64_t noiseSlot (bool firstGuitar, int noise) const noexcept
    {
        return noise >= 0 && noise < 128 ? noiseSlots[firstGuitar ? 0 : 1][(size_t) noise] : noNoise;
    }

    //==============================================================================
    // Sampler controls (audio thread): forwarded to the sampler with the engine's times.

    void setPitchBend (EngineTime time, int bend, float downRange, float upRange) override;
    void setOutputBuffer (float* const* channels, int numSamples) override;
    void renderSampler() override;
    void setMixerLevel (int stringIndex, EngineTime time, float value) override;
    void setResonance (EngineTime time, float value) override;
    void setSmoothingCutoff (EngineTime time, float value) override;
    void setAttenuation (EngineTime time, float amount) override;
    void setSustainKnob (EngineTime time, float value) override;
    void setOutputGain (EngineTime time, float gain) override;
    void setShapedAmount (EngineTime time, float value) override;
    void setModeFromTable (EngineTime time, int mode) override;
    void setVibratoSpeed (EngineTime time, float value) override;
    void setTuneRatio (EngineTime time, float ratio) override;
    void setVibratoDepth (EngineTime time, float value) override;
    void updateLatency() override {}
    std::int64_t postDisplayText (const char*) override { return ++displayTextId; }
    void clearDisplayText (std::int64_t) override {}

    //==============================================================================
    /** What playPluck decided for a pluck before starting its voice. */
    struct PluckStart
    {
        HPerf played;
        qrm::VoiceStartInfo info;
        std::int64_t time = 0;
        int attackClass = -1;
    };

    /** What stopPluck decided for a pluck before releasing its voice. */
    struct PluckRelease
    {
        qrm::VoiceReleaseInfo info;
        int releaseType = -1;
        bool usesReleaseSample = false;
    };

    /** The attack class, extra delay (frames at 48000 Hz) and extra fade-in (ms) of a played set. */
    struct AttackClass
    {
        int k = 0;
        float extraFrames = 0.0f;
        float extraFadeInMs = 0.0f;
    };
    static AttackClass attackClassOf (HPerf pos, int string, bool samePosition, bool firstShift, bool secondShift) noexcept;

    /** The timing group of an attack class: 0, 1, or -1 for none. */
    static int timingGroupOf (int attackClass) noexcept;

    /** The release type (0 to 32) and whether a release sample is used. */
    static int releaseTypeOf (HPerf played, HPerf release, HPerf following, int string, bool releaseVariant,
                              bool firstShift, bool secondShift, bool samePosition, bool& usesReleaseSample) noexcept;

protected:
    /** Builds the start of a pluck; false when it does not sound (the pluck is then marked -2). */
    bool preparePluck (StrPluck* previous, StrPluck& pluck, PluckStart& out) noexcept;

    /** Builds the release of a pluck; false for a pluck marked -2. */
    bool prepareRelease (StrPluck& pluck, HPerf release, HPerf following, StrPluck* next, PluckRelease& out) noexcept;

    /** Where voices start and end: the sampler; tests observe the records here. */
    virtual std::int64_t launchVoice (const qrm::VoiceStartInfo& info, std::int64_t time) noexcept { return startVoice (info, time); }
    virtual void endVoice (std::int64_t id, std::int64_t time, const qrm::VoiceReleaseInfo& info) noexcept { releaseVoice (id, time, info); }

private:
    /** The tone and level shaping of a pluck, in order: envelope and vibrato times, second layer,
        up/down picking, timbre flag, velocity amount, chord second velocity, random humanisation,
        tension, attack volume, resonator tracking, filter bank and equaliser, transposition skip,
        speed, resonator clearing, output stage. `semitones` is the pluck's shift from the sample. */
    void shapePluck (StrPluck& p, const ParamPackage& pp, HPerf pos, int note, int semitones, qrm::VoiceStartInfo& info,
                     float& speedDelayMs) noexcept;
    void pickNoiseLayer (int noise, qrm::VoiceStartInfo& info, float gainDb) noexcept;
    float rnd() noexcept { return random.nextFloat(); }
    void countPlay (int string, int fret) noexcept;
    static qrm::VoiceReleaseInfo noiseRelease() noexcept;

    std::array<std::array<std::int64_t, 128>, 2> noiseSlots;
    SamplePatch::User::Ptr patch;
    juce::Random random;
    SamplePick pick;
    std::int64_t displayTextId = 0;
};
