// gorvanth-render: plays a standard MIDI file through the instrument into a 24-bit WAV.
//
//   gorvanth-render --library DIR --midi IN.mid --out OUT.wav [--state FILE] [--rate R] [--block N]
//                   [--seed S] [--param "name=value"]... [--humanise on|off] [--tail SECONDS]
//   gorvanth-render --write-demo-state FILE
//
// The render runs the whole instrument plug-in (engine, sampler, effect chain); --state loads a
// saved plug-in state first (its effect chain included). Its per-user folder is a scratch one;
// only the measured FFT plans are kept in the user's (unless --scratch-plans).
//
// A parameter value is a choice's own text ("on", "1/3", ...) or a normalised number 0..1.
#include "FrameworkTrace.h"
#include "OfflineRenderer.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// Defaults to stderr for the error paths, which keeps a redirected stdout free of it; --help
// passes stdout because there the text is the answer asked for.
void usage (FILE* to = stderr)
{
    // The text is itself the format string, so a percent sign added to it must be doubled.
    std::fprintf (to,
                  "usage: gorvanth-render --library DIR --midi IN.mid --out OUT.wav [--state FILE] [--preset FILE]\n"
                  "                       [--rate R] [--block N] [--seed S] [--param \"name=value\"]... [--humanise on|off] [--tail SECONDS]\n"
                  "                       [--max-seconds S] [--ignore-library-problems] [--scratch-plans] [--verbose]\n"
                  "\n"
                  "       gorvanth-render --write-demo-state FILE\n"
                  "\n"
                  "Renders a standard MIDI file (type 0 or 1) through the instrument plug-in (engine, sampler,\n"
                  "effect chain) into a 24-bit WAV.\n"
                  "  --state FILE              a saved plug-in state to start from (parameters and effect chain)\n"
                  "  --preset FILE             an effect-chain preset (.gvnFX) loaded after the state\n"
                  "  --write-demo-state FILE   writes the demo state (Screamer, AMP, Cabinets in the chain)\n"
                  "  --humanise off            no random start spreads (all other timings stay tuned)\n"
                  "  --tail SECONDS            rendered after the last event (default 3)\n"
                  "  --max-seconds S           refuse files longer than this with the tail (default 3600)\n"
                  "  --ignore-library-problems render even when samples of the library were refused\n"
                  "  --scratch-plans           measure the FFT plans afresh and throw them away: nothing is read from\n"
                  "                            or written to the per-user folder (by default the measured plans are\n"
                  "                            kept there in \"fftw_wisdom.txt\", as the plug-in keeps them)\n"
                  "  --verbose                 also the framework's trace lines (objects made and deleted, shutdown)\n");
}

// Accepts a whole number from lo to hi, both ends included. out is written before the range check:
// with 8000 to 384000, "7999" returns false but leaves 7999 in out, so use out only after a true
// result.
bool parseInt (const juce::String& s, long long lo, long long hi, long long& out)
{
    const auto t = s.trim();
    // getLargeIntValue reports no error and stops at the first foreign character, so without this
    // filter "44.1k" would pass as 44.
    if (t.isEmpty() || ! t.containsOnly ("-0123456789"))
        return false;
    out = t.getLargeIntValue();
    return out >= lo && out <= hi;
}
} // namespace

