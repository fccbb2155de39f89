#pragma once

#include "SampleLibraryWriter.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

/** The demo sample library generator behind `gorvanth-makelib`: plucked steel strings by
    physical modelling on all seven strings, damped and harmonic sets, glides, noises, releases,
    and long decaying resonance and tail sets, written in the loader's on-disk format.

    A voice plays its three layers (pluck, resonance, tail) at the pitch ratio of the pluck's
    zone, so every set is recorded at the same frets: a tail or resonance sample then always sits
    on the pluck's own note.

    Only the core of the sample sets is generated: every set a fallback chain ends at (the solo
    twin where the chain's chord set would reach it), so every set the engine can ask for finds a
    sample through the fallbacks. The tables below drive the generator, its tests and its docs. */
namespace MakeLib
{
/** How a set sounds. */
enum class Voice
{
    open, muted, picked, glideDown, glideUp, legato, harmonic, pinchHarmonic, tremolo, swell,
    releaseOpen, releaseMuted, resonance, tailSolo, tailChord
};

/** One generated sample set. */
struct SetPlan
{
    const char* name;
    Voice voice;
    bool core;   ///< core sets get the longer samples and every zone
};

/** The generated sets. */
const std::vector<SetPlan>& sets();

/** Noise numbers the engine plays (one sample each): pick noises, strum scrapes, knocks, squeaks. */
const std::vector<int>& noiseNumbers();

/** One library size. */
struct SizePlan
{
    const char* name;
    std::vector<int> zoneFrets;        ///< recording frets of every set's zones
    std::vector<int> velocities;       ///< velocity layers
    int roundRobins;                   ///< of the core sets
    int otherRoundRobins;              ///< of the other sets
    double coreSeconds, otherSeconds;  ///< pluck lengths; each ends in a slow fade the tail covers
    double tailSeconds;                ///< longest tail and resonance (shorter where the string dies sooner)
    double noiseSeconds;
};

/** "tiny" (tests, a few MB), "small" (the default, about 200 MB), "large" (1-2 GB, benchmarks). */
const std::vector<SizePlan>& sizes();
const SizePlan* sizeNamed (const juce::String& name);

struct Options
{
    juce::File out;
    SampleLibraryWriter::Catalogue catalogue = SampleLibraryWriter::Catalogue::packed;
    qrm::SampleFileFormat layout = qrm::SampleFileFormat::qrms;
    juce::String size = "small";
    std::uint32_t seed = 1;
    int jobs = 2;
};

/** Progress: samples done of the total. */
using Progress = std::function<void (int done, int total)>;

/** Writes the library. Refuses a folder that cannot be created or written, and a non-empty
    folder that does not already hold a library (nothing of the user's is overwritten). Over an
    earlier library the catalogue and merge files are replaced whole, whatever form they had. */
juce::Result make (const Options& options, const Progress& progress = {});

/** The files a library made with these options consists of (catalogue and merge files). */
juce::Array<juce::File> libraryFiles (const Options& options);

/** Number of samples a size makes. */
int countSamples (const SizePlan& size);
} // namespace MakeLib
