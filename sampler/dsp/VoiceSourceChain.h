#pragma once

#include "HistoryReader.h"
#include "Ramps.h"
#include "VoiceFilters.h"

#include "DFDSampleReader.h"
#include "filters/AlignedScratchArena.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace qrm
{
/** The three sample layers of a voice and how they start. */
struct LayerStartInfo
{
    std::array<DFDSample::Ptr, 3> samples;   ///< layers 0, 1, 2; each may be none
    std::int64_t layer2Delay = 0;            ///< frames before layer 2 enters (rounded to 16)
    std::int64_t start = 0;                  ///< >= 0: start frame of layer 0, added to the other starts; < 0: silence before all layers
    std::int64_t layer1Start = 0;
    std::int64_t layer2Start = 0;
    std::array<std::int32_t, 3> offsets { 0, 0, 0 };   ///< per layer, handed to the reader
    std::int32_t layer2FadeLength = 0;       ///< frames of layer 2's fade-in (rounded to 4)
    float layer2FadeExponent = 1.0f;         ///< 1.0: linear
    std::array<float, 3> gainsDb { 0.0f, 0.0f, 0.0f };  ///< -100 or less: silent
};

/** Where and how the release sample of a voice starts. */
struct ReleaseStartInfo
{
    std::int64_t delay = 0;                  ///< frames from now to the release
    DFDSample::Ptr sample;                   ///< none: nothing happens
    std::int64_t startFrame = 0;
    float gainDb = 0.0f;
    std::int32_t crossfadeLength = 0;        ///< frames (rounded to 4)
    float crossfadeCurve = 1.0f;             ///< kept with the cross-fade (always the smoothed linear one)
};

/** Frames of the chain's own small buffers, used piece by piece when the block's arena cannot
    lend a whole block: the layers and the release then stay in step, only more slowly. */
inline constexpr int sourceChainFallbackFrames = 64;

/** Arena bytes one read of `frames` frames from a voice source chain takes at most (two float
    buffers, rounded up to the arena's alignment). */
constexpr std::size_t sourceChainScratchBytes (int frames, int alignment = 64) noexcept
{
    const auto bytes = (std::size_t) (frames > 0 ? frames : 0) * sizeof (float);
    const auto a = (std::size_t) alignment;
    return 2 * ((bytes + a - 1) / a * a);
}

/** Up to three sample layers played together with their gains, delays and the layer-2 fade-in. */
class MultiDFDSampleReader : public juce::ReferenceCountedObject
{
public:
    /** Creates the three layer readers (registered with the disk thread). Not on the audio thread. */
    explicit MultiDFDSampleReader (AsyncFileReadManager& manager);

    /** Audio thread: sets the layers up. */
    void startReading (const LayerStartInfo& info) noexcept;

    /** Audio thread: mixes the layers into out[0 .. count); returns the reader status. */
    int read (float* out, int count, AlignedScratchArena& arena) noexcept;

    DFDSampleReader& getLayerReader (int layer) noexcept { return *readers[(size_t) layer]; }
    std::int64_t getLayerDelay() const noexcept { return layerDelay; }
    std::int64_t getLayer2Delay() const noexcept { return layer2Delay; }

private:
    std::int64_t layerDelay = 0;
    std::int64_t layer2Delay = 0;
    FadeInRamp layer2Fade;
    std::array<DFDSampleReader::Ptr, 3> readers;
    float gain0 = 0.0f, gain2 = 0.0f, gain1 = 0.0f;
    alignas (16) std::array<float, 2 * sourceChainFallbackFrames> fallback {};

    int mixLayers12 (float* dst, int n, float* tmp, float* fade, int status) noexcept;
};


/** The whole source of one voice at 48000 Hz: the layers, the cross-fade into a release
    sample, the parallel filter bank and the eight serial peaking filters.

    Everything but construction and destruction runs on the audio thread and allocates nothing;
    scratch buffers (at most two at a time, each of the frames asked for) come from the block's
    arena and go back before read returns, so voices rendered one after another share one arena
    of sourceChainScratchBytes (largest read) bytes whatever their number (maxScratchBytes covers the
    history reader's reads). When the arena cannot lend them, the chain works through the block
    with its own small buffers instead: every layer and the release are always read. */
class MultiDFDSampleReaderWithRelease : public juce::ReferenceCountedObject, public VoiceSource
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MultiDFDSampleReaderWithRelease>;

    /** Arena bytes that the history reader's reads (at most HistoryReader::readAheadLength
        frames) can take: an arena of this size never runs out for any number of voices. */
    static constexpr std::size_t maxScratchBytes = sourceChainScratchBytes (HistoryReader::readAheadLength);

    /** Creates the four readers (three layers and the release). Not on the audio thread. */
    explicit MultiDFDSampleReaderWithRelease (AsyncFileReadManager& manager);
    ~MultiDFDSampleReaderWithRelease() override;

    /** Restarts the whole voice source: layers, no release, filters designed afresh. */
    void startReading (const LayerStartInfo& info, const VoiceFilterBankSettings& bank,
                       const VoiceEqSettings& eq) noexcept;

    /** Arms the release: after its delay the release sample starts and the output cross-fades to it. */
    void startRelease (const ReleaseStartInfo& info) noexcept;

    /** Renders count frames; returns 0 (delivered), 1 (end), 2 (disk failure) or 3 (data late). */
    int read (float* out, int count, AlignedScratchArena& arena) noexcept override;

    /** Restarts on an empty layer block (no samples, default gains and filters). */
    void stopAllLayers() noexcept override;

    std::int64_t getFramesRendered() const noexcept { return framesRendered; }
    const VoiceFilterBank& getFilterBank() const noexcept { return bank; }
    const ReleaseCrossFade& getCrossFade() const noexcept { return crossFade; }
    DFDSampleReader& getReleaseReader() noexcept { return *releaseReader; }
    MultiDFDSampleReader& getLayers() noexcept { return layers; }

private:
    MultiDFDSampleReader layers;
    std::int64_t releaseDelay = 0;
    ReleaseCrossFade crossFade;
    DFDSampleReader::Ptr releaseReader;
    std::int64_t framesRendered = 0;
    float releaseGain = 1.0f;
    VoiceFilterBank bank;
    VoiceSerialEq serialEq;
    alignas (16) std::array<float, sourceChainFallbackFrames> fallback {};

    void mixRelease (float* out, float* rel, int count, int& status) noexcept;
};
} // namespace qrm
