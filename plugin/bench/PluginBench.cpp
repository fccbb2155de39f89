// Plug-in benchmark: what one instance of the instrument costs a host.
//
// CPU: a dense strummed MIDI file (six-note chords on every 16th note at 180 bpm, alternating
// strokes through four shapes, a single-note line over them; written to a MIDI file and read back)
// played through VorlakPlugin with the default parameters, offline (voices wait for the disk, so
// every note is heard), at host blocks 64 and 256 and 48 kHz, three ways:
//   instrument   the plug-in with an empty chain;
//   chain        the plug-in with a typical chain (AMP at its default oversampling, Cabinets,
//                Compressor, Reverb);
//   chain alone  the same chain run by itself on the guitar the instrument rendered (the rack's
//                own process call in the instrument's 16-frame chunks, per host block).
// Each prints the real-time factor (audio seconds / thread CPU seconds of the block calls) and
// the CPU per block (mean, 99th percentile, worst).
//
// Memory: a fresh process (this program with --memory) records VmRSS from /proc/self/status
// before any instance, then with 1, 4 and 16 instances, each with the demo library loaded, the
// typical chain in place, prepared at 48 kHz / 256 and warmed by two seconds of strumming.
// Printed per instance against the 80 MB target.
//
// Start-up: fresh processes (this program with --startup) time the way from process start to the
// first audio block with the demo state (Screamer, AMP, Cabinets): building the instance, loading
// the state, preparing at 48 kHz / 256 and the first block; the first with a new per-user folder
// (cold: nothing kept from an earlier start), then twice more with the same folder (warm). As in
// the plug-in binaries, sizes without kept plans start from FFTW's estimate and are measured in
// the background; "measured" is the time from the first block until those plans are in (and
// kept in the folder for the next start).
//
// Run by hand: build/plugin/plugin_bench [--library DIR] [--seconds S]
// (without --library the generated demo library, "small", is made in a temp folder).
#include "BenchArguments.h"
#include "FrameworkTrace.h"
#include "AppDataFiles.h"
#include "Amp.h"
#include "BenchScratch.h"
#include "ResidentMemory.h"
#include "EffectParams.h"
#include "TSVSerializer.h"
#include "UserDataFolder.h"
#include "VorlakPlugin.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <vesk/FFT.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double targetMbPerInstance = 80.0;
constexpr double targetMbPerExtraInstance = 15.0;   // each instance after the first

/** The typical chain: AMP, Cabinets, Compressor, Reverb (type identifiers). */
constexpr int typicalChain[] { 123481, 123482, 123489, 123492 };

double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1.0e-9;
}

juce::String loadAverage() { return juce::File ("/proc/loadavg").loadFileAsString().trim(); }

/** A per-user folder of the bench's own that names the library, removed afterwards. */
struct ScratchUserFolder
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("gorvanth-plugin-bench-user", "");

    explicit ScratchUserFolder (const juce::File& library)
    {
        folder.createDirectory();
        UserDataFolder::setRootForTesting (folder);
        ConfigOnMyComputer::SetSamplePath (library.getFullPathName());
    }
    ~ScratchUserFolder()
    {
        UserDataFolder::setRootForTesting ({});
        folder.deleteRecursively();
    }
};

