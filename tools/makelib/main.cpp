// gorvanth-makelib: writes the demo sample library (see MakeLib.h and docs/sample-library.md).
#include "AppDataFiles.h"
#include "BoundedFileRead.h"
#include "FrameworkTrace.h"
#include "MakeLib.h"

#include <cstdio>
#include <iostream>

namespace
{
// Runs the generator from the command line in one of two ways: it stores a folder as the user's
// sample folder, or it renders a whole library into one. Options are gathered and checked first,
// then the library is made, marked complete and summed up, each step running only if the one
// before succeeded. Progress and errors go to stderr and results to stdout. The exit code is 0 on
// success, 1 for a failed step or a bad option value, and 2 when the usage is shown for an unknown
// argument or a missing --out.
const char* usage =
    "usage: gorvanth-makelib --out DIR [--size tiny|small|large] [--catalogue xml|packed]\n"
    "                        [--layout qrms|riff] [--seed N] [--jobs N] [--quiet] [--verbose]\n"
    "       gorvanth-makelib --use-if-unset DIR\n"
    "\n"
    "Writes a complete sample library folder for Gorvanth: plucked steel strings made by\n"
    "physical modelling on all seven strings, palm-muted and damped sets, harmonics, glides,\n"
    "pick, strum, fret and release noises, and looping resonance and tail sets.\n"
    "\n"
    "  --out DIR         the library folder (created; must be empty or hold a library)\n"
    "  --size S          tiny (a few MB), small (default, about 206 MB), large (1-2 GB)\n"
    "  --catalogue C     packed (default: \"config\") or xml (\".audiocat_xml\")\n"
    "  --layout L        qrms (default) or riff (24-bit mono WAVE) sample files\n"
    "  --seed N          another take of every sample (default 1)\n"
    "  --jobs N          threads to render with (default 2)\n"
    "  --quiet           no progress line\n"
    "  --verbose         also the framework's trace lines (objects made and deleted, shutdown)\n"
    "\n"
    "Point the instrument at DIR by choosing it when it asks for the sample folder, or with\n"
    "--use-if-unset DIR, which makes nothing but stores DIR as the sample folder of the user\n"
    "(\"SamplePath.txt\" in the per-user folder) when none is stored yet.\n";

int fail (const juce::String& message)
{
    std::cerr << "gorvanth-makelib: " << message << "\n";
    return 1;
}
} // namespace

/** Stores `folder` as the user's sample folder unless one is stored already. */
int useIfUnset (const juce::String& path)
{
    // A relative path is resolved against the working directory. An empty one would resolve to the
    // working directory itself, which exists, hence the separate isEmpty test.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    if (path.isEmpty() || ! folder.isDirectory())
        return fail ("--use-if-unset needs an existing library folder");
    juce::File stored;
    if (! getAppDataFile (stored, AppData::instrument, ConfigOnMyComputer::samplePathFile))
        return fail ("the per-user folder cannot be used");
    juce::String storedText;
    // A failed read and a text of nothing but whitespace both count as unset and go on to the
    // write below.
    if (BoundedFileRead::readText (stored, AppData::maxFileBytes, storedText) && storedText.trim().isNotEmpty())
    {
        // The trimmed temporary lives until the end of this statement, so its raw pointer is valid
        // for the printf but must not be kept.
        std::printf ("the sample folder stays %s\n", storedText.trim().toRawUTF8());
        return 0;
    }
    // The full path is stored, so the setting does not depend on the directory a later program
    // starts in.
    if (! ConfigOnMyComputer::SetSamplePath (folder.getFullPathName()))
        return fail ("cannot write " + stored.getFullPathName());
    std::printf ("the sample folder is now %s\n", folder.getFullPathName().toRawUTF8());
    return 0;
}

