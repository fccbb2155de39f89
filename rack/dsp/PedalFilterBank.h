#pragma once

#include <emmintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

/** The tone-shaping block of the drive pedals: eight second-order sections run in series, each a
    high-pass, band-pass, low shelf, high shelf, peaking or low-pass filter with its own
    frequency, Q and gain.

    The pedal writes the sections' settings whenever it likes (audio thread), through section()
    or write(); every process() call redesigns each enabled section and glides the running
    coefficients towards the new design over 512 samples, so setting changes never jump (a
    section whose glide has finished and whose settings are unchanged keeps its coefficients: the
    redesign would give the same; and when no section was written since a call that found them
    all so, the bank does not look at them at all). Designed frequencies lie in 21 Hz .. 0.45 x the rate. A stage whose memory turns
    non-finite (a NaN or infinite input sample) starts the next call from a clear state. Samples are processed in
    single precision, four at a time from a precomputed 4 x 8 matrix per stage; callers hand
    buffers padded to whole groups of four (the chain's work buffers are).

    Life cycle: create() in the pedal's constructor, prepare() in its prepare, reset() in its
    reset, process() per block and channel, destroy() in its destructor. Nothing allocates after
    create(). */
class PedalFilterBank
{
public:
    /** Section types. Any value other than 1 to 5 designs a low-pass (0 is the usual one). */
    enum Type : int { lowPass = 0, highPass = 1, bandPass = 2, lowShelf = 3, highShelf = 4, peaking = 5 };

    static constexpr int numSections = 8;
    static constexpr int glideLength = 512;

    /** Designed frequencies are clamped to at least 21 Hz and at most this share of the rate:
        a section at or near the Nyquist frequency puts poles on the unit circle. */
    static constexpr double maxFrequencyRatio = 0.45;

    /** One coefficient block: vectors 0-3 the contributions of u3, u2, u1, u0 to the outputs
        y0..y3 of a group, 4-7 those of u[-1], u[-2], y[-1], y[-2], vector 8 the gain g (x4). */
    using CoefficientBlock = std::array<std::array<float, 4>, 9>;

    /** g (1 + m1 z^-1 + m2 z^-2) / (1 + d1 z^-1 + d2 z^-2), in single precision. */
    struct StageRecord
    {
        float g = 1.0f, m1 = 0.0f, m2 = 0.0f, d1 = 0.0f, d2 = 0.0f;
    };

    /** The second-order stage of a section: state, the three coefficient blocks and the glide. */
    struct alignas (16) Stage
    {
        // What every call reads first (memory, target, glide), then what only glides read.
        std::array<float, 4> state {};   ///< u[-1], u[-2], y[-1], y[-2]
        CoefficientBlock target {};
        int glidePosition = glideLength;
        CoefficientBlock start {};
        CoefficientBlock current {};
    };

    /** One section. The pedal writes type, order, enabled, bypassed, frequency (alias cutoff), Q
        and gain; the rest belongs to the bank. */
    struct alignas (16) Section
    {
        int activeStages = 0;            ///< 1 once designed
        int type = peaking;
        int order = 2;                   ///< 2: the closed-form biquads; 1: first-order low/high-pass
        bool bypassed = false;           ///< designed but not run
        bool enabled = true;             ///< false: neither designed nor run
        union
        {
            double frequency = 1000.0;   ///< Hz: centre or corner frequency
            double cutoff;               ///< the same field under the name the pedals use
        };
        double Q = 10.0;
        double gain = 0.0;               ///< dB: shelves and peaking
        double sampleRate = 48000.0;

        /** The settings of the last design (the bank's own bookkeeping): a section whose glide
            has finished and whose settings still equal these is not designed again, which
            gives the same coefficients without the cost. */
        struct Designed
        {
            int type = -1, order = -1;
            double frequency = 0.0, Q = 0.0, gain = 0.0, sampleRate = 0.0;
        } designed;

        bool settingsMatchDesign() const noexcept
        {
            // Every call of every bank asks this of every section: the four frequencies, Qs, gains
            // and rates compared two at a time (equal as numbers, as ==: a NaN never matches).
            const __m128d live0 = _mm_loadu_pd (&frequency), live1 = _mm_loadu_pd (&gain);
            const __m128d design0 = _mm_loadu_pd (&designed.frequency), design1 = _mm_loadu_pd (&designed.gain);
            const int same = _mm_movemask_pd (_mm_and_pd (_mm_cmpeq_pd (live0, design0), _mm_cmpeq_pd (live1, design1)));
            return (same == 3) & (designed.type == type) & (designed.order == order);
        }

        Stage stage;   ///< after the settings, so that a call's checks and its kernel read one run of memory
    };
    static_assert (offsetof (Section, Q) == offsetof (Section, frequency) + 8 && offsetof (Section, gain) == offsetof (Section, Q) + 8
                       && offsetof (Section, sampleRate) == offsetof (Section, gain) + 8,
                   "settingsMatchDesign reads frequency, Q, gain and sample rate as two pairs");
    static_assert (offsetof (Section::Designed, Q) == offsetof (Section::Designed, frequency) + 8
                       && offsetof (Section::Designed, gain) == offsetof (Section::Designed, Q) + 8
                       && offsetof (Section::Designed, sampleRate) == offsetof (Section::Designed, gain) + 8,
                   "settingsMatchDesign reads the designed frequency, Q, gain and sample rate as two pairs");

    /** A new bank with default sections (identity stages, glide complete). Throws std::bad_alloc. */
    static PedalFilterBank* create();

    /** Frees a bank; null is ignored. */
    static void destroy (PedalFilterBank* bank) noexcept;