bool waitForLibrary (double seconds = 120.0)
{
    const auto until = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (juce::Time::getMillisecondCounterHiRes() < until)
    {
        if (auto* shared = VorlakPlugin::samplePatch(); shared != nullptr && shared->loadCounter.load() == 100)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return false;
}

/** Writes the dense strummed file and reads it back (time stamps in seconds). */
juce::MidiMessageSequence denseStrummedMidi (const juce::File& file, double seconds, int& notes)
{
    // 180 bpm: a 16th is 1/12 s. Four six-string shapes, a bar each.
    static const int shapes[4][6] { { 40, 47, 52, 56, 59, 64 }, { 45, 52, 57, 61, 64, 69 },
                                    { 43, 47, 50, 55, 59, 67 }, { 38, 45, 50, 57, 62, 66 } };
    const double sixteenth = 60.0 / 180.0 / 4.0;
    juce::MidiMessageSequence track;
    notes = 0;
    for (int step = 0; step * sixteenth < seconds; ++step)
    {
        const double t = step * sixteenth;
        for (int k : shapes[(step / 16) % 4])
        {
            track.addEvent (juce::MidiMessage::noteOn (1, k, (juce::uint8) (64 + (step * 37) % 60)), t * 960.0);
            track.addEvent (juce::MidiMessage::noteOff (1, k), (t + sixteenth * 0.85) * 960.0);
            ++notes;
        }
        if (step % 2 == 0)
        {
            const int key = 71 + (step / 2) % 9;
            track.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), t * 960.0);
            track.addEvent (juce::MidiMessage::noteOff (1, key), (t + sixteenth * 1.8) * 960.0);
            ++notes;
        }
    }
    track.updateMatchedPairs();
    juce::MidiFile out;
    out.setTicksPerQuarterNote (480);   // 120 bpm file tempo: 960 ticks a second
    out.addTrack (track);
    {
        file.deleteFile();
        juce::FileOutputStream stream (file);
        out.writeTo (stream, 1);
    }

    juce::MidiFile in;
    juce::FileInputStream stream (file);
    if (! in.readFrom (stream))
        return {};
    in.convertTimestampTicksToSeconds();
    juce::MidiMessageSequence sequence;
    for (int i = 0; i < in.getNumTracks(); ++i)
        sequence.addSequence (*in.getTrack (i), 0.0);
    sequence.updateMatchedPairs();
    return sequence;
}

std::unique_ptr<VorlakPlugin> makePlugin (bool withChain, int block)
{
    auto p = std::make_unique<VorlakPlugin>();
    if (withChain)
        for (int i = 0; i < (int) std::size (typicalChain); ++i)
            p->getRack().insertEffect (typicalChain[i], i);
    p->getKernel().setRandomSeed (7);
    p->getStrings().setRandomSeed (7);
    p->setNonRealtime (true);
    p->prepareToPlay (rate, block);
    return p;
}

struct Timing
{
    double audioSeconds = 0.0;
    double cpuSeconds = 0.0;
    std::vector<double> perBlockUs;

    double realTimeFactor() const { return cpuSeconds > 0.0 ? audioSeconds / cpuSeconds : 0.0; }
    double percentileUs (double q) const
    {
        if (perBlockUs.empty())
            return 0.0;
        auto sorted = perBlockUs;
        std::sort (sorted.begin(), sorted.end());
        return sorted[(size_t) std::min<double> ((double) sorted.size() - 1, q * (double) sorted.size())];
    }
};

/** Plays `midi` through the plug-in block by block; keeps the left and right output. */
Timing playThrough (VorlakPlugin& p, const juce::MidiMessageSequence& midi, double seconds, int block,
                    std::vector<float>* keepLeft = nullptr, std::vector<float>* keepRight = nullptr)
{
    Timing timing;
    const auto total = (std::int64_t) std::ceil (seconds * rate);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer events;
    events.ensureSize (8192);
    int next = 0;
    timing.perBlockUs.reserve ((size_t) (total / block + 1));
    for (std::int64_t start = 0; start < total; start += block)
    {
        const int n = (int) std::min<std::int64_t> (block, total - start);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
        view.clear();
        events.clear();
        while (next < midi.getNumEvents() && midi.getEventPointer (next)->message.getTimeStamp() * rate < (double) (start + n))
        {
            const auto& m = midi.getEventPointer (next++)->message;
            if (m.isMetaEvent())
                continue;
            events.addEvent (m, (int) std::clamp<std::int64_t> (std::llround (m.getTimeStamp() * rate) - start, 0, n - 1));
        }
        const double before = threadCpuSeconds();
        p.processBlock (view, events);
        const double used = threadCpuSeconds() - before;
        timing.cpuSeconds += used;
        timing.perBlockUs.push_back (used * 1.0e6);
        if (keepLeft != nullptr)
            keepLeft->insert (keepLeft->end(), view.getReadPointer (0), view.getReadPointer (0) + n);
        if (keepRight != nullptr)
            keepRight->insert (keepRight->end(), view.getReadPointer (1), view.getReadPointer (1) + n);
    }
    timing.audioSeconds = (double) total / rate;
    return timing;
}

