/*
 * Turns the name of a built-in cabinet into an impulse response, with no recorded data behind it.
 * generate splits the name at underscores, picks a speaker family by prefix and builds a chain of
 * filters from the family, microphone and position words. An excitation runs through that chain
 * once, delayed copies of the filtered result are added as reflections, and the sum is faded and
 * scaled. A hash of the name shifts frequencies and delays slightly and seeds the reverb noise, so
 * the spelling of a name is part of its sound.
 */
#include "CabinetBuiltinIRs.h"

#include "dsp/DesignBiquad.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace EffectRack
{
// Generation reads these strings, so renaming an entry changes its response as well as its label.
// An initialiser missing from the end would still compile and leave a null pointer, which tokensOf
// would then read through.
const std::array<const char*, CabinetBuiltinIRs::count> CabinetBuiltinIRs::names {
    "American_close57", "American_close87", "American_far87", "American_mixed_1", "American_mixed_2",
    "American_mixed_3", "American_mixed_414", "American_mixed_451", "American_mixed_5", "American_mixed_57",
    "American_mixed_57_2", "American_mixed_87", "American_mixed_close_87", "American_mixed_high",
    "American_mixed_low", "American_near_57", "American_near_87", "American_side414", "American_side451",
    "American_side451_2", "American_side57", "American_side87", "BassAMP", "BassAMP_near", "British_mid_57",
    "British_near_421", "British_near_421_2", "British_near_87", "British_side_57", "German_57",
    "German_balance_414", "German_far_414", "German_far_441", "German_mixed", "German_mixed_far",
    "German_mixed_mid", "German_mixed_smooth57", "German_mixed_smooth_401", "German_near_87", "German_side_57",
    "German_side_87_far", "Metal_far_17", "Metal_mixed_smooth", "Metal_near_57", "Mixed_bass_speaker",
    "Mixed_bass_speaker_far", "Reverb6", "Solo1", "Solo101", "Solo102", "Solo103", "Solo104", "Solo2", "Solo3",
    "Solo4_small", "Solo5", "Solo6", "Vform1", "Vform20", "Vform22", "Vform31", "Vform4", "Vform4_near",
    "Vform500", "Vform600", "Vform98",
};

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double fs = CabinetBuiltinIRs::rate;

using Biquad = DesignBiquad;

struct Resonance { double frequency, Q, dB; };

/** One cabinet family: speaker corner frequencies and mid resonances. */
struct Family
{
    const char* prefix;
    double lowPass, highPass;
    Resonance peaks[3];
};

// Corners are in Hz, and each resonance is Hz, Q and dB, negative for a dip. No prefix is the
// beginning of another, so row order matters only for the first, the fallback when nothing
// matches.
const Family families[] {
    { "American", 5200, 70, { { 110, 1.2, 4 }, { 2100, 1.5, 5 }, { 650, 1.0, -3 } } },
    { "British", 4300, 80, { { 120, 1.1, 3 }, { 1600, 1.4, 6 }, { 3300, 2.0, 4 } } },
    { "German", 4800, 75, { { 95, 1.0, 5 }, { 1900, 1.6, 4 }, { 800, 1.2, -4 } } },
    { "Metal", 5600, 85, { { 130, 1.3, 6 }, { 2500, 1.5, 6 }, { 500, 0.9, -6 } } },
    { "BassAMP", 2600, 40, { { 70, 1.0, 6 }, { 800, 1.2, 3 }, { 1500, 1.0, -4 } } },
    { "Mixed", 3000, 45, { { 80, 1.0, 5 }, { 1000, 1.1, 2 }, { 2200, 1.3, -3 } } },
    { "Reverb", 5000, 80, { { 110, 1.0, 3 }, { 2000, 1.3, 4 }, { 700, 1.0, -2 } } },
    { "Solo", 5000, 90, { { 150, 1.2, 3 }, { 1800, 1.8, 7 }, { 3500, 2.2, 3 } } },
    { "Vform", 4600, 70, { { 100, 1.1, 4 }, { 1300, 1.5, 5 }, { 2800, 1.8, 5 } } },
};

/** Presence tilt of a microphone: a high shelf at its presence region. */
struct Microphone { int number; double frequency, dB; };
const Microphone microphones[] {
    { 57, 3500, 5 }, { 87, 8000, 2 }, { 414, 6000, 3.5 }, { 421, 3000, 4 },
    { 441, 5000, 3 }, { 451, 7500, 4.5 }, { 401, 5000, 1.5 }, { 17, 2500, 2.5 },
};

std::uint32_t fnv1a (const char* s) noexcept
{
    std::uint32_t h = 2166136261u;
    for (; *s != 0; ++s)
        h = (h ^ (std::uint8_t) *s) * 16777619u;
    return h;
}

std::vector<std::string> tokensOf (const char* name)
{
    std::vector<std::string> tokens (1);
    for (const char* p = name; *p != 0; ++p)
        if (*p == '_')
            tokens.emplace_back();
        else
            tokens.back() += *p;
    return tokens;
}

// Searches inside each token, so side414 counts as side. Token 0 is left out because it names the
// family; only the words after it describe the microphone and its position.
bool has (const std::vector<std::string>& tokens, const char* word)
{
    for (size_t i = 1; i < tokens.size(); ++i)
        if (tokens[i].find (word) != std::string::npos)
            return true;
    return false;
}
} // namespace

