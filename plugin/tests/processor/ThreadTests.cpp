// What a host or a plug-in validator does to the instrument from several threads at once: while
// one thread plays blocks with notes, others save and load states (good and damaged), set host
// parameters to anything (not-a-number, infinities, values outside 0..1) and edit the effect
// chain. The output stays finite, nothing crashes, and afterwards the instrument is consistent.
#include "ProcessorTestSupport.h"
#include "RackEffectTypes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <thread>

using namespace gvn::plugintest;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr int firstTypeId = EffectRack::firstRackEffectTypeID;   // the rack's effect types follow
constexpr int numTypes = EffectRack::numRackEffectTypes;

juce::MemoryBlock stateOf (juce::AudioProcessor& p)
{
    juce::MemoryBlock m;
    p.getStateInformation (m);
    return m;
}
} // namespace

TEST (VorlakPluginThreads, StateParametersAndChainChangeWhileBlocksRun)
{
    auto p = makeLoaded (rate, block);
    auto& rack = p->getRack();
    const auto& host = p->getParameters();

    // Three states to load: the start, one with a chain of effects and moved parameters, and a
    // damaged one (refused whole).
    const auto start = stateOf (*p);
    rack.replaceChain ({ 3, 15, 18, 40, 60, 90 });
    {
        std::mt19937 rng (5);
        for (int k = 0; k < 300; ++k)
            host[(int) (rng() % (unsigned) host.size())]->setValue ((float) (rng() % 1000) / 999.0f);
    }
    const auto chained = stateOf (*p);
    const std::string damagedText = "rack_effects_chain_ids\t{\"array\": [4, 4]}\n";
    const juce::MemoryBlock damaged (damagedText.data(), damagedText.size());
    p->setStateInformation (start.getData(), (int) start.getSize());

    std::atomic<bool> playing { true };
    std::atomic<int> blocks { 0 }, nonFinite { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (p->getTotalNumOutputChannels(), block);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        std::mt19937 rng (1);
        while (playing.load() || blocks.load() < 100)
        {
            midi.clear();
            const int b = blocks.load();
            if (b % 8 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 40 + (int) (rng() % 30), (juce::uint8) 100), (int) (rng() % block));
            if (b % 8 == 6)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
            buffer.clear();
            p->processBlock (buffer, midi);
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < block; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                    {
                        nonFinite.fetch_add (1);
                        i = block;
                    }
            blocks.fetch_add (1);
        }
    });

    std::thread states ([&]
    {
        for (int k = 0; k < 60; ++k)
        {
            const auto& s = k % 3 == 0 ? start : k % 3 == 1 ? chained : damaged;
            p->setStateInformation (s.getData(), (int) s.getSize());
            juce::MemoryBlock saved;
            p->getStateInformation (saved);
            EXPECT_GT (saved.getSize(), 1000u);
        }
    });

    std::thread parameters ([&]
    {
        const float odd[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), -1.0f, 2.0f, 1.0e30f, -0.0f,
                            std::numeric_limits<float>::denorm_min() };
        std::mt19937 rng (2);
        for (int k = 0; k < 20000; ++k)
        {
            auto* param = host[(int) (rng() % (unsigned) host.size())];
            param->setValue (k % 3 == 0 ? odd[rng() % std::size (odd)] : (float) (rng() % 1001) / 1000.0f);
            (void) param->getValue();
            if (k % 50 == 0)
                (void) param->getText (param->getValue(), 64);
        }
    });

    std::thread chain ([&]
    {
        std::mt19937 rng (3);
        for (int k = 0; k < 3000; ++k)
        {
            switch (rng() % 4)
            {
                case 0: rack.insertEffect (firstTypeId + (int) (rng() % numTypes), (int) (rng() % 8)); break;
                case 1: rack.removeEffect ((int) (rng() % 8)); break;
                case 2: rack.moveEffect ((int) (rng() % 8), (int) (rng() % 8)); break;
                default: (void) rack.getChainIndices(); break;
            }
            if (k % 500 == 0)
                rack.replaceChain ({});
        }
    });

    states.join();
    parameters.join();
    chain.join();
    playing = false;
    audio.join();

    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_GE (blocks.load(), 100);

    // Consistent afterwards: a state loads and saves back byte-identical, and it still plays.
    p->setStateInformation (chained.getData(), (int) chained.getSize());
    EXPECT_EQ (stateOf (*p), chained);
    EXPECT_EQ (rack.getChainIndices(), (std::vector<int> { 3, 15, 18, 40, 60, 90 }));
    const auto audioOut = render (*p, notesAt ({ { 52, 100, 0.0, 0.3 } }, rate), 0.6, rate, block, p->getTotalNumOutputChannels());
    float peak = 0.0f;
    for (float x : audioOut[0])
    {
        ASSERT_TRUE (std::isfinite (x));
        peak = std::max (peak, std::fabs (x));
    }
    EXPECT_GT (peak, 1.0e-4f);
}
