#pragma once

#include <juce_core/juce_core.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

/** Renders a standard MIDI file through the instrument's engine, string side, sampler object and
    sampler, block by block as a host would, into a 24-bit WAV. The output keeps the instrument's
    latency (the samples' lead-in left after the "sample start" skip, the chord-detection wait and
    16 frames, as the plug-in reports it), as a host hears it before compensation.

    Until the plug-in processor exists it drives those objects directly; the effect rack is not
    heard. Runs on the calling thread (which plays the host's audio thread); the library is
    loaded first, unless `renderWhileLoading` is set, when the render starts at once and stays
    silent until the load completes (as the instrument does right after it is opened). */
struct RenderOptions
{
    juce::File library;
    juce::File midi;
    juce::File out;
    double rate = 48000.0;
    int block = 64;
    std::int64_t seed = 1;
    bool humanise = true;        ///< false: the string side's three random start spreads are 0 (all other timings stay tuned)
    bool renderWhileLoading = false;
    bool waitForDisk = true;     ///< false: late disk data is dropped, as on a host's audio thread
    double tailSeconds = 3.0;    ///< rendered after the last MIDI event
    double maxSeconds = 3600.0;  ///< a MIDI file (plus the tail) longer than this is refused
    bool ignoreLibraryProblems = false;   ///< render even when records of the library were refused (damaged files)
    std::vector<std::pair<juce::String, juce::String>> params;   ///< "name", "value" (normalised or a choice text)
    juce::File effectPreset;     ///< an effect-chain preset (".gvnFX") loaded after the state (none when invalid)
    /** false: the FFT plans the render measures are read from and kept in the user's per-user
        folder ("fftw_wisdom.txt"), as the plug-in keeps them; true: the plans' file is the scratch
        folder's, thrown away with it, so the user's is never written (nor read, unless this
        process read it before). Plans the process already holds (read or measured by an earlier
        render) are used as they are; only sizes it has not planned yet are measured. */
    bool scratchPlans = false;
    std::function<void (double fraction)> progress;              ///< called now and then; may be empty
    /** Called on the rendering thread right before (entering true) and right after each block's
        processing, with the block's first frame; may be empty. For tests that watch the block. */
    std::function<void (std::int64_t startFrame, bool entering)> aroundBlock;
};

struct RenderReport
{
    juce::Result result = juce::Result::ok();
    juce::StringArray libraryProblems;   ///< records the loader refused (each with its reason)
    std::int64_t frames = 0;
    double audioSeconds = 0.0;
    double renderCpuSeconds = 0.0;   ///< CPU time of the rendering thread in the render loop (blocks, their events, the audio kept)
    double renderWallSeconds = 0.0;  ///< wall-clock time of the render loop (waits for the disk included)
    /** Time the rendering thread was runnable but waited for a processor in the render loop
        (the scheduler's account; -1 where it keeps none). Wall - CPU - this = time asleep. */
    double renderQueuedSeconds = -1.0;
    double realTimeFactor = 0.0;     ///< audio seconds / render CPU seconds
    int latencyFrames = 0;           ///< the library's lead-in left after the "sample start" skip + chord wait + 16 (as the plug-in reports)
    bool nonFinite = false;          ///< a NaN or infinity was produced (written as 0)
    float peak = 0.0f;               ///< largest magnitude of either channel, before the WAV's clip to full scale
    double rms = 0.0;                ///< RMS of both channels over the whole render (through the plug-in only)

    /** Sets the loop's CPU, wall-clock and run-queue times from the values read before it
        (renderThreadCpuSeconds, juce::Time::getMillisecondCounterHiRes, renderThreadQueuedSeconds)
        and the real-time factor from audioSeconds. */
    void setLoopTimes (double cpuBefore, double wallBeforeMs, double queuedBefore) noexcept;
};

/** Renders; the report's result tells what failed (unreadable MIDI, damaged library, unknown
    parameter, unwritable output). Not for the audio thread of a running instrument. */
RenderReport renderMidiFile (const RenderOptions& options, std::vector<std::vector<float>>* keepAudio = nullptr);

class AudioPlugin;

/** Keeps one rendered block of both channels in `audio` from frame `start` on (the channels are
    sized for the whole render before it starts; non-finite samples written as 0 and noted in the
    report, the peak updated) and reports progress in steps of a hundredth. */
void keepRenderedBlock (RenderReport& report, const RenderOptions& options, std::vector<std::vector<float>>& audio,
                        std::int64_t start, const float* left, const float* right, int n, double fraction, double& lastReported);

/** CPU time of the calling thread in seconds (one system call: read it around a whole render,
    not around each block). */
double renderThreadCpuSeconds() noexcept;

/** Time the calling thread has spent runnable in a run queue, waiting for a processor, in seconds
    (Linux's per-thread scheduler statistics); -1 where they are not kept. */
double renderThreadQueuedSeconds() noexcept;

/** Writes both channels of a render as a 24-bit stereo WAV, replacing `out` atomically. Returns
    what failed ("cannot encode the WAV file", "cannot write <path>"), empty when written. */
juce::String writeRenderedWav (const juce::File& out, const std::vector<std::vector<float>>& audio, double rate);

/** Checks a render's options and reads its MIDI file (type 0 and 1, time stamps in seconds,
    refusals as above); both renderers start with it. */
juce::Result readRenderInput (const RenderOptions& options, juce::MidiMessageSequence& out);

/** A parameter value from its text: a choice's own text, else a normalised number 0..1. */
bool parseRenderParamValue (const AudioPlugin& plugin, int index, const juce::String& text, float& value);

/** Renders through the whole instrument plug-in (engine, sampler, effect chain), optionally from a
    saved plug-in state (`state`, a file as the plug-in saves it). The plug-in runs with a scratch
    per-user folder that names the library, so the user's own settings are neither read nor
    written; only the FFT plans are read from and kept in the user's per-user folder (unless
    `scratchPlans`), so a render does not measure them again every time. Offline: voices wait for
    the disk. */
RenderReport renderThroughPlugin (const RenderOptions& options, const juce::File& state,
                                  std::vector<std::vector<float>>* keepAudio = nullptr);

/** Writes the demo state: the instrument's factory state with a pedal, an amplifier and a cabinet
    in the chain (Screamer, AMP, Cabinets). */
juce::Result writeDemoState (const juce::File& file);

/** A parameter the demo state sets away from its default: to `choice` (the choice's own text,
    given the value the instrument gives it) or else to the normalised `value`. */
struct DemoStateSetting
{
    const char* parameter;
    float value;
    const char* choice = nullptr;
};

/** The parameters the demo state sets away from their defaults. */
const std::vector<DemoStateSetting>& demoStateSettings();
