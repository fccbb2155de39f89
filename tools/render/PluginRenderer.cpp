// Renders through the whole instrument plug-in, as a host would run it offline.
#include "OfflineRenderer.h"

#include "AppDataFiles.h"
#include "AtomicFileSave.h"
#include "BoundedFileRead.h"
#include "FftWisdomFile.h"
#include "SampleLoadThread.h"
#include "SamplePatchUser.h"
#include "TSVSerializer.h"
#include "UserDataFolder.h"
#include "VorlakPlugin.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
/** A per-user folder of its own for the render's plug-in, removed afterwards: made in one step
    with a random name and mode 0700 (mkdtemp), so no other user can guess it, create it first or
    read the files the plug-in writes there. */
struct ScratchUserFolder
{
    juce::File folder;

    ScratchUserFolder()
    {
        const auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                 .getChildFile ("gorvanth-render-XXXXXX").getFullPathName().toStdString();
        std::vector<char> path (pattern.begin(), pattern.end());
        path.push_back (0);
        if (::mkdtemp (path.data()) == nullptr)
            throw std::runtime_error ("cannot make a private per-user folder in the temp folder: " + std::string (std::strerror (errno)));
        folder = juce::File (juce::String::fromUTF8 (path.data()));
        UserDataFolder::setRootForTesting (folder);
    }
    ~ScratchUserFolder()
    {
        UserDataFolder::setRootForTesting ({});
        folder.deleteRecursively();
    }
};

/** Holds the shared sample patch and loads the library into it on a thread of its own, while the
    caller makes the plug-in and loads its state (as a host's loader thread would run beside
    them); the patch's loader thread object exists but never runs, so the plug-in starts none.
    `finish` waits for the load and gives its outcome. */
struct DirectLoader : gvn::params::GVNSamplePatchUser
{
    juce::String error;
    juce::StringArray problems;   ///< records the loader refused (damaged or missing sample data)

    explicit DirectLoader (const juce::File& library)
    {
        auto* shared = get();
        shared->loaderSettings.prompts = std::make_shared<HeadlessSampleLibraryPrompts>();
        {
            const juce::ScopedLock sl (shared->launchLock);
            if (shared->loaderThread == nullptr)
                shared->loaderThread = std::make_unique<SampleLoadThread> (*shared);
        }
        if (library == juce::File())
            return;
        loading = std::thread ([this, shared, path = library.getFullPathName()] {
            try
            {
                shared->patch->loadCatalogue (path, ConfigOnMyComputer::GetDFDLengthFromSystem() * 1024, stop,
                                              shared->loadCounter, shared->loadProgress);
                problems = shared->patch->getLoadProblems();
            }
            catch (const juce::String& message) { error = message; }
            catch (const std::bad_alloc&) { error = "out of memory while loading the library"; }
            // Nothing may leave the thread: anything else fails the render with its text.
            catch (const std::exception& e) { error = juce::String ("failure while loading the library: ") + e.what(); }
            catch (...) { error = "unknown failure while loading the library"; }
        });
    }

    /** A render given up before `finish` cuts the load short. */
    ~DirectLoader()
    {
        if (loading.joinable())
        {
            stop.store (1);
            loading.join();
        }
    }

    /** Waits for the load: true when it went through (`error` says why not). */
    bool finish()
    {
        if (loading.joinable())
            loading.join();
        return error.isEmpty();
    }

private:
    std::atomic<std::int32_t> stop { 0 };
    std::thread loading;
};
} // namespace

const std::vector<DemoStateSetting>& demoStateSettings()
{
    static const std::vector<DemoStateSetting> settings {
        { "Cabinets 1 On 1", 1.0f },     // the first cabinet slot
        { "Cabinets 1 Vol 1", 0.8f },    // at 0 dB (30 v - 24)
        { "AMP Level 1", 0.6f },         // -0.6 dB (24 v - 15) in place of -3 dB
        { "AMP Low Gain 1", 0.625f },    // +3 dB at 200 Hz: the body of a high-gain sound
        { "sus. knob", 1.0f },           // held notes ring until their note-off
        { "Screamer Drive 1", 0.0f },    // the screamer as a tight boost ...
        { "AMP Type 1", 0.0f, "LaserGun" },  // ... into LaserGun ...
        { "AMP Drive 1", 0.9f },         // ... short of full drive: palm mutes stay tight
    };
    return settings;
}

