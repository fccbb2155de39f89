// Every drive pedal rendered at a few settings and rates, hashed bit for bit and compared with
// tests/golden/drive_pedal_renders.txt. A change meant to keep the sound must keep every hash.
// Regenerate after an intended change of sound with GORVANTH_UPDATE_GOLDEN=1 and review the diff.

#include "Golden.h"
#include "PedalPropertySuite.h"
#include "Screamer.h"
#include "dsp/WideLoops.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace EffectRack;
using namespace EffectRack::pedaltest;

namespace
{
std::filesystem::path goldenPath()
{
    return GORVANTH_PEDALS_GOLDEN;
}

/** Deterministic noise of amplitude `amplitude` (a small LCG, the same on every platform). */
std::vector<float> noise (int length, float amplitude, uint32_t seed)
{
    std::vector<float> out ((size_t) length);
    for (auto& v : out)
    {
        seed = seed * 1664525u + 1013904223u;
        v = amplitude * ((float) (seed >> 8) / 8388608.0f - 1.0f);
    }
    return out;
}

/** FNV-1a over the bits of every sample. */
uint64_t hashOf (const std::vector<float>& samples)
{
    uint64_t h = 14695981039346656037ull;
    for (float s : samples)
    {
        uint32_t bits;
        std::memcpy (&bits, &s, sizeof bits);
        for (int b = 0; b < 4; ++b)
        {
            h ^= (bits >> (8 * b)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
    return h;
}

/** The knob value of parameter p under setting s: defaults, all down, all up, and two mixes. */
float settingValue (float defaultValue, int s, int index)
{
    switch (s)
    {
        case 0: return defaultValue;
        case 1: return 0.0f;
        case 2: return 1.0f;
        case 3: return (index % 2 == 0) ? 0.3f : 0.8f;
        default: return (index % 3 == 0) ? 0.9f : 0.15f + 0.1f * (float) index;
    }
}

/** One line per pedal, setting and rate: "Name s<setting> <rate> <hash>" (with `only`, that pedal's
    lines alone). */
std::string renderAll (const char* only = nullptr)
{
    std::ostringstream out;
    for (const auto& type : drivePedalTypes())
    {
        if (only != nullptr && std::strcmp (type.name, only) != 0)
            continue;
        for (double rate : { 44100.0, 48000.0, 96000.0 })
            for (int s = 0; s < 5; ++s)
            {
                checks::HostedEffect h (underTest (type), rate);
                for (int k = 0; k < h.effect->getNumParams(); ++k)
                    if (! (k == 0 && h.effect->hasOnOffSwitch()))
                        h.host.setEffectParam (*h.effect, k, std::clamp (settingValue (h.effect->param (k).factoryValue, s, k), 0.0f, 1.0f));
                const auto left = noise (3000, 0.6f, 17u + (uint32_t) s);
                const auto right = noise (3000, 0.4f, 91u + (uint32_t) s);
                auto rendered = h.render (left, right);
                // A second stretch after a reset: the reset path must sound the same too.
                h.effect->reset();
                const auto again = h.render (right, left);
                rendered.insert (rendered.end(), again.begin(), again.end());
                out << type.name << " s" << s << " " << (int) rate << " " << std::hex << hashOf (rendered) << std::dec << "\n";
            }
    }
    return out.str();
}

std::string storedRenders()
{
    std::ifstream in (goldenPath());
    std::stringstream stored;
    stored << in.rdbuf();
    return stored.str();
}

/** Compares rendered lines with the stored ones, line by line. */
void expectSameLines (const std::string& stored, const std::string& rendered, const std::string& what)
{
    std::istringstream want (stored), got (rendered);
    std::string w, g;
    int line = 0;
    while (static_cast<bool> (std::getline (want, w)) | static_cast<bool> (std::getline (got, g)))
    {
        ++line;
        EXPECT_EQ (w, g) << what << "line " << line;
        w.clear();
        g.clear();
    }
}
} // namespace

// The rendered output of every drive pedal is bit-identical to the stored hashes.
TEST (DrivePedals, RendersMatchTheGoldenHashes)
{
    const std::string rendered = renderAll();
    if (gvn::test::updateGoldenRequested())
    {
        std::ofstream (goldenPath()) << rendered;
        GTEST_SKIP() << "wrote " << goldenPath();
    }
    ASSERT_TRUE (std::ifstream (goldenPath()).good()) << "missing " << goldenPath() << " (run once with GORVANTH_UPDATE_GOLDEN=1)";
    expectSameLines (storedRenders(), rendered, "");
}

// The Screamer has a loop per instruction set (SSE2; AVX2; AVX-512VL): each one this processor
// has renders the recorded bits.
TEST (DrivePedals, ScreamerRendersAsRecordedOnEveryLoop)
{
    std::string stored;
    std::istringstream all (storedRenders());
    for (std::string line; std::getline (all, line);)
        if (line.rfind ("Screamer ", 0) == 0)
            stored += line + "\n";
    ASSERT_FALSE (stored.empty()) << "no Screamer lines in " << goldenPath();

    const struct { const char* name; bool wide, avx512; } loops[] { { "SSE2", false, false }, { "AVX2/FMA", true, false }, { "AVX-512VL", true, true } };
    for (const auto& loop : loops)
    {
        Screamer::allowWideLoop (loop.wide);
        WideLoops::allowAvx512 (loop.avx512);
        if (std::strcmp (WideLoops::name(), loop.name) == 0 || ! loop.wide)
            expectSameLines (stored, renderAll ("Screamer"), std::string (loop.name) + " loop, ");
        else
            std::printf ("no %s loop on this processor (or GORVANTH_LOOPS)\n", loop.name);
    }
    Screamer::allowWideLoop (true);
    WideLoops::allowAvx512 (true);
}
