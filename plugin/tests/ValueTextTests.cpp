// Texts, real values and change functions of the instrument parameters, the note-value quantiser
// and the synced rates at several host tempos.

#include "InstrumentParams.h"
#include "InstrumentTestPlugin.h"
#include "NoteValues.h"

#include <gtest/gtest.h>

#include <cmath>

using gvn::params::test::InstrumentTestPlugin;
namespace P = gvn::params::InstrumentParam;
using gvn::params::SettingFile;

namespace
{
constexpr float noReal = std::numeric_limits<float>::quiet_NaN();

struct TextCase
{
    int index;
    float value;
    const char* text;
    float real;  ///< NaN: not checked
};

class ValueTexts : public ::testing::Test
{
protected:
    InstrumentTestPlugin plugin;

    void setSync (int index, bool on) { plugin.setParameterValue (index, false, false, on ? 1.0f : 0.0f); }

    void check (const TextCase& c, const char* where)
    {
        SCOPED_TRACE (juce::String (where) + ": " + plugin.parameter (c.index).name + " at " + juce::String (c.value));
        EXPECT_EQ (plugin.text (c.index, c.value), juce::String (c.text));
        if (! std::isnan (c.real))
        {
            EXPECT_NEAR (plugin.realFloat (c.index, c.value), c.real, 1.0e-5f);
        }
    }
};
} // namespace

TEST_F (ValueTexts, UnsyncedTextsAndRealValues)
{
    const TextCase cases[] {
        { P::masterVol, 0.5f, "+0.00 dB", 1.0f },
        { P::masterVol, 0.0f, "-INF dB", 0.0f },
        { P::masterVol, 1.0f, "+6.02 dB", 2.0f },
        { P::masterVol, 0.25f, "-6.02 dB", 0.5f },
        { P::str1Vol, 0.8f, "+0.00 dB", 1.0f },
        { P::str1Vol, 0.0f, "-12.00 dB", std::pow (10.0f, -12.0f / 20.0f) },
        { P::str7Vol, 1.0f, "+3.00 dB", std::pow (10.0f, 3.0f / 20.0f) },
        { P::sampleLoadTime, 0.0f, "15kB", 15.0f },
        { P::sampleLoadTime, 1.0f, "300kB", 300.0f },
        { P::sampleLoadTime, 0.1466167f, "31kB", 31.0f },
        { P::chordDetectTime, 0.0f, "0.0ms", 0.03f },
        { P::chordDetectTime, 1.0f, "60.0ms", 60.0f },
        { P::chordDetectTime, 0.44204187f, "15.0ms", 15.0f },
        { P::sampleStart, 0.5f, "15.0 ms", 0.5f },
        { P::sampleStart, 1.0f, "30.0 ms", 1.0f },
        { P::volKnob, 0.5f, "50.0%", 0.5f },
        { P::susKnob, 0.7f, "70.0%", 0.7f },
        { P::vibDepth, 0.123f, "12.3%", 0.123f },
        { P::vibSpeed, 0.0f, "2.37Hz", 0.0f },
        { P::vibSpeed, 1.0f, "9.40Hz", 1.0f },
        { P::strummingSpeed, 0.0f, "6.00ms", 1.0f },
        { P::strummingSpeed, 0.35f, "52.09ms", 199.0f * 0.038602103f + 1.0f },
        { P::strummingSpeed, 1.0f, "1200.00ms", 200.0f },
        { P::pitch, 0.48f, "0", noReal },
        { P::pitch, 1.0f, "12", noReal },
        { P::pitch, 0.0f, "-12", noReal },
        { P::pmPressure, 1.0f, "100.0%", 1.0f },
        { P::legatoDetectionTime, 0.3f, "150ms", 0.3f },
        { P::legatoReleaseTime, 0.3f, "60ms", 0.3f },
        { P::minHumanization, 0.0f, "0.00%", 0.0f },
        { P::randomPitchSustainChange, 0.0f, "0.00%", 0.0f },
        { P::fretPosition, 0.08f, "2th", noReal },
        { P::bypassAllEffects, 0.0f, "", noReal },
        { P::bypassAllEffects, 1.0f, "bypassing", noReal },
        { P::masterTune, 99.0f / 199.0f, "0", noReal },
    };
    for (const auto& c : cases)
        check (c, "unsynced");
}

