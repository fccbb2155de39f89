/*
 * Runs a block of interleaved stereo frames at 1, 2, 4 or 8 times the host rate. Preparation picks
 * the factor and builds two five-section recursive filters. Each block is then spread out with
 * silent frames, filtered, handed to processOversampled, filtered again and thinned back in place.
 * The filters keep their memories from block to block and can switch between an SSE2 loop and the
 * wide loops, which need those memories in another scale.
 */
#include "CrossUpSampleProcessor.h"

#include "WideLoops.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace EffectRack
{
//==============================================================================
void CrossFixedIIR::holdMemories (bool held) noexcept
{
    // The wide loops hold section k's memories divided by the gains of the sections before it.
    if (held == memoriesHeld)
        return;
    memoriesHeld = held;
    double scale = 1.0;
    for (size_t k = 0; k < 5; ++k)
    {
        // With the 2X design, section 0 stays as it is, section 1 is divided by 0.8439 and section
        // 2 by 0.8439 x 0.8144 = 0.6873. The first four gains must therefore not be zero.
        for (double* v : { memories[k].x1, memories[k].x2, memories[k].y1, memories[k].y2 })
            for (int c = 0; c < 2; ++c)
                v[c] = held ? v[c] / scale : v[c] * scale;
        // Multiplied in after the section's own memories are done, since a gain affects only the
        // sections behind it. The fifth gain thus never reaches a memory.
        scale *= sections[k].gain;
    }
}

void CrossFixedIIR::init (int, bool forUpSampling) noexcept
{
    sections = design.sections;
    // The up gain is the down gain times the factor (2X: 0.006023 against 0.012046), which
    // restores the level lost to the silent frames.
    sections[4].gain = forUpSampling ? design.upGain5 : design.downGain5;
    for (auto& m : memories)
        m = {};
    // Cleared memories are the same in both scales, so the flag can be reset without converting.
    memoriesHeld = false;
}

void CrossFixedIIR::process (double* frames, int numFrames) noexcept
{
    if (numFrames <= 0)
        return;

    // Asked on every block, so the loop may change between blocks without losing the filter's
    // state.
    if (wideLoop && WideLoops::inUse())
    {
        holdMemories (true);
        IirWide::Section wide[5];
        for (size_t k = 0; k < 5; ++k)
            wide[k] = { sections[k].b1, sections[k].a1, sections[k].a2, sections[k].gain };
        if (WideLoops::avx512InUse())
            IirWide::Avx512::run (wide, memories, frames, numFrames);
        else
            IirWide::run (wide, memories, frames, numFrames);
        return;
    }
    holdMemories (false);

    // Every frame passes the five sections in turn. Each section sees exactly the inputs it would
    // see running over the whole block before the next one, so the result is the same bit for
    // bit, but the five recursions overlap in the pipeline. The two channels run as one SSE2 pair
    // (left in the low lane) with the scalar arithmetic in the same order; the memories live in
    // locals so that the compiler keeps them in registers.
    __m128d b1[5], a1[5], a2[5], gain[5], x1[5], x2[5], y1[5], y2[5];
    for (size_t k = 0; k < 5; ++k)
    {
        b1[k] = _mm_set1_pd (sections[k].b1); a1[k] = _mm_set1_pd (sections[k].a1);
        a2[k] = _mm_set1_pd (sections[k].a2); gain[k] = _mm_set1_pd (sections[k].gain);
        // These aligned loads rely on Memory being aligned to 16 bytes; the frames carry no such
        // promise and are loaded unaligned.
        x1[k] = _mm_load_pd (memories[k].x1);
        x2[k] = _mm_load_pd (memories[k].x2);
        y1[k] = _mm_load_pd (memories[k].y1);
        y2[k] = _mm_load_pd (memories[k].y2);
    }

    for (int i = 0; i < numFrames; ++i)
    {
        __m128d v = _mm_loadu_pd (frames + 2 * i);
        for (size_t k = 0; k < 5; ++k)
        {
            // v + b1 x1 + x2 - a1 y1 - a2 y2, summed left to right as the scalar form does.
            const __m128d y = _mm_sub_pd (_mm_sub_pd (_mm_add_pd (_mm_add_pd (v, _mm_mul_pd (b1[k], x1[k])), x2[k]),
                                                      _mm_mul_pd (a1[k], y1[k])),
                                          _mm_mul_pd (a2[k], y2[k]));
            // The older value must be shifted before the newer one overwrites it. y is remembered
            // before its gain is applied, while x1 already includes the gains of earlier sections.
            x2[k] = x1[k]; x1[k] = v; y2[k] = y1[k]; y1[k] = y;
            v = _mm_mul_pd (y, gain[k]);
        }
        _mm_storeu_pd (frames + 2 * i, v);
    }

    for (size_t k = 0; k < 5; ++k)
    {
        _mm_store_pd (memories[k].x1, x1[k]);
        _mm_store_pd (memories[k].x2, x2[k]);
        _mm_store_pd (memories[k].y1, y1[k]);
        _mm_store_pd (memories[k].y2, y2[k]);
    }
}

CrossFixedIIR2X::CrossFixedIIR2X() noexcept : CrossFixedIIR (design()) {}
CrossFixedIIR4X::CrossFixedIIR4X() noexcept : CrossFixedIIR (design()) {}
CorssFixedIIR8X::CorssFixedIIR8X() noexcept : CrossFixedIIR (design()) {}

// Elliptic-style half-band designs (b1, a1, a2, gain per section; section 5's gain down / up).
const CrossFixedIIR::Design& CrossFixedIIR2X::design() noexcept
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Each a2 must stay below 1 or the section's feedback would grow; 0.967 puts the poles
    // at radius 0.983.
    static const Design d { { {
        { -0.17377331852912903, -0.5958911776542664, 0.8852456212043762, 0.8438941240310669 },
        { 0.11440733075141907, -0.7297272682189941, 0.7530045509338379, 0.8144475221633911 },
        { 0.7663140296936035, -0.9467881321907043, 0.5578333139419556, 0.7462085485458374 },
        { 1.7722530364990234, -1.1500142812728882, 0.3790588080883026, 1.2082122564315796 },
        { -0.2794056832790375, -0.5438317060470581, 0.9670383930206299, 0.006023000460118055 },
    } }, 0.006023000460118055, 0.01204600092023611 };
    return d;
}

