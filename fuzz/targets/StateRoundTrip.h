#pragma once

// The check the state fuzz targets share: the state a plug-in holds saves, loads back and saves
// to the same bytes.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>

namespace gvn::fuzz
{
inline void expectStateRoundTrip (juce::AudioProcessor& p)
{
    juce::MemoryBlock first, second;
    p.getStateInformation (first);
    p.setStateInformation (first.getData(), (int) first.getSize());
    p.getStateInformation (second);
    if (first != second)
        std::abort();
}
} // namespace gvn::fuzz
