#pragma once

#include "DemoLibrary.h"
#include "NamedMethodCall.h"
#include "VorlakPlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

namespace gvn::plugintest
{
/** How far a measured fundamental may lie from the note: the instrument's own per-pluck variation
    (which sample, which humanisation draw) moves it by up to about 20 cents; a wrong note or
    transposition is 100 cents or more. */
constexpr double pitchToleranceCents = 25.0;

using gvn::test::demoLibrary;
using gvn::test::waitForLibrary;

/** A plug-in built with the library in place, loaded (waits for the loader thread, 60 s at most)
    and prepared. */
std::unique_ptr<VorlakPlugin> makeLoaded (double rate = 48000.0, int block = 256);

/** Puts the one-value settings files that the plug-in writes back ("chord_norm.txt",
    "sample_offset_norm.txt", "legato_norm.txt", "QXV.qxv") back as they were (their text, or
    missing) when it goes. Every test of the program shares one per-user folder, and a plug-in built
    later reads these files, so a test that changes one of those values leaves it to every test
    after it. Declare it before the plug-in: the plug-in's destructor writes its last changes. */
class KeptSettingFiles
{
public:
    KeptSettingFiles();
    ~KeptSettingFiles();

    KeptSettingFiles (const KeptSettingFiles&) = delete;
    KeptSettingFiles& operator= (const KeptSettingFiles&) = delete;

private:
    struct Kept { juce::File file; bool existed; juce::String text; };
    std::vector<Kept> kept;
};

/** A note (key, velocity, start and length in seconds). */
struct Note { int key; int velocity; double start; double length; };

/** The MIDI of notes, time-stamped in samples at `rate`. */
juce::MidiMessageSequence notesAt (const std::vector<Note>& notes, double rate);

/** Renders `seconds` of audio through any processor block by block, feeding `midi` (time stamps in
    samples). Returns the channels. `beforeBlock` may change the processor between blocks. */
std::vector<std::vector<float>> render (juce::AudioProcessor& p, const juce::MidiMessageSequence& midi, double seconds,
                                        double rate, int block, int channels = 2,
                                        const std::function<void (std::int64_t start)>& beforeBlock = {});

/** First frame from `from` whose magnitude exceeds `threshold` (-1 when none). */
std::int64_t onsetAfter (const std::vector<float>& x, std::int64_t from, float threshold);

/** Fundamental near `expectedHz` (autocorrelation with parabolic peak), 0 when not periodic. */
double fundamentalNear (const std::vector<float>& x, std::int64_t start, int length, double expectedHz, double rate);

using gvn::test::call;
} // namespace gvn::plugintest
