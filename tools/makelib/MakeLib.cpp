#include "MakeLib.h"

#include "GuitarNeckInfo.h"
#include "SampleCatalogue.h"
#include "StringModel.h"

#include <cmath>
#include <thread>

namespace MakeLib
{
const std::vector<SetPlan>& sets()
{
    static const std::vector<SetPlan> table {
        { "opn_solo_first_slow", Voice::open, true },
        { "mut_solo_first_slow", Voice::muted, true },
        { "pkn_solo_first_slow", Voice::picked, true },
        { "opn_solo_down_morph_slow", Voice::glideDown, false },
        { "mut_solo_down_morph_slow", Voice::glideDown, false },
        { "pkn_solo_down_morph_slow", Voice::glideDown, false },
        { "opn_solo_upper_morph_slow", Voice::glideUp, false },
        { "mut_solo_upper_morph_slow", Voice::glideUp, false },
        { "pkn_solo_upper_morph_slow", Voice::glideUp, false },
        { "opn_solo_same_morph_slow", Voice::legato, false },
        { "mut_solo_same_morph_slow", Voice::legato, false },
        { "pkn_solo_same_morph_slow", Voice::legato, false },
        { "opn_solo_empty_slow", Voice::legato, false },
        { "mut_solo_empty_slow", Voice::legato, false },
        { "pkn_solo_empty_slow", Voice::legato, false },
        { "idea00", Voice::open, false },
        { "ideaharm13", Voice::harmonic, false },
        { "pinchharm", Voice::pinchHarmonic, false },
        { "picktrmlo", Voice::tremolo, false },
        { "softviolinattack", Voice::swell, false },
        { "opnnormalrel", Voice::releaseOpen, false },
        { "mutnormalrel", Voice::releaseMuted, false },
        { "resonance", Voice::resonance, false },
        { "foreversolotail", Voice::tailSolo, false },
        { "foreverchordtail", Voice::tailChord, false },
    };
    return table;
}

const std::vector<int>& noiseNumbers()
{
    static const std::vector<int> numbers = [] {
        std::vector<int> n;
        for (int i = 0; i <= 33; ++i)   // pick noises 0-6, strum scrapes 7-33 (per string, up and down)
            n.push_back (i);
        for (int i = 60; i <= 65; ++i)  // hand and cluster noises
            n.push_back (i);
        for (int i = 89; i <= 127; ++i) // noise keys: fret squeaks and slides
            n.push_back (i);
        return n;
    }();
    return numbers;
}

const std::vector<SizePlan>& sizes()
{
    static const std::vector<SizePlan> table {
        { "tiny", { 0, 12 }, { 0, 12 }, { 64, 120 }, 2, 0.05, 0.03, 0.03, 0.02 },
        { "small", { 0, 7, 14, 21 }, { 0, 12 }, { 64, 120 }, 2, 0.6, 0.15, 0.25, 0.12 },
        { "large", { 0, 3, 6, 9, 12, 15, 18, 21, 24 }, { 0, 3, 6, 9, 12, 15, 18, 21, 24 }, { 50, 90, 127 }, 3, 2.0, 0.5, 1.0, 0.4 },
    };
    return table;
}

const SizePlan* sizeNamed (const juce::String& name)
{
    for (const auto& s : sizes())
        if (name == s.name)
            return &s;
    return nullptr;
}

namespace
{
bool isLoop (Voice v) { return v == Voice::resonance || v == Voice::tailSolo || v == Voice::tailChord; }
bool isRelease (Voice v) { return v == Voice::releaseOpen || v == Voice::releaseMuted; }

/** One sample to render. */
struct Job
{
    juce::String name;
    Voice voice;
    int note;
    int velocity;
    double seconds;
    std::uint32_t seed;
    int noiseNumber = -1;
    std::vector<std::int32_t> frames;
};

// Recording levels. A real multi-sampled library is recorded with headroom, and the instrument's
// output stage (x4.31, about +12.7 dB) plus the pluck accents and gains assume it: a pluck written
// near full scale clips on a single note and heavily on every chord. So every sample is written
// at its own level below full scale:
//  - plucks: `pluckHeadroom` (-18 dB) times 0.25 + 0.6 v, v = velocity 0..1. The loudest layer
//    (v = 1) peaks at -19.4 dBFS in the file, the softest possible (v = 0) at -30.1 dBFS; the small
//    library's layers 64 and 120 sit at -23.2 and -19.8 dBFS. The ratio between layers (the
//    dynamics) is that of the formula. One loud note through the instrument then peaks near
//    -12 dBFS, which leaves room for seven strings strummed together and doubling: the demo
//    phrase peaks near -4 dBFS.
//  - looping resonance and tails: the same -18 dB below their full-scale levels (-34.5 and
//    -28.5 dBFS), since they sound with or after the plucks.
//  - pick clicks, strum scrapes, hand knocks and fret squeaks: -38 dBFS, about 18 dB under the
//    loudest pluck, as these noises sit well under the notes on a real guitar.
//  - release squeaks: -40 dBFS (open) and -44 dBFS (muted).
constexpr double pluckHeadroom = 0.12589254117941673;      // -18 dB
constexpr double noisePeak = 0.012589254117941673;         // -38 dBFS
constexpr double releaseOpenPeak = 0.01;                   // -40 dBFS
constexpr double releaseMutedPeak = 0.0063095734448019325; // -44 dBFS

double frequencyOf (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

juce::String three (int v) { return juce::String (v).paddedLeft ('0', 3); }

void render (Job& job)
{
    using namespace StringModel;
    const double v = job.velocity / 127.0;
    const double peak = pluckHeadroom * (0.25 + 0.6 * v);
    if (job.noiseNumber >= 0)
    {
        const int n = job.noiseNumber;
        const auto kind = n <= 6 ? NoiseKind::pickClick : n <= 33 ? NoiseKind::strumScrape : n <= 65 ? NoiseKind::bodyKnock
                                                                                                    : NoiseKind::fretSqueak;
        job.frames = to24Bit (noise (kind, job.seconds, 700.0 + 90.0 * (n % 40), job.seed), noisePeak);
        return;
    }
    if (isLoop (job.voice))
    {
        int loopStart = 0, loopLength = 0;
        const auto tone = loopTone (frequencyOf (job.note), (int) (0.02 * sampleRate), (int) (job.seconds * sampleRate),
                                    job.voice == Voice::resonance ? 1.2 : 0.6, job.voice == Voice::tailChord, job.seed,
                                    loopStart, loopLength);
        job.frames = to24Bit (tone, pluckHeadroom * (job.voice == Voice::resonance ? 0.15 : 0.3));
        // "loopl" is one more than the looped frames: the sample ends at loop start + loopl - 1.
        job.name = job.name.replace ("@LOOP@", "_loops" + juce::String (loopStart) + "_loopl" + juce::String (loopLength + 1));
        return;
    }
    if (isRelease (job.voice))
    {
        job.frames = to24Bit (noise (NoiseKind::releaseSqueak, job.seconds, frequencyOf (job.note) * 4.0, job.seed),
                              job.voice == Voice::releaseOpen ? releaseOpenPeak : releaseMutedPeak);
        return;
    }

    Pluck p;
    p.frequency = frequencyOf (job.note);
    p.seconds = job.seconds;
    p.seed = job.seed;
    p.brightness = 0.35 + 0.55 * v;   // harder plucks are brighter
    // Low strings are wound and stiffer; high frets shorten the string and dampen it faster.
    p.stiffness = 0.08 + 0.25 * std::clamp ((80.0 - job.note) / 45.0, 0.0, 1.0);
    p.decaySeconds = std::clamp (6.0 - (job.note - 35) * 0.07, 1.5, 6.0);
    switch (job.voice)
    {
        case Voice::open: break;
        case Voice::muted:   // palm on the bridge: short, dark
            p.decaySeconds = 0.18, p.brightness *= 0.45, p.body = 0.5;
            break;
        case Voice::picked:   // picked close to the bridge, damped by the picking hand
            p.decaySeconds = 0.6, p.pickPosition = 0.06, p.brightness = std::min (1.0, p.brightness + 0.2);
            break;
        case Voice::glideDown: p.glideSemitones = 2.0, p.glideSeconds = 0.06; break;
        case Voice::glideUp: p.glideSemitones = -2.0, p.glideSeconds = 0.06; break;
        case Voice::legato: p.brightness *= 0.6, p.attackSeconds = 0.004; break;
        case Voice::harmonic: p.touchHarmonic = 2, p.brightness *= 0.7, p.decaySeconds *= 1.2; break;
        case Voice::pinchHarmonic: p.touchHarmonic = 3, p.pickPosition = 0.33, p.brightness = 0.95; break;
        case Voice::tremolo: p.decaySeconds = 0.4, p.brightness = std::min (1.0, p.brightness + 0.1); break;
        case Voice::swell: p.attackSeconds = std::min (0.25, job.seconds * 0.5), p.brightness *= 0.8; break;
        default: break;
    }
    job.frames = to24Bit (pluck (p), peak);
}

/** Zone i of the frets: recording fret, lowest and highest fret it covers. */
struct Zone { int fret, low, high; };
std::vector<Zone> zonesOf (const std::vector<int>& frets)
{
    std::vector<Zone> zones;
    for (size_t i = 0; i < frets.size(); ++i)
        zones.push_back ({ frets[i], i == 0 ? 0 : (frets[i - 1] + frets[i]) / 2 + 1,
                           i + 1 == frets.size() ? GuitarNeckInfo::numFrets : (frets[i] + frets[i + 1]) / 2 });
    return zones;
}

std::vector<Job> jobsOfSet (const SetPlan& set, int string, const SizePlan& size, std::uint32_t seed)
{
    std::vector<Job> jobs;
    const int open = GuitarNeckInfo::noteAt (string, 0, false);
    const auto zones = zonesOf (set.core ? size.coreZoneFrets : size.otherZoneFrets);
    const bool loop = isLoop (set.voice);
    const double seconds = loop ? size.loopSeconds : set.core ? size.coreSeconds : size.otherSeconds;
    std::vector<int> velocities = size.velocities;
    if (loop || isRelease (set.voice))
        velocities = { 127 };   // one layer; the name then carries no velocity
    for (const auto& z : zones)
        for (int velocity : velocities)
            for (int rr = 0; rr < size.roundRobins; ++rr)
            {
                Job job;
                job.name = "str" + juce::String (string) + "/" + set.name + "/fret_" + three (z.fret) + "_" + three (z.low)
                           + "_" + three (z.high) + "/rr_" + juce::String (rr)
                           + (velocities.size() > 1 ? "_vel_" + three (velocity) : juce::String())
                           + (loop ? "@LOOP@" : "") + ".wav";
                job.voice = set.voice;
                job.note = open + z.fret;
                job.velocity = velocity;
                job.seconds = seconds;
                job.seed = seed * 7919u + (std::uint32_t) (string * 131071 + z.fret * 8191 + velocity * 127 + rr * 17)
                           + (std::uint32_t) juce::String (set.name).hashCode();
                jobs.push_back (std::move (job));
            }
    return jobs;
}

std::vector<Job> noiseJobs (const SizePlan& size, std::uint32_t seed)
{
    std::vector<Job> jobs;
    for (int n : noiseNumbers())
    {
        Job job;
        job.name = "fx/noise/pitch_" + three (n) + "/rr_0.wav";
        job.voice = Voice::open;
        job.note = n;
        job.velocity = 127;
        job.seconds = size.noiseSeconds * (n >= 60 && n <= 65 ? 0.6 : 1.0);
        job.seed = seed * 31u + (std::uint32_t) n * 977u + 5u;
        job.noiseNumber = n;
        jobs.push_back (std::move (job));
    }
    return jobs;
}

void renderAll (std::vector<Job>& jobs, int threads)
{
    threads = std::max (1, std::min (threads, (int) jobs.size()));
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t)
        workers.emplace_back ([&, t] {
            for (size_t i = (size_t) t; i < jobs.size(); i += (size_t) threads)
                render (jobs[i]);
        });
    for (size_t i = 0; i < jobs.size(); i += (size_t) threads)
        render (jobs[i]);
    for (auto& w : workers)
        w.join();
}
} // namespace

int countSamples (const SizePlan& size)
{
    int n = (int) noiseNumbers().size();
    for (const auto& set : sets())
        for (int s = 1; s <= GuitarNeckInfo::numStrings; ++s)
            n += (int) jobsOfSet (set, s, size, 0).size();
    return n;
}

juce::Result make (const Options& options, const Progress& progress)
{
    const auto* size = sizeNamed (options.size);
    if (size == nullptr)
        return juce::Result::fail ("unknown size \"" + options.size + "\" (tiny, small or large)");
    const auto& out = options.out;
    if (out.getFullPathName().isEmpty())
        return juce::Result::fail ("no output folder given");
    if (out.existsAsFile())
        return juce::Result::fail (out.getFullPathName() + " is a file, not a folder");
    if (out.isDirectory() && out.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles) > 0
        && ! SampleCatalogue::looksLikeLibrary (out))
        return juce::Result::fail (out.getFullPathName() + " is not empty and holds no sample library; choose an empty folder");
    if (! out.isDirectory() && ! out.createDirectory())
        return juce::Result::fail ("cannot create the folder " + out.getFullPathName());
    const auto probe = out.getChildFile (".gorvanth-makelib-probe");
    if (! probe.replaceWithText ("probe"))
        return juce::Result::fail ("cannot write into the folder " + out.getFullPathName());
    probe.deleteFile();

