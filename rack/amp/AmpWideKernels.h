#pragma once

// The AMP's hot loops for processors with AVX2 and FMA, chosen at run time through
// WideLoops::inUse (the library is built for baseline x86-64; AmpWideKernels.cpp alone is
// compiled with -mavx2 -mfma, and AmpWideKernels512.cpp, the same source, with AVX-512VL too). This header and that file include nothing with inline functions
// of external linkage, so no AVX2 copy of a shared inline function can reach the rest of the
// program.
//
// The wide loops compute what the SSE2 loops of AmpStages.cpp compute, with fused multiply-adds,
// reciprocals in place of divisions (folded into the filters' coefficients), reassociated sums
// and the distortion shapers' mean worked without ordering the span's ends: the results differ
// by float rounding only (bound in AmpGoldenTests.cpp and docs/rack-amp.md).

namespace EffectRack::AmpWide
{
/** Memories of one triode section, one lane per channel (left, right). */
struct alignas (16) TubeSectionMemory
{
    double preX1[2], preP1[2], preQ1[2], preQ2[2];   // pre-filter
    double t1[2], t2[2], f1[2], h1[2];               // triode outputs, feedback, coupling high-pass
    double m1[2], l1[2];                             // inter-stage (sections 1 and 2)
    double g1[2];                                    // last grid position (entries from -5 V)
};

/** Everything the tube loop reads: section t's pre-filter numerator, feedback, table and the
    shared filter constants. */
struct TubeConstantsView
{
    double numerator[3], feedbackGain[3], feedbackPole[3], bias[3], interGain[2];
    double prePole, preA1, preA2, preGain, highPassGain, highPassPole, interPole;
    double smoothing, levelStep, driveStep;
    const double* tables[3];   ///< TriodeSlopeTable entries: (value + offset, slope) at grid points 0..1999
    const double* values[3];      ///< TriodeTable values (without the offset), for the mean over a frame's span
    const double* integrals[3];   ///< TriodeTable integral
    const double* meanEntries[3]; ///< TriodeTable meanEntries (32-byte aligned)
    double offset[3];
    bool curveMean;               ///< each triode outputs the mean of its curve over the frame's span (AmpTubeStage)
};

/** The three-triode loop over numFrames interleaved stereo frames (in place allowed). */
void runTube (const TubeConstantsView& k, TubeSectionMemory (&sections)[3], double& level, double& drive,
              const double* in, double* out, int numFrames) noexcept;

/** Memories of the distortion stage's filters, both channels (left lane first). The high-pass
    and low-pass of a split sit side by side, as the wide loop runs them together. */
struct alignas (32) DistMemory
{
    double first[3][2][2][2];    ///< [split 3, 2, 1][x1, y1][high-pass, low-pass][lane]
    double second[3][2][2][2];   ///< [split 3, 2, 1][w1, w2][high-pass, low-pass][lane]
    double allPass[3][2][2];     ///< [high through split 2, high through split 1, high-mid through split 1][w1, w2][lane]
    double lowPost[2][2], outPost[2][2];   ///< [x1, y1][lane]
    double shaperIn[4][2];       ///< the shapers' last inputs: [high, high-mid, low-mid, low][lane]
};

/** The distortion stage's constants, per split (index 0 = split 1), and the band smoothing. */
struct DistConstantsView
{
    double ct[3], c1[3], d[3], A1[3], A2p[3], A0p[3], A2[3], A0[3], ct2[3];
    double lowC1, lowD, outC1, outD, highMidWeight, lowMidWeight, smoothing;
    double steps[4];
};

/** The four-band loop over numFrames interleaved stereo frames (in place allowed). */
void runDist (const DistConstantsView& k, DistMemory& m, double (&smoothed)[4], const double* in, double* out,
              int numFrames) noexcept;

/** The speaker response as a direct convolution of both channels, 16 outputs each: out[j] = the
    sum over m < taps of kernel[m] x window[m + j], j = 0..15 (taps a multiple of 16; the windows
    64-byte aligned and read up to taps + 16 floats). At the rack's 16-frame calls this takes about
    a third of the partitioned FFT convolution's time for the AMP's response lengths. */
void runResponse (const float* kernel, int taps, const float* windowLeft, const float* windowRight, float* outLeft,
                  float* outRight) noexcept;

/** The speaker response's later partitions: acc = the sum over p < parts of spectra[p] x
    inputs[slot - p (mod parts)], complex products of interleaved (re, im) values, `floats` floats
    per spectrum (a multiple of 16; every pointer 64-byte aligned). */
void accumulateSpectra (const float* spectra, const float* inputs, int parts, int slot, int floats, float* acc) noexcept;

/** The same loops built for AVX-512VL (AmpWideKernels512.cpp), where WideLoops::avx512InUse: the
    tube and distortion loops still on 256-bit vectors (the distortion loop gains the 32
    registers), the response on 512-bit ones. The tube and distortion loops give the AVX2 builds'
    bits. */
namespace Avx512
{
void runTube (const TubeConstantsView& k, TubeSectionMemory (&sections)[3], double& level, double& drive,
              const double* in, double* out, int numFrames) noexcept;
void runDist (const DistConstantsView& k, DistMemory& m, double (&smoothed)[4], const double* in, double* out,
              int numFrames) noexcept;
void runResponse (const float* kernel, int taps, const float* windowLeft, const float* windowRight, float* outLeft,
                  float* outRight) noexcept;
void accumulateSpectra (const float* spectra, const float* inputs, int parts, int slot, int floats, float* acc) noexcept;
} // namespace Avx512
} // namespace EffectRack::AmpWide
