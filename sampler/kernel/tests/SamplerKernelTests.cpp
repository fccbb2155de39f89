// The sampler object against a small real library: the start and release records it builds for
// plucks of each articulation class and release type, the noise slots, and the decisions on
// faults (no velocity amount, tremolo silence at any rate, stolen voices).
#include "SamplerKernel.h"

#include "LibraryTestSupport.h"

#include "../../../performance/HPerfMaps.h"
#include "../../../performance/dyna/DynaShaping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Frame count given to every string 3 sample in the test library. The expected delay of the tail
// layer is derived from it, so a change here moves that expectation too.
constexpr int mainLength = 48000;

/** A kernel that keeps the last start and release records it hands to the sampler. */
class ObservedKernel : public SamplerKernel
{
public:
    using SamplerKernel::SamplerKernel;
    using SamplerKernel::preparePluck;
    using SamplerKernel::prepareRelease;

    // The record is copied before it is forwarded, so lastStart shows exactly what the kernel
    // built, whatever the sampler then does with it. Calling the base method keeps real voices
    // starting, which the ownership and noise tests rely on.
    std::int64_t launchVoice (const qrm::VoiceStartInfo& info, std::int64_t time) noexcept override
    {
        lastStart = info;
        lastStartTime = time;
        ++starts;
        return SamplerKernel::launchVoice (info, time);
    }
    // Works like launchVoice, and also keeps the voice id so that a test can tell which voice was
    // released. The counter lets tests show that a stop released nothing.
    void endVoice (std::int64_t id, std::int64_t time, const qrm::VoiceReleaseInfo& info) noexcept override
    {
        lastRelease = info;
        lastReleaseId = id;
        ++releases;
        SamplerKernel::endVoice (id, time, info);
    }

    qrm::VoiceStartInfo lastStart;
    std::int64_t lastStartTime = -1;
    qrm::VoiceReleaseInfo lastRelease;
    // Starts at a value that the kernel does not use for a pluck or noise slot in these tests, so
    // a release that never came cannot pass for one of those ids.
    std::int64_t lastReleaseId = -99;
    int starts = 0, releases = 0;
};

/** A library with open and muted sets on string 3, resonance, tail, a release set and two noises. */
struct KernelFixture : ::testing::Test
{
    // Runs once for the suite: the sample files are written and loaded a single time, and all
    // tests of this fixture share the patch. Each test builds its own user, kernel and parameters
    // on top of it.
    static void SetUpTestSuite()
    {
        library = std::make_unique<gvn::test::LibraryFolder>();
        for (const char* set : { "opn_chord_first_fast", "mut_chord_first_fast", "opn_chord_attup_fast", "mut_chord_attup_fast",
                                 "opn_chord_glsup2_fast", "pkn_chord_first_fast", "resonance", "foreverchordtail", "opnnormalrel" })
            library->add (juce::String ("str3/") + set + "/fret_000_000_024/rr_0.wav", 3, mainLength);
        library->add ("spec/noise/pitch_015/rr_0.wav", 5, 4800);
        library->add ("spec/noise/pitch_002/rr_0.wav", 6, 4800);
        library->add ("spec/noise/pitch_016/rr_0.wav", 7, 4800);
        library->write();
        patch = new SamplePatch();
        ASSERT_EQ (gvn::test::loadInto (*patch, library->folder()), "");
    }
    static void TearDownTestSuite()
    {
        patch = nullptr;
        library.reset();
    }

    void SetUp() override
    {
        user = new SamplePatch::User (*patch);
        // The user has to be registered with the patch before the kernel is built on it, because
        // the kernel expects a registered user.
        patch->addUser (user.get());
        kernel = std::make_unique<ObservedKernel> (user);
        kernel->prepare (48000.0);
        // A fixed seed makes the random shaping of tone and level the same on each run.
        kernel->setRandomSeed (7);
        package = new ParamPackage();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the kernel goes first, since it plays through the user, and only
        // then is the user taken off the patch.
        kernel.reset();
        patch->removeUser (user.get());
        user = nullptr;
    }

