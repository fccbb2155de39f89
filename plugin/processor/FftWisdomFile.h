#pragma once

#include <cstddef>

/** FFTW's planning results (its wisdom) kept between runs in the per-user folder, in
    "fftw_wisdom.txt": the convolvers' transforms are planned by measuring the machine, which
    takes a good part of a second per start; with the kept results their plans come at once.

    Both calls run on the message thread (construction and prepare), never on the audio thread. */
namespace FftWisdomFile
{
/** The file's name in the per-user folder. */
inline constexpr const char* fileName = "fftw_wisdom.txt";
/** Larger files are not read (the wisdom of every size used is a few kilobytes). */
inline constexpr size_t maxBytes = 1024 * 1024;

/** Reads the file into FFTW's wisdom, once per process (later calls do nothing). A missing file,
    one that is not a regular file, is too large, is not text, or is not wisdom of this FFTW build
    on this machine is ignored: the transforms are then measured as without it. */
void loadOnce();

/** Writes FFTW's wisdom to the file, replacing it atomically, when it holds results the file does
    not have (plans measured since it was read). A failed write is ignored: the next start measures
    again. */
void saveIfChanged();
} // namespace FftWisdomFile