// Collects the options, renders once through the plug-in, then prints the figures. Exit codes: 0
// for success and --help, 1 when the render or the demo state fails, 2 for bad or missing
// arguments. Progress, problems and errors go to stderr, the closing figures to stdout.
int main (int argc, char** argv)
{
    // Has to come before the loop below, which has no branch for --verbose and would refuse it as
    // a bad argument.
    pellum::FrameworkTrace::takeVerboseFlag (argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;   // message manager for the plug-in base's timers (no window)
    RenderOptions options;
    juce::File state;
    bool haveLibrary = false, haveMidi = false, haveOut = false;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // False on the last argument, so an option that needs a value but ends the command line
        // matches no branch and is reported as incomplete.
        const bool hasValue = i + 1 < argc;
        const juce::String value = hasValue ? juce::String (argv[i + 1]) : juce::String();
        long long n = 0;
        if (arg == "--help" || arg == "-h")
        {
            usage (stdout);
            return 0;
        }
        // Acts at once and ends the program: the arguments after FILE are not looked at, and
        // library, MIDI and output are not required.
        if (arg == "--write-demo-state" && hasValue)
        {
            const auto r = writeDemoState (juce::File::getCurrentWorkingDirectory().getChildFile (value));
            if (r.failed())
                std::fprintf (stderr, "gorvanth-render: %s\n", r.getErrorMessage().toRawUTF8());
            return r.wasOk() ? 0 : 1;
        }
        // Each branch that uses a value steps i past it, or the value would be read as the next
        // option. The checks sit inside the conditions, so "--rate 7999" fails its own branch,
        // matches no later one and ends in the error below. Relative paths count from the working
        // directory; getChildFile takes an absolute path as it is. An option given twice keeps its
        // last value, except --param, which adds up.
        if (arg == "--preset" && hasValue) { options.effectPreset = juce::File::getCurrentWorkingDirectory().getChildFile (value); ++i; }
        else if (arg == "--state" && hasValue) { state = juce::File::getCurrentWorkingDirectory().getChildFile (value); ++i; }
        else if (arg == "--library" && hasValue) { options.library = juce::File::getCurrentWorkingDirectory().getChildFile (value); haveLibrary = true; ++i; }
        else if (arg == "--midi" && hasValue) { options.midi = juce::File::getCurrentWorkingDirectory().getChildFile (value); haveMidi = true; ++i; }
        else if (arg == "--out" && hasValue) { options.out = juce::File::getCurrentWorkingDirectory().getChildFile (value); haveOut = true; ++i; }
        else if (arg == "--rate" && hasValue && parseInt (value, 8000, 384000, n)) { options.rate = (double) n; ++i; }
        else if (arg == "--block" && hasValue && parseInt (value, 1, 8192, n)) { options.block = (int) n; ++i; }
        else if (arg == "--seed" && hasValue && parseInt (value, -(1LL << 62), 1LL << 62, n)) { options.seed = n; ++i; }
        else if (arg == "--tail" && hasValue && parseInt (value, 0, 600, n)) { options.tailSeconds = (double) n; ++i; }
        else if (arg == "--max-seconds" && hasValue && parseInt (value, 1, 86400, n)) { options.maxSeconds = (double) n; ++i; }
        else if (arg == "--ignore-library-problems") options.ignoreLibraryProblems = true;
        else if (arg == "--scratch-plans") options.scratchPlans = true;
        else if (arg == "--humanise" && hasValue && (value == "on" || value == "off")) { options.humanise = value == "on"; ++i; }
        else if (arg == "--param" && hasValue && value.containsChar ('='))
        {
            // Splits at the first equals sign only, so a value may contain more of them: "a=b=c"
            // gives the name "a" and the value "b=c". Neither part is checked against the
            // plug-in's parameters here.
            options.params.emplace_back (value.upToFirstOccurrenceOf ("=", false, false).trim(),
                                         value.fromFirstOccurrenceOf ("=", false, false).trim());
            ++i;
        }
        else
        {
            std::fprintf (stderr, "gorvanth-render: bad or incomplete argument: %s\n", argv[i]);
            usage();
            return 2;
        }
    }
    // Checked only after the loop, so the three required options may come in any order.
    if (! haveLibrary || ! haveMidi || ! haveOut)
    {
        usage();
        return 2;
    }

    const bool tty = isatty (fileno (stderr)) != 0;
    // No real tenth is -1, so the first call prints even at fraction 0.
    int lastTenth = -1;
    // Holds lastTenth by reference, so the callback must not be used after main's locals are gone.
    options.progress = [tty, &lastTenth] (double fraction) {
        // Not a terminal (a log): one line per tenth instead of a redrawn bar.
        if (! tty && (int) (fraction * 10.0) == lastTenth)
            return;
        lastTenth = (int) (fraction * 10.0);
        constexpr int width = 40;
        const int filled = (int) (fraction * width);
        // The precision cuts the row of 40 hashes to the filled part, and the empty string padded
        // to the rest keeps the closing bracket in place: 0.25 gives 10 hashes, 30 spaces and 25%.
        // A larger width needs a longer row of hashes too. On a terminal the carriage return
        // redraws the same line.
        std::fprintf (stderr, "%s[%.*s%*s] %3d%%%s", tty ? "\r" : "", filled, "########################################",
                      width - filled, "", (int) (fraction * 100.0), tty ? "" : "\n");
        std::fflush (stderr);
    };

    // Without --state, state is still a default-constructed File, which stands for no saved state.
    const auto report = renderThroughPlugin (options, state);
    if (tty)
        std::fprintf (stderr, "\n");
    // Printed before the result is checked, so the refused samples are listed both when they made
    // the render fail and when --ignore-library-problems let it go on.
    for (const auto& problem : report.libraryProblems)
        std::fprintf (stderr, "gorvanth-render: library: %s\n", problem.toRawUTF8());
    if (report.result.failed())
    {
        std::fprintf (stderr, "gorvanth-render: %s\n", report.result.getErrorMessage().toRawUTF8());
        return 1;
    }
    std::printf ("wrote %s: %.2f s of audio at %.0f Hz (latency %d frames)%s\n", options.out.getFullPathName().toRawUTF8(),
                 report.audioSeconds, options.rate, report.latencyFrames, report.nonFinite ? "; non-finite samples were zeroed" : "");
    // The logarithm of zero is minus infinity, so a silent render prints -999.0 instead, here and
    // for the RMS. A peak of 0.5 prints as -6.0 dBFS.
    std::printf ("peak: %.3f (%.1f dBFS)\n", (double) report.peak,
                 report.peak > 0.0f ? 20.0 * std::log10 ((double) report.peak) : -999.0);
    std::printf ("rms: %.1f dBFS\n", report.rms > 0.0 ? 20.0 * std::log10 (report.rms) : -999.0);
    // Audio seconds per second of the block calls: by the wall clock (what a listener waits for,
    // waits for sample data included) and by the rendering thread's CPU time (the other threads,
    // the disk reader among them, not counted).
    const auto speed = [&] (double seconds) { return seconds > 0.0 ? report.audioSeconds / seconds : 0.0; };
    // With 60 s of audio, 4 s by the wall clock prints 15.0x. A time of zero prints 0.0x instead
    // of dividing by it.
    std::printf ("render speed, block %d: %.1fx real time by the wall clock (%.3f s), %.1fx by the rendering thread's CPU time (%.3f s)\n",
                 options.block, speed (report.renderWallSeconds), report.renderWallSeconds, speed (report.renderCpuSeconds),
                 report.renderCpuSeconds);
    // A negative queued time means there is no figure for it, and the line is left out. Sleep is
    // what remains of the wall time: 4.0 s less 2.5 s of CPU and 0.3 s queued leaves 1.2 s. The
    // three are separate measurements, so a remainder slightly below zero is shown as 0.
    if (report.renderQueuedSeconds >= 0.0)
        std::printf ("rendering thread: %.3f s runnable waiting for a processor, %.3f s asleep (waiting for sample data)\n",
                     report.renderQueuedSeconds,
                     std::max (0.0, report.renderWallSeconds - report.renderCpuSeconds - report.renderQueuedSeconds));
    return 0;
}
