// Golden pluck traces: what the engine and the string side hand the sampler for a set of playing
// scenarios. One line per call: "time guitar play string fret articulation velocity amplitude
// down previous-string break item-flag [after]" for plucks, "time guitar handover|stop string fret
// release" for ends. The blocks are 64 samples at 44100 Hz; the chord wait is 441 samples.
//
// Regenerate after an intended change with GORVANTH_UPDATE_GOLDEN=1 and review the diff.
#include "StringsRig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

using stringstest::StringsRig;

namespace
{
constexpr int msBlocks (double ms) { return (int) (ms * 44.1 / 64.0) + 1; }

void hold (StringsRig& r, std::initializer_list<int> keys, int velocity, double holdMs, double restMs = 0.0)
{
    for (int k : keys)
        r.rig.noteOn (k, velocity, 0);
    r.rig.blocks (msBlocks (holdMs));
    for (int k : keys)
        r.rig.noteOff (k, 0);
    r.rig.blocks (msBlocks (restMs) + 1);
}

void set (StringsRig& r, int index, float value) { r.rig.param (index, value, 0); }
float choice (int k, int n) { return ParamConversion::valueOfChoice (k, n); }

/** The instrument's tuned timings; humanisation off unless a scenario is about it. */
StringSideTimings tuned (bool humanised = false)
{
    auto t = StringSideTimings::tuned();
    if (! humanised)
        t.humaniseEarlyMs = t.humaniseLateMs = t.humaniseGapMs = 0.0f;
    return t;
}

struct Scenario
{
    const char* name;
    StringSideTimings timings;
    std::function<void (StringsRig&)> play;
};

const std::vector<Scenario>& scenarios()
{
    static const std::vector<Scenario> list = {
        { "single notes up the neck", tuned(), [] (StringsRig& r) {
              for (int k : { 40, 45, 50, 55, 59, 64, 69, 76, 81, 86 })
                  hold (r, { k }, 100, 120, 40);
          } },
        { "single notes down the neck", tuned(), [] (StringsRig& r) {
              for (int k : { 88, 79, 71, 64, 57, 52, 47, 43, 38, 35 })
                  hold (r, { k }, 90, 120, 40);
          } },
        { "chords in each position", tuned(), [] (StringsRig& r) {
              set (r, EngineParam::strummingSpeed, 0.1f);
              set (r, EngineParam::fretPosition, choice (0, 25));
              hold (r, { 40, 47, 52, 56, 59, 64 }, 100, 300, 50);   // E, open
              set (r, EngineParam::fretPosition, choice (3, 25));
              hold (r, { 43, 50, 55, 59, 62 }, 100, 300, 50);       // G, third position
              set (r, EngineParam::fretPosition, choice (5, 25));
              hold (r, { 45, 52, 57, 61, 64 }, 100, 300, 50);       // A, fifth position
              set (r, EngineParam::fretPosition, choice (10, 25));
              hold (r, { 50, 57, 62, 66, 69 }, 100, 300, 50);       // D, tenth position
              hold (r, { 35, 42, 47 }, 110, 300, 50);               // low power chord
          } },
        { "strums up and down at several speeds", tuned(), [] (StringsRig& r) {
              r.rig.parameters.setChoice (EngineParam::downPicking, 0);   // alternate
              for (float speed : { 0.03f, 0.12f, 0.3f })
              {
                  set (r, EngineParam::strummingSpeed, speed);
                  for (int i = 0; i < 3; ++i)
                      hold (r, { 40, 47, 52, 56, 59, 64 }, 100, 80, 10);
              }
          } },
        { "legato and slides", tuned(), [] (StringsRig& r) {
              set (r, EngineParam::legatoMode, 1.0f);
              r.rig.noteOn (50, 100, 0);
              r.rig.blocks (msBlocks (150));
              r.rig.noteOn (52, 100, 0);   // overlapping: legato
              r.rig.blocks (2);
              r.rig.noteOff (50, 0);
              r.rig.blocks (msBlocks (150));
              r.rig.noteOn (54, 100, 0);
              r.rig.blocks (2);
              r.rig.noteOff (52, 0);
              r.rig.blocks (msBlocks (150));
              r.rig.noteOff (54, 0);
              r.rig.blocks (msBlocks (100));
              set (r, EngineParam::legatoMode, 0.0f);
              set (r, EngineParam::slideCc, choice (100, 128));
              int previous = -1;
              for (int k : { 57, 60, 55, 62, 69 })   // each note starts while the one before still sounds
              {
                  r.rig.noteOn (k, k == 69 ? 125 : 100, 0);
                  r.rig.blocks (2);
                  if (previous >= 0)
                      r.rig.noteOff (previous, 0);
                  r.rig.blocks (msBlocks (150));
                  previous = k;
              }
              r.rig.noteOff (previous, 0);
              r.rig.blocks (msBlocks (100));
          } },
        { "palm mute", tuned(), [] (StringsRig& r) {
              set (r, EngineParam::mutingCc, choice (3, 128));   // muting switch 0
              for (int v : { 127, 120, 100 })
                  hold (r, { 40 }, v, 100, 30);
              hold (r, { 40, 47 }, 110, 100, 30);
          } },
        { "harmonics", tuned(), [] (StringsRig& r) {
              r.rig.noteOn (15, 100, 0);   // technique key held
              r.rig.block();
              hold (r, { 64 }, 100, 150, 30);
              hold (r, { 59 }, 100, 150, 30);
              r.rig.noteOff (15, 0);
              r.rig.block();
              hold (r, { 64 }, 100, 150, 30);
          } },
        { "stop gesture", tuned(), [] (StringsRig& r) {
              r.rig.noteOn (45, 100, 0);
              r.rig.noteOn (52, 100, 0);
              r.rig.noteOn (57, 100, 0);
              r.rig.blocks (msBlocks (200));
              hold (r, { 48, 50, 52, 54, 55 }, 115, 100, 60);
              r.rig.noteOff (45, 0);
              r.rig.noteOff (52, 0);
              r.rig.noteOff (57, 0);
              r.rig.blocks (msBlocks (60));
          } },
        { "chord from the chord mapping", tuned(), [] (StringsRig& r) {
              r.rig.chords.chords.push_back ({ { 45, 52, 57, 61, 64 }, "A", { { -1, 0, 2, 2, 2, 0, -1, -1 } } });
              set (r, EngineParam::simpleChord, 1.0f);
              hold (r, { 45, 52, 57, 61, 64 }, 100, 200, 30);
              hold (r, { 45, 52, 57, 61, 64 }, 100, 200, 30);
              set (r, EngineParam::simpleChord, 0.0f);   // the same keys through the hand model
              hold (r, { 45, 52, 57, 61, 64 }, 100, 200, 30);
          } },
        { "doubling", tuned (true), [] (StringsRig& r) {
              set (r, EngineParam::doubling, 1.0f);
              hold (r, { 52 }, 100, 150, 30);
              hold (r, { 40, 47, 52 }, 100, 150, 30);
          } },
        { "humanised with a fixed seed", tuned (true), [] (StringsRig& r) {
              set (r, EngineParam::doubling, 1.0f);
              set (r, EngineParam::strummingSpeed, 0.08f);
              for (int i = 0; i < 3; ++i)
                  hold (r, { 45, 52, 57, 61, 64 }, 90 + 10 * i, 120, 20);
              for (int k : { 57, 59, 60, 62 })
                  hold (r, { k }, 100, 60, 5);
          } },
    };
    return list;
}

std::string traceOf (const Scenario& s)
{
    StringsRig r (42, s.timings);
    s.play (r);
    return r.log;
}

std::string goldenPath() { return std::string (GORVANTH_STRINGS_GOLDEN_DIR) + "/pluck_traces.txt"; }

std::string allTraces()
{
    std::string text;
    for (const auto& s : scenarios())
        text += std::string ("== ") + s.name + "\n" + traceOf (s);
    return text;
}
} // namespace