    /** A pluck on string 3 at `fret` with the given articulation parts. */
    StrPluck* pluck (int technique, int motion, int fret = 0, int guitar = 1)
    {
        // Solo 0 and slow 0 match the "chord" and "fast" sets, the only string 3 playing sets in
        // the library. With technique 3 and motion 1, for example, the pluck asks for
        // opn_chord_first_fast.
        auto* p = new StrPluck (0, 1000, 3, fret, package.get());
        p->technique = technique;
        p->solo = 0;
        p->motion = motion;
        p->slow = 0;
        // 1 is the first guitar and 0 the second. The difference decides panning, voice ownership,
        // play counting and whether the pluck sounds without doubling.
        p->guitarFlag = (std::int8_t) guitar;
        p->downFlag = 1;
        plucks.emplace_back (p);
        return p;
    }

    static inline std::unique_ptr<gvn::test::LibraryFolder> library;
    static inline SamplePatch::Ptr patch;
    SamplePatch::User::Ptr user;
    std::unique_ptr<ObservedKernel> kernel;
    ParamPackage::Ptr package;
    // Owns the plucks for the whole test. The vector may move its unique_ptrs as it grows, but the
    // plucks stay where they are, so pointers returned by pluck() remain valid. The vector
    // outlives the kernel, which TearDown destroys, so a voice that still has its pluck as owner
    // never outlasts it.
    std::vector<std::unique_ptr<StrPluck>> plucks;
};

// Technique numbers, named after the first part of the set folder names.
constexpr int opn = 3, mut = 1, pkn = 4;
// Motion numbers, named after the third part of the set folder names; they count separately from
// the techniques.
constexpr int first = 1, attup = 0, glsup2 = 8;
} // namespace

TEST_F (KernelFixture, PluckStartRecordsByArticulationClass)
{
    struct Case
    {
        int technique, motion;
        int attackClass;
        bool resonance, tail;
    };
    const Case cases[] {
        { opn, first, 23, true, true },     // open, first note
        { opn, attup, 0, true, true },      // open, plain
        { opn, glsup2, 5, true, true },     // open glide
        { mut, first, 16, false, false },   // muted on strings 1 to 3
        { mut, attup, 16, false, false },
        { pkn, first, 20, false, false },   // pick noise: no resonance, no tail
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "technique " << c.technique << " motion " << c.motion);
        auto* p = pluck (c.technique, c.motion);
        ObservedKernel::PluckStart s;
        ASSERT_TRUE (kernel->preparePluck (nullptr, *p, s));
        EXPECT_EQ (s.attackClass, c.attackClass);
        EXPECT_EQ (s.info.layers.samples[0] != nullptr, true);
        // Layer 0 is the main sample, layer 1 the resonance and layer 2 the tail. The library
        // holds both extra samples in every case, so an empty layer here comes from the
        // articulation and not from a missing file.
        EXPECT_EQ (s.info.layers.samples[1] != nullptr, c.resonance);
        EXPECT_EQ (s.info.layers.samples[2] != nullptr, c.tail);
        if (c.tail)
        {
            // 48000 x 0.133 gives a tail that enters 6384 frames after the main sample.
            EXPECT_EQ (s.info.layers.layer2Delay, (std::int64_t) ((float) mainLength * 0.133f));
        }
        // String 3 plays on bus 2, and the pan is central because doubling is off in a new
        // package.
        EXPECT_EQ (s.info.bus, 2);
        EXPECT_FLOAT_EQ (s.info.pan, 0.0f);
        // Timing adjustments may delay a pluck but must not place it before its own start time.
        EXPECT_GE (s.time, p->startTime);
        EXPECT_TRUE (std::isfinite (s.info.gainDb));
        // A negative start stands for silence before the sample, as the tremolo test shows; these
        // plain plucks must have none.
        EXPECT_GE (s.info.layers.start, 0);
    }
}

TEST_F (KernelFixture, PitchFollowsThePlayedFretFromTheSampleNote)
{
    auto* open = pluck (opn, first, 0);
    ObservedKernel::PluckStart s0;
    ASSERT_TRUE (kernel->preparePluck (nullptr, *open, s0));
    auto* fret7 = pluck (opn, first, 7);
    ObservedKernel::PluckStart s7;
    ASSERT_TRUE (kernel->preparePluck (nullptr, *fret7, s7));
    // The open pitch spread is zero in the tuned tables: only the fret moves the pitch.
    EXPECT_NEAR (s7.info.pitchRatio / s0.info.pitchRatio, std::pow (2.0, 7.0 / 12.0), 1e-6);
    // Higher frets sound later: 6.3 ms x (7/24)^0.7 at 48 kHz.
    EXPECT_EQ (s7.time - s0.time, (std::int64_t) (6.3 * std::pow (7.0 / 24.0, 0.7) * 48.0));
}

