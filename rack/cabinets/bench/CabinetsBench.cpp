// Cabinets cost per sample, run by hand. Four slots on (built-in responses) at 48 and 96 kHz,
// host blocks of 16, 64 and 512 frames: static settings, and with a level, a pan, a polarity or a
// delay automated (a new value before every call), with the worst single call. The peer, run on the same
// input in the same program, is the plain convolution the effect rests on: two of the kit's
// convolvers with one fixed kernel of the same size. Ratios above 1 are the effect's overhead.

#include "Cabinets.h"
#include "RackTestHost.h"

#include "BlockLock.h"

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
    double worstNs = 0.0;
    double p999Ns = 0.0;
};

int main()
{
    ScopedDenormalGuard denormals;
    const int total = 1 << 17;
    std::printf ("Four slots on. ns per sample (the effect: thread CPU time; plain: wall time); \"auto/st\" is the\n"
                 "automated cost over the static cost in the same run; \"worst\" and \"p99.9\" are single calls' CPU time\n"
                 "as a share of the block's duration.\n");
    std::printf ("%-6s %-5s %8s %8s | %-6s %9s %8s %8s %8s\n", "rate", "block", "plain", "static", "auto", "ns/smp", "auto/st",
                 "worst%", "p99.9%");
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
            std::vector<double> calls;
            calls.reserve ((size_t) (total / block));
            auto run = [&] (auto&& automate)
            {
                calls.clear();
                CallTimes t;
                for (int pos = 0; pos < total; pos += block)
                {
                    automate (pos / block);
                    const double c0 = threadCpuNs();
                    RackTestHost::renderStandalone (*fx, left.data() + pos, right.data() + pos, block, host.getScratch(), {}, block);
                    calls.push_back (threadCpuNs() - c0);
                    t.totalNs += calls.back();
                }
                std::sort (calls.begin(), calls.end());
                t.worstNs = calls.back();
                t.p999Ns = calls[calls.size() * 999 / 1000];
                return t;
            };
            auto& params = host;
            auto value = [&] (int local) -> std::atomic<float>& { return params.parameter (fx->getParamIndex (local)).value; };

            const CallTimes st = run ([] (int) {});

            // Peer: two convolvers with one fixed kernel of the same size.
            const auto& m = fx->getModel();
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

            struct Automated
            {
                const char* name;
                int local;
                float low, span;
            };
            for (const Automated& a : { Automated { "level", Cabinets::levelParam[0], 0.3f, 0.4f },
                                        Automated { "pan", Cabinets::panParam[1], 0.1f, 0.8f },
                                        Automated { "phase", Cabinets::phaseParam[2], 0.0f, 1.0f },
                                        Automated { "delay", Cabinets::delayParam[3], 0.0f, 1.0f } })
            {
                auto& v = value (a.local);
                const float keep = v.load();
                const CallTimes at = run ([&] (int i) { v.store (a.low + a.span * (float) (i % 97) / 96.0f); });
                v.store (keep);
                std::printf ("%-6.0f %-5d %8.1f %8.1f | %-6s %9.1f %8.2f %8.1f %8.1f\n", rate, block, plainNs, st.totalNs / total,
                             a.name, at.totalNs / total, at.totalNs / st.totalNs, 100.0 * at.worstNs / blockNs,
                             100.0 * at.p999Ns / blockNs);
            }
            std::printf ("%-6.0f %-5d static calls: worst %.1f%%, p99.9 %.1f%% of the block; kernel %u\n", rate, block,
                         100.0 * st.worstNs / blockNs, 100.0 * st.p999Ns / blockNs, m.kernelSize);
        }
    return 0;
}
