#include "ParamRecord.h"

#include "Singleton.h"

#include <cmath>

namespace ParamConversion
{
float choiceEpsilon (int32_t n) noexcept
{
    if (n == 0)
        return 0.0f;
    const volatile float inv = 1.0f / (float) n;  // keep the single-precision steps
    const volatile float prod = inv * (float) n;
    return 1.0f - prod;
}

int32_t choiceIndex (float v, int32_t n) noexcept
{
    if (n <= 0)
        return 0;

    // The stored value of choice k is (k + e) / n rounded to single precision. Multiplying it
    // back in single precision can land just below k (13 of 22 reads 12.999999), so the product
    // is formed in double precision and given a margin far above the rounding error of the
    // stored float (k * 2^-24) and far below one choice step. A switch (0 and 0.5) needs none,
    // so its index agrees with its typed value (on from 0.5).
    const double margin = n == 2 ? 0.0 : 1.0e-4;
    const double e = (double) choiceEpsilon (n);
    const double x = ((double) v + e) * (double) n + e + margin;
    if (! std::isfinite (x))
        return x > 0 ? n - 1 : 0;
    const double t = std::trunc (x);
    if (t >= (double) (n - 1))
        return n - 1;
    if (t <= (double) std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return (int32_t) t;
}

float valueOfChoice (int32_t k, int32_t n) noexcept
{
    if (n <= 0)
        return 0.0f;
    const float e = choiceEpsilon (n);
    return ((float) k + e) / (float) n;
}

ParamValueUnion typedValue (const ParamNormalizedValue& v) noexcept
{
    if (v.choices == 2)
        return ParamValueUnion::ofBool (v.value >= 0.5f);
    if (v.choices == 1)
        return ParamValueUnion::ofFloat (v.value);
    return ParamValueUnion::ofInt (choiceIndex (v.value, v.choices));
}

juce::String twoDecimals (float v)
{
    if (! std::isfinite (v))
        return std::isnan (v) ? juce::String ("nan") : juce::String (v < 0 ? "-inf" : "inf");
    const auto hundredths = (long long) std::floor (std::abs ((double) v) * 100.0 + 0.5);
    juce::String text;
    if (v < 0.0f)
        text << "-";
    text << juce::String (hundredths / 100) << "." << juce::String (hundredths % 100).paddedLeft ('0', 2);
    return text;
}

ParamTextFunction defaultTextFunction (const juce::StringArray& choices)
{
    const auto n = choices.size();
    if (n == 1)
    {
        const auto unit = choices[0];
        return [unit] (const ParamNormalizedValue& v) { return twoDecimals (v.value) + unit; };
    }
    if (n == 2)
    {
        const auto off = choices[0], on = choices[1];
        return [off, on] (const ParamNormalizedValue& v) { return choiceIndex (v.value, 2) == 1 ? on : off; };
    }
    return [choices] (const ParamNormalizedValue& v)
    {
        const auto k = choiceIndex (v.value, v.choices);
        return juce::isPositiveAndBelow (k, choices.size()) ? choices[k] : juce::String();
    };
}
} // namespace ParamConversion

MIDIImp::MIDIImp() noexcept
{
    for (int n = 0; n < 128; ++n)
        frequencies[n] = (float) (440.0 * std::pow (2.0, (n - 69) / 12.0));
}

float MIDIImp::noteToFrequency (int note) noexcept
{
    return Singleton<const MIDIImp, false, 100>::getInstance().frequencies[juce::jlimit (0, 127, note)];
}
