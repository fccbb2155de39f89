#pragma once

#include "AmpEqualiser.h"
#include "AmpStages.h"
#include "IRKernelData.h"
#include "RackEffect.h"
#include "ToneStack.h"
#include "dsp/CrossUpSampleProcessor.h"

#include <vesk/FFT.h>

#include <memory>
#include <vector>

namespace EffectRack
{
/** The AMP effect: sixteen amplifier models, each a distortion stage and a tube stage on an
    oversampled copy, a passive tone stack, a speaker impulse response per channel and
    a four-band equaliser with per-model offsets, then a per-model output level.

    Locals: 0 on/off (the chain's), 1 model (choice of 16), 2 drive, 3 low gain, 4 mid frequency,
    5 mid gain, 6 high gain, 7 presence, 8 level.

    A change of the drive (a host's automation step, a preset, a controller) is not smoothed
    through the settings between the old and the new one: some models play louder half-way than at
    either end, and the tube stage's drive and its output level, which make up for each other,
    must belong to one setting. The stages take the new setting at once while copies of them go on
    at the old one; once the stages have settled (driveSettleSeconds) the two are crossfaded over
    driveFadeSeconds. A change during a fade waits for its end. Small moves (driveGlideStep) are
    left to the stages' own smoothing. Steady settings run the stages alone, as before.

    Threads: constructor and prepare off the audio thread (they allocate: stages, filters, kernel
    arrays, convolver set-up); process and reset on the audio thread. process allocates only in a
    block that changes the model (converting that model's response the first time it is used after
    a prepare); it needs blocks whose length is a multiple of 16. */
class AMP : public RackEffect
{
public:
    /** maxFactor: the largest oversampling factor to use; anything but 1, 2, 4 or 8 is taken as
        the largest of those not above it (6 and 7 mean 4). */
    explicit AMP (int maxFactor = 4);
    ~AMP() override;

