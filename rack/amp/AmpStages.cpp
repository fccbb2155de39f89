#include "AmpStages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace EffectRack
{
namespace
{
constexpr double smoothing = 0.999;
constexpr double smoothingStep = 1.0 - 0.999;   // 0.0010000000000000009
constexpr double couplingW = 97.38937226128358; // pi x 31 Hz
constexpr double interStageW = 20517.741620594938; // pi x 6531 Hz
constexpr double feedbackWeight[3] { 0.027, 0.015, 0.0082 };
// Fixed third-order Butterworth pre-filter at about rate / 2.1 in front of every triode.
constexpr double preNumerator = 0.9302847925323914, prePole = 0.8605695850647829;
constexpr double preA1 = 1.8405051250752198, preA2 = 0.8612942439318627, preGain = 0.9254498422517706;

inline float dbGain (float db) noexcept { return db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f; }
} // namespace

int AmpDspWrapperBase::integerRate (double sampleRate) noexcept
{
    if (! (sampleRate >= 1.0))
        return 1;
    if (sampleRate >= 1920000.0)
        return 1920000;
    return std::clamp ((int) (float) (int) sampleRate, 1, 1920000);
}

double AmpDspWrapperBase::prewarp (double w, int rate) noexcept
{
    const double limit = juce::MathConstants<double>::pi * 0.45 * rate;
    return 1.0 / std::tan (std::min (w, limit) / rate);
}

//==============================================================================
AmpTubeStage::AmpTubeStage (const TubeConstants& constants) : k (constants)
{
    for (int i = 0; i < 3; ++i)
        tables[i] = &sharedTriodeTable (k.tables[(size_t) i]);
}

float AmpTubeStage::levelCurvePosition (float x) const noexcept
{
    const auto& y = k.levelCurve;
    float cv;
    if (x <= 0.25f)
        cv = 4.0f * x * y[0];
    else if (x <= 0.5f)
        cv = y[0] + 4.0f * (x - 0.25f) * (y[1] - y[0]);
    else if (x <= 0.75f)
        cv = y[1] + 4.0f * (x - 0.5f) * (y[2] - y[1]);
    else
        cv = y[2] + 4.0f * (x - 0.75f) * (y[3] - y[2]);
    return std::clamp (cv, 0.0f, 1.0f);
}

bool AmpTubeStage::setGain (float x)
{
    if (x == lastGain)
        return false;
    lastGain = x;
    driveTarget = dbGain (32.0f * x);
    levelTarget = dbGain (levelCurvePosition (x) * k.levelRangeDb + k.levelOffsetDb);
    return true;
}

void AmpTubeStage::prepare (double sampleRate)
{
    lastGain = std::numeric_limits<float>::quiet_NaN();
    levelTarget = driveTarget = 0.0f;
    level = drive = 0.0;
    std::memset (sections, 0, sizeof (sections));
    rate = integerRate (sampleRate);

    for (int i = 0; i < 3; ++i)
    {
        const double ct = prewarp (k.feedbackW[(size_t) i], rate);
        c.feedbackGain[i] = feedbackWeight[i] / (ct + 1.0);
        c.feedbackPole[i] = (ct - 1.0) / (ct + 1.0);
    }
    const double ch31 = prewarp (couplingW, rate);
    c.highPassGain = 0.025 * ch31 / (ch31 + 1.0);
    c.highPassPole = (ch31 - 1.0) / (ch31 + 1.0);
    const double cl = prewarp (interStageW, rate);
    c.interGain[0] = k.interStageGain1 / (cl + 1.0);
    c.interGain[1] = k.interStageGain2 / (cl + 1.0);
    c.interPole = (cl - 1.0) / (cl + 1.0);
}

void AmpTubeStage::process (double** inputs, double** outputs, int numFrames)
{
    if (numFrames < 1)
        return;
    const double* in = inputs[0];
    double* out = outputs[0];
    const double levelStep = smoothingStep * (double) levelTarget;
    const double driveStep = smoothingStep * (double) driveTarget;

    for (int n = 0; n < numFrames; ++n)
    {
        level = smoothing * level + levelStep;
        drive = smoothing * drive + driveStep;

        // Both channels side by side through the three sections.
        double x[2] { in[2 * n], in[2 * n + 1] };
        for (int t = 0; t < 3; ++t)
        {
            auto& s = sections[t];
            const double numerator = t == 0 ? k.inputCoefficient : preNumerator;
            const auto& table = *tables[t];
            const double bias = k.bias[(size_t) t], offset = k.offset[(size_t) t];
            for (int lane = 0; lane < 2; ++lane)
            {
                // Fixed pre-filter.
                const double p = numerator * (x[lane] + s.preX1[lane]) - prePole * s.preP1[lane];
                const double q = p - (preA1 * s.preQ1[lane] + preA2 * s.preQ2[lane]);
                const double a = preGain * (q + 2.0 * s.preQ1[lane] + s.preQ2[lane]);
                s.preX1[lane] = x[lane];
                s.preP1[lane] = p;
                s.preQ2[lane] = s.preQ1[lane];
                s.preQ1[lane] = q;

                // Triode with cathode feedback from its own last two outputs.
                const double f = c.feedbackGain[t] * (s.t1[lane] + s.t2[lane]) + c.feedbackPole[t] * s.f1[lane];
                const double v = table.lookup (a + f + bias) + offset;
                const double h = c.highPassGain * (v - s.t1[lane]) + c.highPassPole * s.h1[lane];
                s.f1[lane] = f;
                s.t2[lane] = s.t1[lane];
                s.t1[lane] = v;
                s.h1[lane] = h;
                x[lane] = h;
            }
            if (t < 2)
            {
                for (int lane = 0; lane < 2; ++lane)
                {
                    const double m = x[lane] * drive;
                    const double l = c.interGain[t] * (m + s.m1[lane]) + c.interPole * s.l1[lane];
                    s.m1[lane] = m;
                    s.l1[lane] = l;
                    x[lane] = l;
                }
            }
        }
        out[2 * n] = x[0] * level;
        out[2 * n + 1] = x[1] * level;
    }
}

//==============================================================================
AmpDistStage::AmpDistStage (const DistConstants& constants) : k (constants)
{
    targets.fill (std::numeric_limits<float>::quiet_NaN());
}

bool AmpDistStage::setGain (float x)
{
    if (x == lastGain)
        return false;
    lastGain = x;
    for (size_t b = 0; b < 4; ++b)
        targets[b] = std::pow (10.0f, k.slope[b] * x * 3.2f);
    return true;
}

void AmpDistStage::prepare (double sampleRate)
{
    rate = integerRate (sampleRate);
    for (int j = 0; j < 3; ++j)
    {
        auto& s = split[j];
        s.ct = prewarp (k.splitW[(size_t) j], rate);
        const double K = 1.0 / s.ct;
        s.c1 = 1.0 / (s.ct + 1.0);
        s.d = -(1.0 - s.ct) / (s.ct + 1.0);
        s.A1 = 2.0 * (1.0 - s.ct * s.ct);
        s.A2p = (s.ct - 1.0000000000000004) / K + 1.0;
        s.A0p = (s.ct + 1.0000000000000004) / K + 1.0;
        s.A2 = (s.ct - 1.0) / K + 1.0;
        s.A0 = (s.ct + 1.0) / K + 1.0;
        s.ct2 = s.ct * s.ct;
    }
    const double cLow = prewarp (k.lowBandW, rate), cOut = prewarp (interStageW, rate);
    lowC1 = 1.0 / (cLow + 1.0);
    lowD = (cLow - 1.0) / (cLow + 1.0);
    outC1 = 1.0 / (cOut + 1.0);
    outD = (cOut - 1.0) / (cOut + 1.0);

    std::memset (smoothed, 0, sizeof (smoothed));
    ch[0] = ch[1] = Channel {};
    lastGain = std::numeric_limits<float>::quiet_NaN();
    targets.fill (std::numeric_limits<float>::quiet_NaN());
}

void AmpDistStage::process (double** inputs, double** outputs, int numFrames)
{
    if (numFrames < 1)
        return;
    const double* in = inputs[0];
    double* out = outputs[0];
    double steps[4];
    for (int b = 0; b < 4; ++b)
        steps[b] = smoothingStep * (double) targets[(size_t) b];

    auto lp1 = [] (const Split& s, First& m, double x) { const double y = s.c1 * (x + m.x1) + s.d * m.y1; m.x1 = x; m.y1 = y; return y; };
    auto hp1 = [] (const Split& s, First& m, double x) { const double y = s.c1 * (s.ct * x - s.ct * m.x1) + s.d * m.y1; m.x1 = x; m.y1 = y; return y; };
    auto lp2 = [] (const Split& s, Second& m, double y) {
        const double w = y - (s.A1 * m.w1 + s.A2p * m.w2) / s.A0p;
        const double o = (w + 2.0 * m.w1 + m.w2) / s.A0p;
        m.w2 = m.w1; m.w1 = w; return o; };
    auto hp2 = [] (const Split& s, Second& m, double y) {
        const double w = y - (s.A1 * m.w1 + s.A2p * m.w2) / s.A0p;
        const double o = s.ct2 * (w - 2.0 * m.w1 + m.w2) / s.A0p;
        m.w2 = m.w1; m.w1 = w; return o; };
    auto ap = [] (const Split& s, Second& m, double u) {
        const double w = u - (s.A1 * m.w1 + s.A2 * m.w2) / s.A0;
        const double o = (s.A2 * w + s.A1 * m.w1) / s.A0 + m.w2;
        m.w2 = m.w1; m.w1 = w; return o; };

    const auto& s1 = split[0];
    const auto& s2 = split[1];
    const auto& s3 = split[2];

    for (int n = 0; n < numFrames; ++n)
    {
        for (int b = 0; b < 4; ++b)
            smoothed[b] = smoothing * smoothed[b] + steps[b];

        for (int side = 0; side < 2; ++side)
        {
            auto& m = ch[side];
            const double x = in[2 * n + side];

            const double high = ap (s1, m.apHighW1, ap (s2, m.apHighW2, hp2 (s3, m.hp3w3s, hp1 (s3, m.hp3w3, x))));
            const double low3 = lp2 (s3, m.lp3w3s, lp1 (s3, m.lp3w3, x));
            const double highMid = ap (s1, m.apHighMidW1, hp2 (s2, m.hp3w2s, hp1 (s2, m.hp3w2, low3)));
            const double low2 = lp2 (s2, m.lp3w2s, lp1 (s2, m.lp3w2, low3));
            const double lowMid = hp2 (s1, m.hp3w1s, hp1 (s1, m.hp3w1, low2));
            const double low = lp2 (s1, m.lp3w1s, lp1 (s1, m.lp3w1, low2));

            const double yH = shape (high * smoothed[3]);
            const double yHM = k.highMidWeight * shape (highMid * smoothed[2]);
            const double yLM = k.lowMidWeight * shape (lowMid * smoothed[1]);
            const double z = shape (low * smoothed[0]);
            const double yL = lowC1 * (z + m.lowPost.x1) + lowD * m.lowPost.y1;
            m.lowPost.x1 = z;
            m.lowPost.y1 = yL;

            const double sum = ((yH + yL) + yHM) + yLM;
            const double y = outC1 * (sum + m.out.x1) + outD * m.out.y1;
            m.out.x1 = sum;
            m.out.y1 = y;
            out[2 * n + side] = y;
        }
    }
}

//==============================================================================
namespace
{
template <typename T>
AmpDspWrapperBase::Ptr make() { return AmpDspWrapperBase::Ptr (new T()); }

struct StageMakers
{
    const char* name;
    AmpDspWrapperBase::Ptr (*tube)();
    AmpDspWrapperBase::Ptr (*dist)();
};

#define GORVANTH_AMP_MAKERS(Model) { #Model, &make<AmpDsp_##Model##_tube>, &make<AmpDsp_##Model##_dist> }
const StageMakers makers[] = {
    GORVANTH_AMP_MAKERS (AmericanAMP), GORVANTH_AMP_MAKERS (Armageddon), GORVANTH_AMP_MAKERS (BassAMP),
    GORVANTH_AMP_MAKERS (BritishAMP), GORVANTH_AMP_MAKERS (Flamethrower), GORVANTH_AMP_MAKERS (LaserGun),
    GORVANTH_AMP_MAKERS (MetalClean), GORVANTH_AMP_MAKERS (MetalSolo), GORVANTH_AMP_MAKERS (OverdriveBlue),
    GORVANTH_AMP_MAKERS (OverdriveRed), GORVANTH_AMP_MAKERS (OverdriveWhite), GORVANTH_AMP_MAKERS (OverdriveYellow),
    GORVANTH_AMP_MAKERS (SoftDistortion), GORVANTH_AMP_MAKERS (Wooden1), GORVANTH_AMP_MAKERS (Wooden2),
    GORVANTH_AMP_MAKERS (Wooden3),
};
#undef GORVANTH_AMP_MAKERS

const StageMakers& makersOf (int model)
{
    const char* name = ampModels()[(size_t) std::clamp (model, 0, numAmpModels - 1)].name;
    for (const auto& m : makers)
        if (std::strcmp (m.name, name) == 0)
            return m;
    return makers[0];
}
} // namespace

AmpDspWrapperBase::Ptr makeAmpTubeStage (int model) { return makersOf (model).tube(); }
AmpDspWrapperBase::Ptr makeAmpDistStage (int model) { return makersOf (model).dist(); }
} // namespace EffectRack
