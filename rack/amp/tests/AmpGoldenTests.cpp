// Every AMP model rendered at each oversampling factor, hashed bit for bit and compared with
// tests/golden/amp_renders.txt. Work on the AMP's speed must keep every hash; regenerate after an
// intended change of sound with GORVANTH_UPDATE_GOLDEN=1 and review the diff.
#include "Amp.h"
#include "AmpTestTable.h"
#include "BlockLock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace EffectRack;
using namespace amptest;

namespace
{
/** FNV-1a over the bits of every sample. */
std::uint64_t hashOf (const std::vector<float>& a, const std::vector<float>& b)
{
    std::uint64_t h = 14695981039346656037ull;
    for (const auto* v : { &a, &b })
        for (float s : *v)
        {
            std::uint32_t bits;
            std::memcpy (&bits, &s, sizeof bits);
            for (int k = 0; k < 4; ++k)
            {
                h ^= (bits >> (8 * k)) & 0xffu;
                h *= 1099511628211ull;
            }
        }
    return h;
}

/** One line per rate, factor and model: "<rate> x<factor> <model> <hash>". The two sides differ
    (the right one is quieter and delayed), drive and tone knobs move away from their middles. */
std::string renderAll()
{
    std::ostringstream out;
    struct Config { double rate; int factor; };
    for (const Config c : { Config { 48000.0, 1 }, Config { 48000.0, 2 }, Config { 48000.0, 4 }, Config { 48000.0, 8 },
                            Config { 44100.0, 4 } })
    {
        for (int m = 0; m < numAmpModels; ++m)
        {
            RackTestHost host;
            auto* amp = static_cast<AMP*> (host.addEffect (new AMP (c.factor), 1));
            host.prepareHost (c.rate, 64);
            host.setEffectParam (*amp, 0, 1.0f);
            host.setEffectParam (*amp, 1, modelValue (m));
            host.setEffectParam (*amp, 2, 0.3f + 0.04f * (float) m);
            host.setEffectParam (*amp, 3, 0.7f);
            host.setEffectParam (*amp, 5, 0.35f);

            const auto phrase = guitarPhrase (c.rate, 0.3);
            std::vector<float> left (phrase), right (phrase.size(), 0.0f);
            for (size_t i = 40; i < phrase.size(); ++i)
                right[i] = 0.6f * phrase[i - 40];
            ScopedDenormalGuard guard;
            RackTestHost::renderStandalone (*amp, left.data(), right.data(), (int) left.size(), host.getScratch(), {}, 64);
            out << (int) c.rate << " x" << c.factor << " " << ampModels()[(size_t) m].name << " " << std::hex
                << hashOf (left, right) << std::dec << "\n";
        }
    }
    return out.str();
}
} // namespace

TEST (AmpGolden, EveryModelAndFactorRendersAsRecorded)
{
    const std::string path = GORVANTH_AMP_GOLDEN;
    const auto now = renderAll();
    if (std::getenv ("GORVANTH_UPDATE_GOLDEN") != nullptr)
    {
        std::ofstream (path) << now;
        GTEST_SKIP() << "golden renders rewritten: " << path;
    }
    std::ifstream in (path);
    ASSERT_TRUE (in.good()) << "missing " << path;
    std::stringstream golden;
    golden << in.rdbuf();

    std::istringstream a (golden.str()), b (now);
    std::string expected, got;
    int lines = 0;
    while (std::getline (a, expected))
    {
        ASSERT_TRUE ((bool) std::getline (b, got)) << "fewer renders than recorded";
        EXPECT_EQ (got, expected);
        ++lines;
    }
    EXPECT_EQ (lines, 5 * numAmpModels);
}
