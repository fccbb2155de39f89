#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <utility>
#include <vector>

/** Measurements of rendered audio for the sound tests and `sound_report`: spectra with peak
    picking, band levels over time, loudness and onsets. Mono float signals at a given rate. */
namespace SoundAnalysis
{
/** Magnitude spectrum (Hann window, zero padded to 2^order) of x[start, start + length). */
struct Spectrum
{
    std::vector<double> db;   ///< per bin, dB of the windowed magnitude
    double binHz = 1.0;
    /** Level in dB at a frequency: the largest bin within +-cents of it. */
    double levelNear (double hz, double cents) const;
};
Spectrum spectrum (const std::vector<float>& x, std::int64_t start, int length, double rate, int order = 16);

/** Strongest peak between lo and hi Hz, its frequency refined by a parabola through the dB of the
    three bins around it. */
struct Peak
{
    double hz = 0.0, db = -400.0;
};
Peak strongestPeak (const Spectrum& s, double loHz, double hiHz);

/** Local maxima at most `belowDb` under the strongest one, between lo and hi Hz. */
std::vector<Peak> peaks (const Spectrum& s, double loHz, double hiHz, double belowDb);

/** Cents from hz to the nearest whole multiple of f0 (harmonic number in `harmonic`). */
double centsFromHarmonic (double hz, double f0, int& harmonic);

/** Level of each band over time: frames of `window` samples every `hop`, in dB (energy per band
    from an FFT of the Hann-windowed frame). Result [frame][band]. */
std::vector<std::vector<double>> bandLevels (const std::vector<float>& x, double rate,
                                             const std::vector<std::pair<double, double>>& bands, int hop, int window);

/** RMS in dBFS of x[from, from + count) (-400 for silence). */
double rmsDb (const std::vector<float>& x, std::int64_t from, std::int64_t count);

/** True peak of x in dBFS: the largest magnitude of x upsampled 4 times (windowed-sinc
    interpolation, 32 taps a phase), which catches the peaks between samples a converter
    reconstructs (-400 for silence). */
double truePeakDb (const std::vector<float>& x);

/** Loudest RMS over 10 ms frames in x[from, from + count), dBFS. */
double loudestDb (const std::vector<float>& x, std::int64_t from, std::int64_t count, double rate);

/** Share of the power between lo and hi Hz in the power of x between 20 Hz and 20 kHz, in dB
    (frames of 8192 samples, Hann windows overlapping by half, summed over the whole signal). */
double bandShareDb (const std::vector<float>& x, double rate, double loHz, double hiHz);

/** Energy between the harmonics of f0 against the harmonic energy, 60 Hz to 16 kHz, in x[start,
    start + 32768) (Blackman-Harris window). A bin within 5 % of f0 (and at least 5 bins) of a
    multiple of f0 counts as harmonic (stiff strings' partials sit a little sharp). `lineDb` is the
    strongest single non-harmonic line (its five bins), `lineHz` where it sits. */
struct NonHarmonic
{
    double sumDb = -400.0, lineDb = -400.0, lineHz = 0.0;
};
NonHarmonic nonHarmonic (const std::vector<float>& x, std::int64_t start, double f0, double rate);

/** Spectral centroid in Hz of x[from, from + count). */
double centroidHz (const std::vector<float>& x, std::int64_t from, int count, double rate);

/** Attacks: 5 ms frames whose RMS rises by at least `riseDb` over the frame 10 ms before and
    lies within `floorDb` of the loudest frame; frames closer than `minGapMs` to the last attack
    do not count. Returns the frame starts in samples. */
std::vector<std::int64_t> onsets (const std::vector<float>& x, double rate, double riseDb = 6.0, double floorDb = 40.0,
                                  double minGapMs = 8.0);

/** The largest change in dB of any band between two frames `spanFrames` apart, over frames
    [fromFrame, toFrame), counting only frames where the band lies within `rangeDb` of the loudest
    band in that span (quieter parts are taken at that floor). Also returns where (frame, band). */
struct BandChange
{
    double db = 0.0;
    int frame = -1, band = -1;
};
BandChange largestBandChange (const std::vector<std::vector<double>>& levels, int fromFrame, int toFrame, int spanFrames,
                              double rangeDb);
} // namespace SoundAnalysis
