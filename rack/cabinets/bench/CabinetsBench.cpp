// Cabinets cost per sample, run by hand. Four slots on (built-in responses) at 48 and 96 kHz,
// host blocks of 16, 64 and 512 frames: static settings, and with a level, a pan, a polarity or a
// delay automated (a new value before every call), with the worst single call. The peer, run on the same
// input in the same program, is the plain convolution the effect rests on: two of the kit's
// convolvers with one fixed kernel of the same size. Ratios above 1 are the effect's overhead.

#include "Cabinets.h"
#include "RackTestHost.h"

#include "BlockLock.h"

#include <vesk/SingleThreadAccumulatingConvolver.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

using namespace EffectRack;

namespace
{
std::vector<float> noise (size_t n, int seed, float amplitude)
{
    juce::Random random (seed);
    std::vector<float> v (n);
    for (auto& x : v)
        x = amplitude * (2.0f * random.nextFloat() - 1.0f);
    return v;
}

double seconds (const std::chrono::steady_clock::time_point& since)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - since).count();
}

/** CPU time of the calling thread in ns: a call's own work, without the time the thread was
    preempted (the build machine is shared). */
double threadCpuNs()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return 1e9 * (double) ts.tv_sec + (double) ts.tv_nsec;
}
} // namespace

/** Per-call times of one run, in nanoseconds. */
struct CallTimes
{
    double totalNs = 0.0;
    std::vector<double> calls;   ///< in call order
};

double percentile (std::vector<double> v, double p)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[std::min (v.size() - 1, (size_t) ((double) v.size() * p))];
}

double median (std::vector<double> v) { return percentile (std::move (v), 0.5); }

/** The busiest call of the block schedule: calls grouped by their place in the schedule's period
    (`period` calls), each place's median over the repeats, the largest of those. Unlike the
    percentiles it does not count calls that a shared machine slowed down (a preempted call comes
    back to cold caches), only the work the schedule puts in a call. */
double busiestPlaceNs (const std::vector<CallTimes>& runs, size_t period)
{
    double busiest = 0.0;
    for (size_t place = 0; place < period; ++place)
    {
        std::vector<double> at;
        for (const auto& r : runs)
            for (size_t i = place; i < r.calls.size(); i += period)
                at.push_back (r.calls[i]);
        busiest = std::max (busiest, median (std::move (at)));
    }
    return busiest;
}

