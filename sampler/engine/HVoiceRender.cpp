// The three render passes of a voice: pitch curve, resampling, and the finishing chain
// (resonators, filters, gain envelope, end detection, pan).
#include "HVoice.h"

#include "dsp/FastPow.h"

#include <algorithm>
#include <cmath>

namespace qrm
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr float scoopDepth = 0.0034717f;        // 2^0.005 - 1: six cents

/** The largest half order of the resample levels: every level reads its taps as if it had this
    one, so all levels share one delay and a level change mid-voice does not jump. */
constexpr int maxHalfOrder = []
{
    int h = 0;
    for (const auto& s : Resampler::levelShapes)
        h = std::max (h, s.halfOrder);
    return h;
}();

/** The history window seen through a fixed tap offset: the resampler asks for the frame at
    position + 32 + shift, the history is asked for position + 32 (the same frame whatever the
    level), and the pointer is moved by the shift. Every tap still lies within the 31 frames the
    history keeps before that pointer. */
struct ShiftedWindow
{
    HistoryWindow window;
    int shift;

    const float* getReadPointer (std::int64_t p) noexcept { return window.getReadPointer (p - shift) + shift; }
};

/** Segment modulation of a pitch ratio: |12 log2 p| capped at 4 (4 for p at or below 2^-126). */
float segmentModulation (float p) noexcept
{
    if (! (p > 1.17549435e-38f))
        return 4.0f;
    return std::min (std::fabs (12.0f * FastPow::log2 (p)), 4.0f);
}
} // namespace

//==============================================================================
bool HVoice::prepareControls (const VoiceBlockInputs& in, int n, AlignedScratchArena& arena) noexcept
{
    framesThisBlock = 0;
    bufFrames = 0;
    if (finished)
        return false;

    const int m = (int) std::min<std::int64_t> (startOffset, n);
    startOffset -= m;
    const int e = n - m;
    if (e <= 0)
        return true;

    buf.pitch = arena.takeFloats (e);
    buf.segment = arena.takeFloats ((e + 15) / 16);
    buf.signal = arena.takeFloats (e);
    bufFrames = e;
    if (buf.pitch == nullptr || buf.segment == nullptr || buf.signal == nullptr)
    {
        returnBuffers (arena);   // the arena is sized far beyond this; never expected
        return true;
    }

    renderPitch (in, m, e, arena);
    inputs = &in;
    firstFrame = m;
    framesThisBlock = e;
    return true;
}

void HVoice::renderPitch (const VoiceBlockInputs& in, int m, int e, AlignedScratchArena& arena) noexcept
{
    float* p = buf.pitch;
    if (followPitchBend && ! plain && ! in.pitchBendIsUnity)
        std::copy (in.pitchBend + m, in.pitchBend + m + e, p);
    else
        std::fill (p, p + e, 1.0f);

    if (vibrato && ! plain)
    {
        ScopedArenaFloats speed (arena, e), depth (arena, e), curve (arena, e / 4 + 1);
        if (speed && depth && curve)
        {
            // The generator reads the first frame of every four only.
            vibSpeedEnv.renderEveryFourth (speed.get(), e);
            for (int i = 0; i < e; i += 4)
                speed.get()[i] = std::clamp (speed.get()[i] * in.vibratoSpeed[m + i], 0.0f, 1.0f);
            if (in.vibratoDepthIsZero)
            {
                // Any envelope value times a depth of 0 is a zero or NaN, which the generator
                // takes as no depth: the envelope only moves on.
                vibDepthEnv.advance (e);
                for (int i = 0; i < e; i += 4)
                    depth.get()[i] = 0.0f;
            }
            else
            {
                vibDepthEnv.renderEveryFourth (depth.get(), e);
                for (int i = 0; i < e; i += 4)
                    depth.get()[i] = std::clamp (depth.get()[i] * in.vibratoDepth[m + i], 0.0f, 1.0f);
            }
            vibGenerator.generate (curve.get(), speed.get(), depth.get(), e / 4);
            for (int k = 0; k < e / 4; ++k)
            {
                // A curve value of 0 gives the ratio 1 exactly: nothing to multiply (the common
                // case: vibrato on, depth 0).
                if (curve.get()[k] == 0.0f)
                    continue;
                const float f = VoiceMath::pitchRatio (curve.get()[k] * vibratoRange);
                for (int j = 0; j < 4; ++j)
                    p[4 * k + j] *= f;
            }
        }
    }

    if (scoop && ! plain)
    {
        for (int i = 0; i < e; ++i)
        {
            const std::int64_t j = pitchFrame + i;
            if (j < scoopUp)
                p[i] *= 1.0f + (float) (j + 1) * scoopDepth / (float) scoopUp;
            else if (j < scoopUp + scoopDown)
                p[i] *= 1.0f + scoopDepth - (float) (j - scoopUp + 1) * scoopDepth / (float) scoopDown;
        }
    }

    if (drift && ! plain)
    {
        for (int i = 0; i < e; ++i)
        {
            const std::int64_t j = pitchFrame + i;
            p[i] *= j < driftFrames ? 1.0f + (float) (j + 1) * scoopDepth / (float) driftFrames : 1.0f + scoopDepth;
        }
    }

    if (useTuneRatio && ! plain && ! in.tuneRatioIsUnity)   // (times exactly 1 changes no bit)
        for (int i = 0; i < e; ++i)
            p[i] *= in.tuneRatio[m + i];

    for (int k = 0; k < e / 16; ++k)
        buf.segment[k] = segmentModulation (p[16 * k]);

    // Glide: start pitch during the delay, a linear move over the glide, then the ratio.
    if (pitchFrame >= glideDelay + glideLength)
    {
        // Past the glide (or none): the same product and clamp as below, for the whole block.
        const float f = (float) pitchRatio;
        for (int i = 0; i < e; ++i)
            p[i] = std::clamp (p[i] * f, 0.0f, 64.0f);
        pitchFrame += e;
        return;
    }
    for (int i = 0; i < e; ++i)
    {
        const std::int64_t j = pitchFrame + i;
        double factor = pitchRatio;
        if (j < glideDelay)
            factor = pitchRatio * glideStart;
        else if (j < glideDelay + glideLength)
            factor = pitchRatio * (glideStart + (1.0 - glideStart) * (double) (j - glideDelay) / (double) glideLength);
        p[i] = std::clamp (p[i] * (float) factor, 0.0f, 64.0f);
    }
    pitchFrame += e;
}

