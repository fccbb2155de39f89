#pragma once

// Run-time choice of the rack's AVX2/FMA loops. The libraries are built for baseline x86-64; the
// wide loops live in files compiled with -mavx2 -mfma on their own (some also in an AVX-512VL
// build) and run only where the processor has the instruction sets (and nobody switched them off).
// The environment variable GORVANTH_LOOPS, read once when the library loads, caps the choice for
// the whole process: "sse2" keeps every loop on its SSE2 form, "avx2" the wide loops on their AVX2
// builds (what a processor without AVX-512 runs); any other value or none lets the processor decide.
namespace EffectRack::WideLoops
{
/** True when the processor has AVX2 and FMA and allow (false) was not called. */
bool inUse() noexcept;

/** Allows the wide loops where the processor has them (the default), or keeps every loop on its
    SSE2 form (tests compare the two). Any thread; a block in progress finishes on its loop. */
void allow (bool allowed) noexcept;

/** True when inUse() and the processor also has AVX-512F and AVX-512VL, and allowAvx512 (false)
    was not called: the loops that have an AVX-512VL build (the same source, 32 vector registers)
    run it. */
bool avx512InUse() noexcept;

/** Allows the AVX-512VL builds where the processor has them (the default), or keeps the wide
    loops on their AVX2 builds (tests and benchmarks compare the two). */
void allowAvx512 (bool allowed) noexcept;

/** The loop set in use now: "AVX-512VL", "AVX2/FMA" or "SSE2" (for benchmarks' headers). */
const char* name() noexcept;
} // namespace EffectRack::WideLoops
