#pragma once

#include <array>

namespace EffectRack
{
/** The built-in cabinet impulse responses: 66 mono responses of 8192 samples at 96 kHz, in this
    table's order (index 0, "American_close57", is what a slot falls back to). */
struct CabinetBuiltinIRs
{
    static constexpr int count = 66;
    static constexpr int length = 8192;
    static constexpr double rate = 96000.0;

    /** The names, in index order. */
    static const std::array<const char*, count> names;

    /** Writes the response of built-in `index` (0 .. count - 1) into out (length floats).

        The responses are synthesised from the name's tokens, so that each is distinct and sounds
        like what its name says:
        - the cabinet family (first token) sets the speaker's low-pass corner and high-pass, and
          two or three mid resonances (peaks and dips); every cabinet has its body (a broad
          +5 dB around 170 Hz) and a cone that falls steeply above 5-6 kHz (a fourth-order
          low-pass at 1.3 x the corner, at most 6 kHz, after the corner's own sections);
        - a microphone number (57, 87, 414, 421, 441, 451, 401, 17, in any token after the first)
          adds its presence tilt (a high shelf at its presence region);
        - the distance or position words add proximity bass (close, near), early reflections and
          air absorption (mid, far), off-axis dullness (side), a second microphone's comb (mixed),
          gentler resonances (smooth, balance), a tilt (high, low) or a smaller box (small);
        - a hash of the whole name detunes every frequency by up to +-3 %, so that entries with
          the same tokens still differ;
        - the reverb entry gets a short decaying tail (deterministic noise, 25 ms decay).
        The response is filtered in double precision, faded out over its last 1024 samples and
        scaled to a peak of 0.7. Deterministic: the same on every machine and run. */
    static void generate (int index, float* out);
};
} // namespace EffectRack
