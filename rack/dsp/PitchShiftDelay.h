#pragma once

#include <array>

/** Shifts the pitch of a mono signal with a circular delay line whose read position drifts
    against the write position: two linearly interpolated taps one window apart, crossfaded so
    that the jump of the drifting tap at each wrap of the window is hidden.

    The record is large (the ring holds 131072 floats): owners allocate it off the audio thread,
    set window and fadeLength in their prepare, call clear() in their reset and process() once
    per block and channel. Nothing allocates. */
struct PitchShiftDelay
{
    static constexpr int ringSize = 131072;
    static constexpr int ringMask = ringSize - 1;
    static constexpr int maxTapOffset = 65537;

    int writeIndex = 0;
    float window = 2048.0f;       ///< samples: length of the drift cycle (set by the owner)
    float semitones = 0.0f;       ///< the shift last given to process
    float delay = 0.0f;           ///< samples: the drifting delay of the current sample
    float previousDelay = 0.0f;
    float fadeLength = 256.0f;    ///< samples: delay below which the near tap fades out (> 0)
    double sampleRate = 48000.0;  ///< the owner's rate (kept for the owner; process does not use it)
    std::array<float, ringSize> ring {};

    /** Clears the ring and the delays (the owner's reset). */
    void clear() noexcept;

    /** Processes count samples from in to out (which may be the same buffer) shifted by
        `semitones`; nothing for count <= 0. A window outside 1..65536 samples is clamped into it,
        a fade length that is not positive counts as one sample. */
    static void process (PitchShiftDelay& state, int count, const float* in, float* out, float semitones) noexcept;
};
