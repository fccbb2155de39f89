// The demo library generator: the sound models, the library it writes, and that every sample set
// the engine can ask for resolves to a sample through the fallbacks.
#include "MakeLib.h"
#include "StringModel.h"

#include "LibraryTestSupport.h"

#include "GuitarNeckInfo.h"
#include "HPerfMapper.h"
#include "SampleCatalogue.h"
#include "SamplePick.h"

#include <AllocationCounter.h>
#include <TempDir.h>
#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** The fundamental near `expectedHz` (within 60 cents): the strongest DFT bin over the first half
    second in 0.1 Hz steps. (An autocorrelation would be pulled sharp by a stiff string's upper
    partials, which are meant to be sharp.) */
double pitchOf (const std::vector<float>& x, double expectedHz)
{
    const size_t n = std::min<size_t> (x.size(), 24000);
    double bestHz = expectedHz, bestPower = -1;
    for (double f = expectedHz * 0.966; f <= expectedHz * 1.035; f += 0.1)
    {
        double re = 0, im = 0;
        const double w = 2 * M_PI * f / StringModel::sampleRate;
        for (size_t i = 0; i < n; ++i)
            re += x[i] * std::cos (w * (double) i), im += x[i] * std::sin (w * (double) i);
        if (re * re + im * im > bestPower)
            bestPower = re * re + im * im, bestHz = f;
    }
    return bestHz;
}

double rms (const std::vector<float>& x, size_t from, size_t count)
{
    double s = 0;
    for (size_t i = from; i < from + count && i < x.size(); ++i)
        s += (double) x[i] * x[i];
    return std::sqrt (s / (double) count);
}

/** Share of energy above 2 kHz (first-difference energy over signal energy, a brightness measure). */
double brightness (const std::vector<float>& x)
{
    double d = 0, e = 0;
    for (size_t i = 1; i < std::min<size_t> (x.size(), 9600); ++i)
        d += std::pow (x[i] - x[i - 1], 2.0), e += (double) x[i] * x[i];
    return d / e;
}

double hz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }
} // namespace

TEST (StringModel, PluckIsInTuneDecaysAndIsRicherThanASine)
{
    for (int string : { 1, 4, 7 })
        for (int fret : { 0, 5, 12 })
        {
            const int note = GuitarNeckInfo::noteAt (string, fret, false);
            StringModel::Pluck p;
            p.frequency = hz (note);
            p.seconds = 1.0;
            p.stiffness = 0.2;
            const auto x = StringModel::pluck (p);
            const double cents = 1200.0 * std::log2 (pitchOf (x, p.frequency) / p.frequency);
            EXPECT_LT (std::abs (cents), 10.0) << "string " << string << " fret " << fret;
            EXPECT_LT (rms (x, 36000, 4800), 0.7 * rms (x, 2400, 4800)) << "it decays";
            // A sine's first difference has energy (2 sin(w/2))^2 of its own; a plucked string far more.
            const double sine = std::pow (2 * std::sin (M_PI * p.frequency / StringModel::sampleRate), 2.0);
            EXPECT_GT (brightness (x), 4 * sine) << "upper partials present";
        }
}

TEST (StringModel, VelocityBrightensAndDampingShortens)
{
    StringModel::Pluck soft, hard;
    soft.frequency = hard.frequency = hz (45);
    soft.brightness = 0.35, hard.brightness = 0.9;
    EXPECT_GT (brightness (StringModel::pluck (hard)), 1.5 * brightness (StringModel::pluck (soft)));

    StringModel::Pluck open, muted;
    open.frequency = muted.frequency = hz (45);
    muted.decaySeconds = 0.18;
    const auto o = StringModel::pluck (open), m = StringModel::pluck (muted);
    EXPECT_LT (rms (m, 19200, 2400), 0.05 * rms (o, 19200, 2400)) << "palm-muted dies within 0.4 s";

    StringModel::Pluck harmonic = open;
    harmonic.touchHarmonic = 2;
    const double cents = 1200.0 * std::log2 (pitchOf (StringModel::pluck (harmonic), 2 * open.frequency) / (2 * open.frequency));
    EXPECT_LT (std::abs (cents), 15.0) << "a touched node sounds an octave up";
}

