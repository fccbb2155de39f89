#pragma once

// The AVX2/FMA loop of the oversampling filters (CrossFixedIIR), chosen at run time through
// WideLoops::inUse, and its AVX-512VL build (WideLoops::avx512InUse). CrossFixedIIRWide.cpp is
// compiled with -mavx2 -mfma, CrossFixedIIRWide512.cpp (the same source) with AVX-512VL added;
// this header and that file include nothing with inline functions of external linkage, so no
// AVX copy of a shared inline function can reach the rest of the program.

namespace EffectRack::IirWide
{
/** One section: y = x + b1 x1 + x2 - a1 y1 - a2 y2, output y x gain. */
struct Section
{
    double b1, a1, a2, gain;
};

/** One section's memories, one lane per channel (left, right). */
struct alignas (16) Memory
{
    double x1[2], x2[2], y1[2], y2[2];
};

/** Runs the five sections over numFrames interleaved stereo frames in place. The same filter as
    CrossFixedIIR::process, rounded differently (fused multiply-adds, the sum reassociated). The
    memories are held divided by the product of the gains before each section (the SSE2 loop's memories
    are not): CrossFixedIIR turns them from one form into the other when the loop changes. */
void run (const Section (&sections)[5], Memory (&memories)[5], double* frames, int numFrames) noexcept;

namespace Avx512
{
/** The same loop built for AVX-512VL: 32 vector registers let it run all five sections in one
    pass. The same bits as IirWide::run. */
void run (const Section (&sections)[5], Memory (&memories)[5], double* frames, int numFrames) noexcept;
} // namespace Avx512
} // namespace EffectRack::IirWide
