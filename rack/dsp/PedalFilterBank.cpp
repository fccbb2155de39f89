/*
 * Filters float blocks through a chain of second-order sections, computing four samples at a time
 * from precomputed coefficient vectors. Settings become a normalised record, then a block of nine
 * vectors that serves as the target of a glide. Each process call first runs collectStages(),
 * which redesigns sections whose settings changed and lists the ones to run; the list then goes to
 * a scalar or a vector loop. Two or four banks can run side by side when their sections are
 * settled and their counts match, and otherwise run one after another. The settingsKnown flag and
 * the stamp let unchanged banks skip that work.
 */
#include "PedalFilterBank.h"

#include "PedalFilterBankKernel.h"
#include "filters/IirFilter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

namespace
{
constexpr double pi = 3.14159265358979323846;

PedalFilterBank::CoefficientBlock identityBlock() noexcept
{
    return PedalFilterBank::blockFor ({});
}
} // namespace

PedalFilterBank::PedalFilterBank()
{
    const auto identity = identityBlock();
    // The first design starts its glide from current, so all three blocks need defined contents
    // before it.
    for (auto& s : sections)
        s.stage.start = s.stage.target = s.stage.current = identity;
}

// The caller owns the bank and gives it back through destroy(), which keeps new and delete in the
// same place.
PedalFilterBank* PedalFilterBank::create()
{
    return new PedalFilterBank();
}

void PedalFilterBank::destroy (PedalFilterBank* bank) noexcept
{
    delete bank;
}

PedalFilterBank::CoefficientBlock PedalFilterBank::blockFor (const StageRecord& r) noexcept
{
    // Each vector is the response of the four outputs to one unit input among
    // (u3, u2, u1, u0, u[-1], u[-2], y[-1], y[-2]), running
    // y[n] = u[n] + m1 u[n-1] + m2 u[n-2] - d1 y[n-1] - d2 y[n-2] over the group.
    CoefficientBlock block {};
    const double m1 = r.m1, m2 = r.m2, d1 = r.d1, d2 = r.d2;

    // The filter is linear, so the outputs for real input are the sum of these eight responses,
    // each weighted by its input or memory. With d1 = -0.5 and the other coefficients 0, vector 3
    // (u0) is 1, 0.5, 0.25, 0.125 and vector 6 (y[-1]) is 0.5, 0.25, 0.125, 0.0625. The recursion
    // runs in double, and only the stored entries are rounded.
    for (int v = 0; v < 8; ++v)
    {
        double u[6] {};   // u[-2], u[-1], u0, u1, u2, u3
        double y[6] {};   // y[-2], y[-1], y0 .. y3
        switch (v)
        {
            case 0: u[5] = 1.0; break;
            case 1: u[4] = 1.0; break;
            case 2: u[3] = 1.0; break;
            case 3: u[2] = 1.0; break;
            case 4: u[1] = 1.0; break;
            case 5: u[0] = 1.0; break;
            case 6: y[1] = 1.0; break;
            default: y[0] = 1.0; break;
        }

        for (int n = 2; n < 6; ++n)
        {
            y[n] = u[n] + m1 * u[n - 1] + m2 * u[n - 2] - d1 * y[n - 1] - d2 * y[n - 2];
            block[(size_t) v][(size_t) (n - 2)] = (float) y[n];
        }
    }

    // The gain stays out of the eight responses: runStage() applies it to the input before they
    // are used.
    block[8] = { r.g, r.g, r.g, r.g };
    return block;
}

