// Cabinets cost per sample, run by hand. Four slots on (built-in responses) at 48 and 96 kHz,
// host blocks of 16, 64 and 512 frames: static settings, and with slot 1's level automated (a new
// value every block, so every block re-mixes the four slot kernels). The peer, run on the same
// input in the same program, is the plain convolution the effect rests on: two of the kit's
// convolvers with one fixed kernel of the same size. Ratios above 1 are the effect's overhead.

#include "Cabinets.h"
#include "RackTestHost.h"

#include "BlockLock.h"

#include <chrono>
#include <cstdio>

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
} // namespace

int main()
{
    ScopedDenormalGuard denormals;
    const int total = 1 << 17;
    std::printf ("%-7s %-6s %14s %14s %14s %10s %10s\n", "rate", "block", "plain ns/smp", "static ns/smp",
                 "automated ns/smp", "static/pl", "auto/pl");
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

            // Static settings.
            auto t0 = std::chrono::steady_clock::now();
            RackTestHost::renderStandalone (*fx, left.data(), right.data(), total, host.getScratch(), {}, block);
            const double staticNs = 1e9 * seconds (t0) / total;

            // Slot 1's level automated: a new value before every block.
            auto& level = host.parameter (fx->getParamIndex (Cabinets::levelParam[0])).value;
            const int remixesBefore = fx->getModel().remixes;
            t0 = std::chrono::steady_clock::now();
            for (int pos = 0; pos < total; pos += block)
            {
                level.store (0.3f + 0.4f * (float) ((pos / block) % 97) / 97.0f);
                RackTestHost::renderStandalone (*fx, left.data() + pos, right.data() + pos, block, host.getScratch(), {}, block);
            }
            const double automatedNs = 1e9 * seconds (t0) / total;
            const int remixes = fx->getModel().remixes - remixesBefore;

            // Peer: two convolvers with one fixed kernel of the same size.
            const auto& m = fx->getModel();
            vesk::SingleThreadAccumulatingConvolver cl, cr;
            cl.init (16, m.kernelSize);
            cr.init (16, m.kernelSize);
            const auto kernel = noise (m.bufferLength, 3, 0.01f);
            cl.set_kernel (kernel.data(), m.bufferLength);
            cr.set_kernel (kernel.data(), m.bufferLength);
            t0 = std::chrono::steady_clock::now();
            for (int pos = 0; pos < total; pos += block)
            {
                cl.process (left.data() + pos, left.data() + pos, (unsigned) block);
                cr.process (right.data() + pos, right.data() + pos, (unsigned) block);
            }
            const double plainNs = 1e9 * seconds (t0) / total;

            std::printf ("%-7.0f %-6d %14.1f %14.1f %14.1f %10.2f %10.2f   (%d re-mixes, kernel %u)\n", rate, block, plainNs,
                         staticNs, automatedNs, staticNs / plainNs, automatedNs / plainNs, remixes, m.kernelSize);
        }
    return 0;
}
