/*
 * Renders a MIDI file through the instrument's sampler and script engine without an audio device,
 * and measures the peak, latency and cost of doing so. The input is checked and turned into one
 * time-sorted sequence in seconds, a parameter-only plug-in takes the requested values, and the
 * sample library loads, either before the render or on a second thread during it. The render loop
 * then hands the engine one block of events at a time and copies each finished block into
 * full-length channel buffers, which are written as a WAV file, handed to the caller, or both. The
 * engine reads parameters from the events it is given, so values must be set in the plug-in before
 * their snapshots are taken. Failures end in a report whose result carries the message.
 */
#include "OfflineRenderer.h"

#include "AtomicFileSave.h"
#include "AudioPlugin.h"
#include "InstrumentParams.h"
#include "InstrumentValueTexts.h"
#include "Object.h"
#include "SettingWrites.h"
#include "AppDataFiles.h"

#include "SamplerKernel.h"
#include "VorlakPlugin.h"

#include "../../performance/chords/BarChordDetector.h"
#include "../../performance/engine/AudioPluginParameters.h"
#include "../../performance/engine/VorlakScriptEngine.h"
#include "../../performance/strings/GuitarStrings.h"

#include "APlugEventQueue.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>

using namespace gvn::params;

// CPU time of the calling thread alone: work done by the disk or loader threads is not in it, so
// both readings of an interval must come from the same thread.
double renderThreadCpuSeconds() noexcept
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + (double) ts.tv_nsec * 1.0e-9;
}

// Returns the second field of the scheduler's line, or -1 when the file cannot be opened or
// parsed, so callers must test the sign before subtracting two readings.
double renderThreadQueuedSeconds() noexcept
{
    // The scheduler's own account of this thread: time run, time spent runnable in a run queue,
    // time slices (nanoseconds).
    if (FILE* f = std::fopen ("/proc/thread-self/schedstat", "r"))
    {
        unsigned long long run = 0, queued = 0;
        const int got = std::fscanf (f, "%llu %llu", &run, &queued);
        std::fclose (f);
        if (got == 2)
            return (double) queued * 1.0e-9;
    }
    return -1.0;
}

// Call this after audioSeconds is set, since the real-time factor is computed from it: 30 s of
// audio for 1.5 s of CPU time gives 20. The queue time is read last here and first before the
// loop, which keeps the reading of the proc file out of the measured CPU and wall times.
void RenderReport::setLoopTimes (double cpuBefore, double wallBeforeMs, double queuedBefore) noexcept
{
    renderCpuSeconds = renderThreadCpuSeconds() - cpuBefore;
    renderWallSeconds = (juce::Time::getMillisecondCounterHiRes() - wallBeforeMs) / 1000.0;
    const double queuedAfter = renderThreadQueuedSeconds();
    renderQueuedSeconds = queuedBefore >= 0.0 && queuedAfter >= 0.0 ? queuedAfter - queuedBefore : -1.0;
    realTimeFactor = renderCpuSeconds > 0.0 ? audioSeconds / renderCpuSeconds : 0.0;
}

namespace
{
/** The instrument's parameters at their real indices, with neutral stand-ins for the effect
    parameters between and after them, built in the plug-in constructor's order. Settings files
    are never written from a render. */
class RenderPlugin final : public AudioPlugin
{
public:
    RenderPlugin() : AudioPlugin (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        declareInstrumentParameters (*this);
        // Fills the gap so that the next declared parameter lands exactly at index
        // InstrumentParam::pitch. The count depends on what has been declared so far, so these
        // calls cannot be reordered.
        addStandIns (InstrumentParam::pitch - getNumParams(), 474);
        declareInstrumentParametersMiddle (*this);
        // Brings the total to 1049 parameters, whatever the number declared above.
        addStandIns (1049 - getNumParams(), 282);
        int section = -1, unused = 0;
        helper::DynamicMethodParamStack args;
        args.setArg (0, &section).setResult (&unused);
        callDynamicMethod ("factoryResetAllParam", args);
        installInstrumentFunctions (*this, { &tempo, &dropA, &muting, &settings });
        applyInstrumentFlags (*this);
    }
    // Stops processing while the atomics and the settings object still exist;
    // installInstrumentFunctions was given their addresses, and members are destroyed before the
    // base class destructor runs.
    ~RenderPlugin() override { stopProcessing(); }

    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }

