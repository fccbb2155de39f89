#pragma once

// A benchmark's scratch folder and the sample library it plays.

#include "MakeLib.h"

#include <juce_core/juce_core.h>

#include <cstdio>

/** A fresh folder under the system temp folder, removed with everything in it when the run ends. */
struct BenchScratch
{
    const juce::File folder;

    explicit BenchScratch (const char* name)
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, ""))
    {
        folder.createDirectory();
    }
    ~BenchScratch() { folder.deleteRecursively(); }

    BenchScratch (const BenchScratch&) = delete;
    BenchScratch& operator= (const BenchScratch&) = delete;

    /** The library to play: `given` (--library) when set, else the build's demo library ("small",
        made by the build in GORVANTH_DEMO_LIBRARY), else one made in this folder. When none can be
        made: an invalid File, and the reason on standard error after the program's name. */
    juce::File library (const juce::File& given, const char* program) const
    {
        if (given != juce::File())
            return given;
#ifdef GORVANTH_DEMO_LIBRARY
        if (const juce::File built (GORVANTH_DEMO_LIBRARY); MakeLib::isCompleteAndCurrent (built))
            return built;
#endif
        MakeLib::Options o;
        o.out = folder.getChildFile ("lib");
        o.size = "small";
        if (const auto r = MakeLib::make (o); r.failed())
        {
            std::fprintf (stderr, "%s: %s\n", program, r.getErrorMessage().toRawUTF8());
            return {};
        }
        return o.out;
    }
};
