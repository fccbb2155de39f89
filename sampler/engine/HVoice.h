#pragma once

#include "VoiceInfo.h"

#include "dsp/HistoryReader.h"
#include "dsp/Ramps.h"
#include "dsp/ResamplerKernel.h"
#include "dsp/VibratoCurves.h"
#include "filters/IirFilter.h"

#include "DlistNode.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace qrm
{
/** The block-wide inputs of the voices, one value per frame of the block (resonator offsets:
    four per frame), and the bus buffers they mix into. */
struct VoiceBlockInputs
{
    const float* pitchBend = nullptr;        ///< ratio 2^(semitones/12)
    const float* tuneRatio = nullptr;
    const float* sustain = nullptr;
    const float* vibratoDepth = nullptr;
    const float* vibratoSpeed = nullptr;
    const float* resonatorOffsets = nullptr; ///< dB, four lanes per frame
    float* const* busLeft = nullptr;         ///< eight buses
    float* const* busRight = nullptr;
    bool pitchBendIsUnity = false;           ///< every frame of pitchBend is exactly 1
    bool tuneRatioIsUnity = false;           ///< every frame of tuneRatio is exactly 1
    bool resonatorOffsetsAreZero = false;    ///< every resonator offset of the block is 0
    bool vibratoDepthIsZero = false;         ///< every frame of vibratoDepth is exactly 0 (either sign)
    bool sustainIsOne = false;               ///< every frame of sustain is exactly 1
};

/** One of the sampler's 64 voices: a streamed source chain, resampled to the running rate,
    shaped and panned into the left and right buffers of its bus.

    Every method but construction and destruction runs on the audio thread and allocates
    nothing; per-block buffers come from the sampler's arena. A voice renders in three passes
    per block (prepareControls, resample, finishBlock), each called for every active voice
    before the next. */
class HVoice : public DlistNode<HVoice, 0>
{
public:
    /** Creates the source chain (four streaming readers, registered with the disk thread) and
        the vibrato generator. Not on the audio thread. */
    HVoice (AsyncFileReadManager& disk, std::int64_t id);
    ~HVoice();

    HVoice (const HVoice&) = delete;
    HVoice& operator= (const HVoice&) = delete;

    /** Stores the running rate; resets the reading position and history; marks the voice finished. */
    void prepare (double sampleRate) noexcept;

    /** Starts the voice at sampler time `startTime` (a multiple of 4) when the next internal
        block begins at `blockTime`; reads 2048 frames ahead. */
    void start (const VoiceStartInfo& info, std::int64_t startTime, std::int64_t blockTime,
                std::int64_t newId, AlignedScratchArena& arena) noexcept;

    /** Schedules the release at sampler time `time`. */
    void release (std::int64_t time, const VoiceReleaseInfo& info) noexcept;

    /** Sets the second fade for a steal: 2000 frames from the voice's position at `now`. */
    void scheduleStealFade (std::int64_t now) noexcept;

    /** Control pass for n frames of the block; returns true while the voice goes on. */
    bool prepareControls (const VoiceBlockInputs& in, int n, AlignedScratchArena& arena) noexcept;

    /** Resampling pass with the group's kernel at the current resample level. */
    void resample (const Resampler::KernelGroup& kernels, AlignedScratchArena& arena) noexcept;

    /** Finishing pass; returns true while the voice goes on (false: back to the free list). */
    bool finishBlock (AlignedScratchArena& arena) noexcept;

    /** Marks the voice finished and free of its source, history, release and owner. */
    void reset() noexcept;

    /** Lets the voice's readers wait for late data while `flag` is true (offline rendering that
        must not drop data); null: never wait. Not on the audio thread. */
    void setOfflineWaitFlag (const std::atomic<bool>* flag) noexcept;

    /** Tells the owner (once) that the voice has ended, clearing the link first; nothing when the
        owner is gone or was told already. */
    void notifyOwnerOfEnd() noexcept;

    std::int64_t getId() const noexcept { return id; }
    std::int64_t getStartTime() const noexcept { return startTime; }
    int getBus() const noexcept { return bus; }
    bool isFinished() const noexcept { return finished; }
    std::int64_t getRenderedFrames() const noexcept { return renderedFrames; }
    std::int64_t getReleaseFrame() const noexcept { return releaseFrame; }
    bool hasReleaseStarted() const noexcept { return releaseStarted; }
    const FadeOutRamp& getFirstFade() const noexcept { return firstFade; }
    const FadeOutRamp& getSecondFade() const noexcept { return secondFade; }

    /** Frames of silence a voice still waits, counted from the next block. */
    std::int64_t getStartOffset() const noexcept { return startOffset; }

    static constexpr std::int64_t never = FadeOutRamp::never;

    /** Source frames from the voice's reading position at its release frame to where its release
        sample starts: at least how far the source can run ahead of the voice (the read-ahead, one
        history window and the interpolation taps), so the release start never depends on where
        the internal blocks fell. */
    static constexpr std::int64_t releaseSourceLead = HistoryReader::readAheadLength + SIMDHistoryBuffer::blockLength + 64;

private:
    struct Buffers
    {
        float* pitch = nullptr;
        float* segment = nullptr;
        float* signal = nullptr;
    };

    void renderPitch (const VoiceBlockInputs& in, int m, int e, AlignedScratchArena& arena) noexcept;
    void runResonators (float* x, int e) noexcept;
    void runFilters (float* x, int e, AlignedScratchArena& arena) noexcept;
    /** The gain envelope of the block into g; true (g left unwritten) when every frame of it is
        one value, given in `flat`. */
    bool renderGain (float* g, int e, float& flat) noexcept;
    void returnBuffers (AlignedScratchArena& arena) noexcept;
    int frames (double ms) const noexcept;

    // Identity and routing
    std::int64_t id = 0;
    std::int64_t startTime = 0;
    int bus = 0;
    float pan = 0.0f;
    bool plain = false, useTuneRatio = true, vibrato = true, followPitchBend = true;
    bool finished = true;
    LinkedWeakPtr<VoiceStopReactor> owner;

    // Source, position and history
    MultiDFDSampleReaderWithRelease::Ptr source;
    HistoryReader history;
    Resampler::ReadPosition position;
    double rate = 44100.0, stepBase = 48000.0 / 44100.0;
    std::int64_t startOffset = 0;
    int framesThisBlock = -1;
    std::int64_t renderedFrames = 0;

    // Release
    std::int64_t releaseFrame = never;
    bool releaseStarted = false;
    ReleaseStartInfo pendingRelease;

    // Pitch
    CrudeVibCurveGenerator vibGenerator;
    FadeInRamp vibSpeedEnv, vibDepthEnv;
    float vibratoRange = 5.6f;
    std::int64_t pitchFrame = 0;             // voice frames through the control pass
    std::int64_t scoopUp = 0, scoopDown = 0, driftFrames = 0;
    bool scoop = false, drift = false;
    double pitchRatio = 1.0, glideStart = 1.0;
    std::int64_t glideDelay = 0, glideLength = 0;

    // Harmonic resonators (lanes: harmonics 1..4)
    std::array<float, 4> resTracking {}, resGain {}, resX1 {}, resX2 {}, resY1 {}, resY2 {};
    float resQ = 8.0f, playedFundamental = 440.0f;
    bool resonatorOnly = false;

    // Filters
    bool bypassFilters = true, hasTone = false;
    ButterworthFilter toneFilter, darkenFilter;
    IirCascadeState toneState, darkenState;
    ReleaseCrossFade darkenFade;

    // Gain envelope
    std::int64_t startDelay = 0, fadeInLength = 0, envFrame = 0;
    float accentLevel = 1.0f, accentBase = 1.0f, accentPeak = 1.0f, accentStep = 0.0f;
    std::int64_t accentHold = 0;
    FadeOutRamp firstFade, secondFade;
    bool dampOn = false;
    std::int64_t dampDelay = 0;
    float dampStep = 0.0f, dampLevel = 1.0f;
    std::array<float, 4> slew {};
    float slewStep = 1.0f, smoothK = 0.0f, smoothY = 0.0f;
    std::int64_t tail = 0;

    // This block
    const VoiceBlockInputs* inputs = nullptr;
    int firstFrame = 0;
    Buffers buf;
    int bufFrames = 0;
};
} // namespace qrm