    std::atomic<double> tempo { 120.0 };
    std::atomic<int32_t> dropA { -1 };
    std::atomic<float> muting { -1.0f };
    SettingWrites settings { [] (SettingFile, float) {} };

protected:
    juce::AudioProcessorEditor* createPluginEditor() override { return nullptr; }

private:
    void addStandIns (int count, int visible)
    {
        for (int i = 0; i < count; ++i)
            addParameter ("effect stand-in " + juce::String (getNumParams()), { "%" }, 1, i < visible, 0.0f, MIDI::none, 2);
    }
};

/** One block's events: parameter changes and MIDI, in time order. */
class BlockEvents final : public BlockEventSource
{
public:
    struct Event
    {
        int position = 0;
        // 0 means that `change` holds the event; with any other value `message` does.
        int kind = 1;
        ParamChange change;
        juce::MidiMessage message;
    };

    // Hands out events in vector order and does not sort, so the render loop sorts them by
    // position first. Only the output that matches the kind is written; the other keeps the
    // caller's old value.
    bool popEvent (int& kind, ParamChange& change, juce::MidiMessage& message, int& position) override
    {
        if (next >= events.size())
            return false;
        const auto& e = events[next++];
        kind = e.kind;
        position = e.position;
        if (kind == 0)
            change = e.change;
        else
            message = e.message;
        return true;
    }

    void clear() { events.clear(); next = 0; }

    std::vector<Event> events;
    size_t next = 0;
};

/** A time division of 0 ticks and a tempo of 0 make every later time infinite or undefined. */
juce::Result checkTiming (juce::FileInputStream& stream, const juce::MidiFile& midi, const juce::File& file)
{
    // The header: "MThd", length 6, format, tracks, division.
    char header[14] {};
    // Reading the MIDI file has moved the stream past its header, so go back to look at the raw
    // division in bytes 12 and 13.
    stream.setPosition (0);
    if (stream.read (header, 14) == 14 && std::memcmp (header, "MThd", 4) == 0 && header[12] == 0 && header[13] == 0)
        return juce::Result::fail ("MIDI file has a time division of 0 ticks: " + file.getFullPathName());
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* e : *midi.getTrack (t))
            if (e->message.isTempoMetaEvent() && e->message.getTempoSecondsPerQuarterNote() <= 0.0)
                return juce::Result::fail ("MIDI file sets a tempo of 0: " + file.getFullPathName());
    return juce::Result::ok();
}

// Merges all tracks into one sequence with time stamps in seconds. Type 2 files are refused
// because their tracks are independent patterns without a common time line.
juce::Result readMidi (const juce::File& file, juce::MidiMessageSequence& out)
{
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return juce::Result::fail ("cannot open MIDI file: " + file.getFullPathName());
    juce::MidiFile midi;
    int type = 0;
    if (! midi.readFrom (stream, true, &type))
        return juce::Result::fail ("not a standard MIDI file: " + file.getFullPathName());
    if (type != 0 && type != 1)
        return juce::Result::fail ("MIDI file type " + juce::String (type) + " is not supported (type 0 and 1 are)");
    // This has to come before the conversion to seconds, which calculates with both the division
    // and the tempos.
    if (auto r = checkTiming (stream, midi, file); r.failed())
        return r;
    // The conversion needs the file's division and the tempo events of all its tracks, so it is
    // done on the MidiFile before the tracks are merged.
    midi.convertTimestampTicksToSeconds();
    for (int t = 0; t < midi.getNumTracks(); ++t)
        out.addSequence (*midi.getTrack (t), 0.0);
    // The render loop stops collecting at the first event beyond its block, so it depends on this
    // order.
    out.sort();
    return juce::Result::ok();
}

/** A parameter value from its text: a choice's own text, else a normalised number 0..1. */
bool parseParamValue (const AudioPlugin& plugin, int index, const juce::String& text, float& value)
{
    const auto& p = plugin.parameter (index);
    const int n = p.numChoices();
    // Choice texts are tried before numbers, so a choice displayed as "1" wins over the normalised
    // value 1. Parameters with more than 4096 choices skip the search and take only a number.
    if (n > 1 && n <= 4096 && p.textFunction)
        for (int k = 0; k < n; ++k)
        {
            const float v = ParamConversion::valueOfChoice (k, n);
            if (p.textFunction ({ v, n }).trim().equalsIgnoreCase (text.trim()))
            {
                value = v;
                return true;
            }
        }
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789.+-eE"))
        return false;
    const double v = t.getDoubleValue();
    if (! std::isfinite (v) || v < 0.0 || v > 1.0)
        return false;
    value = (float) v;
    return true;
}
} // namespace

