#include "VibratoCurves.h"

#include "HelperThreads.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace qrm
{
namespace
{
constexpr double twoPi = 6.283185307179586476925;

/** Deterministic per-table constants of the curve model. */
struct CurveModel
{
    int cycles;            // whole cycles in the looped segment
    double onsetFrames;    // raised-cosine fade-in of the swing
    double wobble[3];      // phase irregularity amplitudes (radians) of harmonics 1, 2 and 5 of the loop
    double swell[2];       // amplitude irregularity of harmonics 1 and 3 of the loop
    double sharpness;      // exponent of the rise-and-return shape
    double offset;         // phase offset of the irregularities
};

CurveModel modelFor (int depthStep, int speedStep)
{
    const int index = 3 * depthStep + speedStep;
    CurveModel m {};
    m.cycles = VibratoCurveTables::cyclesInLoop (speedStep);
    // Deeper vibratos start more slowly and swing a little wider at the top.
    m.onsetFrames = 48000.0 * (0.45 + 0.12 * depthStep + 0.03 * speedStep);
    // The rate wanders by a few per cent; every table wanders its own way. The bound
    // sum(amplitude x harmonic) stays well below the cycle count so the phase always advances.
    m.wobble[0] = 0.15 + 0.02 * index;
    m.wobble[1] = 0.08 + 0.01 * ((index * 5) % 9);
    m.wobble[2] = 0.02 + 0.005 * ((index * 7) % 5);
    m.swell[0] = 0.07 + 0.01 * ((index * 4) % 7);
    m.swell[1] = 0.03 + 0.005 * ((index * 2) % 5);
    m.sharpness = 1.0 + 0.12 * depthStep;
    m.offset = 0.37 * index;
    return m;
}
} // namespace

/*  The curve model.

    A fretted vibrato bends the string up and lets it back down, so the pitch deviation is a
    one-sided swing u = ((1 - cos phi) / 2)^sharpness between 0 and 1. Its phase phi(t) runs at
    `cycles` cycles per looped segment (L = 86268 frames) plus slow wobbles whose periods divide
    L, and its amplitude swells by a few per cent with periods that also divide L. Therefore
    every frame t of the looped segment equals frame t + L, and the curve continues smoothly
    across the loop seam into the guard values. A raised-cosine onset (0.45 s to 0.75 s, far
    shorter than the 1.8 s before the loop) lets the swing grow from the rest position 0. The
    table is finally divided by its maximum, so its peak is exactly 1.0. */
void VibratoCurveTables::synthesise (int depthStep, int speedStep, float* out)
{
    const auto m = modelFor (depthStep, speedStep);
    const double L = loopLength;

    auto valueAt = [&] (double t)
    {
        const double phase = twoPi * m.cycles * t / L
                           + m.wobble[0] * std::sin (twoPi * 1.0 * t / L + m.offset) - m.wobble[0] * std::sin (m.offset)
                           + m.wobble[1] * std::sin (twoPi * 2.0 * t / L + 2.0 * m.offset) - m.wobble[1] * std::sin (2.0 * m.offset)
                           + m.wobble[2] * std::sin (twoPi * 5.0 * t / L) ;
        const double swing = std::pow (0.5 - 0.5 * std::cos (phase), m.sharpness);
        const double swell = 1.0 + m.swell[0] * std::sin (twoPi * t / L + m.offset)
                                  + m.swell[1] * std::sin (twoPi * 3.0 * t / L + 1.3 * m.offset);
        const double onset = t >= m.onsetFrames ? 1.0 : 0.5 - 0.5 * std::cos (3.14159265358979323846 * t / m.onsetFrames);
        return onset * swell * swing;
    };

    std::vector<double> values ((size_t) recordedLength);
    double peak = 0.0;
    for (int i = 0; i < recordedLength; ++i)
    {
        values[(size_t) i] = valueAt ((double) i);
        peak = std::max (peak, values[(size_t) i]);
    }
    for (int i = 0; i < recordedLength; ++i)
        out[i] = peak > 0.0 ? (float) (values[(size_t) i] / peak) : 0.0f;
    for (int i = 0; i < guardLength; ++i)
        out[recordedLength + i] = out[loopStart + i];
}

VibratoCurveTables::VibratoCurveTables()
    : data (new float[(size_t) tableLength * numTables])
{
    // The tables are independent: each on a thread of its own (the last on this one), so the
    // first instance of a process waits for the slowest table rather than for all nine.
    HelperThreads helpers;
    for (int t = 0; t + 1 < numTables; ++t)
    {
        auto table = [this, t] { synthesise (t / numSteps, t % numSteps, data.get() + (size_t) t * tableLength); };
        if (! helpers.start (table))
            table();   // no thread to be had
    }
    synthesise (numSteps - 1, numSteps - 1, data.get() + (size_t) (numTables - 1) * tableLength);
    helpers.join();
}

namespace
{
std::atomic<const VibratoCurveTables*> builtTables { nullptr };

/** The background build's thread, joined at exit (a build still running then is waited for). */
struct BackgroundBuild
{
    std::thread thread;
    ~BackgroundBuild()
    {
        if (thread.joinable())
            thread.join();
    }
};
} // namespace

const VibratoCurveTables& VibratoCurveTables::get()
{
    // Kept for the whole run (never destroyed, so a background build can never outlive them).
    static const VibratoCurveTables* const tables = new VibratoCurveTables();
    builtTables.store (tables, std::memory_order_release);
    return *tables;
}

const VibratoCurveTables* VibratoCurveTables::getIfBuilt() noexcept
{
    return builtTables.load (std::memory_order_acquire);
}

void VibratoCurveTables::buildInBackground()
{
    static BackgroundBuild build;
    static std::once_flag started;
    std::call_once (started, []
    {
        try
        {
            build.thread = std::thread ([] { get(); });
        }
        catch (const std::system_error&)
        {
            // No thread to be had: the first prepare builds them.
        }
    });
}

const float* VibratoCurveTables::table (int depthStep, int speedStep) const noexcept
{
    return data.get() + (size_t) (3 * depthStep + speedStep) * tableLength;
}

//==============================================================================
namespace
{
/** The fastest speed input taken: eight times the top of the normal 0..1 range still advances
    the phase by about a hundred frames per value, far below the loop length. */
constexpr float maxSpeed = 8.0f;

/** v within 0..limit; NaN gives 0. */
inline float clampOrZero (float v, float limit) noexcept
{
    return v > 0.0f ? (v < limit ? v : limit) : 0.0f;
}
} // namespace

CrudeVibCurveGenerator::CrudeVibCurveGenerator()
    : tables (VibratoCurveTables::getIfBuilt())
{
    if (tables == nullptr)
        VibratoCurveTables::buildInBackground();
}

void CrudeVibCurveGenerator::prepare (double sampleRate) noexcept
{
    // A tiny rate would step the phase so far per value (1e-6 Hz: about 1e12 frames) that taking
    // the loop off no longer moves it, and generate would never return.
    if (sampleRate > 0.0 && std::isfinite (sampleRate))
        inverseRate = (float) (1.0 / std::max (sampleRate, minSampleRate));
    phase = 0.0f;
    if (tables == nullptr)
        tables = &VibratoCurveTables::get();   // waits for the background build
}

inline void CrudeVibCurveGenerator::stepPhase (float a, float framesPerValue) noexcept
{
    constexpr float end = (float) VibratoCurveTables::recordedLength;
    constexpr float loop = (float) VibratoCurveTables::loopLength;
    phase += framesPerValue * (564.0f * a + 142.0f * (1.0f - a));
    while (phase > end)
        phase -= loop;
}

void CrudeVibCurveGenerator::advance (const float* speed, int n) noexcept
{
    const float framesPerValue = 4.0f * inverseRate * 48000.0f / 133.54f;
    for (int k = 0; k < n; ++k)
        stepPhase (clampOrZero (speed[4 * k], maxSpeed), framesPerValue);
}

void CrudeVibCurveGenerator::generate (float* out, const float* speed, const float* depth, int n) noexcept
{
    if (tables == nullptr)
        tables = &VibratoCurveTables::get();   // never prepared (a test's own generator): builds or waits here
    const float framesPerValue = 4.0f * inverseRate * 48000.0f / 133.54f;

    for (int k = 0; k < n; ++k)
    {
        // Comparisons that also catch NaN: a negative or NaN depth would index outside the table
        // set, a NaN speed would poison the phase for good and a huge one would step the phase
        // so far past the table end that subtracting the loop no longer brings it back.
        const float a = clampOrZero (speed[4 * k], maxSpeed);
        const float q = clampOrZero (depth[4 * k], 1.0f);

        stepPhase (a, framesPerValue);

        // No depth: the blend below would be a finite, non-negative table value times +0, that
        // is +0. The phase above still moves on as it would.
        if (q == 0.0f)
        {
            out[k] = 0.0f;
            continue;
        }

        const float s = 2.0f * std::min (a, 1.0f), d = 2.0f * q;
        const int i0 = (int) std::floor (s), i1 = (int) std::ceil (s);
        const int j0 = (int) std::floor (d), j1 = (int) std::ceil (d);
        const float fs = s - (float) i0, fd = d - (float) j0;
        const int p0 = (int) std::floor (phase), p1 = (int) std::ceil (phase);
        const float fp = phase - (float) p0;

        auto at = [&] (int j, int i)
        {
            const float* t = tables->table (j, i);
            return t[p1] * fp + t[p0] * (1.0f - fp);
        };
        const float lo = at (j0, i0) * (1.0f - fd) + at (j1, i0) * fd;
        const float hi = at (j0, i1) * (1.0f - fd) + at (j1, i1) * fd;
        out[k] = (lo * (1.0f - fs) + hi * fs) * q;
    }
}
} // namespace qrm
