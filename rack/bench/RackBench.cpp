// Cost of the effect chain and of the oversampling frame.
//
//  - chain overhead per 16-frame block with 60 effects that do nothing, against calling the same
//    60 effects' process directly (the peer: the bare virtual calls, no takeover check, copies or
//    crossfades);
//  - oversampling up + down (owner does nothing) at 2x, 4x and 8x on 64-frame stereo blocks,
//    against juce::dsp::Oversampling with half-band polyphase IIR filters of the normal quality
//    (about 60 dB stop band on the way down, like the fixed cascades).
//
// Run by hand: build/rack/rack_bench

#include "BenchArguments.h"
#include "FrameworkTrace.h"
#include "BestOfRounds.h"
#include "BlockLock.h"
#include "RackTestHost.h"
#include "dsp/CrossUpSampleProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <cstdio>
#include <functional>
#include <vector>

using namespace EffectRack;

namespace
{
/** Nanoseconds per call of fn, best of 7 rounds. */
double timeNs (int calls, const std::function<void()>& fn)
{
    return bestNsPerCall (7, calls, fn);
}

/** An effect that does nothing, of a given type. */
class NoOpEffect : public RackEffect
{
public:
    explicit NoOpEffect (int id) : typeID (id) {}
    int getTypeID() const override { return typeID; }
    void process (float**, int, AlignedScratchArena&, const PlayPosition&) override {}

private:
    int typeID;
};

/** Its one parameter: the switch. */
constexpr gvn::params::ParamDecl switchOnly[] {
    { "On", gvn::params::ParamKind::toggle, gvn::params::LabelSpec::of ("off|on"), 0.0f, MIDI::none, true, 1, 2, 0 },
};

struct NullOwner : CrossUpSampleProcessor
{
    void prepareOversampled (double) override {}
    void processOversampled (double*, int, AlignedScratchArena&) override {}
};

void chainBench()
{
    RackTestHost host;
    std::vector<RackEffect*> effects;
    for (const auto& info : rackEffectTypes)
        for (int instance = 1; instance <= 3; ++instance)
            effects.push_back (host.addEffect (new NoOpEffect (info.typeID), { info.typeID, info.className, switchOnly }, instance));
    host.prepareHost (48000.0, 512);

    auto& chain = host.getChain();
    for (int t = 0; t < 20; ++t)
        for (int i = 0; i < 3; ++i)
            chain.insertEffect (firstRackEffectTypeID + t, 99);

    float left[16] {}, right[16] {};
    PlayPosition position;
    chain.process (left, right, nullptr, nullptr, 16, host.getScratch(), false, position);

    std::array<RackEffect*, RackEffectSystem::maxChainLength> running {};
    const int n = chain.copyRunningList (running);

    const int calls = 20000;
    const double chainOn = timeNs (calls, [&] { chain.process (left, right, nullptr, nullptr, 16, host.getScratch(), false, position); });
    for (int i = 0; i < n; ++i)
        host.setEffectParam (*running[(size_t) i], 0, 0.0f);
    const double chainOff = timeNs (calls, [&] { chain.process (left, right, nullptr, nullptr, 16, host.getScratch(), false, position); });

    float* channels[4] { left, right, nullptr, nullptr };
    const double direct = timeNs (calls, [&]
    {
        for (int i = 0; i < n; ++i)
            running[(size_t) i]->process (channels, 16, host.getScratch(), position);
    });

    std::printf ("chain, %d no-op effects, 16-frame block\n", n);
    std::printf ("  chain, effects switched on : %8.1f ns/block  %6.2f ns/effect  ratio to direct calls %6.1f\n", chainOn, chainOn / n, chainOn / direct);
    std::printf ("  chain, effects switched off: %8.1f ns/block  %6.2f ns/effect  ratio to direct calls %6.1f\n", chainOff, chainOff / n, chainOff / direct);
    std::printf ("  peer: direct virtual calls : %8.1f ns/block\n", direct);
    std::printf ("  block budget at 48 kHz     : %8.1f ns (chain uses %.2f %%)\n\n", 16.0 / 48000.0 * 1e9, 100.0 * chainOn / (16.0 / 48000.0 * 1e9));
}

void oversamplingBench()
{
    constexpr int frames = 64;
    AlignedScratchArena arena (1 << 20, 64);
    std::vector<double> interleaved (2 * frames);
    for (int i = 0; i < 2 * frames; ++i)
        interleaved[(size_t) i] = std::sin (0.01 * i);

    std::printf ("oversampling up + down, %d stereo frames per block\n", frames);
    for (int factor : { 2, 4, 8 })
    {
        NullOwner owner;
        owner.prepareOversampling (factor, 48000.0);
        const double ours = timeNs (20000, [&] { owner.process (interleaved.data(), frames, arena); });

        int stages = factor == 2 ? 1 : (factor == 4 ? 2 : 3);
        juce::dsp::Oversampling<double> peer (2, (size_t) stages, juce::dsp::Oversampling<double>::filterHalfBandPolyphaseIIR, false);
        peer.initProcessing (frames);
        juce::AudioBuffer<double> buffer (2, frames);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < frames; ++i)
                buffer.setSample (ch, i, interleaved[(size_t) (2 * i + ch)]);
        juce::dsp::AudioBlock<double> block (buffer);
        const double theirs = timeNs (20000, [&]
        {
            peer.processSamplesUp (block);
            peer.processSamplesDown (block);
        });

        std::printf ("  %dx: cascade frame %8.1f ns/block (%5.2f ns/frame)  juce::dsp::Oversampling %8.1f ns/block  ratio %5.2f\n",
                     factor, ours, ours / frames, theirs, ours / theirs);
    }
}
} // namespace

int main (int argc, char** argv)
{
    pellum::FrameworkTrace::takeVerboseFlag (argc, argv);   // the framework's trace lines only with --verbose
    if (const int r = benchargs::check (argc, argv, "usage: rack_bench [--verbose]\nThe effect chain's overhead and the oversampling frame's cost.\n"); r >= 0)
        return r;
    // The plug-in runs every block with flush-to-zero and denormals-are-zero; so does the bench
    // (a fade that has died away would otherwise crawl through denormal numbers).
    ScopedDenormalGuard denormals;
    chainBench();
    oversamplingBench();
    return 0;
}
