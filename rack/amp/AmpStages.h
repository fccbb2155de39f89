#pragma once

#include <algorithm>

#include "AmpModels.h"
#include "AmpWideKernels.h"

#include <juce_core/juce_core.h>

namespace EffectRack
{
/** One non-linear stage of an amplifier model. Call order: prepare (rate), setGain, then any
    number of setGain / process pairs. process works on interleaved stereo doubles, in place
    allowed, allocates nothing and keeps every memory between calls; prepare clears them. */
class AmpDspWrapperBase : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AmpDspWrapperBase>;

    ~AmpDspWrapperBase() override = default;

    /** Gain setting 0..1. False (and nothing changes) when it equals the last one taken; the first
        call after prepare always takes effect. */
    virtual bool setGain (float value) = 0;

    /** Takes gain setting 0..1 at once: the smoothed gains stand on the setting's own values from
        the next frame on (for a copy of the stage that is faded in, or a muted one). */
    virtual void jumpGain (float value) = 0;

    /** Computes every rate-dependent coefficient and clears all memories and smoothers. The rate is
        truncated to an integer and clamped to 1..1,920,000; designed frequencies are kept below
        0.45 x that rate. */
    virtual void prepare (double sampleRate) = 0;

    /** Processes numFrames interleaved stereo frames from inputs[0] into outputs[0]. */
    virtual void process (double** inputs, double** outputs, int numFrames) = 0;

    /** The clamped integer rate of the last prepare (the one the coefficients use). */
    static int integerRate (double sampleRate) noexcept;

    /** 1 / tan (w / rate), with w kept below pi x 0.45 x rate. */
    static double prewarp (double w, int rate) noexcept;

protected:
    float lastGain = std::numeric_limits<float>::quiet_NaN();
};

/** The three-triode preamplifier stage, run on the oversampled signal. */
class AmpTubeStage : public AmpDspWrapperBase
{
public:
    explicit AmpTubeStage (const TubeConstants& constants);

    bool setGain (float value) override;
    void jumpGain (float value) override;
    void prepare (double sampleRate) override;
    void process (double** inputs, double** outputs, int numFrames) override;

    float getDriveTarget() const noexcept { return driveTarget; }
    float getLevelTarget() const noexcept { return levelTarget; }

    /** Output-level curve position (0..1) for a gain setting. */
    float levelCurvePosition (float value) const noexcept;

    /** From this stage rate on (four times 44.1 kHz), each triode outputs per frame the mean of
        its curve over the straight line from its last grid voltage to the new one (first-order
        antiderivative anti-aliasing, from TriodeTable::integral), in place of the curve at the
        new grid voltage. Driven hard, the triodes clip as sharply as any shaper, and the
        harmonics of those edges folded back between a high note's harmonics even at four times
        the host rate; the mean over each frame's span smooths every edge over the frame. For a
        small signal the mean is that of two frames, about -0.12 dB per triode at 10 kHz at
        192 kHz, so below this rate (where it would take up to 2 dB per triode) the triodes
        read their curve as it is. */
    static constexpr int curveMeanFromRate = 176400;

    /** Whether the triodes take the mean over each frame's span (set by prepare from the rate;
        tests switch it after prepare to compare both forms). */
    bool usesCurveMean() const noexcept { return curveMean; }
    void setCurveMean (bool on) noexcept { curveMean = on; }

private:
    struct Coefficients
    {
        double feedbackGain[3], feedbackPole[3];
        double highPassGain, highPassPole;
        double interGain[2], interPole;
    };
    /** Memories of one triode section, one lane per channel (left, right); the same layout for
        the SSE2 and the wide loop. */
    using Section = AmpWide::TubeSectionMemory;

    /** Puts section t's memories at its operating point at rest (called by prepare). */
    void startAtRest (int t);

    TubeConstants k;
    const TriodeTable* tables[3];
    const TriodeSlopeTable* slopeTables[3];   ///< the same tables with the offsets, for the wide loop
    Coefficients c {};
    Section sections[3] {};
    double level = 0.0, drive = 0.0;
    float levelTarget = 0.0f, driveTarget = 0.0f;
    int rate = 1;
    bool curveMean = false;
};

/** The four-band soft-clipping stage, run at the effect's oversampled rate. */
class AmpDistStage : public AmpDspWrapperBase
{
public:
    explicit AmpDistStage (const DistConstants& constants);

    bool setGain (float value) override;
    void jumpGain (float value) override;
    void prepare (double sampleRate) override;
    void process (double** inputs, double** outputs, int numFrames) override;

    float getBandTarget (int band) const noexcept { return targets[(size_t) band]; }