juce::Result writeDemoState (const juce::File& file)
{
    std::optional<ScratchUserFolder> scratch;
    try
    {
        scratch.emplace();
    }
    catch (const std::runtime_error& e)
    {
        return juce::Result::fail (e.what());
    }
    DirectLoader loader ({});
    VorlakPlugin plugin;
    auto& rack = plugin.getRack();
    rack.insertEffect (123477, 0);   // Screamer
    rack.insertEffect (123481, 1);   // AMP
    rack.insertEffect (123482, 2);   // Cabinets
    // The settings a new user hears first: the cabinet's first slot on (a rack with all four off
    // passes the amplifier through untouched), levels that keep the guitar about as loud as
    // without the rack.
    for (const auto& setting : demoStateSettings())
    {
        const int index = plugin.findParameter (setting.parameter);
        if (index < 0)
            return juce::Result::fail ("the demo state names an unknown parameter: " + juce::String (setting.parameter));
        float value = setting.value;
        if (setting.choice != nullptr && ! parseRenderParamValue (plugin, index, setting.choice, value))
            return juce::Result::fail ("the demo state names an unknown choice of " + juce::String (setting.parameter)
                                       + ": " + juce::String (setting.choice));
        plugin.setParameterValue (index, false, false, value);
    }
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return AtomicFileSave::save (file, state).ok() ? juce::Result::ok() : juce::Result::fail ("cannot write " + file.getFullPathName());
}

