#pragma once

#include "TriodeTables.h"

#include <array>

namespace EffectRack
{
/** The constants of one tube stage. Bias and offset are both *added*: the grid voltage is the
    filtered input plus feedback plus `bias[k]`, the triode output is its table value plus
    `offset[k]` (so a resting triode sits near 0 V after the offset). */
struct TubeConstants
{
    double inputCoefficient;        ///< numerator of the first pre-filter section (0.9302847925323914 x pre-gain)
    std::array<double, 3> feedbackW; ///< pi x cutoff of the cathode feedback low-passes
    double interStageGain1, interStageGain2;
    std::array<double, 3> bias;
    std::array<double, 3> offset;
    std::array<TriodeTableSpec, 3> tables;
    std::array<float, 4> levelCurve; ///< output-level curve at settings 0.25, 0.5, 0.75 and 1 (0 at 0)
    float levelRangeDb;             ///< level at curve position 1 relative to position 0
    float levelOffsetDb;            ///< level at curve position 0
};

/** The constants of one distortion stage. */
struct DistConstants
{
    std::array<float, 4> slope;     ///< band gain = 10^(slope x setting x 3.2), band 1 lowest
    std::array<double, 3> splitW;   ///< pi x the three crossover frequencies, ascending
    double lowBandW;                ///< pi x the cutoff of the low band's low-pass
    double lowMidWeight, highMidWeight;
};

/** The passive tone stack's component row and fixed knob positions (0..1). */
struct ToneStackSettings
{
    int componentSet;
    double treble, middle, bass;
};

/** One amplifier model, in the order of the model choice. */
struct AmpModel
{
    const char* name;
    TubeConstants tube;
    DistConstants dist;
    bool runsDistortion;
    ToneStackSettings toneStack;
    std::array<float, 4> bandOffsetDb; ///< added to the user's four equaliser band gains
    float outputLevelDb;
};

inline constexpr int numAmpModels = 16;

/** The sixteen models, index = the model choice (0 "Armageddon" .. 15 "BassAMP"). */
const std::array<AmpModel, numAmpModels>& ampModels();

/** Index of a model by name, -1 when unknown. */
int ampModelIndex (const char* name);
} // namespace EffectRack