/** Runs the plug-in's chain alone over a rendered guitar, in the 16-frame chunks the instrument
    hands it, timed per host block. */
Timing chainAlone (VorlakPlugin& p, std::vector<float> left, std::vector<float> right, int block)
{
    Timing timing;
    AlignedScratchArena arena (SamplerKernel::arenaBytes, 64);
    juce::AudioPlayHead::CurrentPositionInfo position;
    position.resetToDefault();
    position.bpm = 120.0;
    auto& rack = p.getRack();
    constexpr int chunk = EffectRack::RackEffectSystem::chunkFrames;
    const auto total = (std::int64_t) left.size() / chunk * chunk;
    for (std::int64_t start = 0; start < total; start += block)
    {
        const int n = (int) std::min<std::int64_t> (block, total - start);
        const double before = threadCpuSeconds();
        rack.beginHostBlock (position);
        for (int i = 0; i + chunk <= n; i += chunk)
            rack.process (left.data() + start + i, right.data() + start + i, nullptr, nullptr, chunk, arena, false, position);
        const double used = threadCpuSeconds() - before;
        timing.cpuSeconds += used;
        timing.perBlockUs.push_back (used * 1.0e6);
        position.timeInSamples += n;
    }
    timing.audioSeconds = (double) total / rate;
    return timing;
}

void printTiming (const char* what, int block, const Timing& t)
{
    std::printf ("  %-12s block %4d: real-time factor %7.1fx  CPU per block mean %7.1f us, p99 %7.1f us, worst %8.1f us"
                 "  (block lasts %.0f us)\n",
                 what, block, t.realTimeFactor(), t.cpuSeconds * 1.0e6 / (double) std::max<size_t> (1, t.perBlockUs.size()),
                 t.percentileUs (0.99), t.percentileUs (1.0), block / rate * 1.0e6);
}

int runCpu (const juce::File& library, const juce::File& folder, double seconds)
{
    ScratchUserFolder user (library);
    int notes = 0;
    const auto midi = denseStrummedMidi (folder.getChildFile ("dense.mid"), seconds, notes);
    if (midi.getNumEvents() == 0)
    {
        std::fprintf (stderr, "plugin_bench: cannot read back the generated MIDI file\n");
        return 1;
    }
    // Holds the shared sample patch (and with it the loaded library) for the whole run.
    VorlakPlugin holder;
    if (! waitForLibrary())
    {
        std::fprintf (stderr, "plugin_bench: the library did not load: %s\n", library.getFullPathName().toRawUTF8());
        return 1;
    }
    const double length = seconds + 2.0;   // with the last notes' ring
    std::printf ("dense strummed MIDI: %d notes in %.0f s (six-note chords every 16th at 180 bpm + a line), default "
                 "parameters, 48 kHz, offline\n", notes, seconds);
    {
        auto probe = makePlugin (true, 256);
        const auto* amp = dynamic_cast<const EffectRack::AMP*> (probe->getRack().readChain().entries[0]);
        std::printf ("chain: AMP (oversampling x%d), Cabinets, Compressor, Reverb\n", amp != nullptr ? amp->getFactor() : 0);
    }
    std::printf ("load average before: %s\n", loadAverage().toRawUTF8());
    for (int block : { 64, 256 })
    {
        std::vector<float> left, right;
        left.reserve ((size_t) (length * rate) + 256);
        right.reserve ((size_t) (length * rate) + 256);
        auto bare = makePlugin (false, block);
        const auto instrument = playThrough (*bare, midi, length, block, &left, &right);
        bare.reset();
        auto chained = makePlugin (true, block);
        const auto whole = playThrough (*chained, midi, length, block);
        chained.reset();
        auto rackOnly = makePlugin (true, block);
        const auto chain = chainAlone (*rackOnly, std::move (left), std::move (right), block);
        rackOnly.reset();
        printTiming ("instrument", block, instrument);
        printTiming ("chain", block, whole);
        printTiming ("chain alone", block, chain);
    }
    std::printf ("load average after: %s\n", loadAverage().toRawUTF8());
    return 0;
}