RenderReport renderThroughPlugin (const RenderOptions& options, const juce::File& stateFile, std::vector<std::vector<float>>* keepAudio)
{
    RenderReport report;
    const auto fail = [&report] (const juce::String& message)
    {
        report.result = juce::Result::fail (message);
        return report;
    };
    juce::MidiMessageSequence sequence;
    if (auto r = readRenderInput (options, sequence); r.failed())
        return fail (r.getErrorMessage());
    const double length = (sequence.getNumEvents() > 0 ? sequence.getEndTime() : 0.0) + std::max (0.0, options.tailSeconds);

    std::string stateBytes;
    if (stateFile != juce::File())
    {
        // A FIFO or device is refused, and so is a state beyond what the app and editor take.
        auto read = BoundedFileRead::read (stateFile, TSVSerializer::maxFileBytes);
        if (! read.ok())
            return fail ("cannot read the state file: " + read.message);
        // An empty file is no state at all: refused, not rendered as if no --state were given.
        if (read.bytes.empty())
            return fail ("the state file is empty: " + stateFile.getFullPathName());
        stateBytes = std::move (read.bytes);
    }

    // The user's per-user folder, before the scratch one replaces it: the FFT plans are kept there.
    const auto userFolder = UserDataFolder::root();
    std::optional<ScratchUserFolder> scratch;
    try
    {
        scratch.emplace();
    }
    catch (const std::runtime_error& e)
    {
        return fail (e.what());
    }
    struct PlansFolder
    {
        explicit PlansFolder (const juce::File& folder) { FftWisdomFile::setFolder (folder); }
        ~PlansFolder() { FftWisdomFile::setFolder ({}); }
    } plansFolder (options.scratchPlans ? juce::File() : userFolder);
    // The library loads while the plug-in is made and its state loaded (the plug-in is made after
    // the loader, so it is deleted first).
    DirectLoader loader (options.library);
    VorlakPlugin plugin;

    if (! stateBytes.empty())
    {
        TSVSerializer store;
        if (! store.parseText (stateBytes.data(), stateBytes.size()) || ! plugin.canLoadParametersFrom (store, -1))
            return fail ("not a state of this instrument, or a damaged one: " + stateFile.getFullPathName());
        plugin.loadParametersFrom (store, -1);
    }
    if (options.effectPreset != juce::File())
    {
        TSVSerializer preset;
        if (! options.effectPreset.existsAsFile() || options.effectPreset.getSize() > 16 * 1024 * 1024
            || ! preset.loadFromFile (options.effectPreset) || ! plugin.canLoadParametersFrom (preset, 2))
            return fail ("not an effect-chain preset of this instrument, or a damaged one: " + options.effectPreset.getFullPathName());
        plugin.loadParametersFrom (preset, 2);
    }
    for (const auto& [name, text] : options.params)
    {
        const int index = plugin.findParameter (name);
        if (index < 0)
            return fail ("unknown parameter: " + name);
        float v = 0.0f;
        if (! parseRenderParamValue (plugin, index, text, v))
            return fail ("bad value for parameter \"" + name + "\": " + text);
        plugin.setParameterValue (index, false, false, v);
    }

    if (! loader.finish())
        return fail ("library: " + loader.error);
    // Refused records (a region beyond its file, a damaged or empty file) leave notes silent: the
    // render stops here unless told to go on.
    report.libraryProblems = loader.problems;
    if (! report.libraryProblems.isEmpty() && ! options.ignoreLibraryProblems)
        return fail ("library: " + juce::String (report.libraryProblems.size()) + " damaged or refused sample records");
    if (VorlakPlugin::samplePatch()->loadCounter.load() != 100)
        return fail ("library: " + options.library.getFullPathName() + " could not be loaded");

    plugin.getKernel().setRandomSeed (options.seed);
    plugin.getStrings().setRandomSeed (options.seed);
    if (! options.humanise)
    {
        auto t = plugin.getStrings().getTimings();
        t.humaniseEarlyMs = t.humaniseLateMs = t.humaniseGapMs = 0.0f;
        plugin.getStrings().setTimings (t);
    }
    plugin.setNonRealtime (options.waitForDisk);
    plugin.prepareToPlay (options.rate, options.block);

    const auto total = (std::int64_t) std::ceil (length * options.rate);
    juce::AudioBuffer<float> buffer (2, options.block);
    juce::MidiBuffer events;
    events.ensureSize (8192);
    std::vector<std::vector<float>> audio (2, std::vector<float> ((size_t) total));
    int next = 0;
    double lastReported = -1.0;
    // The whole loop is timed (two clock reads, not two per block): what the render costs.
    const double queuedBefore = renderThreadQueuedSeconds();
    const double cpuBefore = renderThreadCpuSeconds();
    const double wallBefore = juce::Time::getMillisecondCounterHiRes();
    for (std::int64_t start = 0; start < total; start += options.block)
    {
        const int n = (int) std::min<std::int64_t> (options.block, total - start);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
        events.clear();
        const double blockEnd = (double) (start + n) / options.rate;
        while (next < sequence.getNumEvents() && sequence.getEventPointer (next)->message.getTimeStamp() < blockEnd)
        {
            const auto& m = sequence.getEventPointer (next++)->message;
            if (m.isMetaEvent() || m.isSysEx())
                continue;
            const auto at = (std::int64_t) std::llround (m.getTimeStamp() * options.rate) - start;
            events.addEvent (m, (int) std::clamp<std::int64_t> (at, 0, n - 1));
        }
        view.clear();
        if (options.aroundBlock)
            options.aroundBlock (start, true);
        plugin.processBlock (view, events);
        if (options.aroundBlock)
            options.aroundBlock (start, false);
        keepRenderedBlock (report, options, audio, start, view.getReadPointer (0), view.getReadPointer (1), n,
                           (double) (start + n) / (double) total, lastReported);
    }
    report.frames = total;
    report.audioSeconds = (double) total / options.rate;
    report.setLoopTimes (cpuBefore, wallBefore, queuedBefore);
    double sum = 0.0;
    for (const auto& c : audio)
        for (float x : c)
            sum += (double) x * (double) x;
    report.rms = total > 0 ? std::sqrt (sum / (2.0 * (double) total)) : 0.0;
    report.latencyFrames = plugin.computeLatency (options.rate);

    if (options.out != juce::File())
        if (const auto error = writeRenderedWav (options.out, audio, options.rate); error.isNotEmpty())
            return fail (error);
    if (keepAudio != nullptr)
        *keepAudio = std::move (audio);
    return report;
}
