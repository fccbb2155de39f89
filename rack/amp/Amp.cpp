#include "Amp.h"

#include "AmpImpulseResponses.h"
#include "dsp/WideLoops.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace EffectRack
{
namespace
{
constexpr int chunk = 16;   // convolver process size

// Equaliser bands: fixed frequency (band 2: from the Mid Freq knob) and Q.
constexpr double bandFrequency[4] { 200.0, 550.0, 2400.0, 5500.0 };
constexpr double bandQ[4] { 0.6, 0.3, 0.5, 0.88 };
} // namespace

AMP::AMP (int maxFactorSetting)
    : fadeTube (ampModels()[0].tube),
      fadeDist (ampModels()[0].dist),
      toneStack (new AmpToneStackIirParams()),
      ir (std::make_unique<AMP_IR>()),
      maxFactor (CrossUpSampleProcessor::factorFromSetting (maxFactorSetting))
{
    distStages.reserve (numAmpModels);
    tubeStages.reserve (numAmpModels);
    for (int m = 0; m < numAmpModels; ++m)
        distStages.push_back (makeAmpDistStage (m));
    for (int m = 0; m < numAmpModels; ++m)
        tubeStages.push_back (makeAmpTubeStage (m));

    addResponses (*ir);

    for (int b = 0; b < 4; ++b)
    {
        eq.bands[(size_t) b].frequency = bandFrequency[b];
        eq.bands[(size_t) b].Q = bandQ[b];
    }
}

AMP::~AMP() = default;

void AMP::addResponses (AMP_IR& responses)
{
    for (const auto& r : ampImpulseResponses())
        responses.addSharedIR (r.name, r.samples->data(), (unsigned) r.samples->size(), AmpImpulseResponse::rate);
}

void AMP::release()
{
    // The responses at the running rate and the convolvers are the large part (2.6 MB at
    // 48 kHz): a fresh, unprepared set; the next prepare converts and sizes them again.
    auto fresh = std::make_unique<AMP_IR>();
    addResponses (*fresh);
    ir = std::move (fresh);
    std::vector<float>().swap (kernelBuffer);
    std::vector<float>().swap (directKernel);
    for (auto& r : ring)
        std::vector<float>().swap (r);
    std::vector<float>().swap (tailStore);
    tailSpectra = tailTime = tailFrequency = nullptr;
    tailInputs[0] = tailInputs[1] = tailOut[0] = tailOut[1] = nullptr;
    tailParts = 0;
    direct = false;
    kernelModel = -1;
}

int AMP::modelFromValue (float v) noexcept
{
    if (! (v > 0.0f))
        return 0;
    return std::min ((int) std::floor (16.0f * v), numAmpModels - 1);
}

int AMP::factorForRate (double sampleRate, int maxFactor) noexcept
{
    const double r = std::isfinite (sampleRate) ? std::trunc (sampleRate) : 0.0;
    int a = 1;
    while (a < 8 && r * a < 400001.0)
        a *= 2;
    if (r * a < 400001.0)
        a = 16;   // any factor above the largest allowed one
    return std::min (a, CrossUpSampleProcessor::factorFromSetting (maxFactor));
}

size_t AMP::scratchBytesFor (int maxFrames, int factor, int alignment) noexcept
{
    const auto round = [alignment] (size_t n) { return (n + (size_t) alignment - 1) / (size_t) alignment * (size_t) alignment; };
    const size_t frames = (size_t) std::max (maxFrames, 0);
    return round (2 * frames * sizeof (double)) + round (2 * frames * (size_t) std::max (factor, 1) * sizeof (double));
}

juce::String AMP::percentText (float v) { return juce::String (100.0 * v, 2) + "%"; }

juce::String AMP::midFrequencyText (float v)
{
    const double f = 200.0 + 2800.0 * (double) v * v * v;
    if (f < 1000.0)
        return juce::String (f, 1) + " Hz";
    return juce::String (f / 1000.0, 1) + "kHz";
}

// The display shows the knob as -6..+6 dB around its centre, while the equaliser applies
// 24 v - 15 dB (-3 dB at the centre): the display is the knob position, not the applied level.
juce::String AMP::levelText (float v) { return juce::String (12.0 * v - 6.0, 2) + " dB"; }

void AMP::handleInit()
{
    for (int k : { 2, 3, 5, 6, 7 })
        param (k).textFunction = [] (const ParamNormalizedValue& v) { return percentText (v.value); };
    param (4).textFunction = [] (const ParamNormalizedValue& v) { return midFrequencyText (v.value); };
    param (8).textFunction = [] (const ParamNormalizedValue& v) { return levelText (v.value); };
}

void AMP::prepare (double R)
{
    // 1. Responses and convolvers.
    if (! (R == ir->getRunningRate()))
    {
        ir->prepare (R);
        unsigned K = 1;
        while (K < ir->getMaxKernelLength())
            K *= 2;
        K = std::max<unsigned> (K, chunk);
        ir->left->init (chunk, K, 0, 0, 0, 0);
        ir->right->init (chunk, K, 0, 0, 0, 0);
        kernelBuffer.assign (ir->getMaxKernelLength(), 0.0f);
        kernelModel = -1;

        directTaps = (int) (ir->getMaxKernelLength() + 15) / 16 * 16;
        ringLength = 16;
        while (ringLength < directTaps + 32)
            ringLength *= 2;
        headTaps = std::min (directTaps, tailBlock);
        tailParts = (directTaps - headTaps + tailBlock - 1) / tailBlock;
        directKernel.assign ((size_t) headTaps + 16, 0.0f);
        directShift = 0;
        for (auto& r : ring)
            r.assign (2 * (size_t) ringLength + 16, 0.0f);
        ringPosition = 0;
        layOutTail();
    }
    // At 16-frame calls the direct form takes a fraction of the partitioned convolution's time for
    // responses up to 2048 samples (96 kHz), with AVX-512 or AVX2; longer ones and processors
    // without AVX2 keep the partitioned convolution.
    const bool wasDirect = direct;
    direct = WideLoops::inUse() && ir->getMaxKernelLength() <= directMaxTaps;
    if (direct != wasDirect)
        kernelModel = -1;   // the kernel goes to the other form at the next block

    // 2, 3. Tone stack.
    toneStack->sampleRate = R;
    for (int m = 0; m < numAmpModels; ++m)
        computeToneStack (ampModels()[(size_t) m].toneStack, toneStack->sets[(size_t) m], R);
    std::memset (toneState, 0, sizeof (toneState));

    // 4. Equaliser.
    eq.prepare (R);
    eq.reset();

    // 5. Mute for 0.1 s.
    muteRate = R;
    muteLength = (int) std::trunc (0.1 * (std::isfinite (R) ? std::max (R, 0.0) : 0.0));
    muteCounter = 0;

    // 6, 7. Oversampling factor and filters.
    factor = factorForRate (R, maxFactor);
    upFilter.reset();
    downFilter.reset();
    fadeUpFilter.reset();
    auto cascade = [] (int a) -> std::unique_ptr<CrossFixedIIR> {
        switch (a)
        {
            case 2: return std::make_unique<CrossFixedIIR2X>();
            case 4: return std::make_unique<CrossFixedIIR4X>();
            case 8: return std::make_unique<CorssFixedIIR8X>();
            default: return {};
        }
    };
    upFilter = cascade (factor);
    if (upFilter == nullptr)
        factor = 1;
    else
    {
        downFilter = cascade (factor);
        fadeUpFilter = cascade (factor);
        upFilter->init (factor, true);
        downFilter->init (factor, false);
        fadeUpFilter->init (factor, true);
        upFilter->allowWideLoop (true);
        downFilter->allowWideLoop (true);
        fadeUpFilter->allowWideLoop (true);
    }
    downFactor = factor;
    drive = std::numeric_limits<float>::quiet_NaN();
    fadeDone = fadeLength = 0;

    // 8, 9. Stages, both at the oversampled rate.
    if (! (factor * R == distRate))
    {
        distRate = factor * R;
        for (auto& s : distStages)
        {
            s->prepare (distRate);
            s->setGain (1.0f);
        }
    }
    if (! (factor * R == tubeRate))
    {
        tubeRate = factor * R;
        for (auto& s : tubeStages)
        {
            s->prepare (tubeRate);
            s->setGain (1.0f);
        }
    }
}

void AMP::reset()
{
    std::memset (toneState, 0, sizeof (toneState));
    eq.reset();
}

void AMP::loadKernel (int m)
{
    kernelModel = m;
    const auto& entry = ir->getEntry (m);
    const float* k = ir->getKernel (m);
    const unsigned L = ir->getMaxKernelLength();

    // A response without usable energy is silenced rather than scaled by infinity.
    const float ms = entry.meanSquare;
    const float g = (std::isfinite (ms) && ms > 0.0f)
                        ? (1.0f / std::sqrt (ms)) * (float) (entry.rate / ir->getRunningRate()) * 0.015625f
                        : 0.0f;
    for (unsigned i = 0; i < L && i < kernelBuffer.size(); ++i)
        kernelBuffer[i] = k[i] * g;
    if (direct)
    {
        layOutDirectKernel (directShift);
        if (tailParts > 0)
        {
            tailSpectraFromKernel();
            workTail();   // the running block's later partitions with the new kernel
        }
        return;
    }
    ir->left->set_kernel (kernelBuffer.data(), L);
    ir->right->set_kernel (kernelBuffer.data(), L);
}

void AMP::layOutDirectKernel (int shift) noexcept
{
    directShift = shift;
    std::fill (directKernel.begin(), directKernel.end(), 0.0f);
    const size_t taps = std::min (kernelBuffer.size(), (size_t) headTaps);
    for (size_t i = 0; i < taps; ++i)
        directKernel[(size_t) shift + (size_t) headTaps - 1 - i] = kernelBuffer[i];
}

void AMP::PlanDeleter::operator() (vesk::fft_plan* p) const
{
    vesk::fft_free (p);
}

void AMP::layOutTail()
{
    tailPosition = tailSlot = 0;
    if (tailParts == 0)
    {
        std::vector<float>().swap (tailStore);
        return;
    }
    const size_t spectra = (size_t) tailParts * (size_t) tailFloats;
    tailStore.assign (3 * spectra + 4 * (size_t) tailBlock + (size_t) tailFloats + 16, 0.0f);
    const auto address = reinterpret_cast<std::uintptr_t> (tailStore.data());
    float* base = tailStore.data() + ((64 - address % 64) % 64) / sizeof (float);
    tailSpectra = base;
    tailInputs[0] = base + spectra;
    tailInputs[1] = base + 2 * spectra;
    tailTime = base + 3 * spectra;
    tailFrequency = tailTime + 2 * tailBlock;
    tailOut[0] = tailFrequency + tailFloats;
    tailOut[1] = tailOut[0] + tailBlock;
    if (tailForward == nullptr)
        tailForward.reset (vesk::fft_init_1d_real (2 * tailBlock, -1));
    if (tailInverse == nullptr)
        tailInverse.reset (vesk::fft_init_1d_real (2 * tailBlock, 1));
}

void AMP::tailSpectraFromKernel() noexcept
{
    // Partition p: taps headTaps + p tailBlock .. + tailBlock - 1, zero-padded to 2 tailBlock.
    const float scale = 1.0f / (float) (2 * tailBlock);
    for (int p = 0; p < tailParts; ++p)
    {
        for (int j = 0; j < 2 * tailBlock; ++j)
        {
            const size_t tap = (size_t) (headTaps + p * tailBlock + j);
            tailTime[j] = j < tailBlock && tap < kernelBuffer.size() ? kernelBuffer[tap] * scale : 0.0f;
        }
        vesk::fft_execute (tailForward.get(), tailTime, tailSpectra + (size_t) p * (size_t) tailFloats);
    }
}

void AMP::workTail() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        if (WideLoops::avx512InUse())
            AmpWide::Avx512::accumulateSpectra (tailSpectra, tailInputs[c], tailParts, tailSlot, tailFloats, tailFrequency);
        else
            AmpWide::accumulateSpectra (tailSpectra, tailInputs[c], tailParts, tailSlot, tailFloats, tailFrequency);
        vesk::fft_execute (tailInverse.get(), tailFrequency, tailTime);
        std::memcpy (tailOut[c], tailTime + tailBlock, (size_t) tailBlock * sizeof (float));
    }
}

