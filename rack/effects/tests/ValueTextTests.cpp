// One table of value texts per effect, covering every example the effects' tables give.

#include "EffectTables.h"

using namespace EffectRack;
using namespace EffectRack::testing;

namespace
{
// One expected text: the parameter index handed to the effect, a normalised value from 0 to 1, and
// the exact string, unit and spacing included.
struct TextCase
{
    int local;
    float value;
    const char* text;
};

// Builds a single rig with the given settings and asks each parameter for its text. The checks are
// non-fatal, so one wrong text does not hide the cases after it, and the message names the
// parameter and value that failed.
void expectTexts (const checks::EffectUnderTest& e, std::initializer_list<TextCase> cases, const Settings& settings = {})
{
    Rig rig (e, settings);
    for (const auto& c : cases)
        EXPECT_EQ (rig.effect->param (c.local).textFunction ({ c.value, 1 }), juce::String (c.text))
            << "local " << c.local << " at " << c.value;
}

/** The normalised value whose mapping 2920 v^4 + 80 gives hz. */
float boostLowV (float hz) { return std::pow ((hz - 80.0f) / 2920.0f, 0.25f); }
} // namespace

TEST (ValueTexts, Booster)
{
    // Local 2 follows the quartic curve above: 0.5 gives 2920 * 0.0625 + 80 = 262.5. The 1234.5 Hz
    // case shows digits being cut, not rounded, and the point staying: "1234.".
    expectTexts (boostFx, {
        { 1, 0.0f, "0.00 dB" }, { 1, 1.0f, "9.00 dB" },
        { 2, 0.0f, "80.00 Hz" }, { 2, 0.5f, "262.5 Hz" }, { 2, boostLowV (1234.5f), "1234. Hz" }, { 2, 1.0f, "3000. Hz" },
        { 3, 0.0f, "-16.00 dB" }, { 3, 0.5f, "0.00 dB" }, { 3, 1.0f, "16.00 dB" },
        { 4, 0.0f, "500.0 Hz" }, { 4, 1.0f, "10000 Hz" },
        { 5, 0.25f, "-8.00 dB" }, { 6, 0.5f, "0.00 dB" }, { 6, 1.0f, "16.00 dB" },
    });
}

TEST (ValueTexts, Compressor)
{
    // Formats differ within this effect: 1500.00 Hz keeps two decimals on local 1, while 5000. Hz
    // on local 3 is cut after the point.
    expectTexts (compressorFx, {
        { 1, 0.0f, "30.00 Hz" }, { 1, 1.0f, "1500.00 Hz" },
        { 2, 1.0f, "20000 Hz" }, { 2, 0.0f, "500.0 Hz" },
        { 3, 0.0f, "300.0 Hz" }, { 3, 1.0f, "5000. Hz" },
        { 4, 0.0f, "1.00" }, { 4, 0.5f, "4.00" }, { 4, 1.0f, "7.00" },
        { 5, 0.0f, "-12.0 dB" }, { 5, 0.5f, "0.00 dB" }, { 5, 1.0f, "12.00 dB" },
        { 6, 1.0f, "30.00 ms" },
        { 7, 0.0f, "-40.00 dB" }, { 7, 1.0f, "12.00 dB" },
        { 8, 0.0f, "1.00" }, { 8, 1.0f, "20.00" },
        { 9, 0.0f, "0.00 ms" }, { 9, 1.0f, "50.00 ms" },
        { 10, 0.0f, "50.00 ms" }, { 10, 1.0f, "1000. ms" },
        { 11, 0.0f, "0.00 dB" }, { 11, 1.0f, "16.00 dB" },
    });
}

TEST (ValueTexts, EQ12)
{
    expectTexts (eq12Fx, { { 1, 0.5f, "0.00 dB" }, { 1, 1.0f, "9.00 dB" }, { 12, 0.0f, "-9.00 dB" }, { 13, 0.75f, "4.50 dB" } });
}

