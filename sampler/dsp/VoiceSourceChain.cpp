/*
 * Renders a voice's source frames in place: up to three sample layers are summed, cross-faded into
 * a release sample, then run through the parallel bank and the serial filters. Starting sets the
 * delays, gains and readers, and later reads count those delays down, so the timing carries over
 * from block to block. A release must be armed after the start, because starting clears it.
 * Scratch comes from the caller's arena, with small member buffers as the fallback.
 */
#include "VoiceSourceChain.h"
#include "FastPow.h"

#include <algorithm>

namespace qrm
{
namespace
{
// 2^62 frames, about three million years at 48000 Hz, so counting blocks off it never reaches the
// release.
constexpr std::int64_t noRelease = std::int64_t (1) << 62;

void scale (float* x, int n, float g) noexcept
{
    for (int i = 0; i < n; ++i)
        x[i] *= g;
}

void addScaled (float* out, const float* x, int n, float g) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] += x[i] * g;
}

// Reaching the end of a sample is not a failure, so the other layers go on playing after it.
bool isFailure (int status) noexcept
{
    return status == DFDSampleReader::diskFailure || status == DFDSampleReader::dataLate;
}
} // namespace

//==============================================================================
MultiDFDSampleReader::MultiDFDSampleReader (AsyncFileReadManager& manager)
{
    for (auto& r : readers)
        r = new DFDSampleReader (manager);
    layer2Fade.setup (0, 0, 1.0f);
}

void MultiDFDSampleReader::startReading (const LayerStartInfo& info) noexcept
{
    gain0 = decibelsToGain (info.gainsDb[0]);
    gain1 = decibelsToGain (info.gainsDb[1]);
    gain2 = decibelsToGain (info.gainsDb[2]);

    layer2Delay = roundTo16 (std::max<std::int64_t> (info.layer2Delay, 0));
    layer2Fade.setup (0, roundTo4 (std::max<std::int32_t> (info.layer2FadeLength, 0)), info.layer2FadeExponent);

    std::array<std::int64_t, 3> starts;
    if (info.start >= 0)
    {
        // With start 1000 and layer1Start 200, layer 0 begins at frame 1000 and layer 1 at 1200.
        // With start -480 the layers begin at their own starts after 480 frames of silence.
        layerDelay = 0;
        starts = { info.start, info.layer1Start + info.start, info.layer2Start + info.start };
    }
    else
    {
        layerDelay = roundTo16 (-info.start);
        starts = { 0, info.layer1Start, info.layer2Start };
    }

    for (size_t i = 0; i < 3; ++i)
        readers[i]->setSample (info.samples[i], starts[i], info.offsets[i]);
}

int MultiDFDSampleReader::read (float* out, int count, AlignedScratchArena& arena) noexcept
{
    if (count <= 0)
        return readers[0]->read (out, 0);

    // With 480 frames of delay left and a count of 1024, 480 zeros are written and the readers
    // supply the other 544 frames.
    const int d = (int) std::min<std::int64_t> (layerDelay, count);
    layerDelay -= d;
    std::fill (out, out + d, 0.0f);
    float* dst = out + d;
    const int n = count - d;

    int status = DFDSampleReader::ended;
    if (readers[0]->hasSample())
    {
        status = readers[0]->read (dst, n);
        scale (dst, n, gain0);
    }
    else
    {
        std::fill (dst, dst + n, 0.0f);
    }

    if (! isFailure (status) && (readers[1]->hasSample() || readers[2]->hasSample()))
    {
        ScopedArenaFloats scratch (arena, n);
        ScopedArenaFloats fade (arena, scratch ? n : 0);
        if (scratch && fade)
        {
            status = mixLayers12 (dst, n, scratch.get(), fade.get(), status);
        }
        else
        {
            // The arena is short: the same work piece by piece in the chain's own buffers, so
            // that layers 1 and 2 never fall out of step with layer 0.
            constexpr int piece = sourceChainFallbackFrames;
            // 150 frames go as 64, 64 and 22. The status is passed back in, so a failure in one
            // piece ends the loop. The first half of the buffer holds samples, the second half the
            // fade gains.
            for (int done = 0; done < n && ! isFailure (status); done += piece)
                status = mixLayers12 (dst + done, std::min (piece, n - done), fallback.data(), fallback.data() + piece, status);
        }
    }

    if (isFailure (status))
    {
        // One failed layer drops all three: restarting with no samples also clears the delays, so
        // nothing half-started is left for the next read.
        const LayerStartInfo silent;
        startReading (silent);
    }
    return status;
}

