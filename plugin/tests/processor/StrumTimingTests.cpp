// A strummed chord heard through the instrument: the strings start at the offsets of the strum
// curve that construction installs from the dynamics tables, measured from the rendered audio.
#include "ProcessorTestSupport.h"

#include "InstrumentParams.h"
#include "InstrumentValueTexts.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace gvn::plugintest;

namespace
{
constexpr double rate = 48000.0;
namespace P = gvn::params::InstrumentParam;

/** Plucks starting in x[from, to): frames where the energy of the first difference over the last
    millisecond jumps above `ratio` times its highest value over the 2-12 ms before it (and above
    a floor 40 dB under the loudest millisecond of the span). A pluck's attack is far brighter
    than the strings already ringing, so each string's start stands out. */
std::vector<std::int64_t> pluckStarts (const std::vector<float>& x, std::int64_t from, std::int64_t to, double ratio = 6.0)
{
    const int w = (int) (rate / 1000.0);
    to = std::min<std::int64_t> (to, (std::int64_t) x.size());
    std::vector<double> energy ((size_t) std::max<std::int64_t> (0, to - from), 0.0);
    double running = 0.0, loudest = 0.0;
    for (std::int64_t i = from; i < to; ++i)
    {
        const auto diff = [&] (std::int64_t k) { return k > 0 ? (double) x[(size_t) k] - x[(size_t) k - 1] : 0.0; };
        running += diff (i) * diff (i) - (i - w >= from ? diff (i - w) * diff (i - w) : 0.0);
        energy[(size_t) (i - from)] = std::max (running, 0.0);
        loudest = std::max (loudest, running);
    }
    const double floor = loudest * 1.0e-4;
    std::vector<std::int64_t> starts;
    const int before = 12 * w, gap = 2 * w;
    for (std::int64_t i = before; i < (std::int64_t) energy.size(); ++i)
    {
        double previous = 0.0;
        for (std::int64_t k = i - before; k < i - gap; ++k)
            previous = std::max (previous, energy[(size_t) k]);
        if (energy[(size_t) i] > floor && energy[(size_t) i] > ratio * previous)
        {
            starts.push_back (from + i);
            i += 8 * w;   // one pluck, one start
        }
    }
    return starts;
}
} // namespace

TEST (VorlakPluginPlay, StrummedChordStringsStartOnTheTunedStrumCurve)
{
    // A six-string chord: strum position k of n starts (k / m)^e x m x d after the first, with
    // m = n - 1, d the strumming step (plus a random part of the row's jitter) and e the row's
    // curve (plus or minus its variation, at least 0.5). The tuned row bends the strum towards
    // its first strings; the engine's own row (e = 1, no jitter) steps evenly.
    const std::vector<int> chord { 40, 47, 52, 56, 59, 64 };
    constexpr float speed = 0.6f;
    const double stepMs = gvn::params::ValueTexts::strummingSpeed (speed);
    const int m = (int) chord.size() - 1;

    for (const bool tuned : { true, false })
    {
        SCOPED_TRACE (tuned ? "tuned (as constructed)" : "the engine's own timings");
        auto p = makeLoaded (rate, 256);
        p->setParameterValue (P::sustainPedal, true, true, 0.0f);
        p->setParameterValue (P::strummingSpeed, true, true, speed);
        if (! tuned)
            p->getStrings().setTimings (StringSideTimings {});
        p->getStrings().setRandomSeed (11);
        p->getKernel().setRandomSeed (11);
        p->setNonRealtime (true);
        p->prepareToPlay (rate, 256);

        const auto row = p->getStrings().getTimings().strumRows[StringSideTimings::normalRow];
        const double eLow = std::max (0.5, (double) row.curve - row.curveVariation);
        const double eHigh = std::max (0.5, (double) row.curve + row.curveVariation);
        const double dHigh = stepMs + std::max (0.0, 0.5 * row.jitterMs);

        std::vector<Note> notes;
        constexpr int strums = 4;
        for (int s = 0; s < strums; ++s)
            for (int key : chord)
                notes.push_back ({ key, 100, 0.3 + 2.0 * s, 1.2 });
        const auto audio = render (*p, notesAt (notes, rate), 2.0 * strums, rate, 256);

        for (int s = 0; s < strums; ++s)
        {
            SCOPED_TRACE (testing::Message() << "strum " << s);
            const auto from = (std::int64_t) ((0.3 + 2.0 * s) * rate);
            const auto starts = pluckStarts (audio[0], from, from + (std::int64_t) (0.6 * rate));
            std::string heard;
            for (auto f : starts)
                heard += std::to_string ((double) (f - starts[0]) / rate * 1000.0) + " ";
            std::printf ("%s strum %d: string starts after the first (ms): %s\n", tuned ? "tuned" : "engine", s, heard.c_str());
            ASSERT_EQ ((int) starts.size(), (int) chord.size()) << heard;
            for (int k = 1; k <= m; ++k)
            {
                const double at = (double) (starts[(size_t) k] - starts[0]) / rate * 1000.0;
                const double fraction = (double) k / m;
                const double low = std::pow (fraction, eHigh) * m * stepMs, high = std::pow (fraction, eLow) * m * dHigh;
                EXPECT_GE (at, low - 1.5) << "position " << k;
                EXPECT_LE (at, high + 1.5) << "position " << k;
            }
            const double firstGap = (double) (starts[1] - starts[0]) / rate * 1000.0;
            if (tuned)
                EXPECT_GT (firstGap, 1.5 * stepMs) << "the tuned curve puts the second string well after the first";
            else
                EXPECT_NEAR (firstGap, stepMs, 1.5) << "even steps";
        }
    }
}