int main()
{
    ScopedDenormalGuard denormals;
    const int total = 1 << 17;
    const int repeats = 3;
    std::printf ("Four slots on. ns per sample (the effect: thread CPU time, median of %d runs taken in turn with the\n"
                 "automated runs; plain: wall time); \"auto/st\" is the automated cost over the static cost; \"worst\",\n"
                 "\"p99.9\" and \"p99\" are single calls' CPU time as a share of the block's duration over all runs; \"sched\"\n"
                 "is the busiest place in the block schedule (median per place, see busiestPlaceNs).\n", repeats);
    std::printf ("%-6s %-5s %8s %8s | %-6s %9s %8s %8s %8s %8s %8s\n", "rate", "block", "plain", "static", "auto", "ns/smp",
                 "auto/st", "worst%", "p99.9%", "p99%", "sched%");
    for (double rate : { 48000.0, 96000.0 })
        for (int block : { 16, 64, 512 })
        {
            RackTestHost host;
            auto* fx = static_cast<Cabinets*> (host.addEffect (new Cabinets(), 1));
            host.prepareHost (rate, 512);
            for (int k = 0; k < 4; ++k)
            {
                host.setEffectParam (*fx, Cabinets::onParam[k], 1.0f);
                host.setEffectParam (*fx, Cabinets::typeParam[k], (10.0f * k + 3.5f) / 512.0f);
                host.setEffectParam (*fx, Cabinets::delayParam[k], 0.1f * k);
            }
            auto left = noise ((size_t) total, 1, 0.5f), right = noise ((size_t) total, 2, 0.5f);
            RackTestHost::renderStandalone (*fx, left.data(), right.data(), 4096, host.getScratch(), {}, block);

            // One pass over the input in calls of `block` frames; `automate` sets a parameter before each call.
            auto run = [&] (auto&& automate)
            {
                CallTimes t;
                t.calls.reserve ((size_t) (total / block));
                for (int pos = 0; pos < total; pos += block)
                {
                    automate (pos / block);
                    const double c0 = threadCpuNs();
                    RackTestHost::renderStandalone (*fx, left.data() + pos, right.data() + pos, block, host.getScratch(), {}, block);
                    t.calls.push_back (threadCpuNs() - c0);
                    t.totalNs += t.calls.back();
                }
                return t;
            };
            auto& params = host;
            auto value = [&] (int local) -> std::atomic<float>& { return params.parameter (fx->getParamIndex (local)).value; };
            const auto& m = fx->getModel();

            struct Automated
            {
                const char* name;
                int local;
                float low, span;
            };
            const Automated automated[] { { "level", Cabinets::levelParam[0], 0.3f, 0.4f },
                                          { "pan", Cabinets::panParam[1], 0.1f, 0.8f },
                                          { "phase", Cabinets::phaseParam[2], 0.0f, 1.0f },
                                          { "delay", Cabinets::delayParam[3], 0.0f, 1.0f } };
            // The input is a whole number of schedule periods, so each run starts at the same place.
            std::vector<CallTimes> staticRuns, autoRuns[4];
            for (int r = 0; r < repeats; ++r)
            {
                staticRuns.push_back (run ([] (int) {}));
                for (int a = 0; a < 4; ++a)
                {
                    auto& v = value (automated[a].local);
                    const float keep = v.load();
                    autoRuns[a].push_back (run ([&] (int i) { v.store (automated[a].low + automated[a].span * (float) (i % 97) / 96.0f); }));
                    v.store (keep);
                }
            }
            auto medianTotal = [] (const std::vector<CallTimes>& runs)
            {
                std::vector<double> totals;
                for (const auto& r : runs)
                    totals.push_back (r.totalNs);
                return median (totals);
            };
            auto pooled = [] (const std::vector<CallTimes>& runs)
            {
                std::vector<double> all;
                for (const auto& r : runs)
                    all.insert (all.end(), r.calls.begin(), r.calls.end());
                return all;
            };
            const size_t period = std::max<size_t> (1, m.kernelSize / (size_t) block);

            // Peer: two convolvers with one fixed kernel of the same size.
            vesk::SingleThreadAccumulatingConvolver cl, cr;
            cl.init (16, m.kernelSize);
            cr.init (16, m.kernelSize);
            const auto kernel = noise (m.kernelLength, 3, 0.01f);
            cl.set_kernel (kernel.data(), m.kernelLength);
            cr.set_kernel (kernel.data(), m.kernelLength);
            auto t0 = std::chrono::steady_clock::now();
            for (int pos = 0; pos < total; pos += block)
            {
                cl.process (left.data() + pos, left.data() + pos, (unsigned) block);
                cr.process (right.data() + pos, right.data() + pos, (unsigned) block);
            }
            const double plainNs = 1e9 * seconds (t0) / total;
            const double blockNs = 1e9 * block / rate;
            const double staticNs = medianTotal (staticRuns);

            auto row = [&] (const char* name, const std::vector<CallTimes>& runs)
            {
                const auto all = pooled (runs);
                const double ns = medianTotal (runs);
                std::printf ("%-6.0f %-5d %8.1f %8.1f | %-6s %9.1f %8.2f %8.1f %8.1f %8.1f %8.1f\n", rate, block, plainNs,
                             staticNs / total, name, ns / total, ns / staticNs, 100.0 * percentile (all, 1.0) / blockNs,
                             100.0 * percentile (all, 0.999) / blockNs, 100.0 * percentile (all, 0.99) / blockNs,
                             100.0 * busiestPlaceNs (runs, period) / blockNs);
            };
            row ("static", staticRuns);
            for (int a = 0; a < 4; ++a)
                row (automated[a].name, autoRuns[a]);
            std::printf ("%-6.0f %-5d kernel %u, schedule period %zu calls, average call %.1f%% of the block\n", rate, block,
                         m.kernelSize, period, 100.0 * staticNs / (total / block) / blockNs);
        }
    return 0;
}