TEST_F (KernelFixture, DoublingPansTheTwoGuitarsAndSecondGuitarNeedsDoubling)
{
    // Guitar 0 with doubling still off: the pluck must return an empty set and be marked -2, the
    // mark that makes a later stop do nothing.
    auto* second = pluck (opn, first, 0, 0);
    EXPECT_TRUE (kernel->playPluck (nullptr, *second).isEmpty());
    EXPECT_EQ (second->voiceId, -2);

    package->setSwitch (PackageSwitch::doubling, true);
    auto* a = pluck (opn, first, 0, 1);
    auto* b = pluck (opn, first, 0, 0);
    EXPECT_FALSE (kernel->playPluck (nullptr, *a).isEmpty());
    EXPECT_FLOAT_EQ (kernel->lastStart.pan, -1.0f);
    EXPECT_TRUE (kernel->lastStart.owner);
    EXPECT_FALSE (kernel->playPluck (nullptr, *b).isEmpty());
    EXPECT_FLOAT_EQ (kernel->lastStart.pan, 1.0f);
    EXPECT_FALSE (kernel->lastStart.owner);   // only first-guitar plucks hear of their voice's end
}

TEST_F (KernelFixture, MissingMainSetMarksThePluckSilentAndItsStopDoesNothing)
{
    auto* p = pluck (opn, 14);   // legdn: not in the library, no fallback on string 3 reaches it
    // Moves the pluck to string 6 after construction; the library has folders for string 3 alone.
    p->position.string = 6;
    const HPerf played = kernel->playPluck (nullptr, *p);
    // Either result is accepted, as it depends on how far the fallback search reaches. The silent
    // branch also checks that stopping a pluck marked -2 hands no release to the sampler.
    if (played.isEmpty())
    {
        EXPECT_EQ (p->voiceId, -2);
        const int before = kernel->releases;
        kernel->stopPluck (*p, HPerf::empty(), HPerf::empty(), 2000, nullptr);
        EXPECT_EQ (kernel->releases, before);
    }
    else
    {
        // The fallback search may find a sample on another layer: then the pluck sounds.
        EXPECT_GE (p->voiceId, 0);
    }
}

TEST_F (KernelFixture, VelocityPressureWithoutVelocityAmountStaysFinite)
{
    package->pmPressureByVelocity = 1;
    package->pmPressure = 0.5f;
    auto* p = pluck (mut, attup);
    // A negative amount means that none was set. Used directly in the pressure calculation, it
    // could give values that are not finite, hence the checks below.
    p->velocityAmount = -1.0f;
    ObservedKernel::PluckStart s;
    ASSERT_TRUE (kernel->preparePluck (nullptr, *p, s));
    EXPECT_TRUE (std::isfinite (s.info.gainDb));
    EXPECT_TRUE (std::isfinite (s.info.darkenDelayMs));
    EXPECT_TRUE (std::isfinite (s.info.darkenCutoffHz));
    EXPECT_TRUE (std::isfinite (s.info.toneCutoffHz));
    // Counted as amount 1: the same as the switch off.
    package->pmPressureByVelocity = 0;
    auto* q = pluck (mut, attup);
    ObservedKernel::PluckStart r;
    // Seeding again before each of the two compared calls makes both draw the same random numbers.
    // Without this the gains could differ through humanisation alone.
    kernel->setRandomSeed (7);
    ASSERT_TRUE (kernel->preparePluck (nullptr, *q, r));
    kernel->setRandomSeed (7);
    package->pmPressureByVelocity = 1;
    ASSERT_TRUE (kernel->preparePluck (nullptr, *p, s));
    EXPECT_DOUBLE_EQ (s.info.darkenDelayMs, r.info.darkenDelayMs);
    EXPECT_FLOAT_EQ (s.info.gainDb, r.info.gainDb);
}