TEST (StringModel, StiffStringsHaveSharpUpperPartials)
{
    // A stiff string's partial n lies at n f sqrt(1 + B n^2), B = stiffness x 2e-4: for stiffness
    // 0.3 on A2 (110 Hz) the 10th partial is 5.2 cents sharp, the 2nd 0.2. Read off a rendered
    // pluck's spectrum, not only the model's own formula.
    StringModel::Pluck p;
    p.frequency = hz (45);
    p.stiffness = 0.3;
    p.seconds = 1.5;
    p.brightness = 0.9;
    const auto x = StringModel::pluck (p);
    const double b = 0.3 * 2.0e-4;
    for (int n : { 2, 5, 10 })
    {
        const double expected = n * p.frequency * std::sqrt (1.0 + b * n * n);
        // The strongest bin within +-1 % of the expected partial, by a long DFT (0.25 Hz steps).
        double bestHz = 0, bestPower = -1;
        for (double f = expected * 0.99; f <= expected * 1.01; f += 0.25)
        {
            double re = 0, im = 0;
            for (size_t i = 4800; i < 4800 + 48000 && i < x.size(); ++i)
                re += x[i] * std::cos (2 * M_PI * f * i / 48000.0), im += x[i] * std::sin (2 * M_PI * f * i / 48000.0);
            if (re * re + im * im > bestPower)
                bestPower = re * re + im * im, bestHz = f;
        }
        EXPECT_NEAR (1200.0 * std::log2 (bestHz / expected), 0.0, 2.0) << "partial " << n;
        EXPECT_NEAR (StringModel::partialFrequency (p, n), expected, expected * 0.0006) << "partial " << n;
    }
    EXPECT_GT (1200.0 * std::log2 (StringModel::partialFrequency (p, 10) / (10 * p.frequency)), 4.5) << "measurably sharp";
}

/** A tiny generated library, loaded once for the cases below. */
class GeneratedLibrary : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        temp = std::make_unique<gvn::test::TempDir> ("gorvanth-makelib");
        MakeLib::Options options;
        options.out = juce::File (juce::String (temp->path().string())).getChildFile ("lib");
        options.size = "tiny";
        const auto result = MakeLib::make (options);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        patch = new SamplePatch();
        std::atomic<std::int32_t> stop { 0 }, counter { 0 };
        std::atomic<float> progress { 0 };
        patch->loadCatalogue (options.out.getFullPathName(), 1024, stop, counter, progress);
        user = new SamplePatch::User (*patch);
        patch->addUser (user.get());
    }
    static void TearDownTestSuite()
    {
        user = nullptr;
        patch = nullptr;
        temp.reset();
    }
    static inline std::unique_ptr<gvn::test::TempDir> temp;
    static inline SamplePatch::Ptr patch;
    static inline SamplePatch::User::Ptr user;
};

TEST_F (GeneratedLibrary, HoldsEverySetOfThePlanWithoutProblems)
{
    ASSERT_TRUE (patch->isLoaded());
    EXPECT_EQ (patch->getLoadProblems().size(), 0) << patch->getLoadProblems().joinIntoString ("\n");
    for (const auto& set : MakeLib::sets())
    {
        const auto& group = patch->groups[(size_t) HPerfMapper::fromString (set.name).value];
        ASSERT_NE (group, nullptr) << set.name;
        if (! set.spec)
        {
            EXPECT_EQ ((int) group->layers.size(), GuitarNeckInfo::numStrings) << set.name;
            continue;
        }
        // A technique's set is read on layer 0 whatever the string: it covers the whole neck there.
        ASSERT_GE (group->layers.size(), 1u) << set.name;
        for (int note = GuitarNeckInfo::noteAt (GuitarNeckInfo::numStrings, 0, false); note <= GuitarNeckInfo::noteAt (1, GuitarNeckInfo::numFrets, false); ++note)
        {
            const auto* zone = group->layers[0]->zoneFor (note);
            ASSERT_NE (zone, nullptr) << set.name << " note " << note;
            EXPECT_LE (std::abs (zone->keyNote - note), 2) << set.name << " note " << note;
        }
    }
    // A voice plays the pluck, resonance and tail layers at the pluck zone's pitch ratio: every
    // set must cover each note with a zone recorded at the same key note, or a layer sounds at
    // another pitch.
    const auto& pluck = patch->groups[(size_t) HPerfMapper::fromString ("opn_solo_first_slow").value];
    for (const auto& set : MakeLib::sets())
    {
        if (set.spec)
            continue;   // no tail or resonance plays with a technique's set
        const auto& group = patch->groups[(size_t) HPerfMapper::fromString (set.name).value];
        for (int layer = 0; layer < GuitarNeckInfo::numStrings; ++layer)
            for (int fret = 0; fret <= GuitarNeckInfo::numFrets; ++fret)
            {
                const int note = GuitarNeckInfo::noteAt (layer + 1, fret, false);
                const auto* a = pluck->layers[(size_t) layer]->zoneFor (note);
                const auto* b = group->layers[(size_t) layer]->zoneFor (note);
                ASSERT_TRUE (a != nullptr && b != nullptr) << set.name << " note " << note;
                EXPECT_EQ (a->keyNote, b->keyNote) << set.name << " string " << layer + 1 << " fret " << fret;
            }
    }
    for (const auto& r : patch->loadState->records)
        ASSERT_NE (r.sample, nullptr) << r.name;
}

