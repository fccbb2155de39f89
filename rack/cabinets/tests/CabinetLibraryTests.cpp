#include "CabinetBuiltinIRs.h"
#include "CabinetIRLibrary.h"
#include "dsp/LagrangeRateConverter.h"

#include "StderrCapture.h"
#include "TempDir.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <set>

using namespace EffectRack;

namespace
{
constexpr double pi = 3.14159265358979323846;

/** Writes a WAV file with `channels` channels filled by fill (channel, frame). */
void writeWav (const juce::File& file, double rate, int channels, int bits, int frames,
               const std::function<float (int, int)>& fill)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    auto* stream = new juce::FileOutputStream (file);
    ASSERT_TRUE (stream->openedOk());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, rate, (unsigned) channels, bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    juce::AudioBuffer<float> buffer (channels, std::max (frames, 1));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (c, i, fill (c, i));
    if (frames > 0)
    {
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, frames));
    }
}

float decay (int, int i) { return (float) (0.5 * std::exp (-i / 200.0) * std::sin (0.05 * i + 0.3)); }
} // namespace

//==============================================================================
TEST (CabinetBuiltinIRs, EveryResponseIsDistinctFiniteAndSoundsLikeACabinet)
{
    std::vector<std::vector<float>> irs;
    double leastBody = 0.0, mostTop = -400.0;
    for (int i = 0; i < CabinetBuiltinIRs::count; ++i)
    {
        std::vector<float> ir (CabinetBuiltinIRs::length);
        CabinetBuiltinIRs::generate (i, ir.data());
        const char* name = CabinetBuiltinIRs::names[(size_t) i];
        double energy = 0.0;
        for (float s : ir)
        {
            ASSERT_TRUE (std::isfinite (s)) << name;
            energy += (double) s * s;
        }
        EXPECT_GT (energy, 0.01) << name;

        // A loudspeaker: little energy above 12 kHz (a DFT over a few bins).
        auto band = [&] (double f0, double f1)
        {
            double sum = 0.0;
            for (double f = f0; f < f1; f += 250.0)
            {
                double c = 0.0, s = 0.0;
                for (int n = 0; n < 2048; ++n)
                {
                    c += ir[(size_t) n] * std::cos (2 * pi * f * n / 96000.0);
                    s += ir[(size_t) n] * std::sin (2 * pi * f * n / 96000.0);
                }
                sum += c * c + s * s;
            }
            return sum;
        };
        EXPECT_LT (band (14000, 20000), 0.02 * band (200, 4000)) << name;
        // A guitar cabinet: its body at 80-300 Hz, and a steep fall above 5-6 kHz (per 250 Hz
        // step, the body band's energy against the speaker band's, the top's far under it).
        const double speaker = band (200, 4000) / 16.0;
        const double body = 10 * std::log10 (band (80, 330) / speaker), top = 10 * std::log10 (band (8000, 12000) / 16.0 / speaker);
        leastBody = std::min (leastBody, body);
        mostTop = std::max (mostTop, top);
        EXPECT_GT (body, -13.0) << name;   // the smallest box ("small") has the least
        EXPECT_LT (top, -28.0) << name;
        irs.push_back (std::move (ir));
    }
    std::printf ("body (80-330 Hz) at least %.1f dB, 8-12 kHz at most %.1f dB against 200-4000 Hz\n", leastBody, mostTop);
    for (size_t a = 0; a < irs.size(); ++a)
        for (size_t b = a + 1; b < irs.size(); ++b)
            EXPECT_NE (irs[a], irs[b]) << CabinetBuiltinIRs::names[a] << " " << CabinetBuiltinIRs::names[b];

    // Distance: a far microphone hears later energy than a close one; the reverb entry has a tail.
    auto lateShare = [&] (const char* name, int from)
    {
        const auto it = std::find_if (CabinetBuiltinIRs::names.begin(), CabinetBuiltinIRs::names.end(),
                                      [&] (const char* n) { return std::string (n) == name; });
        const auto& ir = irs[(size_t) (it - CabinetBuiltinIRs::names.begin())];
        double late = 0.0, all = 0.0;
        for (size_t n = 0; n < ir.size(); ++n)
        {
            all += (double) ir[n] * ir[n];
            if ((int) n >= from)
                late += (double) ir[n] * ir[n];
        }
        return late / all;
    };
    EXPECT_GT (lateShare ("American_far87", 288), 4.0 * lateShare ("American_close87", 288));
    EXPECT_GT (lateShare ("Reverb6", 1920), 0.05);
}