    /** Sets every section's rate and designs each of them, enabled or not. */
    void prepare (double sampleRate) noexcept;

    /** Clears every stage's state and finishes its glide (start and current take the target). */
    void reset() noexcept;

    /** Filters `count` samples in place through sections 0 to 7 (whole groups of four; the
        buffer must hold count rounded up to a multiple of 4). 16-byte aligned samples. */
    void process (float* samples, int count) noexcept;

    /** How settled sections (no glide running) are computed: one after another with each one's
        coefficients and memory held in registers over the buffer (the default), or by the stage
        routine that also glides (the reference; gliding sections always run so). Both give the
        same results to the bit. */
    enum class Kernel { inRegisters, stageByStage };

    /** process() with a chosen kernel (tests and benchmarks). */
    void process (float* samples, int count, Kernel kernel) noexcept;

    /** How processPair runs two settled banks: both channels in one 256-bit register (AVX, when
        the processor has it: the default), or one channel after the other (SSE, any x86-64).
        processTwoPairs also runs four channels in one 512-bit register (AVX-512, the default
        where the processor has it); processPair runs avx512 as avx. */
    enum class PairKernel { automatic, sse, avx, avx512 };

    /** The coefficients of settled banks in lane order (one channel per 128-bit lane), kept by
        the caller from call to call: processPair and processTwoPairs gather them again only
        after one of the banks looked at its sections again (a write, prepare or reset). */
    struct LaneCache
    {
        alignas (64) float lanes[numSections * 9 * 16];
        const PedalFilterBank* banks[4] {};
        std::uint64_t stamps[4] {};
        int width = 0;
    };

    /** Filters two channels at once: `left` through bank `a`, `right` through bank `b` (distinct
        banks; buffers as for process()). The results are those of a.process (left, count) and
        then b.process (right, count) to the bit; when both banks are settled and run the same
        number of sections and the buffers differ, the AVX kernel filters both channels with one
        instruction stream. `cache` (optional) is this pair's own. */
    static void processPair (PedalFilterBank& a, PedalFilterBank& b, float* left, float* right, int count,
                             PairKernel kernel = PairKernel::automatic, LaneCache* cache = nullptr) noexcept;

    /** Two channel pairs at once: x[0] through `a`, x[1] through `b`, y[0] through `c`, y[1]
        through `d` (four distinct banks, four distinct buffers as for process()). The results are
        those of processPair (a, b, x...) and processPair (c, d, y...) to the bit. With AVX-512 and
        all four banks settled, the sections both pairs run (the first min (na, nc)) filter the
        four channels in one instruction stream, and the longer pair's remaining sections run as
        a pair. Two-path pedals (Brit800, Voc30) run their two paths' banks so. */
    static void processTwoPairs (PedalFilterBank& a, PedalFilterBank& b, float* const* x, PedalFilterBank& c, PedalFilterBank& d,
                                 float* const* y, int count, PairKernel kernel = PairKernel::automatic,
                                 LaneCache* cache = nullptr) noexcept;

    /** Whether this processor runs `kernel` (automatic and sse always; avx on processors and
        systems with AVX, avx512 on those with AVX-512F); processPair and processTwoPairs fall
        back to the next narrower kernel otherwise. */
    static bool hasPairKernel (PairKernel kernel) noexcept;

    /** Designs a section from its settings and starts a glide from its current coefficients. */
    static void designSection (Section& section) noexcept;

    /** The stage record a section's settings give (clamps applied), for tests and displays. */
    static StageRecord designRecord (const Section& section) noexcept;

    /** The coefficient block of a stage record. */
    static CoefficientBlock blockFor (const StageRecord& record) noexcept;

    /** A section for writing: the next call looks at every section's settings again. */
    Section& section (int index) noexcept
    {
        settingsKnown = false;
        return sections[(std::size_t) index];
    }
    const Section& section (int index) const noexcept { return sections[(std::size_t) index]; }

    /** Writes one setting of a section (for example &Section::gain); the next call looks at the
        sections again only when the value differs from the one held (a NaN always does). Pedals
        that write their knob-driven settings every block use this, so that a bank whose sections
        are settled and unchanged skips its per-call checks. */
    void write (int index, double Section::* setting, double value) noexcept
    {
        double& held = sections[(std::size_t) index].*setting;
        if (! (held == value))
        {
            held = value;
            settingsKnown = false;
        }
    }

    PedalFilterBank (const PedalFilterBank&) = delete;
    PedalFilterBank& operator= (const PedalFilterBank&) = delete;

private:
    PedalFilterBank();
    static void runStage (Stage& stage, float* samples, int count) noexcept;

    /** Starts a section's glide again from its current coefficients towards its target. */
    static void restartGlide (Section& section) noexcept;

    /** Designs what needs it and lists the running stages in order in `running`/`runningCount`
        (`gliding`: whether any of them glides). When the last call found every section settled
        and nothing was written, prepared or reset since, the list stands as it is. */
    void collectStages() noexcept;
    static void runCollected (Stage* const* running, int n, bool gliding, float* samples, int count, Kernel kernel) noexcept;

    /** The eight sections, run in order 0 to 7; pedals write their settings through section() or write(). */
    std::array<Section, numSections> sections;

    /** The first `n` running stages' coefficients of `width` banks in lane order, from the
        cache when it holds these banks as they are. */
    static const float* laneCoefficients (LaneCache& cache, PedalFilterBank* const* banks, int width, int n) noexcept;

    Stage* running[numSections] {};
    int runningCount = 0;
    bool gliding = false;
    bool settingsKnown = false;   ///< the list above holds, and no section needs a design
    std::uint64_t stamp = 0;      ///< new (process-wide) every time the sections are looked at again
};