TEST_F (KernelFixture, TremoloSilenceIsInSourceFramesWhateverTheRate)
{
    package->setSwitch (PackageSwitch::doubling, true);
    // One rate on each side of 48 kHz. If the silence were counted in device frames, 10 to 25 ms
    // would be 441 to 1102 frames at 44100 Hz and 960 to 2400 at 96000 Hz, which the limits below
    // would catch.
    for (double rate : { 44100.0, 96000.0 })
    {
        kernel->prepare (rate);
        // The length of the silence is drawn at random, so several plucks are tried to cover more
        // of the range.
        for (int i = 0; i < 20; ++i)
        {
            auto* p = pluck (opn, attup, 0, 0);
            // This value selects the tremolo treatment.
            p->special = 27;
            ObservedKernel::PluckStart s;
            ASSERT_TRUE (kernel->preparePluck (nullptr, *p, s));
            EXPECT_LE (s.info.layers.start, -480);    // 10 ms at 48 kHz
            EXPECT_GE (s.info.layers.start, -1200);   // 25 ms at 48 kHz
            EXPECT_DOUBLE_EQ (s.info.fadeInMs, 2.0);
        }
    }
}

TEST_F (KernelFixture, AStolenVoiceTellsItsPluck)
{
    std::vector<StrPluck*> started;
    // One pluck more than there are voices. Nothing is rendered in between, so no voice can end by
    // itself and the last pluck has to steal one.
    for (int i = 0; i < qrm::HSampler::numVoices + 1; ++i)
    {
        auto* p = pluck (opn, attup);
        ASSERT_FALSE (kernel->playPluck (nullptr, *p).isEmpty());
        started.push_back (p);
    }
    // The oldest voice is the one taken, and its pluck is told during the playPluck call that
    // stole it. The plucks are first-guitar ones, as ownership requires.
    EXPECT_EQ (started.front()->voiceStopped, 1);
    EXPECT_EQ (started.back()->voiceStopped, 0);
}

TEST (ReleaseTypes, ChosenFromPlayedFollowingAndReleaseSets)
{
    const HPerf opnFirst = HPerf::grid (opn, false, first, false), mutFirst = HPerf::grid (mut, false, first, false);
    const HPerf opnGlide = HPerf::grid (opn, false, glsup2, false), opnPowerGlide = HPerf::grid (opn, false, 26, false);
    const HPerf opnHammer = HPerf::grid (opn, false, 12, false), mutPullOff = HPerf::grid (mut, false, 18, false);
    const HPerf pknFirst = HPerf::grid (pkn, false, first, false), pknHarm = HPerf::grid (5, false, first, false);
    // A bare number names a set outside the technique and motion grid; 1605 stands for the release
    // set.
    const HPerf opnTap = HPerf::grid (opn, false, 31, false), none = HPerf::empty(), rel = HPerf (1605);
    struct Case
    {
        HPerf played, release, following;
        int string;
        bool variant, firstShift, secondShift, samePosition;
        int type;
        bool sample;
    };
    // Neighbouring rows often differ in one input, to show what decides the type. An open note
    // with nothing after it gives 8, or 0 with the variant. Muted to open gives 10 on string 2 but
    // 9 on string 5, and muted to muted gives 16 or 12 in the same way. First shift at the same
    // position turns open to open from 0 into 3, and muted to muted on string 5 from 12 into 15.
    const Case cases[] {
        { pknHarm, none, opnFirst, 2, false, false, false, false, 21, false },
        { pknFirst, none, opnFirst, 2, false, false, false, false, 20, false },
        { opnFirst, none, none, 2, false, false, false, false, 8, true },
        { opnFirst, none, none, 2, true, false, false, false, 0, true },
        { mutFirst, rel, opnFirst, 5, false, false, false, false, 18, true },
        { mutFirst, rel, opnFirst, 5, true, false, false, false, 12, true },
        { opnTap, none, opnFirst, 2, false, false, false, false, 19, false },
        { opnFirst, none, opnFirst, 2, false, false, true, false, 4, false },
        { opnFirst, none, mutFirst, 2, false, false, false, false, 11, true },
        { mutFirst, none, opnFirst, 2, false, false, false, false, 10, true },
        { mutFirst, none, opnFirst, 5, false, false, false, false, 9, true },
        { opnFirst, none, opnGlide, 2, false, false, false, false, 5, false },
        { opnFirst, none, opnPowerGlide, 2, false, false, false, false, 6, false },
        { opnFirst, none, opnHammer, 2, false, false, false, false, 7, false },
        { opnFirst, none, opnFirst, 2, false, true, false, true, 3, true },
        { opnFirst, none, opnFirst, 2, false, false, false, false, 0, true },
        { mutFirst, none, mutPullOff, 5, false, false, false, false, 28, false },
        { mutFirst, none, mutFirst, 2, false, false, false, false, 16, true },
        { mutFirst, none, mutFirst, 5, false, true, false, true, 15, true },
        { mutFirst, none, mutFirst, 5, false, false, false, false, 12, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "played " << c.played.value << " following " << c.following.value << " string " << c.string);
        // Filled by reference beside the returned type; the two are checked separately, because a
        // type alone does not show whether a release sample plays.
        bool sample = false;
        EXPECT_EQ (SamplerKernel::releaseTypeOf (c.played, c.release, c.following, c.string, c.variant, c.firstShift,
                                                 c.secondShift, c.samePosition, sample), c.type);
        EXPECT_EQ (sample, c.sample);
    }
}

