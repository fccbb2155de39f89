// Cabinets cost per sample, run by hand. Four slots on (built-in responses) at 48 and 96 kHz,
// host blocks of 16, 64 and 512 frames: static settings, and with a level, a pan, a polarity or a
// delay automated (a new value before every call), with single calls: worst, percentiles and the
// busiest place of the block schedule, beside a flat workload that shows the machine's own
// spread. The peer, run on the same input in the same program, is the plain convolution the
// effect rests on: two of the kit's convolvers with one fixed kernel of the same size. Ratios
// above 1 are the effect's overhead.
//
// Three identical instances (A, B and C: same settings, same input) are called in turn, and each
// call is timed. The machine this runs on stops a running thread one to four thousand times a
// second for 10-60 us (a virtual machine's host; a thread's CPU clock counts the stop), so a call
// that spans one looks two to four times as long as its work. Such a stop hits one instance's call,
// hardly ever all three: the smallest of the three times of a call ("w" columns) is the work the
// effect put in it.

#include "BenchArguments.h"
#include "FrameworkTrace.h"
#include "Cabinets.h"
#include "RackTestHost.h"

#include "BlockLock.h"

#include <vesk/SingleThreadAccumulatingConvolver.h>
#include <vesk/SpreadConvolver.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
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
    double totalNs = 0.0;      ///< instance A's calls
    std::vector<double> calls; ///< instance A's calls, in call order
    std::vector<double> work;  ///< per call the smallest of A's, B's and C's time: the work without the machine's stops
};

double percentile (std::vector<double> v, double p)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[std::min (v.size() - 1, (size_t) ((double) v.size() * p))];
}

double median (std::vector<double> v) { return percentile (std::move (v), 0.5); }

/** The busiest call of the block schedule: calls grouped by their place in the schedule's period
    (`period` calls), each place's median over the repeats, the largest of those. Unlike the
    percentiles it does not count calls that the machine slowed down, only the work the schedule
    puts in a call. */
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