//==============================================================================
void HVoice::resample (const Resampler::KernelGroup& kernels, AlignedScratchArena& arena) noexcept
{
    const int e = framesThisBlock;
    if (e <= 0)
        return;

    if (! releaseStarted && releaseFrame != never && releaseFrame - renderedFrames <= e)
    {
        // The source frame the voice reads at the release frame: the position now plus the
        // source distance to that frame.
        const std::int64_t r = releaseFrame - renderedFrames;
        double d = (double) position.fraction;
        for (std::int64_t i = 0; i < r; ++i)
            d += (double) buf.pitch[i] * stepBase;
        const std::int64_t releaseSourceFrame = position.integer + std::llround (d);
        // The source runs ahead of the voice by its read-ahead and the part of the history
        // window not yet read, which depends on where the internal blocks fell. The release
        // starts a fixed lead after the release's own source frame, so it falls on the same
        // source frame whatever the host block size (never in the past of the source).
        pendingRelease.delay = std::max<std::int64_t> (0, releaseSourceFrame + releaseSourceLead - source->getFramesRendered());
        source->startRelease (pendingRelease);
        pendingRelease.sample = nullptr;
        releaseStarted = true;
    }

    const auto& kernel = kernels.currentKernel();
    if (kernel.isReady())
    {
        const int shift = maxHalfOrder - kernel.halfOrder;
        ShiftedWindow window { HistoryWindow { history, arena }, shift };
        Resampler::ReadPosition shifted = position;
        shifted.integer += shift;
        Resampler::resample (kernel, window, shifted, buf.pitch, stepBase, buf.signal, e);
        position = shifted;
        position.integer -= shift;
    }
    else
    {
        std::fill (buf.signal, buf.signal + e, 0.0f);
    }
    renderedFrames += e;
}

