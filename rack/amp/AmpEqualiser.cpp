#include "AmpEqualiser.h"

#include <cmath>

namespace EffectRack
{
AmpEqualiser::AmpEqualiser()
{
    for (auto*& bank : banks)
    {
        bank = PedalFilterBank::create();
        for (int s = 0; s < PedalFilterBank::numSections; ++s)
        {
            auto& section = bank->section (s);
            section.type = PedalFilterBank::peaking;
            section.enabled = s < 4;
            section.gain = 0.0;
        }
    }
}

AmpEqualiser::~AmpEqualiser()
{
    for (auto* bank : banks)
        PedalFilterBank::destroy (bank);
}

void AmpEqualiser::prepare (double sampleRate) noexcept
{
    for (auto* bank : banks)
        bank->prepare (sampleRate);
}

void AmpEqualiser::reset() noexcept
{
    for (auto* bank : banks)
        bank->reset();
}

void AmpEqualiser::processBands (float* const* channels, int n) noexcept
{
    if (n <= 0)
        return;
    const float gain = levelDb > -100.0f ? std::pow (10.0f, levelDb * 0.05f) : 0.0f;
    for (int c = 0; c < 2; ++c)
    {
        auto* bank = banks[c];
        const double nyquistGuard = 0.45 * bank->section (0).sampleRate;
        for (int b = 0; b < 4; ++b)
        {
            auto& section = bank->section (b);
            section.frequency = std::min (bands[(size_t) b].frequency, nyquistGuard);
            section.gain = bands[(size_t) b].gainDb;
            section.Q = bands[(size_t) b].Q;
        }
        bank->process (channels[c], n);
        for (int i = 0; i < n; ++i)
            channels[c][i] *= gain;
    }
}
} // namespace EffectRack
