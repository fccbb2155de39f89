#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** FFTW's planning results (its wisdom) kept between runs in the per-user folder, in
    "fftw_wisdom.txt": the convolvers' transforms are planned by measuring the machine, which
    takes a good part of a second per start; with the kept results their plans come at once.

    A plug-in binary or the application measures the sizes the file lacks in the background
    (vesk::fft_set_background_measuring): it starts from FFTW's estimate plans and the measuring
    thread writes the file when it is done. Offline programs measure before they start, and the
    file is written at the end of prepare.

    None of this runs on the audio thread. */
namespace FftWisdomFile
{
/** The file's name in the per-user folder. */
inline constexpr const char* fileName = "fftw_wisdom.txt";
/** Larger files are not read (the wisdom of every size used is a few kilobytes). */
inline constexpr size_t maxBytes = 1024 * 1024;

/** Keeps the file in `folder` instead of the per-user folder (an invalid File: the per-user
    folder again). For a program whose per-user folder is a scratch one that still keeps the
    user's plans (gorvanth-render); call it before loadOnce. The folder is made when the file is
    written. */
void setFolder (const juce::File& folder);

/** Reads the file into FFTW's wisdom, once per process (later calls do nothing), and lets the
    background measuring thread write the file when it has measured new sizes. A missing file,
    one that is not a regular file, is too large, is not text, or is not wisdom of this FFTW build
    on this machine is ignored: the transforms are then measured as without it. */
void loadOnce();

/** Writes FFTW's wisdom to the file, replacing it atomically, when it holds results the file did
    not have when last read or written (plans measured since); otherwise the file is neither read
    nor written. What the file holds by then (another process may have written it meanwhile) is
    merged in first. Does nothing while background measurements
    are pending (the measuring thread writes the file when they are done). A failed write is
    ignored: the next start measures again. */
void saveIfChanged();
} // namespace FftWisdomFile
