#pragma once

// A resampler read window over a plain array, for tests and benchmarks.

#include <cstdint>

namespace gvn::test
{
/** Reads source frames from an array; frame0 points at source frame 0, and callers leave
    enough silence before it (they use 64 frames) for the kernel's left half. */
struct ArrayWindow
{
    const float* frame0;
    const float* getReadPointer (std::int64_t position) const noexcept { return frame0 + position; }
};
} // namespace gvn::test