    /** The band shaper's curve: z limited to -1..1, then v (1 - v^2 / 3); within +-2/3. */
    static double shape (double z) noexcept
    {
        const double v = z < -1.0 ? -1.0 : (z > 1.0 ? 1.0 : z);
        return v * (1.0 - v * v * 0.3333333333333333);
    }

    /** What a band's shaper outputs for a frame: the mean of shape() over the straight line from
        the band's last input a to its new input b (first-order antiderivative anti-aliasing).
        At full drive a band is driven tens of dB past its limit and flips between -2/3 and +2/3
        within a fraction of a frame: shaped frame by frame, those steps carried harmonics far
        beyond half the rate, which folded back between the note's harmonics even at four times
        the host rate. The mean of the curve over each frame's span smooths every step over the
        frame; for inputs that move little it is shape() itself. Worked per region of the curve
        (below -1, the cubic, above 1), so it needs no threshold and loses no precision when a
        and b are close: mean = (Lin m + 2/3 (Lup - Ldown)) / (Lin + Lup + Ldown), m the cubic's
        mean over its part [p, q] of the span, (p + q) (1/2 - (p^2 + q^2) / 12); a == b gives
        shape (a). The SSE2 and wide loops compute it in this order. */
    static double shapeMean (double a, double b) noexcept
    {
        const double lo = a < b ? a : b, hi = a < b ? b : a;
        const auto clamp1 = [] (double z) { return z < -1.0 ? -1.0 : (z > 1.0 ? 1.0 : z); };
        const double p = clamp1 (lo), q = clamp1 (hi);
        const double lengthIn = q - p;
        const double lengthUp = std::max (0.0, hi - std::max (lo, 1.0));
        const double lengthDown = std::max (0.0, std::min (hi, -1.0) - lo);
        const double m = (q + p) * (0.5 - (q * q + p * p) * (1.0 / 12.0));
        const double total = lengthIn + lengthUp + lengthDown;
        return total > 0.0 ? (lengthIn * m + (2.0 / 3.0) * (lengthUp - lengthDown)) / total : m;
    }

private:
    struct Split
    {
        double ct, c1, d, A1, A2p, A0p, A2, A0, ct2;
    };

    DistConstants k;
    Split split[3] {};
    double lowC1 = 0, lowD = 0, outC1 = 0, outD = 0;
    std::array<float, 4> targets {};
    double smoothed[4] {};
    AmpWide::DistMemory memory {};   ///< every filter memory, both channels (SSE2 and wide loop)
    int rate = 1;
};

/** The stage classes of every model, by the model's name. */
#define GORVANTH_AMP_STAGE_CLASSES(Model) \
    class AmpDsp_##Model##_tube : public AmpTubeStage { public: AmpDsp_##Model##_tube() : AmpTubeStage (ampModels()[(size_t) ampModelIndex (#Model)].tube) {} }; \
    class AmpDsp_##Model##_dist : public AmpDistStage { public: AmpDsp_##Model##_dist() : AmpDistStage (ampModels()[(size_t) ampModelIndex (#Model)].dist) {} };
GORVANTH_AMP_STAGE_CLASSES (AmericanAMP)
GORVANTH_AMP_STAGE_CLASSES (Armageddon)
GORVANTH_AMP_STAGE_CLASSES (BassAMP)
GORVANTH_AMP_STAGE_CLASSES (BritishAMP)
GORVANTH_AMP_STAGE_CLASSES (Flamethrower)
GORVANTH_AMP_STAGE_CLASSES (LaserGun)
GORVANTH_AMP_STAGE_CLASSES (MetalClean)
GORVANTH_AMP_STAGE_CLASSES (MetalSolo)
GORVANTH_AMP_STAGE_CLASSES (OverdriveBlue)
GORVANTH_AMP_STAGE_CLASSES (OverdriveRed)
GORVANTH_AMP_STAGE_CLASSES (OverdriveWhite)
GORVANTH_AMP_STAGE_CLASSES (OverdriveYellow)
GORVANTH_AMP_STAGE_CLASSES (SoftDistortion)
GORVANTH_AMP_STAGE_CLASSES (Wooden1)
GORVANTH_AMP_STAGE_CLASSES (Wooden2)
GORVANTH_AMP_STAGE_CLASSES (Wooden3)
#undef GORVANTH_AMP_STAGE_CLASSES

/** New stage objects of model m (model choice order). Allocates: not on the audio thread. */
AmpDspWrapperBase::Ptr makeAmpTubeStage (int model);
AmpDspWrapperBase::Ptr makeAmpDistStage (int model);
} // namespace EffectRack