void AMP::convolveDirect (float* left, float* right, int n) noexcept
{
    const int mask = ringLength - 1;
    float* rings[2];
    for (int c = 0; c < 2; ++c)
    {
        const auto address = reinterpret_cast<std::uintptr_t> (ring[c].data());
        rings[c] = ring[c].data() + ((64 - address % 64) % 64) / sizeof (float);
    }
    alignas (64) float outL[chunk], outR[chunk];
    for (int done = 0; done < n;)
    {
        int c = std::min (chunk, n - done);
        if (tailParts > 0)
        {
            if (tailPosition == 0)
            {
                // A new block: the spectrum of the last 2 tailBlock inputs, then the block's later partitions.
                tailSlot = tailSlot + 1 == tailParts ? 0 : tailSlot + 1;
                for (int ch = 0; ch < 2; ++ch)
                {
                    std::memcpy (tailTime, rings[ch] + ((ringPosition - 2 * tailBlock) & mask), (size_t) (2 * tailBlock) * sizeof (float));
                    vesk::fft_execute (tailForward.get(), tailTime, tailInputs[ch] + (size_t) tailSlot * (size_t) tailFloats);
                }
                workTail();
            }
            c = std::min (c, tailBlock - tailPosition);
        }
        for (int j = 0; j < c; ++j)
        {
            rings[0][ringPosition] = rings[0][ringPosition + ringLength] = left[done + j];
            rings[1][ringPosition] = rings[1][ringPosition + ringLength] = right[done + j];
            ringPosition = (ringPosition + 1) & mask;
        }
        // A piece shorter than 16 frames computes 16 outputs and keeps its own.
        const int start = (ringPosition - c - (headTaps - 1)) & mask;
        const int aligned = start & ~15;
        if (start - aligned != directShift)
            layOutDirectKernel (start - aligned);
        const int taps = headTaps + 16;
        if (WideLoops::avx512InUse())
            AmpWide::Avx512::runResponse (directKernel.data(), taps, rings[0] + aligned, rings[1] + aligned, outL, outR);
        else
            AmpWide::runResponse (directKernel.data(), taps, rings[0] + aligned, rings[1] + aligned, outL, outR);
        if (tailParts > 0)
        {
            for (int j = 0; j < c; ++j)
            {
                left[done + j] = outL[j] + tailOut[0][tailPosition + j];
                right[done + j] = outR[j] + tailOut[1][tailPosition + j];
            }
            tailPosition = tailPosition + c == tailBlock ? 0 : tailPosition + c;
        }
        else
        {
            std::memcpy (left + done, outL, (size_t) c * sizeof (float));
            std::memcpy (right + done, outR, (size_t) c * sizeof (float));
        }
        done += c;
    }
}