int main (int argc, char** argv)
{
    pellum::FrameworkTrace::takeVerboseFlag (argc, argv);   // the framework's trace lines only with --verbose
    if (const int r = benchargs::check (argc, argv, "usage: cabinets_bench [--verbose]\nThe Cabinets' cost per sample, static and automated.\n"); r >= 0)
        return r;
    ScopedDenormalGuard denormals;
    const int total = 1 << 17;
    const int repeats = 3;
    std::printf ("Four slots on. ns per sample (the effect: thread CPU time, median of %d runs taken in turn with the\n"
                 "automated runs; plain: wall time); \"auto/st\" is the automated cost over the static cost; \"worst\",\n"
                 "\"p99.9\" and \"p99\" are single calls' CPU time as a share of the block's duration over all runs; \"sched\"\n"
                 "is the busiest place in the block schedule (median per place, see busiestPlaceNs). Columns ending in \"w\"\n"
                 "take per call the smallest time of three identical instances called in turn: the call's work without\n"
                 "the machine's stops.\n", repeats);
    std::printf ("%-6s %-5s %8s %8s | %-6s %9s %8s %8s %8s %8s %8s | %7s %8s %8s\n", "rate", "block", "plain", "static", "auto",
                 "ns/smp", "auto/st", "worst%", "p99.9%", "p99%", "sched%", "p99w%", "p99.9w%", "worstw%");
    for (double rate : { 48000.0, 96000.0 })
        for (int block : { 16, 64, 512 })
        {
            RackTestHost host;
            constexpr int instances = 3;
            Cabinets* fx[instances];
            for (auto& e : fx)
                e = static_cast<Cabinets*> (host.addEffect (new Cabinets(), 1));
            host.prepareHost (rate, 512);
            for (auto* e : fx)
                for (int k = 0; k < 4; ++k)
                {
                    host.setEffectParam (*e, Cabinets::onParam[k], 1.0f);
                    host.setEffectParam (*e, Cabinets::typeParam[k], (10.0f * k + 3.5f) / 512.0f);
                    host.setEffectParam (*e, Cabinets::delayParam[k], 0.1f * k);
                }
            const auto inputLeft = noise ((size_t) total, 1, 0.5f), inputRight = noise ((size_t) total, 2, 0.5f);
            std::vector<float> left[instances], right[instances];
            for (int e = 0; e < instances; ++e)
            {
                left[e] = inputLeft;
                right[e] = inputRight;
                RackTestHost::renderStandalone (*fx[e], left[e].data(), right[e].data(), 4096, host.getScratch(), {}, block);
            }

            // One pass over the input in calls of `block` frames, the instances in turn; `automate`
            // sets a parameter of each before each call.
            auto run = [&] (auto&& automate)
            {
                CallTimes t;
                t.calls.reserve ((size_t) (total / block));
                t.work.reserve ((size_t) (total / block));
                for (int e = 0; e < instances; ++e)
                {
                    left[e] = inputLeft;
                    right[e] = inputRight;
                }
                for (int pos = 0; pos < total; pos += block)
                {
                    automate (pos / block);
                    double ns[instances];
                    for (int e = 0; e < instances; ++e)
                    {
                        const double c0 = threadCpuNs();
                        RackTestHost::renderStandalone (*fx[e], left[e].data() + pos, right[e].data() + pos, block, host.getScratch(), {}, block);
                        ns[e] = threadCpuNs() - c0;
                    }
                    t.calls.push_back (ns[0]);
                    t.work.push_back (*std::min_element (ns, ns + instances));
                    t.totalNs += ns[0];
                }
                return t;
            };
            auto value = [&] (int e, int local) -> std::atomic<float>& { return host.parameter (fx[e]->getParamIndex (local)).value; };
            const auto& m = fx[0]->getModel();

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
                    const float keep = value (0, automated[a].local).load();
                    autoRuns[a].push_back (run (
                        [&] (int i)
                        {
                            for (int e = 0; e < instances; ++e)
                                value (e, automated[a].local).store (automated[a].low + automated[a].span * (float) (i % 97) / 96.0f);
                        }));
                    for (int e = 0; e < instances; ++e)
                        value (e, automated[a].local).store (keep);
                }
            }
            auto medianTotal = [] (const std::vector<CallTimes>& runs)
            {
                std::vector<double> totals;
                for (const auto& r : runs)
                    totals.push_back (r.totalNs);
                return median (totals);
            };
            auto pooled = [] (const std::vector<CallTimes>& runs, bool work)
            {
                std::vector<double> all;
                for (const auto& r : runs)
                {
                    const auto& v = work ? r.work : r.calls;
                    all.insert (all.end(), v.begin(), v.end());
                }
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
            auto l = inputLeft, r = inputRight;
            auto t0 = std::chrono::steady_clock::now();
            for (int pos = 0; pos < total; pos += block)
            {
                cl.process (l.data() + pos, l.data() + pos, (unsigned) block);
                cr.process (r.data() + pos, r.data() + pos, (unsigned) block);
            }
            const double plainNs = 1e9 * seconds (t0) / total;
            const double blockNs = 1e9 * block / rate;
            const double staticNs = medianTotal (staticRuns);

            auto row = [&] (const char* name, const std::vector<CallTimes>& runs)
            {
                const auto all = pooled (runs, false), work = pooled (runs, true);
                const double ns = medianTotal (runs);
                std::printf ("%-6.0f %-5d %8.1f %8.1f | %-6s %9.1f %8.2f %8.1f %8.1f %8.1f %8.1f | %7.1f %8.1f %8.1f\n", rate, block,
                             plainNs, staticNs / total, name, ns / total, ns / staticNs, 100.0 * percentile (all, 1.0) / blockNs,
                             100.0 * percentile (all, 0.999) / blockNs, 100.0 * percentile (all, 0.99) / blockNs,
                             100.0 * busiestPlaceNs (runs, period) / blockNs, 100.0 * percentile (work, 0.99) / blockNs,
                             100.0 * percentile (work, 0.999) / blockNs, 100.0 * percentile (work, 1.0) / blockNs);
            };
            row ("static", staticRuns);
            for (int a = 0; a < 4; ++a)
                row (automated[a].name, autoRuns[a]);
            const double averageCallNs = staticNs / (total / block);
            std::printf ("%-6.0f %-5d kernel %u, schedule period %zu calls, average call %.1f%% of the block\n", rate, block,
                         m.kernelSize, period, 100.0 * averageCallNs / blockNs);

            // The machine's own spread: eight convolvers of 64 taps, repeated so that a call lasts
            // about as long as the effect's average call (the chance that a stop of the machine
            // falls into a call grows with its length), the same work in every call, timed the same
            // way. Its percentiles over its median show how much of the effect's percentiles is the
            // machine.
            std::vector<vesk::SpreadConvolver> flat (8);
            const auto shortKernel = noise (64, 4, 0.1f);
            std::vector<float> y ((size_t) block);
            for (auto& c : flat)
            {
                c.init (16, 64);
                c.set_kernel (shortKernel.data(), 64);
            }
            auto flatCall = [&] (int pos, int times)
            {
                for (int k = 0; k < times; ++k)
                    for (size_t j = 0; j < flat.size(); ++j)
                        flat[j].process ((j & 1) == 0 ? inputLeft.data() + pos : inputRight.data() + pos, y.data(), (unsigned) block);
            };
            double unit = 0.0;
            {
                std::vector<double> once;
                for (int pos = 0; pos < total; pos += block)
                {
                    const double c0 = threadCpuNs();
                    flatCall (pos, 1);
                    once.push_back (threadCpuNs() - c0);
                }
                unit = median (once);
            }
            const int times = std::max (1, (int) std::lround (averageCallNs / unit));
            std::vector<double> flatAll;
            for (int rep = 0; rep < repeats; ++rep)
                for (int pos = 0; pos < total; pos += block)
                {
                    const double c0 = threadCpuNs();
                    flatCall (pos, times);
                    flatAll.push_back (threadCpuNs() - c0);
                }
            const double flatMedian = median (flatAll);
            std::printf ("%-6.0f %-5d flat work of %.1f%% of the block (median): p99 %.1fx, p99.9 %.1fx the median (p99 %.1f%%, "
                         "p99.9 %.1f%% of the block)\n",
                         rate, block, 100.0 * flatMedian / blockNs, percentile (flatAll, 0.99) / flatMedian,
                         percentile (flatAll, 0.999) / flatMedian, 100.0 * percentile (flatAll, 0.99) / blockNs,
                         100.0 * percentile (flatAll, 0.999) / blockNs);
        }
    return 0;
}