TEST_F (GeneratedLibrary, EverySetTheEngineCanAskForResolvesThroughTheFallbacks)
{
    // Every named set, on every string, at every fret, at the start (100) and stop (110) velocity.
    juce::StringArray unresolved;
    for (int value = 0; value < HPerf::tableSize; ++value)
    {
        const juce::String name (HPerfMapper::toString (HPerf (value)));
        if (name.isEmpty() || name == "noise")
            continue;
        for (int string = 1; string <= GuitarNeckInfo::numStrings; ++string)
            for (int fret = 0; fret <= GuitarNeckInfo::numFrets; ++fret)
                for (int velocity : { 100, 110 })
                {
                    SamplePick pick;
                    user->pickSample (pick, value, -2, string - 1, GuitarNeckInfo::noteAt (string, fret, false), velocity);
                    if (pick.sample == nullptr && ! unresolved.contains (name))
                        unresolved.add (name + " (string " + juce::String (string) + ", fret " + juce::String (fret) + ")");
                }
    }
    EXPECT_TRUE (unresolved.isEmpty()) << "sets without a sample along their fallbacks:\n" << unresolved.joinIntoString ("\n");

    // The technique sets a pluck asks for as its preferred set (pinch harmonic, tremolo picking,
    // the idea sets), on every string and fret: the sampler reads them on layer 0, so a set made
    // per string left every note below the top string silent.
    unresolved.clear();
    const auto ordinary = HPerfMapper::fromString ("opn_solo_first_slow").value;
    for (const char* preferred : { "pinchharm", "picktrmlo", "idea00", "idea01", "idea02" })
        for (int string = 1; string <= GuitarNeckInfo::numStrings; ++string)
            for (int fret = 0; fret <= GuitarNeckInfo::numFrets; ++fret)
            {
                SamplePick pick;
                const int note = GuitarNeckInfo::noteAt (string, fret, false);
                user->pickSample (pick, ordinary, HPerfMapper::fromString (preferred).value, string - 1, note, 100);
                if ((pick.sample == nullptr || pick.perf < 1600) && ! unresolved.contains (preferred))
                    unresolved.add (juce::String (preferred) + " (string " + juce::String (string) + ", fret " + juce::String (fret) + ")");
            }
    EXPECT_TRUE (unresolved.isEmpty()) << "technique sets not found:\n" << unresolved.joinIntoString ("\n");

    // Noises: one sample per noise number the engine plays, through the preferred set "noise".
    for (int n : MakeLib::noiseNumbers())
    {
        SamplePick pick;
        user->pickSample (pick, HPerf::emptyValue, 1600, 0, n, 100);
        EXPECT_NE (pick.sample, nullptr) << "noise " << n;
        EXPECT_EQ (pick.ratio, 1.0);
    }
}

TEST (MakeLib, RefusesFoldersItMustNotOrCannotWrite)
{
    gvn::test::TempDir temp ("gorvanth-makelib");
    const juce::File root (juce::String (temp.path().string()));
    MakeLib::Options options;
    options.size = "tiny";

    options.out = root.getChildFile ("user-stuff");
    ASSERT_TRUE (options.out.createDirectory());
    options.out.getChildFile ("letter.txt").replaceWithText ("keep me");
    auto result = MakeLib::make (options);
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("holds no sample library")) << result.getErrorMessage();
    EXPECT_EQ (options.out.getChildFile ("letter.txt").loadFileAsString(), "keep me");

    root.getChildFile ("a-file").replaceWithText ("x");
    options.out = root.getChildFile ("a-file").getChildFile ("lib");
    result = MakeLib::make (options);
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().startsWith ("cannot create the folder")) << result.getErrorMessage();

    options.size = "huge";
    EXPECT_TRUE (MakeLib::make (options).getErrorMessage().startsWith ("unknown size"));
}