PedalFilterBank::StageRecord PedalFilterBank::designRecord (const Section& s) noexcept
{
    const double rate = s.sampleRate > 0.0 && std::isfinite (s.sampleRate) ? s.sampleRate : 48000.0;
    // NaN is replaced before the limits because std::max and std::min would hand it through.
    // Infinite values end at a limit, and 5 Hz becomes 21 Hz.
    const double f = std::min (std::max (std::isnan (s.frequency) ? 1000.0 : s.frequency, 21.0), maxFrequencyRatio * rate);
    const double q = std::min (std::max (std::isnan (s.Q) ? 10.0 : s.Q, 0.001), 100.0);
    const double gainDb = std::isfinite (s.gain) ? s.gain : 0.0;

    double b0, b1, b2, a0, a1, a2;

    // Order 1 counts only for highPass and for type values outside highPass to peaking, which are
    // designed as low-pass. Other types take the second-order design below whatever their order.
    if (s.order == 1 && (s.type == highPass || s.type < highPass || s.type > peaking))
    {
        // First order through the IIR helpers (one real pole, one zero).
        ButterworthFilter filter;
        if (s.type == highPass)
            filter.designHighPass (1, f / rate);
        else
            filter.designLowPass (1, f / rate);
        const auto& st = filter.getCascade().getStage (0);
        b0 = st.b0; b1 = st.b1; b2 = st.b2; a0 = st.a0; a1 = st.a1; a2 = st.a2;
    }
    else
    {
        // The audio-equaliser cookbook biquads.
        const double w = 2.0 * pi * f / rate;
        const double cw = std::cos (w);
        const double alpha = std::sin (w) / (2.0 * q);
        // A is the square root of the linear gain, hence the 40: +12 dB gives A of about 1.995,
        // and a peak reaches A squared, about 3.98, at its centre.
        const double A = std::pow (10.0, gainDb / 40.0);
        const double sqA2alpha = 2.0 * std::sqrt (A) * alpha;

        switch (s.type)
        {
            case highPass:
                b0 = b2 = (1.0 + cw) / 2.0; b1 = -(1.0 + cw);
                a0 = 1.0 + alpha; a1 = -2.0 * cw; a2 = 1.0 - alpha;
                break;
            case bandPass:
                b0 = alpha; b1 = 0.0; b2 = -alpha;
                a0 = 1.0 + alpha; a1 = -2.0 * cw; a2 = 1.0 - alpha;
                break;
            case lowShelf:
                b0 = A * ((A + 1.0) - (A - 1.0) * cw + sqA2alpha);
                b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cw);
                b2 = A * ((A + 1.0) - (A - 1.0) * cw - sqA2alpha);
                a0 = (A + 1.0) + (A - 1.0) * cw + sqA2alpha;
                a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cw);
                a2 = (A + 1.0) + (A - 1.0) * cw - sqA2alpha;
                break;
            case highShelf:
                b0 = A * ((A + 1.0) + (A - 1.0) * cw + sqA2alpha);
                b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cw);
                b2 = A * ((A + 1.0) + (A - 1.0) * cw - sqA2alpha);
                a0 = (A + 1.0) - (A - 1.0) * cw + sqA2alpha;
                a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cw);
                a2 = (A + 1.0) - (A - 1.0) * cw - sqA2alpha;
                break;
            case peaking:
                // At 0 dB, A is 1 and the numerator equals the denominator, so the section passes
                // its input unchanged.
                b0 = 1.0 + alpha * A; b1 = -2.0 * cw; b2 = 1.0 - alpha * A;
                a0 = 1.0 + alpha / A; a1 = -2.0 * cw; a2 = 1.0 - alpha / A;
                break;
            // Shared by the low-pass and by unknown type values, so the coefficients are set on
            // every path.
            default:
                b0 = b2 = (1.0 - cw) / 2.0; b1 = 1.0 - cw;
                a0 = 1.0 + alpha; a1 = -2.0 * cw; a2 = 1.0 - alpha;
                break;
        }
    }

    // The record takes b0 out of the numerator and puts it into g. For the second-order low-pass
    // this leaves m1 = 2 and m2 = 1 at any frequency.
    StageRecord r;
    r.d1 = (float) (a1 / a0);
    r.d2 = (float) (a2 / a0);

    // A numerator that vanishes (a high-pass at the Nyquist frequency) is silence, not 0/0.
    if (std::abs (b0) < 1.0e-30 || ! std::isfinite (b1 / b0) || ! std::isfinite (b2 / b0))
    {
        r.g = 0.0f;
        r.m1 = r.m2 = 0.0f;
    }
    else
    {
        r.g = (float) (b0 / a0);
        r.m1 = (float) (b1 / b0);
        r.m2 = (float) (b2 / b0);
    }
    return r;
}