void AMP::process (float** channels, int numSamples, AlignedScratchArena& scratch, const PlayPosition&)
{
    clearBadSamples (channels, numSamples);
    if (numSamples <= 0 || factor < 1)
        return;
    processBlock (channels, numSamples, scratch);
}

void AMP::runStages (int m, double* A, double* B, int n)
{
    // 4. Up to the oversampled rate.
    if (factor == 1)
        std::memcpy (B, A, (size_t) 2 * (size_t) n * sizeof (double));
    else
    {
        CrossUpSampleProcessor::upSample (factor, B, A, 2 * n);
        upFilter->process (B, n * factor);
    }

    // 5. Distortion stage (skipped by the model without one), at the oversampled rate with its
    // filters designed for that rate: its shapers clip hard, and at the running rate their
    // harmonics folded back below the band as lines at rate - n f0.
    if (ampModels()[(size_t) m].runsDistortion)
        distStages[(size_t) m]->process (&B, &B, n * factor);

    // 6. Tube stage.
    tubeStages[(size_t) m]->process (&B, &B, n * factor);

    // 7. Back to the running rate.
    downSample (A, B, n);
}

void AMP::runFade (int m, double* A, double* B, int n)
{
    // The same steps twice: the stages at the new setting on B, the fade copies at the old one on
    // oldB (with their own up-sampling filter, whose memories were copied at the change).
    double* oldB = fadeB;
    if (factor == 1)
    {
        std::memcpy (B, A, (size_t) 2 * (size_t) n * sizeof (double));
        std::memcpy (oldB, A, (size_t) 2 * (size_t) n * sizeof (double));
    }
    else
    {
        CrossUpSampleProcessor::upSample (factor, B, A, 2 * n);
        upFilter->process (B, n * factor);
        CrossUpSampleProcessor::upSample (factor, oldB, A, 2 * n);
        fadeUpFilter->process (oldB, n * factor);
    }

    if (ampModels()[(size_t) m].runsDistortion)
    {
        distStages[(size_t) m]->process (&B, &B, n * factor);
        fadeDist.process (&oldB, &oldB, n * factor);
    }

    tubeStages[(size_t) m]->process (&B, &B, n * factor);
    fadeTube.process (&oldB, &oldB, n * factor);

    // The old setting alone while the stages settle at the new one, then from the old setting
    // to the new one in a straight line.
    const int frames = n * factor;
    const double step = 1.0 / ((double) (fadeLength - fadeStart) * factor);
    double g = (double) (fadeDone - fadeStart) * factor * step;
    for (int j = 0; j < frames; ++j)
    {
        g += step;
        const double w = std::clamp (g, 0.0, 1.0);
        B[2 * j] = oldB[2 * j] + w * (B[2 * j] - oldB[2 * j]);
        B[2 * j + 1] = oldB[2 * j + 1] + w * (B[2 * j + 1] - oldB[2 * j + 1]);
    }
    fadeDone += n;
    if (fadeDone >= fadeLength)
        fadeLength = 0;

    downSample (A, B, n);
}

