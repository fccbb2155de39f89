#pragma once

#include <cstddef>

/** Allocates `len` bytes aligned to `alignment` (a power of two; DSP buffers use 16, the plug-in's
    scratch block 64) from the general heap. The 16 bytes before the result hold the offset back
    to the allocation's start (int32 at R - 16) and len (int64 at R - 8). Returns null for len 0;
    throws std::bad_alloc when the heap refuses, the size overflows or alignment is not a power
    of two. Not for the audio thread. */
void* alignedMalloc (std::size_t len, std::size_t alignment);

/** Frees a block from alignedMalloc; null does nothing. */
void alignedFree (void* block) noexcept;

/** The len given to alignedMalloc for a block. */
std::size_t alignedBlockSize (const void* block) noexcept;