RenderReport renderMidiFile (const RenderOptions& options, std::vector<std::vector<float>>* keepAudio)
{
    RenderReport report;
    // Returns a copy of the report as filled so far, so a failure over damaged records still
    // carries their list.
    const auto fail = [&report] (const juce::String& message) {
        report.result = juce::Result::fail (message);
        return report;
    };

    juce::MidiMessageSequence sequence;
    if (auto r = readRenderInput (options, sequence); r.failed())
        return fail (r.getErrorMessage());

    RenderPlugin plugin;
    for (const auto& [name, text] : options.params)
    {
        const int index = plugin.findParameter (name);
        if (index < 0)
            return fail ("unknown parameter: " + name);
        float v = 0.0f;
        if (! parseParamValue (plugin, index, text, v))
            return fail ("bad value for parameter \"" + name + "\": " + text);
        plugin.setParameterValue (index, false, false, v);
    }

    // The library: one patch, this render's user of it.
    SamplePatch::Ptr patch = new SamplePatch();
    SamplePatch::User::Ptr user = new SamplePatch::User (*patch);
    // From here on, each return has to call removeUser first, as the ones below do.
    patch->addUser (user.get());
    user->setSeed (options.seed);
    std::atomic<std::int32_t> stop { 0 }, counter { 0 };
    std::atomic<float> loadProgress { 0.0f };
    juce::String loadError;
    const int preload = ConfigOnMyComputer::defaultPreloadKb * 1024;
    // Exceptions become loadError because one that leaves a thread's function ends the program.
    // The string has no lock: it is read only after load() has returned or its thread has been
    // joined.
    const auto load = [&] {
        try
        {
            patch->loadCatalogue (options.library.getFullPathName(), preload, stop, counter, loadProgress);
        }
        catch (const juce::String& message)
        {
            loadError = message;
        }
        catch (const std::bad_alloc&)
        {
            loadError = "out of memory while loading the library";
        }
    };
    // Destroying a joinable std::thread terminates the process. An early return added between here
    // and the join below would have to set `stop` and join first. The thread also uses the locals
    // above by reference, so they must outlive it.
    std::thread loader;
    // In this mode libraryProblems is not filled, and a load error shows only after the render.
    if (options.renderWhileLoading)
        loader = std::thread (load);
    else
    {
        load();
        if (loadError.isNotEmpty())
        {
            patch->removeUser (user.get());
            return fail ("library: " + loadError);
        }
        // Refused records (a region beyond its file, a damaged or empty file) leave notes silent:
        // a render stops here unless told to go on.
        report.libraryProblems = patch->getLoadProblems();
        if (! report.libraryProblems.isEmpty() && ! options.ignoreLibraryProblems)
        {
            patch->removeUser (user.get());
            return fail ("library: " + juce::String (report.libraryProblems.size()) + " damaged or refused sample records");
        }
    }

    {
        SamplerKernel kernel (user);
        kernel.setRandomSeed (options.seed);
        // Offline: wait for the disk thread rather than drop late data, and let it run often.
        std::atomic<bool> waitForData { true };
        if (options.waitForDisk)
            kernel.setOfflineWaitFlag (&waitForData);
        if (auto* disk = SharedSingleton<qrm::AsyncFileReadManager, true>::getInstance())
            disk->setPassInterval (1);
        GuitarStrings strings (kernel);
        // The tuned timings always; "humanise off" only clears the three random spreads, so strums,
        // picking and speed gaps keep their tuned shapes.
        auto timings = StringSideTimings::tuned();
        if (! options.humanise)
            timings.humaniseEarlyMs = timings.humaniseLateMs = timings.humaniseGapMs = 0.0f;
        strings.setTimings (timings);
        AudioPluginParameters parameters (plugin);
        BarChordDetector chords;
        VorlakScriptEngine engine (kernel, parameters, strings, chords);
        strings.attach (engine);
        strings.setRandomSeed (options.seed);

        kernel.prepare (options.rate);
        engine.prepare (options.rate);

        const double lastEvent = sequence.getNumEvents() > 0 ? sequence.getEndTime() : 0.0;
        // A last event at 2.0 s with a tail of 1.5 s at 48000 Hz gives 168000 frames, which at a
        // block size of 512 is 328 full blocks and one of 64. A negative tail counts as none.
        const std::int64_t total = (std::int64_t) std::ceil ((lastEvent + std::max (0.0, options.tailSeconds)) * options.rate);
        juce::AudioBuffer<float> buffer (2, options.block);
        std::vector<std::vector<float>> audio (2, std::vector<float> ((size_t) total));

        std::vector<int> instrumentParams;
        for (int i = 0; i < plugin.getNumParams(); ++i)
            if (i < 50 || (i >= InstrumentParam::pitch && i < InstrumentParam::pitch + 15))
                instrumentParams.push_back (i);

        BlockEvents events;
        events.events.reserve (4096);
        // The first block starts with a snapshot of each instrument parameter at position 0. Being
        // queued before any MIDI, they stay ahead of a note on frame 0 through the stable sort, so
        // that note already meets the requested values.
        for (int i : instrumentParams)
            {
                BlockEvents::Event e;
                e.kind = 0;
                e.change = { i, plugin.parameter (i).snapshot(), 0 };
                events.events.push_back (e);
            }

        int nextEvent = 0;
        double lastReported = -1.0;
        const double queuedBefore = renderThreadQueuedSeconds();
        const double cpuBefore = renderThreadCpuSeconds();
        const double wallBefore = juce::Time::getMillisecondCounterHiRes();
        for (std::int64_t start = 0; start < total; start += options.block)
        {
            // The last block may be shorter; the resize keeps the buffer's memory instead of
            // allocating again.
            const int n = (int) std::min<std::int64_t> (options.block, total - start);
            if (buffer.getNumSamples() != n)
                buffer.setSize (2, n, false, false, true);
            // Events go to the block holding their rounded frame, so that every block size
            // places an event on the same frame.
            while (nextEvent < sequence.getNumEvents())
            {
                // An event at 0.01 s and 48000 Hz falls on frame 480: position 480 of the first
                // block with blocks of 512, position 224 of the second with blocks of 256.
                const auto& m = sequence.getEventPointer (nextEvent)->message;
                if ((std::int64_t) std::llround (m.getTimeStamp() * options.rate) >= start + n)
                    break;
                ++nextEvent;
                if (! (m.isNoteOnOrOff() || m.isController() || m.isPitchWheel() || m.isAllNotesOff() || m.isAllSoundOff()))
                    continue;
                BlockEvents::Event e;
                e.position = std::clamp ((int) ((std::int64_t) std::llround (m.getTimeStamp() * options.rate) - start), 0, n - 1);
                e.message = m;
                events.events.push_back (e);

                // A controller mapped to a parameter moves it, as the plug-in base does.
                if (m.isController())
                    for (int i : instrumentParams)
                        if (plugin.parameter (i).controller.load() == m.getControllerNumber())
                        {
                            const float v = (float) m.getControllerValue() / 127.0f;
                            // Set the value before taking the snapshot, which has to carry the new
                            // one. A controller at 64 gives 64 / 127, about 0.504.
                            plugin.setParameterValue (i, false, false, v);
                            BlockEvents::Event p;
                            p.kind = 0;
                            p.position = e.position;
                            p.change = { i, plugin.parameter (i).snapshot(), e.position };
                            events.events.push_back (p);
                        }
            }
            // The sort must be stable: a controller message and the parameter change made from it
            // share a position and have to stay in that order.
            std::stable_sort (events.events.begin(), events.events.end(),
                              [] (const auto& a, const auto& b) { return a.position < b.position; });

            buffer.clear();
            // The callback runs directly before and after the engine, so a caller timing between
            // the two calls leaves out event collection and copying. Its own work does count in
            // the loop times of the report.
            if (options.aroundBlock)
                options.aroundBlock (start, true);
            engine.processBlock (buffer, events, false);
            if (options.aroundBlock)
                options.aroundBlock (start, false);
            // Clearing belongs after the engine call, not at the top of the loop, where it would
            // drop the snapshots queued for the first block.
            events.clear();

            keepRenderedBlock (report, options, audio, start, buffer.getReadPointer (0), buffer.getReadPointer (1), n,
                               (double) (start + n) / (double) total, lastReported);
        }
        report.frames = total;
        report.audioSeconds = (double) total / options.rate;
        report.setLoopTimes (cpuBefore, wallBefore, queuedBefore);

        // The kernel was declared before the flag and so outlives it; the pointer has to go before
        // the flag does.
        kernel.setOfflineWaitFlag (nullptr);
        // Taken after the loop, so it reflects the sample start and chord wait as they stand at
        // the end of the render.
        report.latencyFrames = (int) VorlakPlugin::leadInFrames (options.rate, plugin.parameter (InstrumentParam::sampleStart).value.load())
                               + engine.currentParamPackage()->chordWaitSamples + 16;

        stop = 1;
        if (loader.joinable())
            loader.join();

        if (options.out != juce::File())
            if (const auto error = writeRenderedWav (options.out, audio, options.rate); error.isNotEmpty())
            {
                patch->removeUser (user.get());
                return fail (error);
            }
        // Moves the buffers out, so it must stay after the WAV file is written.
        if (keepAudio != nullptr)
            *keepAudio = std::move (audio);
    }
    patch->removeUser (user.get());
    // Reached with an error only when loading ran beside the render; the WAV file and the kept
    // audio have been delivered by then.
    if (loadError.isNotEmpty())
        return fail ("library: " + loadError);
    return report;
}