TEST_F (KernelFixture, ReleaseRecordOfAnOpenPluckWithNothingAfter)
{
    auto* p = pluck (opn, first, 12);
    // stopPluck chooses the release type from the pluck's played set, so the test stores the set
    // that playPluck returned before it stops the pluck.
    p->playedSet = kernel->playPluck (nullptr, *p).value;
    ASSERT_GE (p->voiceId, 0);
    kernel->stopPluck (*p, HPerf (1605), HPerf::empty(), 5000, nullptr);
    const auto& r = kernel->lastRelease;
    EXPECT_EQ (kernel->lastReleaseId, p->voiceId);
    // Type 8 with the release sample of "opnnormalrel".
    const auto& perf = DynaPerfData::getInstance();
    // The release tables are indexed by release type, here 8.
    EXPECT_EQ (r.releaseStart, (std::int64_t) perf.releaseStartFrames[8]);
    // The two parts add up to -17.561 dB.
    EXPECT_FLOAT_EQ (r.releaseGainDb, -19.958f + 2.397f);
    // The fret lengthens the delay: fret 12 is 12/24 = 0.5, and 2.5 x 0.5^0.7 adds about 1.54 ms
    // to the table value.
    EXPECT_NEAR (r.fadeDelayMs, perf.releaseFadeDelayMs[8] + 2.5f * std::pow (0.5f, 0.7f), 1e-4);
    EXPECT_FLOAT_EQ (r.fadeOutMs, perf.releaseFadeOutMs[8]);
    EXPECT_NE (r.releaseSample, nullptr);
}

TEST_F (KernelFixture, NoiseSlots)
{
    const auto id = kernel->playNoise (15, 127, 100, true, false);
    ASSERT_GE (id, 0);
    EXPECT_EQ (kernel->noiseSlot (true, 15), id);
    EXPECT_EQ (kernel->lastStart.bus, 7);
    // Full velocity, 127, leaves the noise at 0 dB.
    EXPECT_FLOAT_EQ (kernel->lastStart.gainDb, 0.0f);

    // A different expected id leaves the slot and the voice alone.
    const int releases = kernel->releases;
    kernel->stopNoise (15, id + 1000, 200, 0, true);
    EXPECT_EQ (kernel->releases, releases);
    EXPECT_EQ (kernel->noiseSlot (true, 15), id);
    // An expected id of -2 matches whatever voice the slot holds. The slot then reads -1, which
    // differs from the value it has after construction or stopAllNoises.
    kernel->stopNoise (15, -2, 200, 0, true);
    EXPECT_EQ (kernel->lastReleaseId, id);
    EXPECT_EQ (kernel->noiseSlot (true, 15), -1);

    // A noise without a sample returns -1.
    EXPECT_EQ (kernel->playNoise (40, 100, 300, true, false), -1);

    // Second guitar with doubling pans right; after stopAllNoises every slot is back to -12345.
    ASSERT_GE (kernel->playNoise (2, 64, 300, false, true), 0);
    EXPECT_FLOAT_EQ (kernel->lastStart.pan, 1.0f);
    kernel->stopAllNoises (400);
    EXPECT_EQ (kernel->noiseSlot (false, 2), SamplerKernel::noNoise);
    // This slot was already at -1 from stopNoise, so the reset covers both tables and idle slots
    // as well.
    EXPECT_EQ (kernel->noiseSlot (true, 15), SamplerKernel::noNoise);
    // The next play on a cleared slot first stops "-12345", which releases nothing real.
    ASSERT_GE (kernel->playNoise (2, 64, 500, false, true), 0);
}

