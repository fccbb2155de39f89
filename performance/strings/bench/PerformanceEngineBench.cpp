// Performance-engine benchmark: thread CPU time per block and per note-on while dense MIDI plays
// (five-note chords on every 16th note at 200 bpm, strummed, alternate picking, doubling and
// humanisation on), and how often the pools had to grow over a long run.
//
// The named peer is the same engine on the same MIDI with the recording stand-in string side
// (no hand model, strums or timelines): the ratio is what the string side costs.
//
// Run by hand: build/performance/performance_engine_bench [minutes of audio, default 10]
#include "BenchArguments.h"
#include "FrameworkTrace.h"
#include "../GuitarStrings.h"

#include "../../engine/tests/EngineTestRig.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace
{
// Counts CPU time of the calling thread only, so time spent preempted or asleep does not enter the
// figures. The absolute value has no use here; run() takes differences of two readings.
double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1.0e-9;
}

// A snapshot of how many blocks five object pools hold; two snapshots from one run show whether a
// pool grew between them.
struct PoolCounts
{
    std::size_t plucks, params, marks, packages, releases;

    static PoolCounts now()
    {
        // Filled by position: plucks, params, marks, packages, releases. The fields share one
        // type, so a changed order would still compile and print counts under the wrong label.
        return { StrPluck::Pool::getInstance().blockCount(), ParamPackage::Pool::getInstance().blockCount(),
                 StopMark::Pool::getInstance().blockCount(), MultiKeyPackage::Pool::getInstance().blockCount(),
                 DelayedNoteOffEvent::Pool::getInstance().blockCount() };
    }
};

struct Result
{
    double cpuSeconds = 0.0;
    double worstBlock = 0.0;
    double worstBlockWarm = 0.0;   ///< after the warm-up (first minute at most)
    long blocks = 0;
    long noteOns = 0;
    long plucks = 0;
    PoolCounts afterWarmUp {}, atEnd {};
};

// Plays the chord pattern through one rig and measures only the processing. The parameters are set
// and one block is run before the timing hook is installed, so that block is not in the result.
Result run (enginetest::Rig& rig, double minutes)
{
    rig.parameters.setChoice (EngineParam::downPicking, 0);
    rig.param (EngineParam::doubling, 1.0f, 0);
    rig.param (EngineParam::strummingSpeed, 0.1f, 0);   // 10 ms between strings
    rig.block();

    static const int chords[4][5] = { { 40, 47, 52, 56, 59 }, { 45, 52, 57, 61, 64 }, { 43, 50, 55, 59, 62 }, { 38, 45, 50, 54, 57 } };
    // Kept as a double: rounding 3307.5 to whole samples would make the chords drift against the
    // tempo over a long run.
    const double sixteenth = 44100.0 * 60.0 / 200.0 / 4.0;   // 3307.5 samples
    const long totalBlocks = (long) (minutes * 60.0 * 44100.0 / enginetest::Rig::blockSize);
    // A tenth of the run, but at most one minute of audio. At 64 samples a block, 10 minutes give
    // 413437 blocks and a warm-up of 41343; 0.1 minutes give 4134 and 413.
    const long warmUpBlocks = std::min (totalBlocks / 10, (long) (60.0 * 44100.0 / enginetest::Rig::blockSize));

    Result r;
    double entered = 0.0;
    // The call with true stores the clock, the call with false adds the difference. Sending notes
    // and counting plucks happen outside this pair and cost nothing in the result.
    rig.aroundProcess = [&] (bool entering) {
        const double now = threadCpuSeconds();
        if (entering)
        {
            entered = now;
            return;
        }
        r.cpuSeconds += now - entered;
        r.worstBlock = std::max (r.worstBlock, now - entered);
        r.worstBlockWarm = std::max (r.worstBlockWarm, now - entered);
    };
    long step = 0;
    double nextOn = 0.0;
    const int* sounding = nullptr;
    for (long b = 0; b < totalBlocks; ++b)
    {
        const double blockStart = (double) b * enginetest::Rig::blockSize;
        while (nextOn < blockStart + enginetest::Rig::blockSize)
        {
            // Offset of the chord inside this block. The second chord is due at 3307.5; block 51
            // starts at 3264, so it lands on sample 43.
            const int position = std::clamp ((int) (nextOn - blockStart), 0, enginetest::Rig::blockSize - 1);
            // The old chord is released at the same sample before the new one is struck.
            // Successive chords often share their keys, so the note-offs have to be sent first or
            // they would follow the new note-ons.
            if (sounding != nullptr)
                for (int i = 0; i < 5; ++i)
                    rig.noteOff (sounding[i], position);
            // Each chord is struck four times before the next one, and the pattern repeats after
            // 16 steps.
            sounding = chords[(step / 4) % 4];
            // Velocities from 70 to 126 in a fixed, scattered order: steps 0, 1 and 2 give 70, 107
            // and 87. As 37 and 57 share no factor, all 57 values occur before one repeats.
            const int velocity = 70 + (int) (step * 37 % 57);
            for (int i = 0; i < 5; ++i)
                rig.noteOn (sounding[i], velocity, position);
            r.noteOns += 5;
            ++step;
            nextOn += sixteenth;
        }

        rig.block();
        ++r.blocks;
        for (const auto& c : rig.out.calls)
            r.plucks += std::strcmp (c.op, "playPluck") == 0 ? 1 : 0;
        // Emptied after each block so that no pluck is counted twice and the recording does not
        // grow with the length of the run.
        rig.out.calls.clear();
        // The pool counts and the warm peak start from here, after this block has been timed. The
        // CPU total and worstBlock still include the warm-up.
        if (b == warmUpBlocks)
        {
            r.afterWarmUp = PoolCounts::now();
            r.worstBlockWarm = 0.0;
        }
    }
    r.atEnd = PoolCounts::now();
    return r;
}