TEST_F (GeneratedLibrary, PicksAllocateNothing)
{
    // The audio-thread path over direct hits, fallback walks, noises and misses.
    gvn::test::AllocationCounter counter;
    int found = 0;
    for (int value = 0; value < HPerf::tableSize; value += 7)
        for (int string = 1; string <= GuitarNeckInfo::numStrings; ++string)
        {
            SamplePick pick;
            user->pickSample (pick, value, value % 3 == 0 ? 1600 : -2, string - 1, GuitarNeckInfo::noteAt (string, value % 25, false), 100);
            found += pick.sample != nullptr;
        }
    if (gvn::test::AllocationCounter::available())
    {
        EXPECT_EQ (counter.count(), 0u);
    }
    EXPECT_GT (found, 0);
}

TEST_F (GeneratedLibrary, OtherCatalogueFormAndLayoutLoadTheSamePatch)
{
    gvn::test::TempDir other ("gorvanth-makelib");
    MakeLib::Options options;
    options.out = juce::File (juce::String (other.path().string())).getChildFile ("lib");
    options.size = "tiny";
    options.catalogue = SampleLibraryWriter::Catalogue::xml;
    options.layout = qrm::SampleFileFormat::riff;
    options.jobs = 3;   // another split of the work: the samples do not depend on it
    ASSERT_TRUE (MakeLib::make (options).wasOk());
    EXPECT_TRUE (options.out.getChildFile (".audiocat_xml").existsAsFile());
    EXPECT_TRUE (options.out.getChildFile ("samples/noise.wav").existsAsFile());

    SamplePatch xmlPatch;
    ASSERT_EQ (gvn::test::loadInto (xmlPatch, options.out), "");
    EXPECT_EQ (gvn::test::describe (xmlPatch), gvn::test::describe (*patch));
}

TEST (MakeLib, ReplacesAnEarlierLibraryWhole)
{
    // A library in the packed form, then one in the xml form into the same folder: no file of the
    // first stays beside the second (they would be counted, and the packed catalogue shadow it),
    // and a file of the user's in the folder is left alone.
    gvn::test::TempDir temp ("gorvanth-makelib");
    MakeLib::Options options;
    options.out = juce::File (juce::String (temp.path().string())).getChildFile ("lib");
    options.size = "tiny";
    ASSERT_TRUE (MakeLib::make (options).wasOk());
    options.out.getChildFile ("notes.txt").replaceWithText ("mine");
    options.catalogue = SampleLibraryWriter::Catalogue::xml;
    options.layout = qrm::SampleFileFormat::riff;
    ASSERT_TRUE (MakeLib::make (options).wasOk());

    juce::StringArray stray;
    const auto expected = MakeLib::libraryFiles (options);
    for (const auto& f : options.out.findChildFiles (juce::File::findFiles, true))
        if (! expected.contains (f) && f.getFileName() != "notes.txt")
            stray.add (f.getRelativePathFrom (options.out));
    EXPECT_TRUE (stray.isEmpty()) << stray.joinIntoString (", ");
    for (const auto& f : expected)
        EXPECT_TRUE (f.existsAsFile()) << f.getFullPathName();
    EXPECT_EQ (options.out.getChildFile ("notes.txt").loadFileAsString(), "mine");
}

// The demo library is made by the build, once per build tree, before any test runs: the test
// programs, the benchmarks and tools/run-main.sh all play that one copy, and no test process
// generates (or races another to generate) a library of its own.
namespace
{
const juce::Time processStart = juce::Time::getCurrentTime();
}

TEST (BuildDemoLibrary, IsMadeOnceByTheBuildBeforeAnyTestRuns)
{
    const juce::File library (GORVANTH_DEMO_LIBRARY);
    ASSERT_TRUE (MakeLib::isCompleteAndCurrent (library)) << library.getFullPathName();
    EXPECT_LT (library.getChildFile ("complete").getLastModificationTime(), processStart)
        << "the library was made while the tests ran, not by the build";

    MakeLib::Options small;
    small.out = library;
    EXPECT_EQ (small.size, "small");
    juce::int64 bytes = 0;
    for (const auto& file : MakeLib::libraryFiles (small))
    {
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
        bytes += file.getSize();
    }
    EXPECT_GT (bytes, (juce::int64) 100 << 20);
}
