// gorvanth-loopgen: the starter loops, listed or written to a folder.

#include "LoopFile.h"
#include "LoopNames.h"
#include "StarterLoops.h"

#include <cstdio>

namespace
{
const char* const usageText =
    "usage: gorvanth-loopgen --list | <loops folder> | --midi <folder>\n"
    "\n"
    "  --list           lists the starter loops\n"
    "  <loops folder>   writes them as \".gvnloop\" files into group folders there\n"
    "  --midi <folder>  writes each as a standard MIDI file into that folder\n"
    "A folder whose name begins with '-' is given as ./-name.\n";

// Returns the exit code for main to pass on: 0 when help was asked for (standard output), 2 when
// the arguments were wrong (standard error).
int usage (FILE* to = stderr)
{
    std::fputs (usageText, to);
    return to == stdout ? 0 : 2;
}

// Rounds the last event's end up to whole bars of four quarters: an end at 9 quarters is 2.25 bars
// and gives 3, one at exactly 8 gives 2. An empty sequence counts as 1.
double lengthInBars (const juce::MidiMessageSequence& events)
{
    const double bar = 4.0 * StarterLoops::ticksPerQuarter;
    return std::max (1.0, std::ceil (events.getEndTime() / bar));
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const juce::String first (argv[1]);
    if (first == "--help" || first == "-h")
        return usage (stdout);
    // Without this check a mistyped option would reach the install at the end and be taken for a
    // folder name; "./-name" passes because it starts with a dot.
    if (first.startsWithChar ('-') && first != "--list" && first != "--midi")
    {
        std::fprintf (stderr, "gorvanth-loopgen: unknown option %s\n", first.toRawUTF8());
        return usage();
    }
    if (argc > (first == "--midi" ? 3 : 2))
        return usage();

    if (first == "--list")
    {
        for (const auto& loop : StarterLoops::all())
            std::printf ("%-10s %-24s %6s bpm  %d bar(s)  %d events\n", loop.group.toRawUTF8(), loop.name.toRawUTF8(),
                         LoopNames::formatTempo (loop.bpm).toRawUTF8(), (int) lengthInBars (loop.events), loop.events.getNumEvents());
        return 0;
    }

    if (first == "--midi")
    {
        // The count is tested first, so argv[2] is read only when it was given.
        if (argc < 3 || juce::String (argv[2]).startsWithChar ('-'))
            return usage();
        const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
        if (! folder.createDirectory())
        {
            std::fprintf (stderr, "cannot create %s\n", folder.getFullPathName().toRawUTF8());
            return 1;
        }
        for (const auto& loop : StarterLoops::all())
        {
            juce::MidiFile midi;
            // The events' times are in these ticks, so the file has to declare the same
            // resolution.
            midi.setTicksPerQuarterNote (StarterLoops::ticksPerQuarter);
            midi.addTrack (loop.events);
            const auto file = folder.getChildFile (loop.group + " - " + loop.name + ".mid");
            juce::FileOutputStream out (file);
            // JUCE opens an existing file at its end: going back to 0 and truncating there drops
            // the old content, which would otherwise stay in front of the new.
            if (! out.openedOk() || ! (out.setPosition (0), out.truncate().wasOk()) || ! midi.writeTo (out, 1))
            {
                std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
                return 1;
            }
            std::printf ("%s\n", file.getFullPathName().toRawUTF8());
        }
        return 0;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (first);
    const auto written = StarterLoops::install (folder);
    std::printf ("%d loop(s) written to %s\n", written, folder.getFullPathName().toRawUTF8());
    // A partial install still prints its count, but exits with 1.
    return written == (int) StarterLoops::all().size() ? 0 : 1;
}