// The note-on figure is the whole CPU time divided by the notes played, not the cost of handling a
// note-on alone. The realtime factor is audio seconds over CPU seconds: 600 s of audio in 3 s is
// 200x.
void report (const char* name, const Result& r, double minutes)
{
    std::printf ("%-28s %7.0f ns/block  worst %8.0f ns (%7.0f ns once warm)  %7.0f ns/note-on  %5.0fx realtime  %ld plucks\n",
                 name, r.cpuSeconds / (double) r.blocks * 1e9, r.worstBlock * 1e9, r.worstBlockWarm * 1e9, r.cpuSeconds / (double) r.noteOns * 1e9,
                 minutes * 60.0 / r.cpuSeconds, r.plucks);
}

// Equal numbers on both sides of an arrow mean that the pool had the same number of blocks at the
// end as after the warm-up.
void poolGrowth (const Result& r)
{
    std::printf ("pool blocks after warm-up -> end: plucks %zu -> %zu, parameter packages %zu -> %zu, stop marks %zu -> %zu, "
                 "key packages %zu -> %zu, releases %zu -> %zu\n",
                 r.afterWarmUp.plucks, r.atEnd.plucks, r.afterWarmUp.params, r.atEnd.params, r.afterWarmUp.marks, r.atEnd.marks,
                 r.afterWarmUp.packages, r.atEnd.packages, r.afterWarmUp.releases, r.atEnd.releases);
}
} // namespace

int main (int argc, char** argv)
{
    pellum::FrameworkTrace::takeVerboseFlag (argc, argv);   // the framework's trace lines only with --verbose
    // A result of 0 or more is the exit code and ends the program; a negative one lets the
    // benchmark go on.
    if (const int r = benchargs::check (argc, argv, "usage: performance_engine_bench [minutes of audio, default 10] [--verbose]\n"); r >= 0)
        return r;
    // Text that is not a number reads as 0 and is raised to 0.1 minutes, which also keeps the
    // block and note counts that report() divides by above zero.
    const double minutes = argc > 1 ? std::max (0.1, std::atof (argv[1])) : 10.0;
    std::printf ("Dense MIDI: 5-note chords every 16th at 200 bpm, strummed, doubling and tuned humanisation on; %.1f min of audio, "
                 "64-sample blocks at 44100 Hz\n", minutes);

    const auto timings = StringSideTimings::tuned();

    enginetest::Rig peer;
    const auto peerResult = run (peer, minutes);

    // The first function creates the string side on the rig's recording output, the second
    // connects it to the engine. The casts rely on the first one making a GuitarStrings. The fixed
    // seed gives the random choices the same start on each run.
    enginetest::Rig withStrings (
        [&timings] (enginetest::RecordingOutput& o) {
            auto side = std::make_unique<GuitarStrings> (o);
            side->setTimings (timings);
            return std::unique_ptr<StringPlayer> (std::move (side));
        },
        [] (StringPlayer& side, VorlakScriptEngine& engine) {
            static_cast<GuitarStrings&> (side).attach (engine);
            static_cast<GuitarStrings&> (side).setRandomSeed (1);
        });
    // Builds the played set from the pluck's own fields; negative technique and motion values are
    // raised to 0 before they go into the grid.
    withStrings.out.onPlayPluck = [] (StrPluck*, StrPluck& p) { return HPerf::grid (std::max (p.technique, 0), p.solo == 1, std::max (p.motion, 0), p.slow == 1); };
    const auto stringsResult = run (withStrings, minutes);

    report ("peer: stand-in string side", peerResult, minutes);
    report ("engine with string side", stringsResult, minutes);
    std::printf ("ratio engine with string side / peer (same MIDI, same blocks): %.2f\n", stringsResult.cpuSeconds / peerResult.cpuSeconds);
    poolGrowth (stringsResult);
    return 0;
}
