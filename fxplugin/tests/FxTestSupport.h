#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace gvn::fxtest
{
constexpr double rate = 48000.0;

/** The plug-in's fixed latency: the sampler stage's 16 frames. */
constexpr int latency = 16;

/** A sine of `seconds` at `rate`. */
std::vector<float> sine (double hz, float amplitude, int frames, double phase = 0.0);

/** Channels of a signal, equal lengths. */
using Signal = std::vector<std::vector<float>>;

/** Runs `input` through a processor in host blocks of `block` frames: the host buffer has
    `bufferChannels` channels, the input goes into the first input.size() of them, the rest are
    filled with junk (a host may leave anything in output-only channels). Returns every channel
    of the buffer after each block. `beforeBlock` (optional) runs before the block at that frame.
    Blocks that start at `bypassFrom` or later (when it is 0 or more) are the host's bypassed
    blocks (processBlockBypassed). */
Signal run (juce::AudioProcessor& p, const Signal& input, int block, int bufferChannels = 2,
            const std::function<void (int start)>& beforeBlock = {}, const juce::MidiBuffer* midiAtStart = nullptr,
            int bypassFrom = -1);

/** `x` delayed by `frames` (zeros in front, same length). */
std::vector<float> delayed (const std::vector<float>& x, int frames);

/** The largest |a - b| over the samples from `from` on. */
float maxDifference (const std::vector<float>& a, const std::vector<float>& b, int from = 0);

/** The power of `x` at `hz` over frames [from, from + length) (Goertzel, Hann window). */
double powerAt (const std::vector<float>& x, double hz, int from, int length);

/** Harmonic powers of a periodic signal with fundamental `hz`: [k] for harmonic k = 1..count. */
std::vector<double> harmonics (const std::vector<float>& x, double hz, int count, int from, int length);
} // namespace gvn::fxtest