TEST (CabinetLibrary, WithoutAUserFolderItIsCreatedAndHoldsTheBuiltInResponses)
{
    const juce::File folder = CabinetEffectModelSharedData::userFolder();
    folder.deleteRecursively();

    EXPECT_EQ (CabinetEffectModelSharedData::getNumIRs(), 66);
    EXPECT_TRUE (folder.isDirectory());
    juce::StringArray names { "a", "b", "c" };
    CabinetEffectModelSharedData::getIRNames (names);
    ASSERT_EQ (names.size(), 3 + 66);
    EXPECT_EQ (names[3], "American_close57");
    EXPECT_EQ (names[3 + 46], "Reverb6");
    EXPECT_EQ (names[3 + 65], "Vform98");

    const auto lib = CabinetEffectModelSharedData::getInstance();
    EXPECT_EQ (lib.get(), CabinetEffectModelSharedData::getInstance().get());
    // Made on several threads at once: each entry is its own response, to the bit.
    std::vector<float> ir (CabinetBuiltinIRs::length);
    for (int i = 0; i < 66; ++i)
    {
        EXPECT_EQ (lib->entry (i).rate, 96000.0);
        ASSERT_EQ (lib->entry (i).samples.size(), 8192u);
        EXPECT_GT (lib->entry (i).meanSquare, 0.0f);
        CabinetBuiltinIRs::generate (i, ir.data());
        EXPECT_EQ (lib->entry (i).samples, ir) << lib->entry (i).name;
    }
}