// Needs two channels in `audio`, each with room for start + n frames. A sample that is not finite
// is stored as 0, left out of the peak and recorded in nonFinite, which stays set for the rest of
// the render.
void keepRenderedBlock (RenderReport& report, const RenderOptions& options, std::vector<std::vector<float>>& audio,
                        std::int64_t start, const float* left, const float* right, int n, double fraction, double& lastReported)
{
    const float* channels[] = { left, right };
    float peak = report.peak;
    bool finite = true;
    for (int c = 0; c < 2; ++c)
    {
        const float* in = channels[c];
        float* out = audio[(size_t) c].data() + start;
        // Branch-free, so that it vectorises: a NaN fails the comparison as an infinity does.
        for (int i = 0; i < n; ++i)
        {
            const float v = in[i];
            const float magnitude = std::fabs (v);
            const bool ok = magnitude <= std::numeric_limits<float>::max();
            finite &= ok;
            out[i] = ok ? v : 0.0f;
            const float kept = ok ? magnitude : 0.0f;
            peak = peak < kept ? kept : peak;
        }
    }
    report.peak = peak;
    report.nonFinite = report.nonFinite || ! finite;
    // lastReported starts at -1, so the first block always reports; after that, calls come at
    // least 0.01 apart.
    if (options.progress && fraction - lastReported >= 0.01)
    {
        options.progress (fraction);
        lastReported = fraction;
    }
}