// Writes the target only; current stays as it is, since the glide begins there. The settings used
// are noted so that settingsMatchDesign() can tell later whether a new design is needed.
void PedalFilterBank::designSection (Section& s) noexcept
{
    auto& st = s.stage;
    st.target = blockFor (designRecord (s));
    s.designed = { s.type, s.order, s.frequency, s.Q, s.gain, s.sampleRate };
    restartGlide (s);
}

void PedalFilterBank::restartGlide (Section& s) noexcept
{
    s.stage.start = s.stage.current;
    s.stage.glidePosition = 0;
    // collectStages() leaves out sections whose activeStages is 0.
    s.activeStages = 1;
}

// Filter memories are kept and the new design is approached by a glide. A following reset() clears
// the memories and jumps to the target.
void PedalFilterBank::prepare (double sampleRate) noexcept
{
    settingsKnown = false;
    for (auto& s : sections)
    {
        s.sampleRate = sampleRate;
        designSection (s);
    }
}

void PedalFilterBank::reset() noexcept
{
    settingsKnown = false;
    for (auto& s : sections)
    {
        auto& st = s.stage;
        st.state = {};
        // Makes start and current equal to the target and marks the glide as finished, so the next
        // call runs settled unless the settings have changed since the design.
        st.start = st.current = st.target;
        st.glidePosition = glideLength;
    }
}

// Filters one stage in place. Samples are read and written in whole groups of four, so a count of
// 6 touches x[0] to x[7] and the buffer must be that long.
void PedalFilterBank::runStage (Stage& st, float* x, int count) noexcept
{
    // Fixed for the whole call: if the glide ends midway, the remaining groups blend with t = 1,
    // which gives the target.
    const bool gliding = st.glidePosition != glideLength;
    CoefficientBlock blended = st.target;
    float t = 1.0f;

    float u1 = st.state[0], u2 = st.state[1], y1 = st.state[2], y2 = st.state[3];

    for (int i = 0; i < count; i += 4)
    {
        if (gliding)
        {
            // Lands exactly on glideLength, because a finished glide is recognised by equality.
            // The step comes before the blend, so the first group already uses t = 4 /
            // glideLength.
            st.glidePosition = st.glidePosition >= glideLength - 3 ? glideLength : st.glidePosition + 4;
            t = (float) st.glidePosition / (float) glideLength;
            for (size_t v = 0; v < 9; ++v)
                for (size_t k = 0; k < 4; ++k)
                    blended[v][k] = st.target[v][k] * t + st.start[v][k] * (1.0f - t);
        }

        const auto& c = blended;
        const float g = c[8][0];
        const float u0 = g * x[i], uA = g * x[i + 1], uB = g * x[i + 2], uC = g * x[i + 3];

        float out[4];
        // x is overwritten only after all four outputs are known. The memories u1 and u2 hold
        // inputs already multiplied by the gain, as the eight vectors expect.
        for (size_t k = 0; k < 4; ++k)
            out[k] = c[0][k] * uC + c[1][k] * uB + c[2][k] * uA + c[3][k] * u0
                   + c[4][k] * u1 + c[5][k] * u2 + c[6][k] * y1 + c[7][k] * y2;

        x[i] = out[0]; x[i + 1] = out[1]; x[i + 2] = out[2]; x[i + 3] = out[3];
        u1 = uC; u2 = uB; y1 = out[3]; y2 = out[2];
    }

    st.state = { u1, u2, y1, y2 };

    // A non-finite input sample (a host's bad buffer) must not silence the bank for good: the
    // block it came in carries it, the next one starts from a clear state.
    if (! std::isfinite (u1 + u2 + y1 + y2))
        st.state = {};

    for (size_t v = 1; v < 9; ++v)
        for (size_t k = 0; k < 4; ++k)
            st.current[v][k] = st.target[v][k] * t + st.start[v][k] * (1.0f - t);
}

void PedalFilterBank::process (float* samples, int count) noexcept
{
    process (samples, count, Kernel::inRegisters);
}