TEST (GoldenPluckTraces, MatchTheStoredTraces)
{
    const auto actual = allTraces();
    if (const char* update = std::getenv ("GORVANTH_UPDATE_GOLDEN"); update != nullptr && std::string (update) == "1")
    {
        std::ofstream (goldenPath(), std::ios::binary) << actual;
        GTEST_SKIP() << "golden traces written to " << goldenPath();
    }

    std::ifstream in (goldenPath(), std::ios::binary);
    ASSERT_TRUE (in.good()) << "missing " << goldenPath() << " (run once with GORVANTH_UPDATE_GOLDEN=1)";
    std::stringstream expected;
    expected << in.rdbuf();

    // Compare scenario by scenario, so a failure names the scenario.
    const auto split = [] (const std::string& text) {
        std::map<std::string, std::string> sections;
        std::string name;
        std::istringstream lines (text);
        for (std::string line; std::getline (lines, line);)
        {
            if (line.rfind ("== ", 0) == 0)
                name = line.substr (3);
            else
                sections[name] += line + "\n";
        }
        return sections;
    };
    const auto want = split (expected.str());
    const auto got = split (actual);
    for (const auto& s : scenarios())
    {
        ASSERT_TRUE (want.count (s.name)) << "no stored trace for " << s.name;
        EXPECT_EQ (got.count (s.name) ? got.at (s.name) : "", want.at (s.name)) << s.name;
    }
}

TEST (GoldenPluckTraces, SameSeedSameTrace)
{
    const auto& humanised = scenarios().back();
    EXPECT_EQ (traceOf (humanised), traceOf (humanised));
}
