#pragma once

#include "../GuitarStrings.h"

#include "../../engine/tests/EngineTestRig.h"
#include "../../HPerfNames.h"

#include <string>

namespace stringstest
{
/** The identifier a stand-in sampler plays for a pluck: the special set when the pluck asks for
    one, else the grid value of its parts. */
inline HPerf playedPerfOf (const StrPluck& p)
{
    if (p.special >= 0 && p.special < HPerf::numSpecials)
        return HPerf::special (p.special);
    return HPerf::grid (std::max (p.technique, 0), p.solo == 1, std::max (p.motion, 0), p.slow == 1);
}

/** The engine with the real string side; every pluck, release and stop is written to `log` as one
    line: "time guitar op string fret articulation ...". */
class StringsRig
{
public:
    StringsRig (std::int64_t seed = 1, StringSideTimings timings = {})
        : rig (
            [timings] (enginetest::RecordingOutput& o) {
                auto side = std::make_unique<GuitarStrings> (o);
                side->setTimings (timings);
                return std::unique_ptr<StringPlayer> (std::move (side));
            },
            [seed] (StringPlayer& side, VorlakScriptEngine& engine) {
                auto& g = static_cast<GuitarStrings&> (side);
                g.attach (engine);
                g.setRandomSeed (seed);
            })
    {
        rig.out.onPlayPluck = [this] (StrPluck* previous, StrPluck& p) {
            const auto perf = playedPerfOf (p);
            char line[256];
            std::snprintf (line, sizeof (line), "%lld g%d play s%d f%d %s v%d amp%.3f dn%d prev%d brk%d item%d%s\n",
                           (long long) p.startTime, (int) p.guitarFlag, (int) p.position.string, (int) p.position.fret,
                           HPerfNames::nameOf (perf).c_str(), (int) p.velocity, (double) p.velocityAmount, (int) p.downFlag,
                           p.previousPosition.isNone() ? -1 : (int) p.previousPosition.string, (int) p.breakFlag,
                           (int) p.itemFlag, previous != nullptr ? " after" : "");
            log += line;
            return perf;
        };
        rig.out.onStopPluck = [this] (StrPluck& p, HPerf release, HPerf, EngineTime t, StrPluck* next) {
            char line[200];
            std::snprintf (line, sizeof (line), "%lld g%d %s s%d f%d %s\n", (long long) t, (int) p.guitarFlag,
                           next != nullptr ? "handover" : "stop", (int) p.position.string, (int) p.position.fret,
                           release.isEmpty() ? "-" : HPerfNames::nameOf (release).c_str());
            log += line;
        };
        rig.engine.prepare (enginetest::Rig::rate);
        rig.block();
        rig.out.calls.clear();
        log.clear();
    }

    GuitarStrings& strings() { return static_cast<GuitarStrings&> (*rig.ownedSide); }
    ParamPackage& params() { return *rig.engine.currentParamPackage(); }

    enginetest::Rig rig;
    std::string log;
};
} // namespace stringstest