// The plug-in turns the stored disk-buffer size into the parameter's value in single precision;
// read back, every whole size from 15 to 300 kB shows and stores as itself, not one less.
TEST_F (ValueTexts, EveryStoredDiskBufferSizeReadsBackAsItself)
{
    for (int kb = 15; kb <= 300; ++kb)
    {
        const float v = std::pow ((float) (kb - 15) / 285.0f, 2.0f / 3.0f);
        EXPECT_EQ (plugin.text (P::sampleLoadTime, v), juce::String (kb) + "kB") << kb;
        EXPECT_FLOAT_EQ (plugin.realFloat (P::sampleLoadTime, v), (float) kb) << kb;
    }
}

TEST_F (ValueTexts, SyncedRatesSnapToNoteValuesAtTheHostTempo)
{
    setSync (P::vibSpeedSync, true);
    setSync (P::strummingSync, true);

    struct SyncCase
    {
        double tempo;
        TextCase c;
    };
    // Vibrato at v = 0 is 2.3666666 Hz: a = f / tempo x 120 picks the note; the snapped rate is
    // value / 120 x tempo, given back on the 0..1 scale. Strumming at v = 1 is g = 200, x = 0.03.
    const SyncCase cases[] {
        { 120.0, { P::vibSpeed, 0.0f, "1/4t", (3.0f - 2.3666666f) / 7.033333f } },   // a = 2.37, 3 Hz: about 0.09
        { 60.0, { P::vibSpeed, 0.0f, "1/8t", (3.0f - 2.3666666f) / 7.033333f } },    // a = 4.73, 6 / 120 x 60 = 3 Hz
        { 200.0, { P::vibSpeed, 0.0f, "1/2t", (2.5f - 2.3666666f) / 7.033333f } },   // a = 1.42, 2.5 Hz
        { 30.0, { P::vibSpeed, 1.0f, "1/64t", (12.0f - 2.3666666f) / 7.033333f } },  // 9.4 Hz: a = 37.6, 48 / 120 x 30
        { 120.0, { P::strummingSpeed, 1.0f, "1/2", 1.0f / (6.0f * 1.0f) } },        // snapped 1 Hz
        { 60.0, { P::strummingSpeed, 1.0f, "1/2", 1.0f / (6.0f * 0.5f) } },
        { 3.7, { P::strummingSpeed, 1.0f, "1/2", 1.0f / (6.0f * 3.7f / 120.0f) } },
        { 3.0, { P::strummingSpeed, 1.0f, "1/2t", 1.0f / (6.0f * 1.5f / 120.0f * 3.0f) } },  // a = 1.2
        { 120.0, { P::strummingSpeed, 0.0f, "1/16", 1.0f / (6.0f * 8.0f) } },        // g = 1: x = 6, a = 6 is below 8
    };
    for (const auto& [tempo, c] : cases)
    {
        plugin.tempo.store (tempo);
        check (c, ("synced at " + juce::String (tempo) + " bpm").toRawUTF8());
    }

    // The sync switches change the texts at once; a host without a usable tempo counts as 120.
    plugin.tempo.store (0.0);
    EXPECT_EQ (plugin.text (P::vibSpeed, 0.0f), "1/4t");
    setSync (P::vibSpeedSync, false);
    EXPECT_EQ (plugin.text (P::vibSpeed, 0.0f), "2.37Hz");
}

