#pragma once

#include "CabinetIRLibrary.h"
#include "RackEffect.h"

#include <vesk/SpreadConvolver.h>

#include <ostrel/Memory.h>

#include <array>
#include <memory>
#include <vector>

namespace EffectRack
{
/** What a cabinet slot's kernel and its share of the mix were last built from. "Unset" (type -1,
    NaN floats) never compares equal, so the next block rebuilds and re-mixes. */
struct CabinetSlot
{
    bool on = false;
    bool phaseInverted = false;
    int16_t type = -1;
    float delayMs = std::numeric_limits<float>::quiet_NaN();
    float gain = std::numeric_limits<float>::quiet_NaN();
    float pan = std::numeric_limits<float>::quiet_NaN();
};

/** One slot's running convolutions: the slot's response (without its delay or gains) convolved with
    each input side (kernel `slot` of that side's bank), written into a delay ring, read at the
    slot's delay and scaled at the output. */
struct CabinetSlotVoice
{
    std::array<ostrel::AlignedBuffer<float>, 2> rings;   ///< the convolutions' output, ringMask + 1 samples
    float gainLeft = 0.0f, gainRight = 0.0f;             ///< gains reached at the end of the last call
    unsigned delay = 0;                                  ///< delay (samples) reached at the end of the last call
    int16_t builtType = -1;                              ///< response the convolvers hold
    bool running = false;                                ///< convolving (on, or fading out)
};

/** The kernels and convolvers of one Cabinets instance, sized by prepare. */
struct CabinetEffectModel
{
    int processSize = 0;
    unsigned bufferLength = 0;   ///< samples of a delayed slot kernel (buildSlotKernel): 10 ms delay + longest kernel + 15
    unsigned kernelSize = 0;     ///< power of two not below kernelLength: the convolvers' kernel size
    unsigned kernelLength = 0;   ///< the longest response at the running rate (capped)
    unsigned ringMask = 0;       ///< delay rings hold ringMask + 1 samples (a power of two)
    unsigned ringWrite = 0;      ///< next write position of every ring
    double runningRate = 0.0;
    float dryGain = 1.0f;        ///< share of the untouched input reached at the end of the last call
    bool jump = true;            ///< the next call takes every setting at once (after prepare or reset)
    ostrel::AlignedBuffer<float> scratch;
    std::array<ostrel::AlignedBuffer<float>, 2> input;   ///< one sub-block of each side's input
    ostrel::AlignedBuffer<float> convolved;              ///< one sub-block of each slot's convolution
    /** Per side, the four slots' convolutions of that side's input: one history and one set of
        forward transforms, a kernel per slot. */
    std::array<vesk::SpreadConvolverBank, 2> banks;
    std::array<CabinetSlot, 4> slots;
    std::array<CabinetSlotVoice, 4> voices;
    int kernelBuilds = 0;        ///< slot kernels transformed so far (for tests and the bench)
    int remixes = 0;             ///< calls whose gains, delays or slot set changed (ramped over that call)

    /** Largest sub-block process works in. */
    static constexpr int subBlock = 256;
};

/** The rack's loudspeaker-cabinet simulation: four slots, each an impulse response of the cabinet
    library with on, polarity, delay (0-10 ms), level (-24..+6 dB) and pan, each convolved on its own
    at zero latency and mixed per side. With no slot on the audio passes untouched.

    Parameters (effect-local order): type of slots 1, 2; phase 1, 2; on 1, 2; type 3, 4; phase 3, 4;
    on 3, 4; delay 1, 2; level 1, pan 1, level 2, pan 2; delay 3, 4; level 3, pan 3, level 4, pan 4
    (the plug-ins declare them from their effect parameter table). No on/off switch: local 0 is slot 1's type.

    Each slot on runs its own two convolutions (its response at the running rate, without delay or
    gains); their outputs pass a delay ring and are scaled and summed per side. A change of level,
    pan, polarity or on moves the gains linearly over one call, a change of delay cross-fades the
    old and the new read position over one call, and leaving or entering "all off" cross-fades with
    the untouched input: automation costs next to nothing and does not click. A change of response
    rebuilds that slot's kernels.

    Threads: prepare (off the audio thread) sizes everything for the rate and builds the slots'
    kernels for the current responses; process (audio thread) rebuilds a slot's kernels when its
    response changed (conversion to the running rate straight into the preallocated scratch
    buffer, one transform per side): it allocates, plans and locks nothing. The library is shared
    read-only; the kernels belong to the instance.

    Extra state: the four response names under per-instance keys ("GVNAmpCabinet<n>PresetType<k>",
    n the instance number) and, for states read by earlier versions, the shared keys
    "GVNAmpCabinetPresetType<k>". A load reads the instance's keys, else the shared ones, and only
    matches names against the library in memory (never as paths); an unknown name gives entry 0. */
class Cabinets : public RackEffect
{
public:
    /** instanceNumber 1..3 (keys of the extra state); library null: the process-wide library,
        loaded at the first prepare or state call. */
    explicit Cabinets (int instanceNumber = 1, std::shared_ptr<const CabinetEffectModelSharedData> library = {});
    ~Cabinets() override;

    const char* getName() const override { return "Cabinets"; }
    bool hasOnOffSwitch() const override { return false; }
    int getTypeID() const override { return 123482; }
    void process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition& position) override;
    void saveExtraState (TSVSerializer& state) override;
    bool acceptsExtraState (const TSVSerializer&) override { return true; }
    void loadExtraState (const TSVSerializer& state) override;
    void reset() override;
    void prepare (double sampleRate) override;
    void release() override;
    void handleInit() override;

    /** Local parameter numbers of slot k (0..3). */
    static constexpr int typeParam[4] { 0, 1, 6, 7 };
    static constexpr int phaseParam[4] { 2, 3, 8, 9 };
    static constexpr int onParam[4] { 4, 5, 10, 11 };
    static constexpr int delayParam[4] { 12, 13, 18, 19 };
    static constexpr int levelParam[4] { 14, 16, 20, 22 };
    static constexpr int panParam[4] { 15, 17, 21, 23 };

    /** Kernel lengths stay within what the convolver serves in real time. */
    static constexpr unsigned maxKernelSize = 32768;

    /** The shared key and the per-instance key of slot k (1..4). */
    static juce::String legacyKey (int slot);
    juce::String instanceKey (int slot) const;

    const CabinetEffectModel& getModel() const noexcept { return model; }
    const CabinetEffectModelSharedData* getLibrary() const noexcept { return library.get(); }

    /** The delayed, normalised kernel of response `type` (before the slot's gains), as process
        builds it: for tests. Needs a prepared effect. */
    void buildSlotKernel (int type, float delayMs, float* out) const noexcept;

private:
    void ensureLibrary();
    void buildVoice (int slot, int16_t type) noexcept;
    void render (float** channels, int offset, int count, int total, int done, const std::array<float, 4>& targetLeft,
                 const std::array<float, 4>& targetRight, const std::array<unsigned, 4>& targetDelay, float targetDry) noexcept;

    const int instanceNumber;
    std::shared_ptr<const CabinetEffectModelSharedData> library;
    CabinetEffectModel model;
};
} // namespace EffectRack
