#pragma once

#include "HVoice.h"
#include "SIMDProcessor.h"

#include "dsp/ResamplerKernel.h"
#include "dsp/SmoothedParam.h"

#include "AsyncFileReadManager.h"
#include "filters/AlignedScratchArena.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace qrm
{
/** The polyphonic sampler: 64 voices streamed from disk, mixed into eight stereo buses, summed to
    one stereo pair, shaped by a small fixed tone stage and handed to the effect chain.

    The host block (render) is cut into internal blocks through a FIFO of 16-frame granularity,
    which makes a fixed latency of 16 frames. All times are 64-bit frames of the sampler's clock;
    the clock is reset to 0 by prepare. Internal blocks render their parameter changes from the
    clock time of their own first frame, so a change inside a long host block lands at its time.

    Threads: construction, destruction and prepare allocate and run off the audio thread (prepare
    on the thread the host prepares on, never concurrently with render). Everything else runs on
    the audio thread and never allocates, locks or touches files. */
class HSampler : public SIMDProcessor
{
public:
    static constexpr int numVoices = 64;
    static constexpr int numBuses = 8;
    static constexpr int busLength = 2048;
    static constexpr int numMixerLevels = 13;
    static constexpr std::size_t arenaBytes = 20971520;
    static constexpr float outputScale = 4.3096f;
    /** Frames at the end of a stolen voice's 2048-frame tail that are tapered to zero. */
    static constexpr int stealTaper = 256;
    /** The coefficient of the output low-pass never exceeds that of a one-pole at this cut-off,
        so the tone knob at 0 darkens the sound but never freezes the output. */
    static constexpr double minimumToneCutoffHz = 5.0;

    /** Mixer levels: 0..6 bus gains, then these. */
    enum MixerLevel { pitchBendLevel = 7, tuneRatioLevel = 8, sustainLevel = 9, vibratoDepthLevel = 10,
                      vibratoSpeedLevel = 11, attenuationLevel = 12 };

    /** Which voices a sampler builds: all 64, or none for a sampler that only carries input
        through its buses (the effects-only plug-in): it holds no stream rings and no bus
        memory, and startVoice gives -1. */
    enum class Voices { all, none };

    /** Builds the kernels' holder, the arena and the voices, and takes a user of the disk
        thread (the first in the process starts "SampleReadingThread"). Throws std::bad_alloc.
        Not on the audio thread. */
    explicit HSampler (Voices which = Voices::all);
    ~HSampler() override;

    /** Prepares for a sample rate: frees every voice, rebuilds the kernels, resets the clock to 0,
        re-times the parameters, clears the tone stage and the FIFO. Allocates; not on the audio
        thread. The resample level is kept (set it after, from the settings file). */
    void prepare (double sampleRate);

    /** Channel pointers (left, right; either may be null: skipped) and the frames of the next render. */
    void setOutputBuffer (float* const* channels, int length) noexcept;

    /** Renders the frames set by setOutputBuffer into its channels, then forgets the buffer.
        Returns the frame count (0 without a buffer).

        With `captureInput` (the effects-only plug-in) nothing is rendered: channels 0 and 1 of the
        buffer are the input, taken in 16-frame blocks through the effect-chain hook and the
        level-meter hook and written back 16 frames late. No voice, tone stage, output gain or
        fixed voice gain touches them; a missing right channel is taken as silence. */
    int render (bool captureInput = false) noexcept;

    /** Offline rendering: while `flag` is true, a voice whose sample data has not arrived yet waits
        for the disk thread (woken at once, until the read arrives) instead of fading out, so nothing is dropped. Null
        (the default): never wait, as the audio thread must not. Not on the audio thread. */
    void setOfflineWaitFlag (const std::atomic<bool>* flag) noexcept;

    /** Starts a voice at sampler time `time`; steals the earliest-started voice when all are
        busy. Returns the new voice id (always, except -1 from a sampler built without voices). */
    std::int64_t startVoice (const VoiceStartInfo& info, std::int64_t time) noexcept;

    /** Starts the release of the active voice with this id at `time`; nothing for an unknown id. */
    void releaseVoice (std::int64_t voiceId, std::int64_t time, const VoiceReleaseInfo& info) noexcept;

    // Parameter setters (audio thread). Non-finite values are ignored; others are clamped to
    // their control's range. "+16" setters stamp their change 16 frames after `time`.
    void setPitchBend (std::int64_t time, int bend, float downRange, float upRange) noexcept;   // +16
    void setMixerLevel (int index, std::int64_t time, float value) noexcept;                    // +16
    void setAttenuation (std::int64_t time, float amount) noexcept;
    void setOutputGain (std::int64_t time, float gain) noexcept;
    void setSmoothingCutoff (std::int64_t time, float v) noexcept;                              // +16
    void setShapedAmount (std::int64_t time, float v) noexcept;                                 // +16
    void setModeFromTable (std::int64_t time, int index) noexcept;                              // +16

    /** Sets the resample level (0..6; others give 4). Any thread; takes effect at the next internal
        block, with no allocation (all kernels are built by prepare) and no jump in the voices'
        timing (every level plays with the delay of the longest kernel). */
    void setResampleLevel (int level) noexcept { kernels.setResampleLevel (level); }
    int getResampleLevel() const noexcept { return kernels.getResampleLevel(); }

    /** The effect-chain hook: runs in place over the stereo output (left, right), side input
        silent. Empty here. */
    virtual void processEffectRack (float* const* channels, float* const* sideChannels, int frames,
                                    AlignedScratchArena& arena) noexcept;
    /** The level-meter hook: reads the final output. Empty here. */
    virtual void measureOutputLevel (const float* const* channels, int frames) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    /** Sampler time at the start of the next host block. */
    std::int64_t getCurrentTime() const noexcept { return currentTime; }
    /** Sampler time of the next frame to be rendered (start offsets count from here). */
    std::int64_t getRenderTime() const noexcept { return renderTime; }
    int getNumActiveVoices() const noexcept { return activeList.countNodes(); }
    bool isVoiceActive (std::int64_t voiceId) const noexcept;
    const HVoice* findVoice (std::int64_t voiceId) const noexcept;
    const AlignedScratchArena& getArena() const noexcept { return arena; }
    SmoothedParam& getMixerLevel (int index) noexcept { return mixer[(size_t) index]; }

    /** Idle shortcuts (on by default): with no voice the control conversions are skipped, the
        tone stage is skipped over silence while its memories are zero, and settled levels fill
        their blocks (SmoothedParam::setSettledShortcut). Off gives the full work of every block
        (the reference the tests and the bench compare with); the output is the same to the bit
        either way. */
    void setIdleShortcuts (bool on) noexcept;

    /** The process-wide voice-id counter's next value (ids are unique per process). */
    static std::int64_t nextVoiceId() noexcept;

protected:
    void processBlock (bool captureInput, float* const* view, int count) noexcept override;

private:
    void renderControls (int count) noexcept;
    void renderVoices (int count) noexcept;
    void renderToneStage (float* const* view, int count) noexcept;
    bool toneStageIsSilent (const float* const* view, int count) const noexcept;
    void advanceBuses (int count) noexcept;
    void sortActiveVoices() noexcept;
    HVoice* takeFreeVoice (std::int64_t now) noexcept;
    HVoice* findActive (std::int64_t voiceId) const noexcept;
    /** Times from outside are kept within +-2^61 frames (tens of thousands of years), so sums
        and differences of times never overflow. */
    static std::int64_t saneTime (std::int64_t time) noexcept
    {
        constexpr std::int64_t limit = std::int64_t (1) << 61;
        return time < -limit ? -limit : (time > limit ? limit : time);
    }
    static std::int64_t stamp (std::int64_t time) noexcept { return saneTime (time) + 16; }

    Resampler::KernelGroup kernels;
    AsyncFileReadManager::User disk;
    AlignedScratchArena arena { arenaBytes, 64 };

    std::array<SmoothedParam, numMixerLevels> mixer;
    SmoothedParam outputGain, modeAmount, modeGain, shapedGain, smoothingCoefficient;

    // Tone stage: four band-passes per channel
    alignas (16) std::array<float, 4> toneB0 {}, toneA1 {}, toneA2 {}, toneLaneGain {};
    std::array<std::array<float, 4>, 2> toneX1 {}, toneX2 {}, toneY1 {}, toneY2 {};
    std::array<double, 2> smoothingState {};
    bool idleShortcuts = true;
    static constexpr std::array<float, 6> modeTable { 1.0f, 0.3f, 0.0f, 0.4f, 0.7f, 1.0f };

    // Buses: [bus][channel] of busLength frames; `busExtent` frames from the start may be non-zero.
    std::unique_ptr<float[], AlignedDeleter> busMemory;
    std::array<float*, numBuses> busLeft {}, busRight {};
    std::array<int, numBuses> busExtent {};
    std::unique_ptr<float[], AlignedDeleter> sideMemory;
    std::array<float*, 2> side {};

    // Per-block control buffers (taken from the arena for one block)
    VoiceBlockInputs inputs;

    std::array<std::unique_ptr<HVoice>, numVoices> voices;
    DlistNode<HVoice, 0> freeList { false }, activeList { false };
    bool voiceOrderMayHaveChanged = false;   // a voice started since the last sort (ends keep the order)

    float* const* outputChannels = nullptr;
    int outputLength = -1;
    float masterGain = 1.0f, attenuationGain = 1.0f;
    float toneKnob = -1.0f;                  // last tone knob value; -1 until set
    std::int64_t currentTime = -1, renderTime = 0;
    double sampleRate = 44100.0;
};
} // namespace qrm