TEST (ValueTexts, PEQ)
{
    // A straight line between the -12 and 12 of local 2 would reach 6.0 at 0.75; local 13 is
    // expected to show 4.2 there.
    expectTexts (peqFx, {
        { 1, 0.0f, "30.0Hz" }, { 4, 1.0f, "20kHz" },
        { 2, 1.0f, "12.0dB" }, { 2, 0.0f, "-12.0dB" }, { 5, 0.5f, "0.0dB" }, { 13, 0.75f, "4.2dB" },
        { 3, 0.0f, "0.60" }, { 12, 1.0f, "14.00" },
    });
    // The four calls each hit a different format. 250.7 gives 250, so the fraction is dropped;
    // rounding would give 251.
    EXPECT_EQ (PEQ::frequencyText (250.7f), "250Hz");
    EXPECT_EQ (PEQ::frequencyText (2500.0f), "2.5kHz");
    EXPECT_EQ (PEQ::frequencyText (15000.0f), "15kHz");
    EXPECT_EQ (PEQ::frequencyText (99.5f), "99.5Hz");
}

TEST (ValueTexts, Utility)
{
    expectTexts (utilityFx, {
        { 1, 0.0f, "0.00 ms" }, { 3, 1.0f, "50.00 ms" },
        { 2, 1.0f, "12.00 dB" }, { 4, 0.0f, "-12.00 dB" }, { 6, 0.5f, "0.00 dB" },
        { 5, 0.5f, "0.0 %" }, { 5, 1.0f, "100.0 %" }, { 5, 0.0f, "-100.0 %" },
    });
}

TEST (ValueTexts, PingPongDelay)
{
    // Local 2 maps v to 3 + 997 v milliseconds, which the synced cases below invert to hit exact
    // note lengths. 41.8749 lies just under the halfway point 41.875, so it must round down to
    // 41.87.
    expectTexts (pingpongFx, {
        { 2, 0.0f, "3.0 ms" }, { 2, 1.0f, "1000.0 ms" },
        { 3, 0.5875f, "58.75%" }, { 4, 0.0f, "0.00%" }, { 5, 1.0f, "100.00%" }, { 6, 0.275f, "27.50%" },
        { 7, 0.5f, "50.00%" }, { 8, 0.418749f, "41.87%" },
    });
    // Sync on: the note label at the stored tempo (120 BPM before any synced block).
    expectTexts (pingpongFx, { { 2, (500.0f - 3.0f) / 997.0f, "1/4" }, { 2, (1000.0f / 3.0f - 3.0f) / 997.0f, "1/4 T" } }, { { 1, 1.0f } });
}

TEST (ValueTexts, TapDelay)
{
    expectTexts (tapDelayFx, {
        { 2, 1.0f, "100.00%" }, { 9, 0.225f, "22.50%" }, { 16, 0.15f, "15.00%" },
        { 3, 0.0f, "0.0 ms" }, { 10, 1.0f, "1000.0 ms" },
        { 4, 0.46875f, "46.88%" }, { 5, 0.0f, "0.00%" }, { 20, 0.54375f, "54.38%" },
        { 7, 0.0f, "-100.00%" }, { 14, 0.5f, "0.00%" }, { 21, 1.0f, "100.00%" },
        { 8, 1.0f, "6.00 dB" }, { 15, 0.5f, "0.00 dB" }, { 22, 0.0f, "-6.00 dB" },
    });
    // With local 1 on, times read as notes. On the 0 to 1000 ms range 0.5 is 500 ms, one beat at
    // 120 BPM, and a third is 333.3 ms, two thirds of a beat.
    expectTexts (tapDelayFx, { { 3, 0.5f, "1/4" }, { 17, 1.0f / 3.0f, "1/4 T" } }, { { 1, 1.0f } });
}

TEST (ValueTexts, Reverb)
{
    expectTexts (reverbFx, { { 1, 0.9f, "90.00 %" }, { 2, 0.0f, "0.00 %" }, { 3, 1.0f, "100.00 %" }, { 4, 0.35f, "35.00 %" } });
}

TEST (ValueTexts, SyncedTimeTextsFollowTheLastSyncedTempo)
{
    // Sync is on from the start, but the tempo only arrives with the block run below.
    Rig rig (tapDelayFx, { { 1, 1.0f } });
    PlayPosition position;
    position.bpm = 60.0;
    std::vector<float> l (64, 0.0f), r (64, 0.0f);
    rig.run (l, r, position);
    // At 60 BPM 1000 ms is one beat; at 120 it would be two, so a text still using the initial
    // tempo fails.
    EXPECT_EQ (rig.effect->param (3).textFunction ({ 1.0f, 1 }), TempoSyncTable::labelForTime (60.0f, 1000.0f));
    // The literal guards against the effect and the table agreeing on a wrong label.
    EXPECT_EQ (rig.effect->param (3).textFunction ({ 1.0f, 1 }), "1/4");
}