int MultiDFDSampleReader::mixLayers12 (float* dst, int n, float* tmp, float* fade, int status) noexcept
{
    if (readers[1]->hasSample())
    {
        const int s1 = readers[1]->read (tmp, n);
        addScaled (dst, tmp, n, gain1);
        // Layer 1 passes on only failures; its normal end leaves the status of layer 0 in place.
        if (isFailure (s1))
            status = s1;
    }

    if (! isFailure (status) && readers[2]->hasSample())
    {
        // A delay of 96 read in pieces of 64 gives 64 zeros, then 32 zeros followed by 32 sample
        // frames.
        const int z = (int) std::min<std::int64_t> (layer2Delay, n);
        layer2Delay -= z;
        std::fill (tmp, tmp + z, 0.0f);
        status = readers[2]->read (tmp + z, n - z);
        scale (tmp, n, gain2);

        layer2Fade.renderGain (fade, n);
        for (int i = 0; i < n; ++i)
            dst[i] += tmp[i] * fade[i];
    }
    return status;
}

//==============================================================================
MultiDFDSampleReaderWithRelease::MultiDFDSampleReaderWithRelease (AsyncFileReadManager& manager)
    : layers (manager), releaseReader (new DFDSampleReader (manager))
{
    crossFade.clear();
    bank.reset();
    serialEq.design (VoiceEqSettings());
}

MultiDFDSampleReaderWithRelease::~MultiDFDSampleReaderWithRelease()
{
    releaseReader = nullptr;     // the release reader first, then the layers (with the member)
}

void MultiDFDSampleReaderWithRelease::startReading (const LayerStartInfo& info,
                                                    const VoiceFilterBankSettings& bankSettings,
                                                    const VoiceEqSettings& eq) noexcept
{
    layers.startReading (info);

    // The reader's delay and the cross-fade's delay are both pushed out of reach, so the layers
    // stay in the output until startRelease replaces both.
    releaseDelay = noRelease;
    crossFade.clear();
    crossFade.delay = noRelease;
    releaseReader->setSample (nullptr, 0, -1);
    releaseGain = 1.0f;
    framesRendered = 0;

    bank.design (bankSettings);
    serialEq.design (eq);
}

void MultiDFDSampleReaderWithRelease::stopAllLayers() noexcept
{
    startReading (LayerStartInfo(), VoiceFilterBankSettings(), VoiceEqSettings());
}

void MultiDFDSampleReaderWithRelease::startRelease (const ReleaseStartInfo& info) noexcept
{
    // Returning before the first assignment leaves a release armed earlier as it was.
    if (info.sample == nullptr)
        return;

    releaseGain = FastPow::dbToGain (info.gainDb);
    releaseDelay = info.delay > 0 ? roundTo16 (info.delay) : 0;
    releaseReader->setSample (info.sample, info.startFrame, -1);

    const std::int64_t length = roundTo4 (std::max<std::int32_t> (info.crossfadeLength, 0));
    const std::int64_t fadeDelay = roundTo16 (info.delay > 0 ? roundTo4 (info.delay) : 0);
    crossFade.start (fadeDelay, length);
}

int MultiDFDSampleReaderWithRelease::read (float* out, int count, AlignedScratchArena& arena) noexcept
{
    if (count <= 0)
        return layers.read (out, count, arena);

    int status = layers.read (out, count, arena);

    {
        // The layers have given their scratch back by now, and this buffer goes back at the
        // closing brace, so no more than two are out at once.
        ScopedArenaFloats scratch (arena, count);
        if (scratch)
        {
            mixRelease (out, scratch.get(), count, status);
        }
        else
        {
            // The arena is short: the release goes piece by piece through the chain's own buffer.
            for (int done = 0; done < count; done += sourceChainFallbackFrames)
                mixRelease (out + done, fallback.data(), std::min (sourceChainFallbackFrames, count - done), status);
        }
    }

    // The filters come after the cross-fade, so they shape the release as well as the layers.
    bank.process (out, count);
    serialEq.process (out, count);
    framesRendered += count;
    return status;
}

void MultiDFDSampleReaderWithRelease::mixRelease (float* out, float* rel, int count, int& status) noexcept
{
    const int z = (int) std::min<std::int64_t> (releaseDelay, count);
    releaseDelay -= z;
    std::fill (rel, rel + z, 0.0f);
    if (releaseReader->hasSample())
    {
        // From here the release's status replaces that of the layers, so layers that have ended do
        // not end the voice while a release sample is set.
        status = releaseReader->read (rel + z, count - z);
        scale (rel + z, count - z, releaseGain);
    }
    else
    {
        std::fill (rel + z, rel + count, 0.0f);
    }
    // Runs even without a release sample, with silence in rel, so the cross-fade sees the same
    // frames as the layers.
    crossFade.process (out, rel, count);
}
} // namespace qrm