//==============================================================================
void HVoice::runResonators (float* x, int e) noexcept
{
    const auto* in = inputs;
    if (in->resonatorOffsetsAreZero && resTracking == std::array<float, 4> {} && resGain == std::array<float, 4> { 1.0f, 1.0f, 1.0f, 1.0f })
    {
        // Every segment below would find its targets at 0 dB and its gains settled at 1: the
        // bank adds nothing and its memories stay clear.
        resX1.fill (0.0f); resX2.fill (0.0f); resY1.fill (0.0f); resY2.fill (0.0f);
        if (resonatorOnly)
            std::fill (x, x + 16 * (e / 16), 0.0f);
        return;
    }
    const float base = (float) (2.0 * playedFundamental / rate);
    for (int k = 0; k < e / 16; ++k)
    {
        const int f0 = firstFrame + 16 * k;
        const float bend = in->pitchBend[f0];
        std::array<float, 4> target {};
        bool idle = true;
        for (size_t h = 0; h < 4; ++h)
        {
            target[h] = std::clamp (resTracking[h] * buf.segment[k] + in->resonatorOffsets[4 * f0 + (int) h], -60.0f, 40.0f);
            idle = idle && target[h] == 0.0f && std::fabs (resGain[h] - 1.0f) < 1.0e-5f;
        }
        if (idle)
        {
            // Every lane at 0 dB with its gain settled at 1: the lane weights g^2 - 1 are zero and
            // the bank adds nothing (the common case at attenuation 0 without tracking).
            resGain.fill (1.0f);
            resX1.fill (0.0f); resX2.fill (0.0f); resY1.fill (0.0f); resY2.fill (0.0f);
            if (resonatorOnly)
                std::fill (x + 16 * k, x + 16 * k + 16, 0.0f);
            continue;
        }

        std::array<float, 4> b0 {}, a1 {}, a2 {}, weight {};
        for (size_t h = 0; h < 4; ++h)
        {
            resGain[h] = 0.001f * FastPow::exp2 (target[h] * 0.16609640f) + 0.999f * resGain[h];
            const float g = std::max (resGain[h], 1.0e-4f);
            const float w = (float) pi * std::clamp (bend * base * (float) (h + 1), 0.0001f, 0.99f);
            const float a = std::sin (w) / (2.0f * resQ * g);
            const float norm = 1.0f / (1.0f + a);
            b0[h] = a * norm;
            a1[h] = -2.0f * std::cos (w) * norm;
            a2[h] = (1.0f - a) * norm;
            weight[h] = g * g - 1.0f;
        }
        float* seg = x + 16 * k;
        for (int i = 0; i < 16; ++i)
        {
            const float v = seg[i];
            float r = 0.0f;
            for (size_t h = 0; h < 4; ++h)
            {
                const float y = b0[h] * (v - resX2[h]) - a1[h] * resY1[h] - a2[h] * resY2[h];
                resX2[h] = resX1[h];
                resX1[h] = v;
                resY2[h] = resY1[h];
                resY1[h] = y;
                r += weight[h] * y;
            }
            seg[i] = resonatorOnly ? r : v + r;
        }
    }
}

void HVoice::runFilters (float* x, int e, AlignedScratchArena& arena) noexcept
{
    if (hasTone)
        toneFilter.process (e, x, toneState);

    ScopedArenaFloats dark (arena, e);
    if (! dark)
        return;
    std::copy (x, x + e, dark.get());
    darkenFilter.process (e, dark.get(), darkenState);
    darkenFade.process (x, dark.get(), e);
}