const CrossFixedIIR::Design& CrossFixedIIR4X::design() noexcept
{
    static const Design d { { {
        { -1.4664462804794312, -1.5920803546905518, 0.9519398212432861, 0.7591074109077454 },
        { -1.330850601196289, -1.6123888492584229, 0.8935341238975525, 0.6943687796592712 },
        { -0.8770568370819092, -1.649556279182434, 0.8061732649803162, 0.4794592559337616 },
        { 0.9528848528862, -1.6846537590026855, 0.7270312905311584, 0.3783244490623474 },
        { -1.5091322660446167, -1.5910133123397827, 0.9865806102752686, 0.004490622319281101 },
    } }, 0.004490622319281101, 0.017962489277124405 };
    return d;
}

const CrossFixedIIR::Design& CorssFixedIIR8X::design() noexcept
{
    static const Design d { { {
        { -1.8440888636068, -1.93910679374854, 0.959143797997915, 0.128515542333302 },
        { -1.81011115614437, -1.8635577442755, 0.88328191015091, 0.10387216792159 },
        { -1.70668188602451, -1.79765557749442, 0.817460744638238, 0.0675211185405163 },
        { -1.35579328999537, -1.74688107700956, 0.766947932177171, 0.0311497146117393 },
        { 0.471420665050185, -1.71867103178789, 0.738948490305217, 0.00820477824924165 },
    } }, 0.00820477824924165, 0.0656382259939332 };
    return d;
}

//==============================================================================
namespace
{
bool supported (int factor) noexcept { return factor == 1 || factor == 2 || factor == 4 || factor == 8; }
} // namespace