void PedalFilterBank::collectStages() noexcept
{
    // Nothing written since a call that found every section settled: the same sections run.
    if (settingsKnown)
        return;

    int n = 0;
    bool anyGliding = false;
    // Array order is the order of the chain. A disabled section is not even designed, so changes
    // to it take effect once it is enabled.
    for (auto& s : sections)
    {
        if (! s.enabled)
            continue;

        // A finished glide towards the current settings would restart from the same coefficients.
        // A running glide restarts from where it is; when the settings are still those of its
        // design, the design would give the same target, so only the glide restarts.
        if (! s.settingsMatchDesign())
            designSection (s);
        else if (s.stage.glidePosition != glideLength)
            restartGlide (s);

        // A bypassed section has been designed above and only stays off the list.
        if (s.activeStages > 0 && ! s.bypassed)
        {
            running[n++] = &s.stage;
            anyGliding = anyGliding || s.stage.glidePosition != glideLength;
        }
    }
    runningCount = n;
    gliding = anyGliding;
    // The counter is shared by all banks, so a list collected anew never repeats an earlier stamp,
    // even in a new bank at an old address. Starting from 1 leaves 0 for unused cache slots. Only
    // uniqueness matters, so relaxed ordering is enough.
    static std::atomic<std::uint64_t> stamps { 0 };
    stamp = stamps.fetch_add (1, std::memory_order_relaxed) + 1;
    // A gliding section is designed again on the next call; settled ones stay as they are.
    settingsKnown = ! anyGliding;
}

// Expects a list fresh from collectStages(); an empty list leaves the samples untouched.
void PedalFilterBank::runCollected (Stage* const* running, int n, bool gliding, float* samples, int count,
                                    Kernel kernel) noexcept
{
    if (n == 0 || count <= 0)
        return;

    if (kernel == Kernel::stageByStage)
    {
        for (int j = 0; j < n; ++j)
            runStage (*running[j], samples, count);
    }
    else if (gliding)
    {
        // runStage's results stage by stage, its gliding and its settled stages in SSE.
        for (int j = 0; j < n; ++j)
        {
            // Each stage filters the output of the one before it, so a settled stage between
            // gliding ones is run on its own, in its place.
            if (running[j]->glidePosition != glideLength)
            {
                runGlidingStage (*running[j], samples, count);
            }
            else
            {
                runSettledStages (running + j, 1, samples, count);
                settleCurrent (*running[j]);
            }
        }
    }
    else
    {
        runSettledStages (running, n, samples, count);
    }
}

void PedalFilterBank::process (float* samples, int count, Kernel kernel) noexcept
{
    collectStages();
    runCollected (running, runningCount, gliding, samples, count, kernel);
}

namespace
{
bool processorHasAvx() noexcept
{
    // Detected once and then remembered. This must be asked before entering an AVX loop, since a
    // processor without those instructions would trap.
    static const bool avx = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx") != 0;
    }();
    return avx;
}

bool processorHasAvx512() noexcept
{
    static const bool avx512 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx512f") != 0;
    }();
    return avx512;
}
} // namespace

bool PedalFilterBank::hasPairKernel (PairKernel kernel) noexcept
{
    switch (kernel)
    {
        case PairKernel::avx: return processorHasAvx();
        case PairKernel::avx512: return processorHasAvx512();
        // The other kernels count as available everywhere, because processPair() falls back when
        // AVX is missing.
        default: return true;
    }
}

// Returns the banks' target vectors interleaved for the wide loops and rebuilds them only when a
// bank, its stamp or the width differs. The banks must be settled and have at least n running
// stages. n needs no check of its own: it follows from the running counts, which change only
// together with a stamp.
const float* PedalFilterBank::laneCoefficients (LaneCache& cache, PedalFilterBank* const* banks, int width, int n) noexcept
{
    bool same = cache.width == width;
    for (int k = 0; k < width; ++k)
        same = same && cache.banks[k] == banks[k] && cache.stamps[k] == banks[k]->stamp;
    if (! same)
    {
        // Vector v of stage j: the banks' four floats side by side, 4 x width floats.
        for (int j = 0; j < n; ++j)
            for (int v = 0; v < 9; ++v)
                for (int k = 0; k < width; ++k)
                    std::copy_n (banks[k]->running[j]->target[(std::size_t) v].data(), 4,
                                 cache.lanes + ((j * 9 + v) * width + k) * 4);
        cache.width = width;
        // Clears the slots beyond width too, so nothing of an earlier wider set remains.
        for (int k = 0; k < 4; ++k)
        {
            cache.banks[k] = k < width ? banks[k] : nullptr;
            cache.stamps[k] = k < width ? banks[k]->stamp : 0;
        }
    }
    return cache.lanes;
}

