/*
 * Builds a prepared plug-in, plays timed notes through a processor and measures the audio that
 * comes out. A test passes its notes through notesAt, hands the sequence to render, then gives a
 * returned channel to onsetAfter and fundamentalNear. The stamps carry no rate, so each step needs
 * the same one. KeptSettingFiles stands apart and only guards files on disk between tests.
 */
#include "ProcessorTestSupport.h"

#include "AppDataFiles.h"
#include "InstrumentParams.h"

#include <gtest/gtest.h>

#include <cmath>

namespace gvn::plugintest
{
std::unique_ptr<VorlakPlugin> makeLoaded (double rate, int block)
{
    demoLibrary();
    auto p = std::make_unique<VorlakPlugin>();
    // A timeout is recorded as a failure, yet the plug-in is still prepared and returned, so the
    // caller never gets null.
    EXPECT_TRUE (waitForLibrary());
    p->prepareToPlay (rate, block);
    return p;
}

KeptSettingFiles::KeptSettingFiles()
{
    for (const char* name : { ConfigOnMyComputer::chordNormFile, ConfigOnMyComputer::sampleOffsetNormFile,
                              ConfigOnMyComputer::legatoNormFile, ConfigOnMyComputer::preloadFile })
    {
        juce::File f;
        EXPECT_TRUE (getAppDataFile (f, AppData::instrument, name));
        // The flag is kept apart from the text because an empty file and a missing one both give
        // an empty string.
        kept.push_back ({ f, f.existsAsFile(), f.existsAsFile() ? f.loadFileAsString() : juce::String() });
    }
}

KeptSettingFiles::~KeptSettingFiles()
{
    for (const auto& k : kept)
    {
        // A file that was missing is deleted, which counts as restored if it never appeared. The
        // null line ending makes JUCE write the text unconverted.
        const bool restored = k.existed ? k.file.replaceWithText (k.text, false, false, nullptr)
                                        : ! k.file.exists() || k.file.deleteFile();
        EXPECT_TRUE (restored) << k.file.getFullPathName();
    }
}

juce::MidiMessageSequence notesAt (const std::vector<Note>& notes, double rate)
{
    juce::MidiMessageSequence s;
    for (const auto& n : notes)
    {
        // Whole-sample stamps lose nothing when render truncates them to integers.
        s.addEvent (juce::MidiMessage::noteOn (1, n.key, (juce::uint8) n.velocity), std::round (n.start * rate));
        s.addEvent (juce::MidiMessage::noteOff (1, n.key), std::round ((n.start + n.length) * rate));
    }
    s.sort();
    s.updateMatchedPairs();
    return s;
}

std::vector<std::vector<float>> render (juce::AudioProcessor& p, const juce::MidiMessageSequence& midi, double seconds,
                                        double rate, int block, int channels,
                                        const std::function<void (std::int64_t)>& beforeBlock)
{
    const auto total = (std::int64_t) std::ceil (seconds * rate);
    std::vector<std::vector<float>> out ((size_t) channels);
    for (auto& c : out)
        c.reserve ((size_t) total + (size_t) block);
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer events;
    events.ensureSize (4096);
    int next = 0;
    for (std::int64_t start = 0; start < total; start += block)
    {
        const int n = (int) std::min<std::int64_t> (block, total - start);
        if (beforeBlock)
            beforeBlock (start);
        // The view shares the buffer's storage, so a short last block needs no new one: 480 frames
        // in blocks of 256 run as 256 and 224.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, n);
        view.clear();
        events.clear();
        // The sequence must be in time order, since a late event would hold back those behind it.
        // With blocks of 256, stamp 300 goes to the second block at offset 44.
        while (next < midi.getNumEvents() && midi.getEventPointer (next)->message.getTimeStamp() < (double) (start + n))
        {
            const auto& m = midi.getEventPointer (next++)->message;
            events.addEvent (m, (int) std::max<std::int64_t> (0, (std::int64_t) m.getTimeStamp() - start));
        }
        p.processBlock (view, events);
        for (int c = 0; c < channels; ++c)
            out[(size_t) c].insert (out[(size_t) c].end(), view.getReadPointer (c), view.getReadPointer (c) + n);
    }
    return out;
}

std::int64_t onsetAfter (const std::vector<float>& x, std::int64_t from, float threshold)
{
    for (std::int64_t i = std::max<std::int64_t> (0, from); i < (std::int64_t) x.size(); ++i)
        if (std::fabs (x[(size_t) i]) > threshold)
            return i;
    return -1;
}

double fundamentalNear (const std::vector<float>& x, std::int64_t start, int length, double expectedHz, double rate)
{
    const double period = rate / expectedHz;
    // The search spans about a semitone either way, so an octave error cannot be returned. For 440
    // Hz at 48000 the lags are 102 to 116.
    const int lo = (int) std::floor (period / 1.06), hi = (int) std::ceil (period * 1.06);
    if (start < 0 || start + length + hi + 2 > (std::int64_t) x.size())
        return 0.0;
    const auto corr = [&] (int lag)
    {
        double s = 0, a = 0, b = 0;
        for (int i = 0; i < length; ++i)
        {
            const double u = x[(size_t) (start + i)], v = x[(size_t) (start + i + lag)];
            s += u * v;
            a += u * u;
            b += v * v;
        }
        // Dividing by both energies keeps a decaying note comparable across lags, and silence
        // gives 0.
        return a > 0 && b > 0 ? s / std::sqrt (a * b) : 0.0;
    };
    int best = lo;
    double bestValue = -1.0;
    for (int lag = lo; lag <= hi; ++lag)
        if (const double c = corr (lag); c > bestValue)
        {
            bestValue = c;
            best = lag;
        }
    if (bestValue < 0.8)
        return 0.0;
    // One whole lag near 109 is about 16 cents, so a parabola refines the peak: values 0.90, 0.98,
    // 0.94 shift it by +0.17.
    const double y0 = corr (best - 1), y1 = bestValue, y2 = corr (best + 1);
    const double denom = y0 - 2 * y1 + y2;
    return rate / (best + (denom != 0.0 ? 0.5 * (y0 - y2) / denom : 0.0));
}
} // namespace gvn::plugintest