// count is in doubles, not frames, and an odd last one is ignored. The destination needs factor x
// count doubles and must not overlap the source when factor is above 1, because frame 0 already
// writes over where source frame 1 would lie.
bool CrossUpSampleProcessor::upSample (int factor, double* destination, const double* source, int count) noexcept
{
    if (! supported (factor))
        return false;

    // Each frame followed by factor - 1 silent frames, a pair of doubles at a time.
    const int frames = std::max (count, 0) / 2;
    const __m128d zero = _mm_setzero_pd();
    for (int i = 0; i < frames; ++i)
    {
        double* out = destination + 2 * factor * i;
        _mm_storeu_pd (out, _mm_loadu_pd (source + 2 * i));
        for (int j = 1; j < factor; ++j)
            _mm_storeu_pd (out + 2 * j, zero);
    }
    return true;
}

// Keeps the first of every factor frames and does no filtering itself, so the caller must low-pass
// first or high content folds down.
bool CrossUpSampleProcessor::downSample (int factor, double* destination, const double* source, int count) noexcept
{
    if (! supported (factor))
        return false;

    const int frames = std::max (count, 0) / 2;
    for (int i = 0; i < frames; ++i)
    {
        destination[2 * i] = source[2 * factor * i];
        destination[2 * i + 1] = source[2 * factor * i + 1];
    }
    return true;
}

// Rounds down to a supported factor: 7 gives 4, 3 gives 2, and zero or negative gives 1.
int CrossUpSampleProcessor::factorFromSetting (int setting) noexcept
{
    if (setting >= 8) return 8;
    if (setting >= 4) return 4;
    if (setting >= 2) return 2;
    return 1;
}

// Allocates new filters, so it doesn't belong in the audio callback, and whatever the old filters
// remembered is dropped.
void CrossUpSampleProcessor::prepareOversampling (int factorInUse, double hostRate)
{
    factor = factorFromSetting (factorInUse);

    switch (factor)
    {
        case 8: upFilter = std::make_unique<CorssFixedIIR8X>(); downFilter = std::make_unique<CorssFixedIIR8X>(); break;
        case 4: upFilter = std::make_unique<CrossFixedIIR4X>(); downFilter = std::make_unique<CrossFixedIIR4X>(); break;
        case 2: upFilter = std::make_unique<CrossFixedIIR2X>(); downFilter = std::make_unique<CrossFixedIIR2X>(); break;
        default: upFilter.reset(); downFilter.reset(); break;
    }

    if (upFilter != nullptr)
    {
        upFilter->init (factor, true);
        downFilter->init (factor, false);
    }

    // At factor 4 and 48000 Hz, the oversampled stage is prepared for 192000 Hz.
    prepareOversampled (factor * hostRate);
}

void CrossUpSampleProcessor::process (double* frames, int numFrames, AlignedScratchArena& scratch)
{
    if (numFrames <= 0)
        return;

    if (factor == 1 || upFilter == nullptr || downFilter == nullptr || ! supported (factor))
    {
        processOversampled (frames, numFrames, scratch);
        return;
    }

    // Two channels of doubles: factor 4 with 512 frames takes 4 x 512 x 2 x 8 = 32768 bytes.
    const size_t bytes = (size_t) factor * (size_t) numFrames * 2 * sizeof (double);
    auto* buffer = static_cast<double*> (scratch.take (bytes));
    if (buffer == nullptr)
    {
        processOversampled (frames, numFrames, scratch);
        return;
    }

    // The resamplers count doubles and the filters count frames, hence 2 * numFrames here and
    // factor * numFrames below. The up filter removes the images the silent frames create; the
    // down filter must run before frames are dropped.
    upSample (factor, buffer, frames, 2 * numFrames);
    upFilter->process (buffer, factor * numFrames);
    processOversampled (buffer, factor * numFrames, scratch);
    downFilter->process (buffer, factor * numFrames);
    downSample (factor, frames, buffer, 2 * numFrames);

    // Must match the size taken, and comes last because the buffer is read until downSample
    // returns.
    scratch.giveBack (bytes);
}
} // namespace EffectRack
