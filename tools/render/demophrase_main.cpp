// gorvanth-demophrase OUT.mid: writes the demo phrase (see DemoPhrase.h) as a type 1 MIDI file.
#include "FrameworkTrace.h"
#include "DemoPhrase.h"

#include <cstdio>
#include <cstring>

// Builds the demo phrase and stores it at the path given as the one argument, ending with 0 when
// written, 1 on failure and 2 on wrong usage.
int main (int argc, char** argv)
{
    pellum::FrameworkTrace::takeVerboseFlag (argc, argv);   // the framework's trace lines only with --verbose
    const char* usage = "usage: gorvanth-demophrase OUT.mid\n"
                        "Writes the demo phrase as a type 1 MIDI file.\n";
    if (argc == 2 && (std::strcmp (argv[1], "--help") == 0 || std::strcmp (argv[1], "-h") == 0))
    {
        std::fputs (usage, stdout);
        return 0;
    }
    // A leading dash is refused too, so a mistyped option does not become a file name.
    if (argc != 2 || argv[1][0] == '-')
    {
        std::fputs (usage, stderr);
        return 2;
    }
    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    // The phrase is serialised in memory first, so a failure there returns before the output path
    // is touched.
    juce::MemoryOutputStream bytes;
    if (! DemoPhrase::make().writeTo (bytes, 1))
        return 1;
    if (! out.replaceWithData (bytes.getData(), bytes.getDataSize()))
    {
        std::fprintf (stderr, "gorvanth-demophrase: cannot write %s\n", out.getFullPathName().toRawUTF8());
        return 1;
    }
    return 0;
}