    SampleLibraryWriter writer;
    const int total = countSamples (*size);
    int done = 0;
    auto writeJobs = [&] (const juce::String& merge, std::vector<Job>& jobs) -> juce::Result {
        renderAll (jobs, options.jobs);
        for (auto& job : jobs)
            if (! writer.add (merge, job.name, job.frames))
                return juce::Result::fail ("a sample value is outside 24 bits: " + job.name);
        done += (int) jobs.size();
        if (progress)
            progress (done, total);
        return writer.writeMerge (out, merge, options.catalogue, options.layout);
    };

    auto noises = noiseJobs (*size, options.seed);
    if (auto r = writeJobs ("samples/noise.wav", noises); r.failed())
        return r;
    for (const auto& set : sets())
        for (int s = 1; s <= GuitarNeckInfo::numStrings; ++s)
        {
            auto jobs = jobsOfSet (set, s, *size, options.seed);
            if (auto r = writeJobs ("samples/" + juce::String (set.name) + "_str" + juce::String (s) + ".wav", jobs); r.failed())
                return r;
        }
    // The other catalogue form of an earlier run would shadow or confuse this one.
    out.getChildFile (options.catalogue == SampleLibraryWriter::Catalogue::xml ? SampleCatalogue::packedName
                                                                                 : SampleCatalogue::xmlName)
        .deleteFile();
    return writer.write (out, options.catalogue, options.layout);
}
} // namespace MakeLib
