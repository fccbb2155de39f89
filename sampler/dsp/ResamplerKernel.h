#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace qrm::Resampler
{
/** Writes one windowed-sinc kernel row of 2 halfOrder + 2 taps, centred on tap halfOrder + shift.

    Tap i sits at t = i - halfOrder - shift source frames from the centre; its value is
    sinc(2 pi cutoffHz t / 48000) times a Blackman-Harris window spanning |t| <= halfOrder + 1/2,
    that is 2 halfOrder + 1 frames wide (not 2 halfOrder: the outer taps keep a small weight; zero
    outside), and the taps are divided by their sum so the row sums to 1. The last tap is
    the first padding column of a kernel table: it is non-zero only for shifts above one half.
    Nothing is written when halfOrder < 1. */
void windowedSinc (float* out, double cutoffHz, int halfOrder, double shift) noexcept;

/** The cut-off of the kernels at a running rate: min(rate / 48000, 1) x 13000 Hz. */
double cutoffForRate (double rate) noexcept;

/** One polyphase interpolation kernel.

    The table holds 2 x phases rows of `stride` floats: row 2w is the kernel for the fractional
    position w / phases, row 2w + 1 the difference to the kernel for (w + 1) / phases. For a
    fractional reading position f the coefficients are row 2h + l x row 2h+1, h = floor(f P),
    l = f P - h; tap j multiplies the source frame at integer position + 1 + j. The kernel
    for f is centred on tap halfOrder + f, so every output frame lies a fixed 1 + halfOrder
    frames behind the reading position. */
class Kernel
{
public:
    Kernel() = default;

    /** Rebuilds the table for a running rate (allocates; must not run on the audio thread). */
    void prepare (int halfOrder, int phases, double rate);

    /** Row r of the table (r = 2w: kernel of phase w, r = 2w + 1: its difference row). */
    const float* row (int r) const noexcept { return table.get() + (std::size_t) r * (std::size_t) stride; }

    bool isReady() const noexcept { return table != nullptr; }

    int taps = -1;             ///< 2 x halfOrder + 1
    int halfOrder = -1;
    int stride = -1;           ///< taps rounded up to a multiple of 4; the extra columns pad the table
    int phases = -1;
    float referenceRate = -1.0f;
    float rate = -1.0f;
    float rateRatio = -1.0f;   ///< 48000 / rate

private:
    struct FreeDeleter { void operator() (float* p) const noexcept { std::free (p); } };
    std::unique_ptr<float[], FreeDeleter> table;
};

/** The shape of one resample level. */
struct LevelShape
{
    int halfOrder;
    int phases;
};

/** Half order and phase count of resample levels 0 to 6. */
inline constexpr std::array<LevelShape, 7> levelShapes { { { 3, 8 }, { 3, 64 }, { 7, 64 }, { 9, 64 },
                                                            { 15, 64 }, { 15, 128 }, { 15, 256 } } };

/** The default resample level, also used for any stored level outside 0 to 6. */
inline constexpr int defaultLevel = 4;

/** The seven kernels of increasing quality and the resample level that picks one for every voice. */
class KernelGroup
{
public:
    KernelGroup() = default;

    /** Rebuilds all seven kernels for a running rate, in level order (allocates). */
    void prepareKernels (double rate);

    /** Stores a resample level; a value outside 0 to 6 becomes 4. */
    void setResampleLevel (int level) noexcept;

    /** The resample level, read with a full fence. */
    int getResampleLevel() const noexcept { return level.load (std::memory_order_seq_cst); }

    /** The kernel of a level (0 to 6). */
    const Kernel& getKernel (int lvl) const noexcept { return kernels[(std::size_t) lvl]; }

    /** The kernel chosen by the current resample level. */
    const Kernel& currentKernel() const noexcept { return kernels[(std::size_t) getResampleLevel()]; }

    /** Parses the text of the resample-level settings file: an integer 0 to 6, else 4. */
    static int parseLevelText (const char* text) noexcept;

private:
    std::array<Kernel, 7> kernels;
    std::atomic<int> level { defaultLevel };
};

/** The largest step of the reading position per output frame (source frames): pitch x step
    base above it is taken as this. Far above any playable pitch, low enough that a block never
    asks the history window for more than a few refills per output frame. */
inline constexpr double maxStepFrames = 64.0;

/** A reading position in the source: integer frame and fraction in [0, 1). */
struct ReadPosition
{
    std::int64_t integer = 0;
    float fraction = 0.0f;

    /** Advances by `frames` source frames (carried into the integer part); a step that is NaN or
        not positive leaves the position, one above maxStepFrames moves it by maxStepFrames. */
    void advance (double frames) noexcept;
};

/** True when the 32-tap kernels (levels 4-6) run their AVX2/FMA loop: the processor has both
    and nothing switched the loop off. The result differs from the SSE2 loop by float rounding
    only (fused multiply-adds, eight partial sums). */
bool wideKernelInUse() noexcept;

/** Lets the 32-tap kernels use their AVX2/FMA loop where the processor has it (the default), or
    keeps them on the SSE2 loop (for tests and comparisons). Any thread. */
void allowWideKernel (bool allowed) noexcept;

/** Interpolates `count` output frames through `kernel` from a source window, advancing the
    reading position by pitch[i] x stepBase after frame i (a step that is NaN or not positive
    does not move it, one above maxStepFrames moves it by maxStepFrames). The window gives
    getReadPointer (integer position + 32) and the taps read the 31 frames before it and that
    frame (frames integer position + 1 .. integer position + 32). The inner loop is specialised
    on the table stride (8, 16, 20, 32 and any multiple of 4); all compute the same sum (stride
    32 through the AVX2/FMA loop where wideKernelInUse(), to within float rounding). */
template <typename Window>
void resample (const Kernel& kernel, Window& window, ReadPosition& position,
               const float* pitch, double stepBase, float* out, int count) noexcept;

/** The same interpolation written plainly, one tap at a time (the reference of the tests). */
template <typename Window>
void resampleScalar (const Kernel& kernel, Window& window, ReadPosition& position,
                     const float* pitch, double stepBase, float* out, int count) noexcept;
} // namespace qrm::Resampler

#include "ResamplerKernel.inl"