    const char* getName() const override { return "AMP"; }
    int getTypeID() const override { return 123481; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void reset() override;
    void prepare (double sampleRate) override;
    void release() override;
    void handleInit() override;

    /** After a drive change, how long the stages run at the new setting unheard (their filters
        and the tubes' operating points settle), then how long the crossfade takes. */
    static constexpr double driveSettleSeconds = 0.02;
    static constexpr double driveFadeSeconds = 0.02;

    /** A drive move at most this large (a host's ramp, a controller's step of 1/127) is left to
        the stages' own smoothing: the settings on either side of it play alike, and a knob turned
        by hand goes through every setting anyway. */
    static constexpr float driveGlideStep = 0.02f;

    /** Model index of a normalised choice value: min (floor (16 v), 15). */
    static int modelFromValue (float v) noexcept;

    /** Oversampling factor for a rate: the smallest power of two a with trunc (rate) x a >= 400001,
        at most maxFactor. */
    static int factorForRate (double sampleRate, int maxFactor) noexcept;

    /** Scratch bytes a block of maxFrames needs at a factor (both interleaved buffers). */
    static size_t scratchBytesFor (int maxFrames, int factor, int alignment = 64) noexcept;

    /** Display texts of the drive and band gains, the mid frequency and the level. */
    static juce::String percentText (float v);
    static juce::String midFrequencyText (float v);
    static juce::String levelText (float v);

    int getFactor() const noexcept { return factor; }
    int getMaxFactor() const noexcept { return maxFactor; }
    int getModelIndex() const noexcept { return modelIndex; }
    int getKernelModel() const noexcept { return kernelModel; }
    const AmpEqualiser& getEqualiser() const noexcept { return eq; }
    AMP_IR& getIR() noexcept { return *ir; }
    AmpDspWrapperBase& getTubeStage (int m) noexcept { return *tubeStages[(size_t) m]; }
    AmpDspWrapperBase& getDistStage (int m) noexcept { return *distStages[(size_t) m]; }
    double getTubeRate() const noexcept { return tubeRate; }
    double getDistRate() const noexcept { return distRate; }

private:
    static void addResponses (AMP_IR& responses);
    void loadKernel (int m);
    void processBlock (float** channels, int n, AlignedScratchArena& scratch);

    /** Steps 4-7 of a block (up-sampling, distortion stage, tube stage, down-sampling) on
        interleaved frames: A at the running rate, B at factor x that. */
    void runStages (int m, double* A, double* B, int frames);
    /** The same over a piece of at most 16 frames while the drive fades: the stages at the new
        setting and the fade copies at the old one, their tube outputs crossfaded. */
    void runFade (int m, double* A, double* B, int frames);
    void downSample (double* A, double* B, int frames);
    /** Step 10 as a direct convolution (AmpWide::runResponse) over a ring of each channel's input. */
    void convolveDirect (float* left, float* right, int frames) noexcept;

    int modelIndex = -1;
    float drive = std::numeric_limits<float>::quiet_NaN();   ///< the setting the stages run at

    // A drive change: copies of the distortion stage, the up-sampling filter and the tube stage go
    // on at the old setting while the stages themselves take the new one, and the tube outputs are
    // crossfaded over fadeLength frames (a linear filter, the down-sampling, follows).
    AmpTubeStage fadeTube;
    AmpDistStage fadeDist;
    std::unique_ptr<CrossFixedIIR> fadeUpFilter;
    int fadeDone = 0, fadeStart = 0, fadeLength = 0;
    alignas (16) double fadeB[2 * 16 * 8];   ///< one piece of the fade copies' oversampled frames
    std::vector<AmpDspWrapperBase::Ptr> distStages, tubeStages;
    double distRate = std::numeric_limits<double>::quiet_NaN();
    double tubeRate = std::numeric_limits<double>::quiet_NaN();
    juce::ReferenceCountedObjectPtr<AmpToneStackIirParams> toneStack;
    double toneState[2][3] {};
    std::unique_ptr<AMP_IR> ir;
    std::vector<float> kernelBuffer;   ///< scaled kernel handed to the convolvers, sized in prepare

    // The response as a direct convolution (where the AVX2 or AVX-512 loops run and the response is at
    // most directMaxTaps long). Per channel a ring of ringLength input samples, each written twice
    // (at i and i + ringLength) so that every window is contiguous, from a 64-byte aligned base.
    // A piece's window starts directTaps - 1 samples before its first sample, rounded down to a
    // multiple of 16 (the loop reads aligned): directKernel is the scaled kernel back to front,
    // preceded by directShift zeros (how far the rounding moved the start) and zero-padded to
    // directTaps + 16 taps. The shift changes only when a call is not a multiple of 16 frames;
    // then the kernel is laid out again from kernelBuffer.
    //
    // Only the response's first tailBlock taps (headTaps) run directly; the rest runs in partitions
    // of tailBlock taps through transforms of 2 tailBlock points (uniformly partitioned overlap-save):
    // at the start of every tailBlock outputs, the spectrum of the last 2 tailBlock inputs goes to a
    // ring of tailParts spectra per channel (tailInputs), the sum of each partition's spectrum
    // (tailSpectra, scaled by the inverse transform's 1 / (2 tailBlock)) times the input spectrum
    // as many blocks back is transformed back, and its second half (tailOut) is what the later
    // partitions add to the block's outputs. A new kernel works the running block's tailOut again
    // from the ring. All of it is laid out in prepare; the audio thread runs the plans only.
    static constexpr unsigned directMaxTaps = 2048;
    static constexpr int tailBlock = 128;
    static constexpr int tailFloats = 2 * tailBlock + 16;   ///< one spectrum: tailBlock + 1 complex values, padded to 64 bytes
    bool direct = false;
    int directTaps = 0, headTaps = 0, directShift = 0, ringLength = 0, ringPosition = 0;
    std::vector<float> directKernel, ring[2];
    void layOutDirectKernel (int shift) noexcept;
    int tailParts = 0, tailPosition = 0, tailSlot = 0;
    std::vector<float> tailStore;   ///< tailSpectra, tailInputs (both channels), transform buffers, tailOut (64-byte aligned inside)
    float *tailSpectra = nullptr, *tailInputs[2] {}, *tailTime = nullptr, *tailFrequency = nullptr, *tailOut[2] {};
    struct PlanDeleter { void operator() (vesk::fft_plan* p) const; };
    std::unique_ptr<vesk::fft_plan, PlanDeleter> tailForward, tailInverse;
    void layOutTail();
    void tailSpectraFromKernel() noexcept;
    /** tailOut of both channels from tailInputs (the newest at tailSlot). */
    void workTail() noexcept;
    int kernelModel = -1;
    AmpEqualiser eq;
    int muteCounter = 0, muteLength = 0, muteModel = -1;
    int outputGainModel = -1;
    float outputGain = 1.0f;
    double muteRate = 0.0;
    int factor = -1, downFactor = -1;
    std::unique_ptr<CrossFixedIIR> upFilter, downFilter;
    int maxFactor;
};
} // namespace EffectRack
