// A strummed chord heard through the instrument: the strings start at the offsets of the strum
// curve that construction installs from the dynamics tables, measured from the rendered audio.
#include "ProcessorTestSupport.h"

#include "InstrumentParams.h"
#include "InstrumentValueTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace gvn::plugintest;

namespace
{
constexpr double rate = 48000.0;
namespace P = gvn::params::InstrumentParam;

/** How one strum is played. */
struct Playing
{
    bool untuned = false;        ///< the engine's own timings instead of the constructed ones
    bool velocityMuting = false;
    int velocity = 100;
};

/** One strum of `chord` through a fresh instrument with a fixed seed, only string `heard` (1..7)
    audible (0: none). Returns the left channel. */
std::vector<float> strum (const std::vector<int>& chord, float speed, int heard, const Playing& playing)
{
    auto p = makeLoaded (rate, 256);
    p->setParameterValue (P::sustainPedal, true, true, 0.0f);
    p->setParameterValue (P::strummingSpeed, true, true, speed);
    p->setParameterValue (P::velMuting, true, true, playing.velocityMuting ? 1.0f : 0.0f);
    for (int s = 1; s <= 7; ++s)
        p->setParameterValue (P::str1Vol + s - 1, true, true, s == heard ? 0.8f : 0.0f);
    if (playing.untuned)
        p->getStrings().setTimings (StringSideTimings {});
    p->getStrings().setRandomSeed (17);
    p->getKernel().setRandomSeed (17);
    p->setNonRealtime (true);
    p->prepareToPlay (rate, 256);
    std::vector<Note> notes;
    for (int key : chord)
        notes.push_back ({ key, playing.velocity, 0.1, 1.2 });
    return render (*p, notesAt (notes, rate), 1.4, rate, 256)[0];
}

/** When each string of the strum starts (ms, ascending): each string is rendered on its own (the
    other strings' volumes at 0, the same seed, so the same strum), and its start is its first
    sound that differs from the render with every string silent. */
std::vector<double> stringStarts (const std::vector<int>& chord, float speed, const Playing& playing)
{
    const auto silent = strum (chord, speed, 0, playing);
    std::vector<double> starts;
    for (int s = 1; s <= 7; ++s)
    {
        const auto one = strum (chord, speed, s, playing);
        for (size_t i = 0; i < one.size() && i < silent.size(); ++i)
            if (std::fabs (one[i] - silent[i]) > 1.0e-4f)
            {
                starts.push_back ((double) i / rate * 1000.0);
                break;
            }
    }
    std::sort (starts.begin(), starts.end());
    return starts;
}
} // namespace

TEST (VorlakPluginPlay, StrummedChordStringsStartOnTheTunedStrumCurve)
{
    // Strum position k of n starts (k / m)^e x m x d after the first, with m = n - 1, d the
    // strumming step plus a random part (0 to half) of the row's jitter, and e the row's curve
    // plus or minus its variation, at least 0.5. The row follows the muting switch: 2 (the
    // default, and velocity muting at 84 and above) takes the second row, 1 (velocity muting from
    // 30 to 83) the first. The constructed first row bends the strum towards its first strings
    // (e about 0.5); the engine's own rows step evenly (e = 1, no jitter). A chord the chord
    // dictionary does not know, so no fingering replaces it.
    const std::vector<int> chord { 40, 46, 51, 56, 61, 66 };
    constexpr float speed = 0.6f;
    const double stepMs = gvn::params::ValueTexts::strummingSpeed (speed);
    const auto tuned = StringSideTimings::tuned();
    const StringSideTimings untuned;

    struct Case
    {
        const char* what;
        Playing playing;
        StrumTimingRow row;
        enum { bent, even, anyShape } shape;   ///< the second string well after one step, one step after the first
    };
    const Case cases[] {
        { "velocity-muted range, constructed timings", { false, true, 60 }, tuned.strumRows[StringSideTimings::normalRow], Case::bent },
        { "velocity-muted range, the engine's own timings", { true, true, 60 }, untuned.strumRows[StringSideTimings::normalRow], Case::even },
        { "default playing, constructed timings", { false, false, 100 }, tuned.strumRows[StringSideTimings::mutedRow], Case::anyShape },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const double eLow = std::max (0.5, (double) c.row.curve - c.row.curveVariation);
        const double eHigh = std::max (0.5, (double) c.row.curve + c.row.curveVariation);
        const double dHigh = stepMs + std::max (0.0, 0.5 * c.row.jitterMs);

        const auto starts = stringStarts (chord, speed, c.playing);
        ASSERT_GE (starts.size(), chord.size()) << "every note is heard";
        const int m = (int) starts.size() - 1;
        std::string heard;
        for (double t : starts)
            heard += juce::String (t - starts[0], 2).toStdString() + " ";
        std::printf ("%s: string starts after the first (ms): %s(step %.2f ms)\n", c.what, heard.c_str(), stepMs);
        for (int k = 1; k <= m; ++k)
        {
            const double at = starts[(size_t) k] - starts[0];
            const double fraction = (double) k / m;
            // Slack: 1 ms for a pluck's first audible sample against its start (12 ms for
            // palm-muted plucks, whose per-string timing terms move each string's onset within
            // the samples' lead-in), and 1 % for the step as the engine rounds it (measured 0.4 % long).
            const double slackMs = c.playing.velocityMuting ? 12.0 : 1.0;
            const double low = std::pow (fraction, eHigh) * m * stepMs, high = std::pow (fraction, eLow) * m * dHigh;
            EXPECT_GE (at, low * 0.99 - slackMs) << "position " << k << ": " << heard;
            EXPECT_LE (at, high * 1.01 + slackMs) << "position " << k << ": " << heard;
        }
        const double firstGap = starts[1] - starts[0];
        if (c.shape == Case::bent)
        {
            EXPECT_GT (firstGap, 1.7 * stepMs) << "the tuned curve puts the second string well after the first";
        }
        else if (c.shape == Case::even)
        {
            // A start is the first sample above a fixed threshold, so it also depends on how the
            // string's sample rises: the palm-muted samples, damped within a few cycles, rise
            // differently from string to string and move it by about a millisecond.
            EXPECT_NEAR (firstGap, stepMs, c.playing.velocityMuting ? 1.5 : 1.0) << "even steps";
        }
    }
}
