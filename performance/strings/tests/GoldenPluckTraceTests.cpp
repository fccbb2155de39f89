// Golden pluck traces: what the engine and the string side hand the sampler for a set of playing
// scenarios. One line per call: "time guitar play string fret articulation velocity amplitude
// down previous-string break item-flag [after]" for plucks, "time guitar handover|stop string fret
// release" for ends. The blocks are 64 samples at 44100 Hz; the chord wait is 441 samples.
//
// Regenerate after an intended change with GORVANTH_UPDATE_GOLDEN=1 and review the diff.
#include "Golden.h"
#include "StringsRig.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    if (gvn::test::updateGoldenRequested())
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

TEST (GoldenPluckTraces, HandDerivedLinesHold)
{
    // Lines worked out by hand from the playing rules, so that the stored traces are checked
    // against what they must say, not only against what the code once said. Default thresholds:
    // tapping 29, softer 98. Amplitude with a muting switch of 2 (open) is (v - 29) / (127 - 29);
    // with switch 0 (the "palm mute" scenario) it is v / 127, and velocity 127 plays pluck mode 0
    // at 0.5. A velocity under the softer threshold picks the "solo" sets.
    struct Expect
    {
        const char* scenario;
        const char* prefix;   ///< the first guitar's n-th line starting with this
        int nth;
        std::vector<const char*> tokens;
    };
    const Expect expectations[] {
        // No previous pluck: transition "first"; 100 >= 98: a chord set; (100 - 29) / 98 = 0.7245.
        { "single notes up the neck", "play", 0, { "s6 f0 opn_chord_first_", "v100", "amp0.724", "prev-1" } },
        // 90 < 98: the solo set; (90 - 29) / 98 = 0.6224; the highest key on the top string's fret 24.
        { "single notes down the neck", "play", 0, { "s1 f24 opn_solo_first_", "v90", "amp0.622" } },
        // A note a whole tone up on the string still sounding: transition 16 (legup), played
        // "after" the one before; that one is handed over with release transition 35 (upper_morph)
        // and release class 3 (both attack kinds open).
        { "legato and slides", "play", 1, { "s4 f2 opn_chord_legup_", "prev4", "after" } },
        { "legato and slides", "handover", 0, { "s4 f0 opn_chord_upper_morph_" } },
        // Muting switch 0: velocity 127 gives attack kind 6 (pknsuper) in pluck mode 0 at 0.5;
        // 116..126 kind 5 (pknharm); below 116 kind 4 (pkn); always the soft ("solo") sets and
        // transition 1 ("first"); amplitude v / 127 (120 -> 0.945, 100 -> 0.787); muted releases.
        { "palm mute", "play", 0, { "pknsuper_solo_first_", "v127", "amp0.500" } },
        { "palm mute", "play", 1, { "pknharm_solo_first_", "v120", "amp0.945" } },
        { "palm mute", "play", 2, { "pkn_solo_first_", "v100", "amp0.787" } },
        { "palm mute", "stop", 0, { "mutnormalrel" } },
    };

    std::ifstream in (goldenPath(), std::ios::binary);
    ASSERT_TRUE (in.good()) << "missing " << goldenPath();
    std::stringstream stored;
    stored << in.rdbuf();
    const auto section = [] (const std::string& text, const std::string& name) {
        const auto at = text.find ("== " + name + "\n");
        if (at == std::string::npos)
            return std::string();
        const auto from = at + name.size() + 4;
        const auto end = text.find ("\n== ", from);
        return text.substr (from, end == std::string::npos ? std::string::npos : end + 1 - from);
    };
    const auto nthLine = [] (const std::string& trace, const std::string& prefix, int nth) {
        std::istringstream lines (trace);
        for (std::string line; std::getline (lines, line);)
        {
            std::istringstream fields (line);
            std::string time, guitar, kind;
            fields >> time >> guitar >> kind;
            if (guitar == "g1" && kind == prefix && nth-- == 0)
                return line;
        }
        return std::string();
    };
    for (const auto& e : expectations)
    {
        const auto scenario = std::find_if (scenarios().begin(), scenarios().end(), [&] (const auto& s) { return e.scenario == std::string (s.name); });
        ASSERT_NE (scenario, scenarios().end()) << e.scenario;
        for (const auto& [what, trace] : { std::pair<const char*, std::string> { "played", traceOf (*scenario) },
                                           std::pair<const char*, std::string> { "stored", section (stored.str(), e.scenario) } })
        {
            const auto line = nthLine (trace, e.prefix, e.nth);
            for (const char* token : e.tokens)
                EXPECT_NE (line.find (token), std::string::npos)
                    << what << " trace of \"" << e.scenario << "\", " << e.prefix << " #" << e.nth << ": \"" << line << "\" lacks " << token;
        }
    }
}