int main (int argc, char** argv)
{
    // Has to come before the parsing: the option loop has no case for --verbose.
    pellum::FrameworkTrace::takeVerboseFlag (argc, argv);
    // A pass of its own, so that help wins wherever it stands, even after a wrong argument or
    // where an option would take it as its value.
    for (int i = 1; i < argc; ++i)
        if (juce::String (argv[i]) == "--help" || juce::String (argv[i]) == "-h")
        {
            std::cout << usage;
            return 0;
        }
    // Accepted only as the sole option with one value; in any other combination the loop below
    // rejects it as unknown.
    if (argc == 3 && juce::String (argv[1]) == "--use-if-unset")
        return useIfUnset (juce::String (argv[2]));

    MakeLib::Options options;
    bool quiet = false;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // Takes the next argument and moves i past it, so call it once per option. At the end of
        // the line it gives an empty string: a final --seed then reads as 0, and a final --jobs as
        // 0, raised to 1.
        auto value = [&]() -> juce::String { return i + 1 < argc ? juce::String (argv[++i]) : juce::String(); };
        if (arg == "--help" || arg == "-h")
        {
            std::cout << usage;
            return 0;
        }
        if (arg == "--out")
        {
            const auto path = value();
            if (path.isEmpty())
                return fail ("--out needs a folder");
            options.out = juce::File::getCurrentWorkingDirectory().getChildFile (path);
        }
        else if (arg == "--size")
            options.size = value();
        else if (arg == "--catalogue")
        {
            const auto v = value();
            if (v != "xml" && v != "packed")
                return fail ("--catalogue is xml or packed");
            options.catalogue = v == "xml" ? SampleLibraryWriter::Catalogue::xml : SampleLibraryWriter::Catalogue::packed;
        }
        else if (arg == "--layout")
        {
            const auto v = value();
            if (v != "qrms" && v != "riff")
                return fail ("--layout is qrms or riff");
            options.layout = v == "riff" ? qrm::SampleFileFormat::riff : qrm::SampleFileFormat::qrms;
        }
        else if (arg == "--seed")
            options.seed = (std::uint32_t) value().getLargeIntValue();
        else if (arg == "--jobs")
            options.jobs = juce::jlimit (1, 64, value().getIntValue());
        else if (arg == "--quiet")
            quiet = true;
        else
        {
            std::cerr << "gorvanth-makelib: unknown argument " << arg << "\n" << usage;
            return 2;
        }
    }
    if (options.out == juce::File())
    {
        std::cerr << usage;
        return 2;
    }
    // Also guards the summary at the end, which dereferences the same lookup.
    if (MakeLib::sizeNamed (options.size) == nullptr)
        return fail ("--size is tiny, small or large");

    const auto start = juce::Time::getMillisecondCounterHiRes();
    double lastShown = 0;
    const auto result = MakeLib::make (options, [&] (int done, int total) {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (! quiet && (now - lastShown > 250 || done == total))
        {
            lastShown = now;
            // The carriage return rewrites one line in place; 50 of 200 shows 25%.
            std::fprintf (stderr, "\rgenerating samples: %d / %d (%d%%)", done, total, (int) (100.0 * done / total));
            std::fflush (stderr);
        }
    });
    // Ends the progress line, so that an error or the summary starts on a fresh one.
    if (! quiet)
        std::fprintf (stderr, "\n");
    if (result.failed())
        return fail (result.getErrorMessage());
    if (! MakeLib::markComplete (options.out))
        return fail ("cannot write " + options.out.getChildFile ("complete").getFullPathName());
    // Adds up the library's own files rather than the folder's contents, so other files kept there
    // do not count.
    const auto bytes = [&] {
        juce::int64 n = 0;
        for (const auto& f : MakeLib::libraryFiles (options))
            n += f.getSize();
        return n;
    }();
    // A megabyte here is 1048576 bytes: 216006656 bytes print as 206.0 MB.
    std::printf ("wrote %s: %d samples, %.1f MB in %.1f s\n", options.out.getFullPathName().toRawUTF8(),
                 MakeLib::countSamples (*MakeLib::sizeNamed (options.size)), (double) bytes / (1024.0 * 1024.0),
                 (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0);
    return 0;
}
