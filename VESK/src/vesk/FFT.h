#pragma once

#include <cstddef>
#include <string>

namespace vesk
{
/** An opaque real FFT plan of one size and direction. */
struct fft_plan;

/** Creates a real FFT plan.

    direction -1: forward, size real samples to size / 2 + 1 interleaved complex values (bin 0 first);
    direction 1: inverse, size / 2 + 1 complex values to size real samples, not normalised (the
    result is size times the input signal). The inverse overwrites its input.

    Sizes up to 2048 are planned by measuring the machine (FFTW's measured mode: the first plan of
    a size and direction times several algorithms, up to about half a second each; FFTW keeps the
    result for the process, so later plans of that size are quick), larger ones from FFTW's
    estimate; with background measuring on, a size without kept results starts from the estimate
    (see fft_set_background_measuring). Planning is serialised behind one process-wide lock: never
    call this (or fft_free) on the audio thread. Throws std::invalid_argument for a size below 2 or
    another direction, std::runtime_error when no plan can be made. */
fft_plan* fft_init_1d_real (size_t size, int direction);

/** Measured planning on (the default) or off (every size from FFTW's estimate: quick planning,
    somewhat slower transforms; for test programs that create many convolvers). Takes effect for
    plans created afterwards. */
void fft_set_measured_planning (bool measure) noexcept;

/** Background measuring on or off (the default). When on, a size that would be measured but for
    which FFTW holds no kept result (see fft_import_wisdom) gets FFTW's estimate plan at once, and
    one background thread per module measures it as soon as no plan has been asked for during a
    tenth of a second; the measured plan then replaces the estimate in the fft_plan with one
    atomic store, between two transforms. fft_execute never waits for it, and the output changes
    only within float rounding. For a plug-in's first start, which would otherwise measure every
    size before its first block; offline renders keep it off and measure before they start.
    Takes effect for plans created afterwards. */
void fft_set_background_measuring (bool on) noexcept;

/** A function the measuring thread calls each time its queue runs empty after a measurement (to
    keep the new results, e.g. write them to a file); null for none. Not the audio thread. */
void fft_set_measured_listener (void (*listener)()) noexcept;

/** Plans waiting for (or in) background measuring; not 0 either while the listener runs. */
size_t fft_measurements_pending();

/** True while a plan started from FFTW's estimate still runs it, its measured plan not yet in. */
bool fft_awaits_measured_plan (const fft_plan* plan) noexcept;

/** FFTW's planning results so far (its wisdom) as text, to be kept between runs. Takes the
    planner lock; never on the audio thread. */
std::string fft_export_wisdom();

/** Adds planning results kept by fft_export_wisdom, so measured plans of those sizes come at
    once. Text that is not wisdom of this FFTW version is refused (false) and changes nothing.
    Takes the planner lock; never on the audio thread. */
bool fft_import_wisdom (const std::string& text);

/** Runs a plan from in to out (distinct buffers). Buffers aligned like the plan's own (64 bytes)
    run directly; others go through the plan's scratch buffers. Allocates nothing and takes no
    lock; one plan runs on one thread at a time. */
void fft_execute (fft_plan* plan, const void* in, void* out) noexcept;

/** Releases a plan (null does nothing); takes the same process-wide lock as planning, and waits
    for its background measurement when one is under way. Never while the plan runs. */
void fft_free (fft_plan* plan);

/** The transform size of a plan. */
size_t fft_size (const fft_plan* plan) noexcept;
} // namespace vesk