void PedalFilterBank::processPair (PedalFilterBank& a, PedalFilterBank& b, float* left, float* right, int count,
                                   PairKernel kernel, LaneCache* cache) noexcept
{
    a.collectStages();
    b.collectStages();
    const int na = a.runningCount, nb = b.runningCount;

    // Both channels go through the stages in lockstep, which needs equal counts and no glide. One
    // buffer passed as both channels must be filtered by a and then by b, so it takes the separate
    // path.
    if (kernel != PairKernel::sse && ! a.gliding && ! b.gliding && na == nb && na > 0 && count > 0 && left != right
        && processorHasAvx())
    {
        PedalFilterBank* const pair[2] { &a, &b };
        runSettledPairAvx (a.running, b.running, na, left, right, count,
                           cache != nullptr ? laneCoefficients (*cache, pair, 2, na) : nullptr);
        return;
    }
    runCollected (a.running, na, a.gliding, left, count, Kernel::inRegisters);
    runCollected (b.running, nb, b.gliding, right, count, Kernel::inRegisters);
}

void PedalFilterBank::processTwoPairs (PedalFilterBank& a, PedalFilterBank& b, float* const* x, PedalFilterBank& c,
                                       PedalFilterBank& d, float* const* y, int count, PairKernel kernel,
                                       LaneCache* cache) noexcept
{
    PedalFilterBank* const banks[4] { &a, &b, &c, &d };
    bool settled = true;
    for (auto* bank : banks)
    {
        // processPair() collects again on the fallback path; for a bank that is settled and
        // unchanged this second call returns at once.
        bank->collectStages();
        settled = settled && ! bank->gliding;
    }
    const int nx = a.runningCount, ny = c.runningCount;
    const int common = std::min (nx, ny);
    float* const lanes[4] { x[0], x[1], y[0], y[1] };

    // adjacent_find compares neighbours 0-1, 1-2 and 2-3, and the three explicit tests cover 0-2,
    // 0-3 and 1-3, so all four buffers differ. A pair without running sections makes common 0 and
    // leaves the work to processPair().
    if ((kernel == PairKernel::automatic || kernel == PairKernel::avx512) && settled && nx == b.runningCount
        && ny == d.runningCount && common > 0 && count > 0 && processorHasAvx512()
        && std::adjacent_find (lanes, lanes + 4) == lanes + 4 && lanes[0] != lanes[2] && lanes[0] != lanes[3]
        && lanes[1] != lanes[3])
    {
        Stage* const* const stages[4] { a.running, b.running, c.running, d.running };
        // With 5 stages on x and 3 on y, all four channels run 3 together, then the two left on x
        // run as a pair. The order within each chain is kept.
        runSettledQuadAvx512 (stages, common, lanes, count, cache != nullptr ? laneCoefficients (*cache, banks, 4, common) : nullptr);
        // The longer pair's remaining sections, after the common ones on its channels.
        if (nx > common)
            runSettledPairAvx (a.running + common, b.running + common, nx - common, x[0], x[1], count);
        if (ny > common)
            runSettledPairAvx (c.running + common, d.running + common, ny - common, y[0], y[1], count);
        return;
    }
    const auto pairKernel = kernel == PairKernel::avx512 ? PairKernel::avx : kernel;
    processPair (a, b, x[0], x[1], count, pairKernel, cache);
    // Gets no cache: it holds one set of banks, so two pairs sharing it would overwrite each
    // other's lanes on every call.
    processPair (c, d, y[0], y[1], count, pairKernel);
}
