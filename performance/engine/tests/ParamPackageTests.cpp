/*
 * Checks the parameter values that a package carries and how a host value becomes an engine
 * number, without running an engine. The package tests cover copying, reference and weak pointer
 * bookkeeping, the conversion of a release setting to samples, and the growth of the shared pool.
 * The last test passes snapshots through converters and reads each result as a float, an integer
 * and a truth value.
 */
#include "../EngineParameters.h"
#include "../ParamPackage.h"

#include <gtest/gtest.h>

TEST (ParamPackage, CopyCarriesEveryValueButNoReferencesOrWeakPointers)
{
    ParamPackage::Ptr source (new ParamPackage());
    source->pickingSelector = 1;
    source->speedMs = 12.5f;
    source->set (true);
    source->mutingSwitch = 0;
    source->pluckMode = 2;
    source->velocityClass = 3;
    source->slideFlag = 1;
    source->noAutoSlide = 1;
    source->technique = 7;
    source->switches = PackageSwitch::doubling | PackageSwitch::legatoMode;
    source->softThreshold = 98;
    source->tappingThreshold = 29;
    source->preferredFret = 5;
    source->tension = 0.25f;
    source->chordWaitSamples = 1234;
    source->chordDetectionMs = 27.9;
    source->stringControl = 7;
    source->transpose = -3;
    source->legatoReleaseTime = 0.5f;
    source->tapFlag = 1;
    source->vibSpeedSync = 0;

    // Gives the source one weak pointer before the copy is made, so that the copy's count of 0
    // shows the list was not taken over.
    LinkedWeakPtr<ParamPackage> weak (source.get());
    ASSERT_EQ (source->countWeakPointers(), 1);

    ParamPackage::Ptr copy (new ParamPackage (*source));
    // A count copied from the source would start too high, and the copy would never be freed.
    EXPECT_EQ (copy->getReferenceCount(), 1);
    EXPECT_EQ (copy->countWeakPointers(), 0);
    EXPECT_EQ (copy->pickingSelector, 1);
    EXPECT_EQ (copy->speedMs, 12.5f);
    EXPECT_EQ (copy->isFast, 1);
    EXPECT_EQ (copy->mutingSwitch, 0);
    EXPECT_EQ (copy->pluckMode, 2);
    EXPECT_EQ (copy->velocityClass, 3);
    EXPECT_EQ (copy->technique, 7);
    EXPECT_EQ (copy->switches, source->switches);
    EXPECT_EQ (copy->softThreshold, 98);
    EXPECT_EQ (copy->preferredFret, 5);
    EXPECT_EQ (copy->chordWaitSamples, 1234);
    EXPECT_EQ (copy->chordDetectionMs, 27.9);
    EXPECT_EQ (copy->stringControl, 7);
    EXPECT_EQ (copy->transpose, -3);
    EXPECT_EQ (copy->tapFlag, 1);
    EXPECT_EQ (copy->vibSpeedSync, 0);

    // The copy holds no reference to the source, so this drops the last one.
    source = nullptr;
    EXPECT_EQ (weak.get(), nullptr) << "the last reference destroys the package and clears its weak pointers";
}

TEST (ParamPackage, ReleaseLengthIsTwoHundredMillisecondsTimesTheSettingNeverNegative)
{
    ParamPackage p;
    // Samples are 0.2 * setting * rate, as in 0.2 * 0.5 * 44100 = 4410. Negative and NaN settings
    // give 0 and huge ones the largest int32; the limits must apply before the cast, since casting
    // an out-of-range float to an integer is undefined.
    const struct { float setting; double rate; std::int32_t samples; } cases[] = {
        { 0.0f, 48000.0, 0 }, { 1.0f, 48000.0, 9600 }, { 0.5f, 44100.0, 4410 }, { -1.0f, 44100.0, 0 },
        { std::numeric_limits<float>::quiet_NaN(), 44100.0, 0 }, { 1.0e30f, 44100.0, std::numeric_limits<std::int32_t>::max() },
    };
    for (const auto& c : cases)
    {
        p.legatoReleaseTime = c.setting;
        EXPECT_EQ (p.releaseSamples (c.rate), c.samples) << c.setting;
    }
}

TEST (ParamPackage, PoolGrowsByBlocksOf128)
{
    auto& pool = ParamPackage::Pool::getInstance();
    // The pool is shared by the whole process, so growth is measured from its present size.
    const auto before = pool.totalItems();
    std::vector<ParamPackage::Ptr> held;
    // Holding one package more than the pool has items forces growth even if all were free.
    // Without held, each package would go straight back and be reused.
    for (std::size_t i = 0; i < before + 1; ++i)
        held.emplace_back (new ParamPackage());
    EXPECT_EQ (pool.totalItems(), before + 128);
}

TEST (EngineValue, ConvertedValuesAreReadByTheParametersKind)
{
    const ParamConverter doubled = [] (const ParamValueUnion& v) { return ParamValueUnion::ofFloat (2.0f * v.f); };
    const ParamConverter plusTen = [] (const ParamValueUnion& v) { return ParamValueUnion::ofInt (v.i + 10); };
    const ParamConverter nan = [] (const ParamValueUnion&) { return ParamValueUnion::ofFloat (std::numeric_limits<float>::quiet_NaN()); };
    const ParamConverter empty;
    const ParamConverter identity = [] (const ParamValueUnion& v) { return v; };

    const struct
    {
        ParamNormalizedValue value;
        // A pointer, so that no converter (reads as 0) stays distinct from an empty function
        // (passes the plain value).
        const ParamConverter* converter;
        float asFloat;
        std::int32_t asInt;
        // Tested on the value before truncation: 0.6 reads as integer 0 yet counts as non-zero.
        bool nonZero;
    } cases[] = {
        { { 0.3f, 1 }, &doubled, 0.6f, 0, true },             // continuous: a float, truncated as an integer
        { { 0.75f, 1 }, &identity, 0.75f, 0, true },
        { { 0.6f, 2 }, &identity, 1.0f, 1, true },            // switch: a bool
        { { 0.4f, 2 }, &identity, 0.0f, 0, false },
        { { ParamConversion::valueOfChoice (7, 25), 25 }, &plusTen, 17.0f, 17, true },   // choice: an integer
        { { 0.5f, 1 }, &nan, 0.0f, 0, false },                // NaN reads as 0
        { { ParamConversion::valueOfChoice (3, 8), 8 }, &empty, 3.0f, 3, true },  // empty function: the plain value
        { { 0.9f, 1 }, nullptr, 0.0f, 0, false },             // no converter: 0
    };

    for (const auto& c : cases)
    {
        const ParamSnapshot s { c.value, nullptr, c.converter };
        EXPECT_FLOAT_EQ (EngineValue::convertedFloat (s), c.asFloat) << c.value.value << "/" << c.value.choices;
        EXPECT_EQ (EngineValue::convertedInt (s), c.asInt) << c.value.value << "/" << c.value.choices;
        EXPECT_EQ (EngineValue::convertedNonZero (s), c.nonZero) << c.value.value << "/" << c.value.choices;
    }
}
