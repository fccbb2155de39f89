// midi_import_bench: how long a MIDI file of up to 2 MB takes to become a loop and to come back
// from its loop file, for a realistic multi-track song and for crafted files that hold their
// events at one tick or keep notes open across many events (the shapes a quadratic note pairing
// or sequence copy freezes on).
//
//   midi_import_bench [--runs N] [--only SUBSTRING] [--megabytes M]
//
// (--only still measures the song first, as the yardstick.)
//
// Per shape, the best of N runs of: the import (readMidiContent on the file's bytes), the store
// (createLoop into a loop library in a temp folder), the read-back when the loop is selected
// (getSelectedLoopContent reading and parsing the loop file) and a second read, from the model's
// cache. Like is compared with like: "x song" sets every shape's import against the song's
// import; "x song" after "pipeline ms" sets the four steps together against the song's, only for
// a shape that went through all four (a shape refused at the event cap has no pipeline).
#include "BenchArguments.h"
#include "LoopCollectionModel.h"
#include "MidiShapes.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

namespace
{
using namespace gvn::midishapes;

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

struct Shape
{
    const char* name;
    std::string bytes;
};

struct Costs
{
    double import = std::numeric_limits<double>::max(), store = import, readBack = import, cached = import;
    bool imported = false, stored = false, readOk = false;
    int events = 0, eventsBack = 0;
    juce::String error;
};

Costs measure (const Shape& shape, int runs)
{
    Costs best;
    for (int run = 0; run < runs; ++run)
    {
        const auto folder = juce::File::createTempFile ("midi-import-bench");
        folder.getChildFile ("Bench star3").createDirectory();
        {
            LoopCollectionModel model (folder);
            model.selectGroup ("Bench");

            juce::MidiMessageSequence events;
            std::int16_t ticks = 0;
            juce::String error;
            auto t0 = nowMs();
            juce::MemoryInputStream in (shape.bytes.data(), shape.bytes.size(), false);
            best.imported = LoopCollectionModel::readMidiContent (in, events, ticks, error);
            best.import = std::min (best.import, nowMs() - t0);
            best.events = events.getNumEvents();
            best.error = error;
            if (best.imported)
            {
                t0 = nowMs();
                best.stored = model.createLoop ("loop", events, ticks, {}, 120.0f);
                best.store = std::min (best.store, nowMs() - t0);
                if (! best.stored)
                    best.error = model.lastError();
            }
            if (best.stored && model.selectLoop ("loop"))
            {
                juce::MidiMessageSequence back;
                std::int16_t backTicks = 0;
                TSVSerializer settings;
                t0 = nowMs();
                best.readOk = model.getSelectedLoopContent (back, backTicks, settings);
                best.readBack = std::min (best.readBack, nowMs() - t0);
                best.eventsBack = back.getNumEvents();
                if (! best.readOk)
                    best.error = model.lastError();

                juce::MidiMessageSequence again;
                t0 = nowMs();
                model.getSelectedLoopContent (again, backTicks, settings);
                best.cached = std::min (best.cached, nowMs() - t0);
            }
        }
        folder.deleteRecursively();
    }
    return best;
}

bool wholePipeline (const Costs& c)
{
    return c.imported && c.stored && c.readOk;
}

double pipeline (const Costs& c)
{
    return c.import + c.store + c.readBack + c.cached;
}

juce::String ms (double v)
{
    return v == std::numeric_limits<double>::max() ? juce::String ("-") : juce::String (v, 1);
}
} // namespace