// Encodes the whole file in memory and saves it in one step, so a failed encoding never touches
// the target. Returns an empty string on success.
juce::String writeRenderedWav (const juce::File& out, const std::vector<std::vector<float>>& audio, double rate)
{
    // The inner scope matters: destroying the writer completes the WAV header and flushes the
    // stream into `bytes`, which must happen before the save.
    juce::MemoryBlock bytes;
    {
        auto* stream = new juce::MemoryOutputStream (bytes, false);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, rate, 2, 24, {}, 0));
        if (writer == nullptr)
        {
            // The writer owns the stream only once it has been created; without one, the stream is
            // still ours to delete.
            delete stream;
            return "cannot encode the WAV file";
        }
        const float* channels[2] { audio[0].data(), audio[1].data() };
        writer->writeFromFloatArrays (channels, 2, (int) audio[0].size());
    }
    if (! AtomicFileSave::save (out, bytes).ok())
        return "cannot write " + out.getFullPathName();
    return {};
}

juce::Result readRenderInput (const RenderOptions& options, juce::MidiMessageSequence& out)
{
    // Written as a negated range so that a NaN rate is refused too.
    if (! (options.rate >= 8000.0 && options.rate <= 384000.0))
        return juce::Result::fail ("sample rate must be 8000 to 384000");
    if (options.block < 1 || options.block > 8192)
        return juce::Result::fail ("block size must be 1 to 8192");

    if (auto r = readMidi (options.midi, out); r.failed())
        return r;

    {
        const double lastEvent = out.getNumEvents() > 0 ? out.getEndTime() : 0.0;
        const double length = lastEvent + std::max (0.0, options.tailSeconds);
        // The same length sizes the audio buffers later, so this cap also bounds their memory: 600
        // s at 48000 Hz is 28.8 million floats per channel.
        if (! std::isfinite (length) || length > options.maxSeconds)
            return juce::Result::fail ("the MIDI file lasts " + (std::isfinite (length) ? juce::String (length, 1) + " s" : juce::String ("without end"))
                         + " with its tail; renders are capped at " + juce::String (options.maxSeconds, 0)
                         + " s (--max-seconds)");
    }

    if (! options.library.isDirectory())
        return juce::Result::fail ("library folder not found: " + options.library.getFullPathName());
    return juce::Result::ok();
}

// Gives code outside this source file access to the parser the render itself uses, so both accept
// the same texts. On failure `value` is left unchanged.
bool parseRenderParamValue (const AudioPlugin& plugin, int index, const juce::String& text, float& value)
{
    return parseParamValue (plugin, index, text, value);
}
