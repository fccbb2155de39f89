// The oversampling filters' AVX2/FMA loop (this file alone is compiled with -mavx2 -mfma).
#include "CrossFixedIIRWide.h"

#include "AvxPairs.h"

#include <immintrin.h>

namespace EffectRack::IirWide
{
namespace
{
struct Masked { static constexpr bool value = true; };
struct Plain { static constexpr bool value = false; };

using AvxPairs::pairs;
using AvxPairs::loadPairs;
using AvxPairs::storePairs;
inline __m256d laneMask (bool low, bool high) noexcept
{
    return _mm256_castsi256_pd (_mm256_setr_epi64x (low ? -1 : 0, low ? -1 : 0, high ? -1 : 0, high ? -1 : 0));
}

/** Two sections side by side: [section k, left, right | section k + 1, left, right]. */
struct PairState
{
    __m256d b1, a1, a2, gain, x1, x2, y1, y2;

    /** One step; lanes outside `valid` keep their memories when masked. Returns y x gain. */
    template <bool Masked>
    __m256d step (__m256d v, __m256d valid) noexcept
    {
        // x + b1 x1 + x2 - a2 y2 - a1 y1: the last term is the one that waits for the last step.
        const __m256d y = _mm256_fnmadd_pd (a1, y1, _mm256_fnmadd_pd (a2, y2, _mm256_fmadd_pd (b1, x1, _mm256_add_pd (v, x2))));
        if constexpr (Masked)
        {
            x2 = _mm256_blendv_pd (x2, x1, valid);
            x1 = _mm256_blendv_pd (x1, v, valid);
            y2 = _mm256_blendv_pd (y2, y1, valid);
            y1 = _mm256_blendv_pd (y1, y, valid);
        }
        else
        {
            x2 = x1; x1 = v; y2 = y1; y1 = y;
        }
        return _mm256_mul_pd (y, gain);
    }
};
} // namespace

void run (const Section (&s)[5], Memory (&m)[5], double* frames, int numFrames) noexcept
{
    if (numFrames <= 0)
        return;

    // Skewed over the frames: step i runs section k on frame i - k. Sections 1-2 and 3-4 run as
    // two four-lane vectors, section 5 as a pair; each section still sees its frames in order
    // with the same inputs, and the five recursions of a step are independent of each other.
    PairState A { pairs (s[0].b1, s[1].b1), pairs (s[0].a1, s[1].a1), pairs (s[0].a2, s[1].a2), pairs (s[0].gain, s[1].gain),
                  loadPairs (m[0].x1, m[1].x1), loadPairs (m[0].x2, m[1].x2), loadPairs (m[0].y1, m[1].y1), loadPairs (m[0].y2, m[1].y2) };
    PairState B { pairs (s[2].b1, s[3].b1), pairs (s[2].a1, s[3].a1), pairs (s[2].a2, s[3].a2), pairs (s[2].gain, s[3].gain),
                  loadPairs (m[2].x1, m[3].x1), loadPairs (m[2].x2, m[3].x2), loadPairs (m[2].y1, m[3].y1), loadPairs (m[2].y2, m[3].y2) };
    const __m128d cb1 = _mm_set1_pd (s[4].b1), ca1 = _mm_set1_pd (s[4].a1), ca2 = _mm_set1_pd (s[4].a2), cg = _mm_set1_pd (s[4].gain);
    __m128d cx1 = _mm_load_pd (m[4].x1), cx2 = _mm_load_pd (m[4].x2), cy1 = _mm_load_pd (m[4].y1), cy2 = _mm_load_pd (m[4].y2);

    __m256d outA = _mm256_setzero_pd(), outB = _mm256_setzero_pd();   // last step's outputs
    auto lastSection = [&] (__m128d v) {
        const __m128d y = _mm_fnmadd_pd (ca1, cy1, _mm_fnmadd_pd (ca2, cy2, _mm_fmadd_pd (cb1, cx1, _mm_add_pd (v, cx2))));
        cx2 = cx1; cx1 = v; cy2 = cy1; cy1 = y;
        return _mm_mul_pd (y, cg);
    };
    auto stepAt = [&] (int i, auto masked) {
        constexpr bool isMasked = decltype (masked)::value;
        const __m128d x = i < numFrames ? _mm_loadu_pd (frames + 2 * i) : _mm_setzero_pd();
        const __m256d inA = _mm256_set_m128d (_mm256_castpd256_pd128 (outA), x);
        const __m256d inB = _mm256_permute2f128_pd (outA, outB, 0x21);   // [section 2's | section 3's last output]
        const __m128d inC = _mm256_extractf128_pd (outB, 1);
        if (i >= 4 && i - 4 < numFrames)
            _mm_storeu_pd (frames + 2 * (i - 4), lastSection (inC));
        if constexpr (isMasked)
        {
            outA = A.step<true> (inA, laneMask (i < numFrames, i >= 1 && i <= numFrames));
            outB = B.step<true> (inB, laneMask (i >= 2 && i <= numFrames + 1, i >= 3 && i <= numFrames + 2));
        }
        else
        {
            outA = A.step<false> (inA, _mm256_setzero_pd());
            outB = B.step<false> (inB, _mm256_setzero_pd());
        }
    };

    int i = 0;
    for (; i < 4 && i < numFrames; ++i)
        stepAt (i, Masked {});
    for (; i < numFrames; ++i)
        stepAt (i, Plain {});
    for (; i < numFrames + 4; ++i)
        stepAt (i, Masked {});

    storePairs (A.x1, m[0].x1, m[1].x1); storePairs (A.x2, m[0].x2, m[1].x2);
    storePairs (A.y1, m[0].y1, m[1].y1); storePairs (A.y2, m[0].y2, m[1].y2);
    storePairs (B.x1, m[2].x1, m[3].x1); storePairs (B.x2, m[2].x2, m[3].x2);
    storePairs (B.y1, m[2].y1, m[3].y1); storePairs (B.y2, m[2].y2, m[3].y2);
    _mm_store_pd (m[4].x1, cx1); _mm_store_pd (m[4].x2, cx2); _mm_store_pd (m[4].y1, cy1); _mm_store_pd (m[4].y2, cy2);
}
} // namespace EffectRack::IirWide