void AMP::downSample (double* A, double* B, int n)
{
    if (downFactor == 1)
        std::memcpy (A, B, (size_t) 2 * (size_t) n * sizeof (double));
    else
    {
        downFilter->process (B, n * downFactor);
        CrossUpSampleProcessor::downSample (downFactor, A, B, 2 * n);
    }
}

void AMP::processBlock (float** channels, int n, AlignedScratchArena& scratch)
{
    float* left = channels[0];
    float* right = channels[1];

    // 1, 2. Model and drive.
    const int m = modelFromValue (paramValue (1));
    const bool newModel = m != modelIndex;
    if (newModel)
    {
        modelIndex = m;
        std::memset (toneState, 0, sizeof (toneState));
        eq.reset();
    }
    const auto& model = ampModels()[(size_t) m];
    const float knob = std::isfinite (paramValue (2)) ? paramValue (2) : 0.0f;
    if (! (drive == drive))
        drive = knob;   // after a prepare: the stages smooth their way from where they stand (muted)
    else if (newModel)
    {
        // The new model is muted for a while: its stages take the setting at once.
        drive = knob;
        fadeLength = 0;
        if (model.runsDistortion)
            distStages[(size_t) m]->jumpGain (drive);
        tubeStages[(size_t) m]->jumpGain (drive);
    }
    else if (std::fabs (knob - drive) <= driveGlideStep)
        drive = knob;   // a small move (a host's ramp, a controller turned): the stages' own smoothing takes it (in a fade, the new side's)
    else if (knob != drive && fadeLength == 0)
    {
        // The old setting goes on in the fade copies, the stages take the new one.
        fadeDist = static_cast<const AmpDistStage&> (*distStages[(size_t) m]);
        fadeTube = static_cast<const AmpTubeStage&> (*tubeStages[(size_t) m]);
        if (fadeUpFilter != nullptr)
            fadeUpFilter->copyMemoriesFrom (*upFilter);
        drive = knob;
        if (model.runsDistortion)
            distStages[(size_t) m]->jumpGain (drive);
        tubeStages[(size_t) m]->jumpGain (drive);
        fadeDone = 0;
        const auto pieces = [this] (double seconds) { return std::max (1, (int) std::lround (seconds * std::max (muteRate, 0.0) / chunk)); };
        fadeStart = pieces (driveSettleSeconds) * chunk;
        fadeLength = fadeStart + pieces (driveFadeSeconds) * chunk;
    }

    const size_t bytesA = (size_t) 2 * (size_t) n * sizeof (double);
    const size_t bytesB = bytesA * (size_t) factor;
    auto* A = static_cast<double*> (scratch.take (bytesA));
    if (A == nullptr)
        return;
    auto* B = static_cast<double*> (scratch.take (bytesB));
    if (B == nullptr)
    {
        scratch.giveBack (bytesA);
        return;
    }

    // 3. Into interleaved doubles.
    for (int i = 0; i < n; ++i)
    {
        A[2 * i] = left[i];
        A[2 * i + 1] = right[i];
    }

    // 4-7. Distortion and tube stages; while the drive fades, in pieces of 16 frames.
    if (model.runsDistortion)
        distStages[(size_t) m]->setGain (drive);
    tubeStages[(size_t) m]->setGain (drive);
    int done = 0;
    while (fadeLength > 0 && done < n)
    {
        const int piece = std::min (chunk, n - done);
        runFade (m, A + 2 * done, B + 2 * done * factor, piece);
        done += piece;
    }
    if (done < n)
        runStages (m, A + 2 * done, B + 2 * done * factor, n - done);

    // 8. Tone stack: w = x - c4 s0 - c5 s1 - c6 s2, y = c0 w + c1 s0 + c2 s1 + c3 s2, both sides
    // as one SSE2 pair (left in the low lane), summed left to right as the scalar form is.
    {
        const auto& c = toneStack->sets[(size_t) m];
        __m128d k[7];
        for (size_t j = 0; j < 7; ++j)
            k[j] = _mm_set1_pd (c[j]);
        __m128d s0 = _mm_setr_pd (toneState[0][0], toneState[1][0]);
        __m128d s1 = _mm_setr_pd (toneState[0][1], toneState[1][1]);
        __m128d s2 = _mm_setr_pd (toneState[0][2], toneState[1][2]);
        for (int i = 0; i < n; ++i)
        {
            const __m128d x = _mm_loadu_pd (A + 2 * i);
            const __m128d w = _mm_sub_pd (_mm_sub_pd (_mm_sub_pd (x, _mm_mul_pd (k[4], s0)), _mm_mul_pd (k[5], s1)), _mm_mul_pd (k[6], s2));
            const __m128d y = _mm_add_pd (_mm_add_pd (_mm_add_pd (_mm_mul_pd (k[0], w), _mm_mul_pd (k[1], s0)), _mm_mul_pd (k[2], s1)),
                                          _mm_mul_pd (k[3], s2));
            s2 = s1;
            s1 = s0;
            s0 = w;
            _mm_storeu_pd (A + 2 * i, y);
        }
        for (int side = 0; side < 2; ++side)
        {
            double lanes[3][2];
            _mm_storeu_pd (lanes[0], s0);
            _mm_storeu_pd (lanes[1], s1);
            _mm_storeu_pd (lanes[2], s2);
            for (int j = 0; j < 3; ++j)
                toneState[side][j] = lanes[j][side];
        }
    }

    // 9. Back to floats.
    for (int i = 0; i < n; ++i)
    {
        left[i] = (float) A[2 * i];
        right[i] = (float) A[2 * i + 1];
    }
    scratch.giveBack (bytesB);
    scratch.giveBack (bytesA);

    // 10. Impulse response.
    if (m < ir->getNumEntries())
    {
        if (kernelModel != m)
            loadKernel (m);
        // Any block length, zero latency (whole 16-sample chunks inside).
        if (direct)
            convolveDirect (left, right, n);
        else
        {
            ir->left->process (left, left, (unsigned) n);
            ir->right->process (right, right, (unsigned) n);
        }
    }

    // 11. Equaliser with the user's knobs and the model's offsets.
    const float v4 = paramValue (4);
    eq.levelDb = 24.0f * paramValue (8) - 12.0f - 3.0f;
    eq.bands[0].gainDb = model.bandOffsetDb[0] + 24.0f * paramValue (3) - 12.0f;
    eq.bands[1].frequency = 200.0f + 2800.0f * v4 * v4 * v4;
    eq.bands[1].gainDb = model.bandOffsetDb[1] + 24.0f * paramValue (5) - 12.0f;
    eq.bands[2].gainDb = model.bandOffsetDb[2] + 24.0f * paramValue (6) - 12.0f;
    eq.bands[3].gainDb = model.bandOffsetDb[3] + 24.0f * paramValue (7) - 12.0f;
    eq.processBands (channels, n);

    // 12. Silence after a model change or a prepare.
    if (m != muteModel)
    {
        muteModel = m;
        muteLength = (int) std::trunc (0.1 * std::max (muteRate, 0.0));
        muteCounter = 0;
    }
    if (muteCounter < muteLength)
    {
        std::fill (left, left + n, 0.0f);
        std::fill (right, right + n, 0.0f);
        muteCounter = std::min (muteCounter + n, muteLength);
    }

    // 13. Output level (the model's fixed level, worked out once per model).
    if (m != outputGainModel)
    {
        outputGainModel = m;
        outputGain = std::pow (10.0f, 0.05f * model.outputLevelDb);
    }
    const float gain = outputGain;
    for (int i = 0; i < n; ++i)
    {
        left[i] *= gain;
        right[i] *= gain;
    }
}
} // namespace EffectRack