TEST (NoteValueQuantiser, BoundariesAndUnusableTempos)
{
    using gvn::params::quantiseNoteValue;
    // At 120 bpm the rate is a itself.
    const std::pair<double, int> cases[] {
        { 0.0, 16 }, { 0.999, 16 }, { 1.0, 15 }, { 1.4999, 15 }, { 1.5, 14 }, { 2.0, 13 }, { 2.9, 13 },
        { 3.0, 12 }, { 8.0, 9 }, { 191.9, 1 }, { 192.0, 0 }, { 1.0e9, 0 }, { -5.0, 16 },
    };
    for (const auto& [a, index] : cases)
        EXPECT_EQ (quantiseNoteValue (a, 120.0), index) << a;

    EXPECT_EQ (quantiseNoteValue (3.0, 60.0), 10);  // a = 6, not below 6: "1/16"
    for (double tempo : { 0.0, -10.0, std::nan (""), HUGE_VAL })
        EXPECT_DOUBLE_EQ (gvn::params::snapToNoteValue (2.3666666, tempo), 3.0) << tempo;
    EXPECT_EQ (quantiseNoteValue (std::nan (""), 120.0), 0);
    EXPECT_STREQ (gvn::params::noteValues[13].name, "1/4t");
}

TEST_F (ValueTexts, ControllerRealValues)
{
    // "muting cc" against the thresholds of the table (muting 16, picking noise 80).
    const std::pair<int, int> muting[] { { 0, 2 }, { 15, 2 }, { 16, 1 }, { 79, 1 }, { 80, 0 }, { 127, 0 } };
    for (const auto& [step, expected] : muting)
        EXPECT_EQ (plugin.realInt (P::mutingCc, ParamConversion::valueOfChoice (step, 128)), expected) << step;

    // Moving a threshold moves the answer.
    plugin.setParameterValue (P::mutingThreshold, false, false, ParamConversion::valueOfChoice (40, 128));
    EXPECT_EQ (plugin.realInt (P::mutingCc, ParamConversion::valueOfChoice (20, 128)), 2);

    // "vib. cc" from 1 at rest to 0.4 fully on.
    EXPECT_FLOAT_EQ (plugin.realFloat (P::vibCc, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ (plugin.realFloat (P::vibCc, 1.0f), 0.4f);
}

TEST_F (ValueTexts, ChangeFunctionsReachTheDisplayAndTheSettingsFiles)
{
    plugin.setParameterValue (P::dropA, false, false, 1.0f);
    EXPECT_EQ (plugin.dropA.load(), 1);
    plugin.setParameterValue (P::dropA, false, false, 0.2f);
    EXPECT_EQ (plugin.dropA.load(), 0);

    plugin.setParameterValue (P::mutingCc, false, false, 0.5f);
    EXPECT_FLOAT_EQ (plugin.muting.load(), std::pow (0.5f, 0.7f));

    // Disarmed (construction): nothing is recorded.
    plugin.setParameterValue (P::chordDetectTime, false, false, 0.25f);
    plugin.settings.flush();
    EXPECT_TRUE (plugin.writes.empty());

    // Armed: the newest value of each file, limited to its range, once per flush.
    plugin.settings.setArmed (true);
    plugin.setParameterValue (P::chordDetectTime, false, false, 0.1f);
    plugin.setParameterValue (P::chordDetectTime, false, false, 0.25f);
    plugin.setParameterValue (P::sampleStart, false, false, 1.5f);
    plugin.setParameterValue (P::legatoReleaseTime, false, false, std::nanf (""));
    plugin.setParameterValue (P::sampleLoadTime, false, false, 1.0f);
    plugin.setParameterValue (P::volKnob, false, false, 0.3f);  // no file
    plugin.settings.flush();
    plugin.settings.flush();

    ASSERT_EQ (plugin.writes.size(), 4u);
    EXPECT_EQ (plugin.writes[0].file, SettingFile::chordNorm);
    EXPECT_EQ (plugin.writes[0].value, 0.25f);
    EXPECT_EQ (plugin.writes[1].file, SettingFile::sampleOffsetNorm);
    EXPECT_EQ (plugin.writes[1].value, 1.0f);
    EXPECT_EQ (plugin.writes[2].file, SettingFile::legatoNorm);
    EXPECT_EQ (plugin.writes[2].value, 0.0f);
    EXPECT_EQ (plugin.writes[3].file, SettingFile::preloadKb);
    EXPECT_EQ (plugin.writes[3].value, 300.0f);
}