TEST (CabinetLibrary, UserFolderFixturesGiveWhatEachShould)
{
    gvn::test::TempDir dir ("cab-user");
    const juce::File root (dir.path().string());

    writeWav (root.getChildFile ("a16.wav"), 48000, 1, 16, 1000, decay);
    writeWav (root.getChildFile ("b24_stereo.WAV"), 44100, 2, 24, 100000,
              [] (int c, int i) { return c == 0 ? decay (0, i % 3000) : -0.25f; });
    writeWav (root.getChildFile ("c_float.wav"), 96000, 1, 32, 500, decay);
    writeWav (root.getChildFile ("d_empty.wav"), 48000, 1, 16, 0, decay);
    writeWav (root.getChildFile ("e_zeros.wav"), 48000, 1, 16, 800, [] (int, int) { return 0.0f; });
    root.getChildFile ("f_notwav.wav").replaceWithText ("this is not a wave file");
    writeWav (root.getChildFile ("g_rate.wav"), 4000, 1, 16, 100, decay);
    writeWav (root.getChildFile ("h_nan.wav"), 48000, 1, 32, 100, [] (int, int i) { return i == 50 ? NAN : 0.1f; });
    writeWav (root.getChildFile ("sub/deeper/i_nested.wav"), 48000, 1, 16, 300, decay);
    writeWav (root.getChildFile ("j.wav.txt"), 48000, 1, 16, 300, decay);
    writeWav (root.getChildFile ("cab.old.wav"), 48000, 1, 16, 300, decay);
    writeWav (root.getChildFile (".wav"), 48000, 1, 16, 300, decay);
    writeWav (root.getChildFile ("Solo1.wav"), 48000, 1, 16, 300, decay);
    // Names that are not UTF-8 text are passed over before any string is made of them.
    std::filesystem::copy_file (dir.path() / "Solo1.wav", dir.path() / std::string ("n\x80\x80\x22nnn_\x80\x22n.wav"));
    std::filesystem::create_directory (dir.path() / std::string ("over\xC0\xAFlong"));
    std::filesystem::copy_file (dir.path() / "Solo1.wav", dir.path() / std::string ("over\xC0\xAFlong") / "inside.wav");
    ASSERT_EQ (::mkfifo (root.getChildFile ("k_fifo.wav").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::symlink ("l_self.wav", root.getChildFile ("l_self.wav").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("..", root.getChildFile ("sub/loop").getFullPathName().toRawUTF8()), 0);

    gvn::test::StderrCapture log;
    const CabinetEffectModelSharedData lib (root);
    const auto text = log.text();

    // What each fixture gives: a name, length and rate, or a skip (with its log line), in sorted
    // path order.
    struct Expect { const char* file; const char* name; int length; double rate; };
    const Expect loaded[] {
        { ".wav", ".wav", 300, 48000 },
        { "Solo1.wav", "Solo1", 300, 48000 },
        { "a16.wav", "a16", 1000, 48000 },
        { "b24_stereo.WAV", "b24_stereo", 32768, 44100 },
        { "c_float.wav", "c_float", 500, 96000 },
        { "cab.old.wav", "cab.old", 300, 48000 },
        { "sub/deeper/i_nested.wav", "i_nested", 300, 48000 },
    };
    ASSERT_EQ (lib.size(), 66 + (int) std::size (loaded));
    for (size_t i = 0; i < std::size (loaded); ++i)
    {
        const auto& e = lib.entry (66 + (int) i);
        EXPECT_EQ (e.name, loaded[i].name) << loaded[i].file;
        EXPECT_EQ ((int) e.samples.size(), loaded[i].length) << loaded[i].file;
        EXPECT_EQ (e.rate, loaded[i].rate) << loaded[i].file;
        EXPECT_GT (e.meanSquare, 0.0f);
    }
    // The stereo file gives its left channel (24-bit, so within 2^-23).
    const auto& stereo = lib.entry (66 + 3);
    for (int i : { 0, 10, 2999, 3000, 32767 })
        EXPECT_NEAR (stereo.samples[(size_t) i], decay (0, i % 3000), 1e-6) << i;

    for (const char* skipped : { "d_empty.wav", "e_zeros.wav", "f_notwav.wav", "g_rate.wav", "h_nan.wav" })
        EXPECT_NE (text.find (std::string (skipped) + ":"), std::string::npos) << skipped << "\n" << text;
    EXPECT_EQ (text.find ("i_nested.wav:"), std::string::npos);

    // A duplicate of a built-in name: the lookup finds the built-in entry.
    EXPECT_EQ (lib.indexOf ("Solo1"), 47);
    EXPECT_EQ (lib.indexOf ("cab.old"), 66 + 5);
    EXPECT_EQ (lib.indexOf ("../a16"), -1);

    // The walk is sorted and repeatable.
    const auto files = CabinetUserFolderScan::findFiles (root);
    EXPECT_EQ (files, CabinetUserFolderScan::findFiles (root));
}

TEST (CabinetLibrary, AtMost512EntriesAndSkippedFilesCountAgainstTheLimit)
{
    gvn::test::TempDir dir ("cab-many");
    const juce::File root (dir.path().string());
    // 500 files in sorted order; the first is not a WAV file and still uses one of the 446 places.
    root.getChildFile ("f000.wav").replaceWithText ("junk");
    for (int i = 1; i < 500; ++i)
        writeWav (root.getChildFile (juce::String::formatted ("f%03d.wav", i)), 48000, 1, 16, 16, decay);

    gvn::test::StderrCapture log;
    const CabinetEffectModelSharedData lib (root);
    EXPECT_EQ (lib.size(), 66 + 445);
    EXPECT_EQ (lib.entry (66).name, "f001");
    EXPECT_EQ (lib.entry (lib.size() - 1).name, "f445");
}

TEST (CabinetLibrary, AFileInPlaceOfTheFolderGivesOnlyTheBuiltInResponses)
{
    gvn::test::TempDir dir ("cab-file");
    const juce::File notAFolder (dir.file ("user_cab_dsp"));
    notAFolder.replaceWithText ("x");
    EXPECT_EQ (CabinetEffectModelSharedData (notAFolder).size(), 66);
    EXPECT_EQ (CabinetEffectModelSharedData (juce::File()).size(), 66);
}

//==============================================================================
TEST (LagrangeRateConverter, CopiesAtEqualRatesAndInterpolatesOtherwise)
{
    // Equal rates: a copy, zero-filled past the response.
    const std::vector<float> in { 1, 2, 3, 4 };
    std::vector<float> out (6, 9.0f);
    convertLagrange (in.data(), 4, 48000, 48000, out.data(), 6);
    EXPECT_EQ (out, (std::vector<float> { 1, 2, 3, 4, 0, 0 }));

    // Bad rates give silence.
    for (double bad : { 0.0, -1.0, (double) NAN })
    {
        std::fill (out.begin(), out.end(), 9.0f);
        convertLagrange (in.data(), 4, bad, 48000, out.data(), 6);
        EXPECT_EQ (out, std::vector<float> (6, 0.0f));
    }

    // Up and down: a slow sine comes out as the sine at the output times, two input samples late;
    // the first output of an upsampling is 0 (the window starts empty).
    struct Case { double from, to; };
    for (const Case c : { Case { 44100, 96000 }, Case { 96000, 44100 }, Case { 96000, 48000 }, Case { 8000, 384000 } })
    {
        const int n = 4000;
        std::vector<float> sine ((size_t) n);
        const double f = c.from / 100.0;
        for (int i = 0; i < n; ++i)
            sine[(size_t) i] = (float) std::sin (2 * pi * f * i / c.from);
        const auto outLength = (unsigned) std::ceil (n * c.to / c.from);
        std::vector<float> y (outLength);
        convertLagrange (sine.data(), (unsigned) n, c.from, c.to, y.data(), outLength);
        if (c.to > c.from)
        {
            EXPECT_EQ (y[0], 0.0f);
        }
        double worst = 0.0;
        for (unsigned k = outLength / 10; k < outLength * 8 / 10; ++k)
        {
            // Output k lies at input position k r - 2 (up) or (k + 1) r - 3 (down), r = from / to.
            const double r = c.from / c.to;
            const double t = c.to > c.from ? k * r - 2.0 : (k + 1) * r - 3.0;
            worst = std::max (worst, std::abs (y[k] - std::sin (2 * pi * f * t / c.from)));
        }
        EXPECT_LT (worst, 1e-3) << c.from << " -> " << c.to;
    }
}