/** The memory child: instances added one by one; RSS printed at 1, 4 and 16. */
int runMemory (const juce::File& library, int most)
{
    ScratchUserFolder user (library);
    int notes = 0;
    const auto folder = user.folder.getChildFile ("midi");
    folder.createDirectory();
    const auto midi = denseStrummedMidi (folder.getChildFile ("warm.mid"), 2.0, notes);
    const long baseKb = residentKb();
    std::printf ("RSS before any instance: %.1f MB\n", (double) baseKb / 1024.0);
    std::vector<std::unique_ptr<VorlakPlugin>> instances;
    long afterFirstKb = 0;
    bool overTarget = false;
    for (int n = 1; n <= most; ++n)
    {
        // The second instance shows where an instance's memory goes (the first also loads the
        // library and grows the process-wide pools).
        const long beforeKb = residentKb();
        auto p = std::make_unique<VorlakPlugin>();
        const long builtKb = residentKb();
        for (int i = 0; i < (int) std::size (typicalChain); ++i)
            p->getRack().insertEffect (typicalChain[i], i);
        p->getKernel().setRandomSeed (7);
        p->getStrings().setRandomSeed (7);
        p->setNonRealtime (true);
        p->prepareToPlay (rate, 256);
        const long preparedKb = residentKb();
        instances.push_back (std::move (p));
        if (n == 1 && ! waitForLibrary())
        {
            std::fprintf (stderr, "plugin_bench: the library did not load: %s\n", library.getFullPathName().toRawUTF8());
            return 1;
        }
        playThrough (*instances.back(), midi, 2.0, 256);
        if (n == 2)
            std::printf ("  the second instance: built %.1f MB, chain and prepare %.1f MB, played %.1f MB\n",
                         (double) (builtKb - beforeKb) / 1024.0, (double) (preparedKb - builtKb) / 1024.0,
                         (double) (residentKb() - preparedKb) / 1024.0);
        if (n == 1)
            afterFirstKb = residentKb();
        if (n == 1 || n == 4 || n == 16)
        {
            const long kb = residentKb();
            const double perInstance = (double) (kb - baseKb) / 1024.0 / n;
            const double added = n > 1 ? (double) (kb - afterFirstKb) / 1024.0 / (n - 1) : perInstance;
            // One instance also holds the loaded library and the process-wide pools, which every
            // further instance shares: the target is judged with several instances.
            const bool over = n > 1 && perInstance > targetMbPerInstance;
            overTarget = overTarget || over;
            std::printf ("  %2d instance%s: RSS %7.1f MB, growth %7.1f MB, per instance %6.1f MB%s (each after the first: %.1f MB)\n",
                         n, n == 1 ? " " : "s", (double) kb / 1024.0, (double) (kb - baseKb) / 1024.0, perInstance,
                         over ? " OVER" : (n == 1 ? " (with the library)" : ""), added);
        }
    }
    std::printf ("target: at most %.0f MB per instance with several instances: %s\n", targetMbPerInstance, overTarget ? "MISSED" : "met");
    if (most > 1)
    {
        const double added = (double) (residentKb() - afterFirstKb) / 1024.0 / (most - 1);
        std::printf ("target: at most %.0f MB for each instance after the first: %s (%.1f MB)\n", targetMbPerExtraInstance,
                     added > targetMbPerExtraInstance ? "MISSED" : "met", added);
    }
    return 0;
}
/** Seconds since this process started (from /proc: the kernel's start time, in clock ticks). */
double secondsSinceProcessStart()
{
    std::ifstream stat ("/proc/self/stat");
    std::string text ((std::istreambuf_iterator<char> (stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind (')');
    if (close == std::string::npos)
        return 0.0;
    std::istringstream fields (text.substr (close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22)
        {
            timespec now {};
            clock_gettime (CLOCK_BOOTTIME, &now);
            return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9 - std::atof (field.c_str()) / (double) sysconf (_SC_CLK_TCK);
        }
    return 0.0;
}

/** The start-up child: one instance with the demo state, from process start to its first block. */
int runStartup (const juce::File& library, const juce::File& userFolder)
{
    const double atMain = secondsSinceProcessStart();
    const auto clock = [] { return juce::Time::getMillisecondCounterHiRes() / 1000.0; };
    const double t0 = clock();
    UserDataFolder::setRootForTesting (userFolder);
    ConfigOnMyComputer::SetSamplePath (library.getFullPathName());
    TSVSerializer state;
    if (! state.loadFromFile (juce::File (GORVANTH_DEMO_STATE)))
    {
        std::fprintf (stderr, "plugin_bench: cannot read the demo state %s\n", GORVANTH_DEMO_STATE);
        return 1;
    }
    vesk::fft_set_background_measuring (true);   // as the plug-in binaries and the application run
    auto p = std::make_unique<VorlakPlugin>();
    const double built = clock();
    p->loadParametersFrom (state, -1);
    const double loaded = clock();
    p->prepareToPlay (rate, 256);
    const double prepared = clock();
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer events;
    p->processBlock (buffer, events);
    const double first = clock();
    // A host keeps running while the sizes without kept plans are measured in the background;
    // the measuring thread keeps them in the per-user folder for the next start.
    while (vesk::fft_measurements_pending() > 0)
    {
        p->processBlock (buffer, events);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    const double measured = clock();
    std::printf ("%.3f %.3f %.3f %.3f %.3f %.3f\n", atMain, built - t0, loaded - built, prepared - loaded, first - prepared,
                 measured - first);
    UserDataFolder::setRootForTesting ({});
    return 0;
}

/** Runs the start-up child three times with one per-user folder and prints the times. */
void printStartup (const juce::File& library)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("gorvanth-plugin-bench-startup", "");
    folder.createDirectory();
    std::printf ("start-up with the demo state (Screamer, AMP, Cabinets), process start to the first block of 256 at 48 kHz, "
                 "seconds:\n  %-18s %7s %7s %7s %8s %7s %7s %9s\n", "", "to main", "build", "state", "prepare", "block", "total",
                 "measured");
    for (int run = 0; run < 3; ++run)
    {
        juce::ChildProcess child;
        const juce::StringArray command { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                          "--startup", folder.getFullPathName(), "--library", library.getFullPathName() };
        double v[6] {};
        if (child.start (command, juce::ChildProcess::wantStdOut))
        {
            const auto out = child.readAllProcessOutput().trim();
            const auto fields = juce::StringArray::fromTokens (out.fromLastOccurrenceOf ("\n", false, false), " ", "");
            for (int i = 0; i < 6 && i < fields.size(); ++i)
                v[i] = fields[i].getDoubleValue();
        }
        const double instantiation = v[1] + v[2] + v[3] + v[4];
        std::printf ("  %-18s %7.3f %7.3f %7.3f %8.3f %7.3f %7.3f %9.3f   (instantiation %.3f)\n",
                     run == 0 ? "cold (new folder)" : "warm", v[0], v[1], v[2], v[3], v[4], v[0] + instantiation, v[5], instantiation);
    }
    folder.deleteRecursively();
}

/** The detail child: RSS that one instance of each effect type adds when built (with its
    handleInit, as registration calls it) and when prepared at 48 kHz; the largest first. */
int runEffectDetail (const juce::File& library)
{
    ScratchUserFolder user (library);
    struct Row { const char* name; double builtMb; double preparedMb; };
    std::vector<Row> rows;
    std::vector<EffectRack::RackEffect::Ptr> keep;   // kept, so freed memory is not reused
    double builtTotal = 0.0, preparedTotal = 0.0;
    VorlakPlugin host;   // the effects read their parameters from it
    for (const auto& type : EffectRack::rackEffectTypes)
    {
        const long before = residentKb();
        EffectRack::RackEffect::Ptr effect (gvn::params::createRackEffect (type.typeID, 1, 4));
        effect->setParamHost (&host);
        effect->handleInit();
        const long built = residentKb();
        effect->setSampleRate (rate);
        effect->prepare (rate);
        const long prepared = residentKb();
        keep.push_back (effect);
        rows.push_back ({ type.className, (double) (built - before) / 1024.0, (double) (prepared - built) / 1024.0 });
        builtTotal += rows.back().builtMb;
        preparedTotal += rows.back().preparedMb;
    }
    std::sort (rows.begin(), rows.end(), [] (const Row& a, const Row& b) { return a.builtMb + a.preparedMb > b.builtMb + b.preparedMb; });
    std::printf ("RSS per effect instance (built, prepared at 48 kHz), largest first; an instrument holds 3 of each:\n");
    for (const auto& r : rows)
        if (r.builtMb + r.preparedMb >= 0.05)
            std::printf ("  %-14s %6.2f MB + %6.2f MB\n", r.name, r.builtMb, r.preparedMb);
    std::printf ("  one of each type: %.1f MB built, %.1f MB prepared; x3 = %.1f MB\n", builtTotal, preparedTotal,
                 3.0 * (builtTotal + preparedTotal));
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    pellum::FrameworkTrace::takeVerboseFlag (argc, argv);   // the framework's trace lines only with --verbose
    if (const int r = benchargs::check (argc, argv, "usage: plugin_bench [--library DIR] [--seconds S] [--memory INSTANCES] [--verbose]\n"
        "       plugin_bench --effects\n", { "--library", "--seconds", "--memory", "--effects", "--startup" }); r >= 0)
        return r;
    juce::ScopedJuceInitialiser_GUI juceInit;   // message manager for the plug-in's timer (no window)
    juce::File library;
    double seconds = 30.0;
    int memoryInstances = 0;
    if (argc == 2 && std::strcmp (argv[1], "--effects") == 0)
        return runEffectDetail ({});
    if (argc == 5 && std::strcmp (argv[1], "--startup") == 0)
        return runStartup (juce::File (juce::String (argv[4])), juce::File (juce::String (argv[2])));
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--library") == 0)
            library = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i + 1]);
        else if (std::strcmp (argv[i], "--seconds") == 0)
            seconds = std::clamp (std::atof (argv[i + 1]), 1.0, 3600.0);
        else if (std::strcmp (argv[i], "--memory") == 0)
            memoryInstances = std::clamp (std::atoi (argv[i + 1]), 1, 64);
    }
    if (memoryInstances > 0)
        return library.isDirectory() ? runMemory (library, memoryInstances) : 2;

    const BenchScratch scratch ("gorvanth-plugin-bench");
    library = scratch.library (library, "plugin_bench");
    if (library == juce::File())
        return 1;

    printStartup (library);
    std::fflush (stdout);

    // Memory first, in a fresh process, so nothing this one allocated is counted or reused.
    std::printf ("memory (fresh process, demo library loaded, typical chain, prepared at 48 kHz / 256, warmed):\n");
    std::fflush (stdout);
    juce::ChildProcess child;
    const juce::StringArray command { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                      "--memory", "16", "--library", library.getFullPathName() };
    if (! child.start (command, juce::ChildProcess::wantStdOut))
    {
        std::fprintf (stderr, "plugin_bench: cannot start the memory run\n");
        return 1;
    }
    std::printf ("%s", child.readAllProcessOutput().toRawUTF8());
    if (child.getExitCode() != 0)
        std::fprintf (stderr, "plugin_bench: the memory run failed (exit %u)\n", child.getExitCode());
    std::fflush (stdout);

    return runCpu (library, scratch.folder, seconds);
}
