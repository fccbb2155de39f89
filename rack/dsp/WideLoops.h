#pragma once

// Run-time choice of the rack's AVX2/FMA loops. The libraries are built for baseline x86-64; the
// wide loops live in files compiled with -mavx2 -mfma on their own and run only where the
// processor has both instruction sets (and nobody switched them off).
namespace EffectRack::WideLoops
{
/** True when the processor has AVX2 and FMA and allow (false) was not called. */
bool inUse() noexcept;

/** Allows the wide loops where the processor has them (the default), or keeps every loop on its
    SSE2 form (tests compare the two). Any thread; a block in progress finishes on its loop. */
void allow (bool allowed) noexcept;
} // namespace EffectRack::WideLoops