bool HVoice::renderGain (float* g, int e, float& flat) noexcept
{
    // Nothing moves in this block: no start delay, the accent settled, neither fade reaching the
    // block, no damping (off, or its delay not reached by the block's last frame, the level still
    // open), the slew lanes at the level and the one-pole at its fixed point. The steps below
    // would fill the block with one value; only the positions move on.
    // Damping past its delay with the sustain held at exactly 1 multiplies every frame by its
    // level and leaves that level as it is (minus 0 x step, clamped to 0..1).
    const bool dampHeld = dampOn && inputs->sustainIsOne && e % 4 == 0 && pitchFrame - e >= dampDelay
                          && dampLevel > 0.0f && dampLevel <= 1.0f && std::isfinite (dampStep);
    if (e > 0 && startDelay == 0 && envFrame >= fadeInLength && envFrame >= accentHold && accentLevel == accentBase
        && firstFade.holdEnd - firstFade.position > e && secondFade.holdEnd - secondFade.position > e
        && (! dampOn || (pitchFrame <= dampDelay && dampLevel > 0.0f) || dampHeld))
    {
        const float level = dampHeld ? accentLevel * dampLevel : accentLevel;
        const float next = smoothK * smoothY + (1.0f - smoothK) * level;
        if (slew[0] == level && slew[1] == level && slew[2] == level && slew[3] == level && next == smoothY)
        {
            envFrame += e;
            firstFade.position += e;
            secondFade.position += e;
            smoothY = next;
            flat = next;
            return true;
        }
    }

    // Start delay, fade-in and accent
    const int d = (int) std::min<std::int64_t> (startDelay, e);
    std::fill (g, g + d, 0.0f);
    startDelay -= d;
    if (envFrame >= fadeInLength && envFrame >= accentHold && accentLevel == accentBase)
    {
        std::fill (g + d, g + e, accentLevel);     // settled: the level stays at the base
        envFrame += e - d;
    }
    else
    {
        const float lo = std::min (accentBase, accentPeak), hi = std::max (accentBase, accentPeak);
        // (Locals: stores into g cannot touch them, so they stay in registers.)
        std::int64_t j = envFrame;
        float level = accentLevel;
        const float stepBy = accentStep;
        const std::int64_t fadeEnd = fadeInLength, hold = accentHold;
        for (int i = d; i < e; ++i, ++j)
        {
            const float fadeIn = j < fadeEnd ? (float) j / (float) fadeEnd : 1.0f;
            if (j >= hold)
                level = std::clamp (level + stepBy, lo, hi);
            g[i] = fadeIn * level;
        }
        envFrame = j;
        accentLevel = level;
    }

    const bool firstDone = firstFade.apply (g, e);
    const bool secondDone = secondFade.apply (g, e);

    if (dampOn)
    {
        const std::int64_t voiceFrame = pitchFrame - e;
        const float* sustain = inputs->sustain + firstFrame;
        for (int i = 0; i + 3 < e; i += 4)
        {
            if (voiceFrame + i < dampDelay)
                continue;
            dampLevel = std::clamp (dampLevel - (1.0f - sustain[i]) * dampStep, 0.0f, 1.0f);
            for (int j = 0; j < 4; ++j)
                g[i + j] *= dampLevel;
        }
    }

    if (firstDone || secondDone || (dampOn && dampLevel <= 0.0f))
        tail -= e;

    // Settled: every gain equal to the slew lanes (the slew moves nothing) and the one-pole at
    // its fixed point for that gain (each step gives back the same value): the block is that
    // value throughout, exactly as the loops below would write it.
    if (e > 0)
    {
        const float level = g[0];
        const float next = smoothK * smoothY + (1.0f - smoothK) * level;
        bool settled = slew[0] == level && slew[1] == level && slew[2] == level && slew[3] == level
                       && next == smoothY;
        for (int i = 1; settled && i < e; ++i)
            settled = g[i] == level;
        if (settled)
        {
            // (next, not smoothY: the two may differ in the sign of a zero; from next on every
            // step repeats next to the bit.)
            std::fill (g, g + e, next);
            smoothY = next;
            return false;
        }
    }

    // Slew limit per lane of 4-frame vectors, then a one-pole per frame.
    {
        float lane[4] = { slew[0], slew[1], slew[2], slew[3] };
        const float limit = slewStep;
        for (int i = 0; i + 3 < e; i += 4)
            for (int j = 0; j < 4; ++j)
            {
                lane[j] += std::clamp (g[i + j] - lane[j], -limit, limit);
                g[i + j] = lane[j];
            }
        slew = { lane[0], lane[1], lane[2], lane[3] };
    }
    const float k = smoothK, oneMinusK = 1.0f - smoothK;
    float y = smoothY;
    for (int i = 0; i < e; ++i)
    {
        y = k * y + oneMinusK * g[i];
        g[i] = y;
    }
    smoothY = y;
    return false;
}

bool HVoice::finishBlock (AlignedScratchArena& arena) noexcept
{
    const int e = framesThisBlock;
    if (e > 0)
    {
        float* x = buf.signal;
        if (! plain)
            runResonators (x, e);
        if (! bypassFilters)
            runFilters (x, e, arena);

        float flat = 1.0f;   // a gain of one value for the whole block, applied with the pan
        {
            ScopedArenaFloats gain (arena, e);
            if (gain && ! renderGain (gain.get(), e, flat))
                for (int i = 0; i < e; ++i)
                    x[i] *= gain.get()[i];
        }

        if (history.isPlayedOut() || tail < 1)
        {
            finished = true;
            if (owner)
            {
                auto* reactor = owner.get();
                owner.reset();
                reactor->onVoiceStop();
            }
        }

        const float t = (pan + 1.0f) * 0.5f;
        const float left = t < 0.5f ? 1.0f : 2.0f - 2.0f * t;
        const float right = t < 0.5f ? 2.0f * t : 1.0f;
        float* l = inputs->busLeft[bus] + firstFrame;
        float* r = inputs->busRight[bus] + firstFrame;
        for (int i = 0; i < e; ++i)
        {
            const float v = x[i] * flat;   // (times 1 when the gain was applied above: the same bits)
            l[i] += v * left;
            r[i] += v * right;
        }
    }

    framesThisBlock = -1;
    if (finished)
        reset();
    returnBuffers (arena);
    return ! finished;
}

void HVoice::returnBuffers (AlignedScratchArena& arena) noexcept
{
    if (bufFrames <= 0)
        return;
    // Reverse order of taking; only what was really taken goes back.
    if (buf.signal != nullptr)
        arena.giveBackFloats (bufFrames);
    if (buf.segment != nullptr)
        arena.giveBackFloats ((bufFrames + 15) / 16);
    if (buf.pitch != nullptr)
        arena.giveBackFloats (bufFrames);
    buf = {};
    bufFrames = 0;
}
} // namespace qrm