void CabinetBuiltinIRs::generate (int index, float* out)
{
    const char* name = names[(size_t) std::clamp (index, 0, count - 1)];
    const auto tokens = tokensOf (name);
    const std::uint32_t hash = fnv1a (name);
    // Takes five bits of the hash for each i and maps their 0 to 31 onto a factor around 1: a
    // field of 31 gives 1 + 0.06 * 0.5 = 1.03, and 0 gives 0.97. i may not exceed 6, since the
    // shift of 5 * i must stay below 32. Calls with the same i share one factor.
    auto detune = [hash] (int i) { return 1.0 + 0.06 * ((double) ((hash >> (5 * i)) & 31u) / 31.0 - 0.5); };

    const Family* family = &families[0];
    for (const auto& f : families)
        if (std::strncmp (name, f.prefix, std::strlen (f.prefix)) == 0)
            family = &f;

    double lowPass = family->lowPass * detune (0), highPass = family->highPass * detune (1);
    double peakScale = 1.0;
    int preDelay = 12;
    struct Reflection { double ms, gain; };
    std::vector<Reflection> reflections;
    std::vector<Biquad> chain;

    if (has (tokens, "small")) { lowPass *= 1.3; highPass *= 1.6; }
    if (has (tokens, "smooth") || has (tokens, "balance")) peakScale = 0.6;

    chain.push_back (Biquad::highPass (highPass, 0.7, fs));
    chain.push_back (Biquad::lowPass (lowPass, 0.8, fs));
    chain.push_back (Biquad::lowPass (lowPass * 1.15, 0.6, fs));
    // A guitar speaker in a closed box: its body (the box and cone resonance) over 80-300 Hz,
    // and a cone that stops radiating above 5-6 kHz, falling steeply there whatever the
    // microphone adds (a fourth-order Butterworth low-pass on top of the speaker's own corner).
    chain.push_back (Biquad::peak (170.0 * detune (3), 0.7, 5.0, fs));
    // Detune aside, British gives 4300 * 1.3 = 5590 Hz, while American would reach 6760 and is
    // held at 6000. lowPass must have its final value by now.
    const double coneTop = std::min (6000.0, lowPass * 1.3);
    chain.push_back (Biquad::lowPass (coneTop, 0.5411961, fs));
    chain.push_back (Biquad::lowPass (coneTop, 1.3065630, fs));
    // peakScale multiplies the gain in dB, so 0.6 turns a +5 dB peak into +3 dB and a -3 dB dip
    // into -1.8 dB.
    for (int i = 0; i < 3; ++i)
    {
        const auto& p = family->peaks[i];
        chain.push_back (Biquad::peak (p.frequency * detune (2 + i), p.Q, p.dB * peakScale, fs));
    }

    // Microphone: the first known number in a token after the family.
    for (size_t i = 1; i < tokens.size(); ++i)
    {
        std::string digits;
        for (char c : tokens[i])
            if (c >= '0' && c <= '9')
                digits += c;
        if (digits.empty())
            continue;
        // The digits of one token are joined: side451 gives 451, and American_side451_2 stops
        // there without reaching the 2. An unknown number, such as the 1 in American_mixed_1, lets
        // the search go on.
        const int number = std::stoi (digits);
        const auto mic = std::find_if (std::begin (microphones), std::end (microphones), [&] (const Microphone& m) { return m.number == number; });
        if (mic != std::end (microphones))
        {
            chain.push_back (Biquad::shelf (mic->frequency * detune (5), mic->dB, true, fs));
            break;
        }
    }

    // Distance and position.
    if (has (tokens, "close")) { chain.push_back (Biquad::shelf (200, 3, false, fs)); preDelay = 6; }
    // The position words add up, so German_mixed_mid gets both reflections, but preDelay is
    // overwritten and takes the value of the last match.
    if (has (tokens, "near")) { chain.push_back (Biquad::shelf (200, 2, false, fs)); preDelay = 8; }
    if (has (tokens, "mid")) { reflections.push_back ({ 1.2 * detune (6), 0.35 }); preDelay = 24; }
    if (has (tokens, "far"))
    {
        reflections.push_back ({ 2.9 * detune (6), 0.5 });
        reflections.push_back ({ 5.3 * detune (4), 0.35 });
        reflections.push_back ({ 8.1 * detune (3), 0.25 });
        chain.push_back (Biquad::lowPass (6000, 0.5, fs));   // air
        chain.push_back (Biquad::shelf (150, -2, false, fs));
        preDelay = 90;
    }
    if (has (tokens, "side")) chain.push_back (Biquad::shelf (2500 * detune (6), -5, true, fs));
    // An inverted copy 0.6 ms later makes a comb: detune aside, it cuts the level to 0.6 at 0 Hz
    // and about every 1667 Hz above, and lifts it to 1.4 halfway between.
    if (has (tokens, "mixed")) reflections.push_back ({ 0.6 * detune (5), -0.4 });
    if (has (tokens, "high")) chain.push_back (Biquad::shelf (4000, 3, true, fs));
    if (has (tokens, "low")) chain.push_back (Biquad::shelf (150, 3, false, fs));

    // Excitation: an impulse, plus a decaying noise tail for the reverb entry.
    std::vector<double> x ((size_t) length, 0.0), y ((size_t) length, 0.0);
    x[(size_t) preDelay] = 1.0;
    if (std::strncmp (name, "Reverb", 6) == 0)
    {
        std::uint32_t seed = hash;
        // The noise starts 96 samples, or 1 ms, after the impulse and goes through the same
        // filters. Its envelope falls by a factor of e every 2400 samples.
        for (int n = preDelay + 96; n < length; ++n)
        {
            seed = seed * 1664525u + 1013904223u;
            const double noise = (double) (seed >> 8) / 8388608.0 - 1.0;
            x[(size_t) n] += 0.08 * noise * std::exp (-(n - preDelay) / (0.025 * fs));
        }
    }

    for (int n = 0; n < length; ++n)
    {
        double v = x[(size_t) n];
        for (auto& b : chain)
            v = b.run (v);
        y[(size_t) n] = v;
    }
    std::vector<double> z (y);
    for (const auto& r : reflections)
    {
        const int d = (int) std::lround (r.ms * fs / 1000.0);
        // Reads y and not z, so one reflection never echoes another. Detune aside, 2.9 ms becomes
        // 278 samples; whatever would land past the end is dropped.
        for (int n = d; n < length; ++n)
            z[(size_t) n] += r.gain * y[(size_t) (n - d)];
    }

    constexpr int fade = 1024;
    double peak = 0.0;
    for (int n = 0; n < length; ++n)
    {
        // The + 1 brings the factor down to 0 at the very last sample. The peak is taken after the
        // fade, so it is the written response that reaches 0.7.
        if (n >= length - fade)
            z[(size_t) n] *= 0.5 + 0.5 * std::cos (pi * (n - (length - fade) + 1) / fade);
        peak = std::max (peak, std::abs (z[(size_t) n]));
    }
    const double scale = peak > 0.0 ? 0.7 / peak : 0.0;
    for (int n = 0; n < length; ++n)
        out[n] = (float) (z[(size_t) n] * scale);
}
} // namespace EffectRack