int main (int argc, char** argv)
{
    if (const int r = benchargs::check (argc, argv,
                                        "usage: midi_import_bench [--runs N] [--only SUBSTRING] [--megabytes M]\n"
                                        "Import, store and read-back times of MIDI files of up to 2 MB: a realistic song and crafted shapes.\n",
                                        { "--runs", "--only", "--megabytes" });
        r >= 0)
        return r;
    int runs = 3;
    double megabytes = 2.0;
    juce::String only;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String option (argv[i]), value (argv[i + 1]);
        if (option == "--runs")
            runs = std::max (1, value.getIntValue());
        else if (option == "--only")
            only = value;
        else if (option == "--megabytes")
            megabytes = juce::jlimit (0.01, 2.0, value.getDoubleValue());
    }

    // Every crafted shape fills the same number of bytes as the song (within a few bytes).
    const auto size = (std::size_t) (megabytes * 1024 * 1024) - 64;
    const auto fit = [size] (std::size_t perEvent) { return (int) ((size - oneTrackOverhead - 8) / perEvent); };
    const int programChanges = (int) std::min<std::size_t> (350000, (size - oneTrackOverhead) / 6);
    const int heldControllers = (int) std::min<std::size_t> (90000, size / 8);

    // The held-keys shape keeps under the event cap and fills the rest with a second, silent track.
    auto held = trackChunk (allKeysHeldAroundControllers (heldControllers));
    std::string padding;
    while (held.size() + padding.size() + 14 + 8 + 4 + 3 < size)
        padding += padding.empty() ? std::string ("\x00\xB0\x07\x40", 4) : std::string ("\x00\x07\x40", 3);

    const std::vector<Shape> shapes = {
        { "realistic song, 16 tracks", realisticSong (size) },
        { "program changes, then one key, all at tick 0", smf (0, 480, { trackChunk (programChangesThenOneKeyAtOneTick (programChanges, (int) ((size - oneTrackOverhead - 8 - (std::size_t) programChanges * 2) / 3))) }) },
        { "one key at tick 0", smf (0, 480, { trackChunk (oneKeyAtOneTick (fit (3))) }) },
        { "on/off pairs at tick 0, one key", smf (0, 480, { trackChunk (onOffPairsAtOneTick (fit (6), 1)) }) },
        { "on/off pairs at tick 0, 128 keys", smf (0, 480, { trackChunk (onOffPairsAtOneTick (fit (6), 128)) }) },
        { "one key retriggered every tick", smf (0, 480, { trackChunk (oneKeyRetriggeredEveryTick (fit (3))) }) },
        { "2048 keys held around controllers", smf (1, 480, { held, trackChunk (padding) }) },
    };

    std::printf ("midi_import_bench: %d run(s), best of each; load %s\n", runs,
                 juce::File ("/proc/loadavg").loadFileAsString().trim().toRawUTF8());
    std::printf ("%-46s %9s %8s %10s %7s %9s %9s %9s %12s %7s\n", "shape", "bytes", "events", "import ms", "x song", "store ms",
                 "read ms", "cache ms", "pipeline ms", "x song");
    Costs song;
    for (const auto& shape : shapes)
    {
        if (only.isNotEmpty() && &shape != &shapes.front() && ! juce::String (shape.name).contains (only))
            continue;
        const auto c = measure (shape, runs);
        if (&shape == &shapes.front())
            song = c;
        const bool whole = wholePipeline (c) && wholePipeline (song);
        std::printf ("%-46s %9zu %8d %10s %7.2f %9s %9s %9s %12s %7s%s%s\n", shape.name, shape.bytes.size(), c.events,
                     ms (c.import).toRawUTF8(), c.import / song.import, ms (c.store).toRawUTF8(), ms (c.readBack).toRawUTF8(),
                     ms (c.cached).toRawUTF8(), wholePipeline (c) ? ms (pipeline (c)).toRawUTF8() : "-",
                     whole ? juce::String (pipeline (c) / pipeline (song), 2).toRawUTF8() : "-",
                     c.readOk && c.eventsBack != c.events ? "  (read back " : "",
                     c.readOk && c.eventsBack != c.events ? (juce::String (c.eventsBack) + " events)").toRawUTF8() : "");
        if (! wholePipeline (c))
            std::printf ("%-46s refused: %s\n", "", c.error.replace ("\n", " ").toRawUTF8());
        std::fflush (stdout);
    }
    return 0;
}