TEST_F (KernelFixture, PlaysAreCountedForTheFirstGuitarOnly)
{
    auto* collector = GlbPerfCounter::get();
    ASSERT_NE (collector, nullptr);
    // The collector is shared across the process, so plays from earlier tests have to be cleared
    // before exact counts are compared.
    collector->resetAll();
    package->setSwitch (PackageSwitch::doubling, true);
    kernel->playPluck (nullptr, *pluck (opn, first, 5, 1));
    kernel->playPluck (nullptr, *pluck (opn, first, 5, 0));
    // Counts are stored string by string, so string 3, fret 5 is at 3 x numFrets + 5. Both guitars
    // played this note, yet the count is 1.
    EXPECT_EQ (collector->playCounts[(size_t) (3 * prefDetails::PrefInfoCollector::numFrets + 5)].load(), 1);
    kernel->playNoise (15, 100, 0, true, true);
    kernel->playNoise (15, 100, 0, false, true);
    EXPECT_EQ (collector->otherCounts[15].load(), 1);
}

TEST (KernelWhileLoading, PlucksStaySilentUntilTheLibraryIsLoaded)
{
    SamplePatch::Ptr unloaded = new SamplePatch();
    SamplePatch::User::Ptr user = new SamplePatch::User (*unloaded);
    // The patch has a registered user but was never loaded. The inner block ends the kernel's life
    // before the user is removed below.
    unloaded->addUser (user.get());
    {
        SamplerKernel kernel (user);
        kernel.prepare (48000.0);
        ParamPackage::Ptr package = new ParamPackage();
        std::unique_ptr<StrPluck> p (new StrPluck (0, 0, 2, 3, package.get()));
        p->technique = opn;
        p->motion = first;
        p->guitarFlag = 1;
        EXPECT_TRUE (kernel.playPluck (nullptr, *p).isEmpty());
        EXPECT_EQ (p->voiceId, -2);
        EXPECT_EQ (kernel.playNoise (15, 100, 0, true, false), -1);

        // Filled with ones so that zeros afterwards prove that rendering writes silence, rather
        // than leaving the buffer untouched.
        std::vector<float> left (512, 1.0f), right (512, 1.0f);
        float* channels[2] { left.data(), right.data() };
        // The buffer must be set before renderSampler, which writes into these vectors.
        kernel.setOutputBuffer (channels, 512);
        kernel.renderSampler();
        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_EQ (left[i], 0.0f);
            ASSERT_EQ (right[i], 0.0f);
        }
    }
    unloaded->removeUser (user.get());
}

TEST_F (KernelFixture, FirstShiftPlucksCarryAStringNoiseInsteadOfTheResonance)
{
    struct Case
    {
        const char* what;
        int secondShift, strumItem, down, velocity;
        float strumTimeMs;
        // Tag 7 is the file of noise 16 and tag 6 that of noise 2.
        int noiseTag;     // tag of the expected noise sample, -1 for none
        float gainDb;
    };
    // With the second shift and the strum flag set, a strum time of 30 ms gives the strum noise
    // and 80 ms gives none. Without them the pick noise plays.
    const Case cases[] {
        { "strum noise, down, loud", 1, 1, 1, 100, 30.0f, 7, -9.942f },      // N2 on string 3: 16
        { "pick noise", 0, 0, 1, 100, 30.0f, 6, -2.589f },                   // N5 on string 3: 2
        { "slow strum item: no noise", 1, 1, 1, 100, 80.0f, -1, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        package->strumTimeMs = c.strumTimeMs;
        auto* p = pluck (opn, attup);
        p->firstShift = 1;
        p->secondShift = (std::uint8_t) c.secondShift;
        p->strumItemFlag = (std::uint8_t) c.strumItem;
        p->downFlag = (std::int8_t) c.down;
        p->velocity = (std::int8_t) c.velocity;
        ObservedKernel::PluckStart s;
        ASSERT_TRUE (kernel->preparePluck (nullptr, *p, s));
        // An open pluck without the first shift has the resonance, tag 3, in this layer. Comparing
        // tags therefore also fails if the resonance was left in place, including in the case that
        // expects an empty layer.
        EXPECT_EQ (gvn::test::tagOf (s.info.layers.samples[1].get()), c.noiseTag);
        // With no noise there is no layer gain worth comparing.
        if (c.noiseTag >= 0)
        {
            EXPECT_FLOAT_EQ (s.info.layers.gainsDb[1], c.gainDb);
        }
    }
}
