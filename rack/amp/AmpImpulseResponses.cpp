// Generator of the AMP's built-in speaker-and-microphone impulse responses.
//
// Each response is an impulse through a chain of second-order sections at 96 kHz that stands for
// a guitar loudspeaker in a closed box recorded by a close microphone:
//   1. a second-order high-pass (the box's low cut),
//   2. a peaking boost at the cone resonance,
//   3. two presence peaks in the upper mids,
//   4. a cone break-up notch,
//   5. a fourth-order Butterworth low-pass (the speaker's steep top end),
//   6. the box's body: a broad +5 dB around 160 Hz, and a second fourth-order low-pass at
//      1.25 x the first, at most 6 kHz, so that every response falls steeply above 5-6 kHz
//      (a guitar cone radiates little up there; without it the amplifiers' clipping was heard
//      as a haze up to 12 kHz),
//   7. a weak comb from the microphone's reflection off the cone edge,
// then a 512-sample raised-cosine fade to zero. Every amplifier has its own row below.
#include "AmpImpulseResponses.h"

#include "dsp/DesignBiquad.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace EffectRack
{
namespace
{
constexpr double pi = 3.14159265358979323846;

using Biquad = DesignBiquad;

constexpr double bodyHz = 160.0, bodyDb = 5.0, coneTopHz = 6000.0;

// One row per response, in entry order; OverdriveWhite and Wooden2 share their row (and data).
const CabinetVoicing voicingRows[] = {
    /* AmericanAMP     */ { 75, 110, 5.0, 2200, 4.0, 4200, 3.0, 3100, -6.0, 5600, 9 },
    /* Armageddon      */ { 85, 95, 6.0, 2600, 5.0, 4800, 4.0, 3500, -8.0, 6200, 7 },
    /* BassAMP         */ { 40, 70, 4.0, 1200, 2.0, 3000, 1.5, 2500, -4.0, 4200, 12 },
    /* BritishAMP      */ { 80, 120, 4.5, 1800, 5.0, 3600, 3.5, 2800, -7.0, 5200, 10 },
    /* Flamethrower    */ { 90, 105, 5.5, 2400, 4.5, 5000, 4.5, 3300, -7.5, 6400, 6 },
    /* LaserGun        */ { 95, 115, 4.0, 2800, 6.0, 5400, 3.0, 3700, -9.0, 6800, 5 },
    /* MetalClean      */ { 70, 100, 3.5, 2000, 2.5, 4400, 2.0, 3200, -5.0, 7000, 8 },
    /* MetalSolo       */ { 85, 110, 5.0, 1600, 5.5, 3800, 3.0, 2900, -6.5, 5400, 11 },
    /* OverdriveBlue   */ { 70, 105, 4.0, 1500, 4.0, 3200, 2.5, 2600, -5.5, 4800, 13 },
    /* OverdriveRed    */ { 80, 115, 4.5, 1900, 4.5, 3900, 3.5, 3000, -6.0, 5300, 9 },
    /* OverdriveWhite  */ { 65, 95, 3.0, 1700, 3.0, 3500, 2.0, 2700, -4.5, 5000, 10 },
    /* OverdriveYellow */ { 75, 110, 4.0, 2100, 3.5, 4100, 3.0, 3100, -5.5, 5500, 9 },
    /* SoftDistortion  */ { 70, 100, 3.0, 1400, 2.0, 3300, 1.5, 2600, -4.0, 4600, 14 },
    /* Wooden1         */ { 60, 90, 3.5, 1300, 3.0, 2900, 2.5, 2400, -4.0, 4400, 15 },
    /* Wooden2         */ { 65, 95, 3.0, 1700, 3.0, 3500, 2.0, 2700, -4.5, 5000, 10 },
    /* Wooden3         */ { 60, 85, 4.0, 1500, 3.5, 3100, 2.0, 2500, -5.0, 4700, 12 },
};

const char* const names[16] = { "AmericanAMP", "Armageddon", "BassAMP", "BritishAMP", "Flamethrower", "LaserGun",
                                 "MetalClean", "MetalSolo", "OverdriveBlue", "OverdriveRed", "OverdriveWhite",
                                 "OverdriveYellow", "SoftDistortion", "Wooden1", "Wooden2", "Wooden3" };
// Entries that share their data with an earlier one (Wooden2 with OverdriveWhite).
const int dataOf[16] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 10, 15 };
} // namespace

std::vector<float> renderCabinetResponse (const CabinetVoicing& v)
{
    const double fs = AmpImpulseResponse::rate;
    const int n = AmpImpulseResponse::length;
    Biquad chain[] = {
        Biquad::highPass (v.highPassHz, 0.707, fs),
        Biquad::peak (v.resonanceHz, 1.4, v.resonanceDb, fs),
        Biquad::peak (v.presence1Hz, 1.2, v.presence1Db, fs),
        Biquad::peak (v.presence2Hz, 1.6, v.presence2Db, fs),
        Biquad::peak (v.breakupHz, 3.0, v.breakupDepthDb, fs),
        Biquad::lowPass (v.lowPassHz, 0.5411961, fs),
        Biquad::lowPass (v.lowPassHz, 1.3065630, fs),
        Biquad::peak (bodyHz, 0.7, bodyDb, fs),
        Biquad::lowPass (std::min (coneTopHz, 1.25 * v.lowPassHz), 0.5411961, fs),
        Biquad::lowPass (std::min (coneTopHz, 1.25 * v.lowPassHz), 1.3065630, fs),
    };

    std::vector<double> y ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        double x = i == 0 ? 1.0 : 0.0;
        for (auto& q : chain)
            x = q.run (x);
        y[(size_t) i] = x;
    }

    // Microphone: the direct sound plus a weak, delayed reflection (fractional delay, linear).
    const double d = v.micDelaySamples;
    const int di = (int) d;
    const double frac = d - di;
    std::vector<float> out ((size_t) n);
    const int fade = 512;
    for (int i = 0; i < n; ++i)
    {
        double r = 0.0;
        if (i - di - 1 >= 0)
            r = (1.0 - frac) * y[(size_t) (i - di)] + frac * y[(size_t) (i - di - 1)];
        double s = y[(size_t) i] - 0.3 * r;
        if (i >= n - fade)
            s *= 0.5 * (1.0 + std::cos (pi * (i - (n - fade) + 1) / fade));
        out[(size_t) i] = (float) s;
    }
    return out;
}

const std::array<AmpImpulseResponse, 16>& ampImpulseResponses()
{
    static const auto table = [] {
        static std::array<std::unique_ptr<std::vector<float>>, 16> data;
        std::array<AmpImpulseResponse, 16> t {};
        for (int i = 0; i < 16; ++i)
        {
            if (dataOf[i] == i)
                data[(size_t) i] = std::make_unique<std::vector<float>> (renderCabinetResponse (voicingRows[i]));
            t[(size_t) i] = { names[i], data[(size_t) dataOf[i]].get() };
        }
        return t;
    }();
    return table;
}
} // namespace EffectRack
