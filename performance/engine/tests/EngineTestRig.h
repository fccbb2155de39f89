#pragma once

#include "../AudioPluginParameters.h"
#include "../VorlakScriptEngine.h"

#include "../../../framework/plugin/APlugEventQueue.h"

#include <AllocationCounter.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace enginetest
{
/** One recorded call: operation, time, up to three values. Plain data, so recording into a
    reserved vector allocates nothing. */
struct Call
{
    const char* op;
    EngineTime time;
    double a = 0, b = 0, c = 0;
    int values = 0;
};

/** Records every output-interface call. */
class RecordingOutput final : public EngineOutput
{
public:
    RecordingOutput() { calls.reserve (1 << 16); }

    HPerf playPluck (StrPluck* previous, StrPluck& p) override
    {
        add ("playPluck", -1);
        return onPlayPluck ? onPlayPluck (previous, p) : HPerf::empty();
    }
    void stopPluck (StrPluck& p, HPerf release, HPerf following, EngineTime t, StrPluck* next) override
    {
        add ("stopPluck", t);
        if (onStopPluck)
            onStopPluck (p, release, following, t, next);
    }
    void setPitchBend (EngineTime t, int bend, float down, float up) override { add ("setPitchBend", t, 3, bend, down, up); }
    void setOutputBuffer (float* const*, int n) override { if (verbose) add ("setOutputBuffer", -1, 1, n); }
    void renderSampler() override { ++renders; if (verbose) add ("renderSampler", -1); }
    void setMixerLevel (int s, EngineTime t, float v) override { add ("setMixerLevel", t, 2, s, v); }
    void setResonance (EngineTime t, float v) override { add ("setResonance", t, 1, v); }
    void setSmoothingCutoff (EngineTime t, float v) override { add ("setSmoothingCutoff", t, 1, v); }
    void setAttenuation (EngineTime t, float v) override { add ("setAttenuation", t, 1, v); }
    void setSustainKnob (EngineTime t, float v) override { add ("setSustainKnob", t, 1, v); }
    void setOutputGain (EngineTime t, float v) override { add ("setOutputGain", t, 1, v); }
    void setShapedAmount (EngineTime t, float v) override { add ("setShapedAmount", t, 1, v); }
    void setModeFromTable (EngineTime t, int v) override { add ("setModeFromTable", t, 1, v); }
    void setVibratoSpeed (EngineTime t, float v) override { add ("setVibratoSpeed", t, 1, v); }
    void setTuneRatio (EngineTime t, float v) override { add ("setTuneRatio", t, 1, v); }
    void setVibratoDepth (EngineTime t, float v) override { add ("setVibratoDepth", t, 1, v); }
    void updateLatency() override { ++latencyUpdates; }
    std::int64_t postDisplayText (const char*) override { add ("postDisplayText", -1); return ++textId; }
    void clearDisplayText (std::int64_t id) override { if (id >= 0) add ("clearDisplayText", -1, 1, (double) id); }
    std::int64_t playNoise (int i, int v, EngineTime t, bool first, bool doubling) override
    {
        add ("playNoise", t, 3, i, v, first ? 1 : 0);
        (void) doubling;
        return ++voiceId;
    }
    void stopNoise (int i, std::int64_t voice, EngineTime t, int, bool first) override { add ("stopNoise", t, 3, i, (double) voice, first ? 1 : 0); }
    void stopAllNoises (EngineTime t) override { add ("stopAllNoises", t); }

    void add (const char* op, EngineTime t, int values = 0, double a = 0, double b = 0, double c = 0)
    {
        calls.push_back ({ op, t, a, b, c, values });
    }

    std::vector<Call> calls;
    std::function<HPerf (StrPluck*, StrPluck&)> onPlayPluck;                        ///< what the sampler would play
    std::function<void (StrPluck&, HPerf, HPerf, EngineTime, StrPluck*)> onStopPluck;
    bool verbose = false;
    int renders = 0;
    int latencyUpdates = 0;
    std::int64_t textId = 0;
    std::int64_t voiceId = 0;
};

/** Instrument parameters as the table declares their kinds, with simple conversions. */
class FixtureParameters final : public EngineParameterSource
{
public:
    static constexpr int count = 767;

    FixtureParameters();

    ParamSnapshot read (int index) const noexcept override
    {
        const auto& e = entries[(size_t) index];
        return { { e.value, e.choices }, nullptr, &e.converter };
    }

    void write (int index, float v) noexcept override
    {
        entries[(size_t) index].value = v;
        writes.push_back ({ index, v });
    }

    /** Sets a value (as the host or editor would, between blocks). */
    void set (int index, float v) { entries[(size_t) index].value = v; }

    /** Sets choice k of a choice or switch parameter. */
    void setChoice (int index, int k) { set (index, ParamConversion::valueOfChoice (k, entries[(size_t) index].choices)); }

    /** The snapshot a block event of this value carries. */
    ParamSnapshot eventOf (int index, float v) const { return { { v, entries[(size_t) index].choices }, nullptr, &entries[(size_t) index].converter }; }

    struct Entry
    {
        float value = 0.0f;
        int choices = 1;
        ParamConverter converter;
    };

    std::vector<Entry> entries;
    std::vector<std::pair<int, float>> writes;
};

/** A string side that records what the engine asks of it. */
class RecordingStringPlayer final : public StringPlayer
{
public:
    explicit RecordingStringPlayer (RecordingOutput& o) : out (o) {}

    void prepare (double rate) override { preparedRate = rate; }
    void humanise (HumanizationDoubleTimer& timer, int source, bool doubling) noexcept override
    {
        lastSource = source;
        timer.firstTime = timer.baseTime;
        timer.secondTime = doubling ? timer.baseTime + 1 : -1;
    }
    void playPitched (MultiKeyPackage& p, StopMark& mark, EngineTime t, std::int32_t code) noexcept override
    {
        mark.serial = ++serial;
        std::int64_t keys = 0;
        for (int i = 0; i < p.keyCount; ++i)
            keys = keys * 100 + p.keyStore[(size_t) i];
        out.add ("playPitched", t, 3, (double) keys, code, (double) mark.serial);
        out.add ("  with", t, 3, p.params->technique, p.params->mutingSwitch, p.params->pickingSelector);
        if (track)
            played.insert (mark.serial);
        if (onPlay)
            onPlay (p, t);
    }
    void stopPitched (StopMark& mark, EngineTime t, std::int32_t velocityClass) noexcept override
    {
        out.add ("stopPitched", t, 2, (double) mark.serial, velocityClass);
        if (track)
            stopped.insert (mark.serial);
    }
    AppointedStop* playAppointed (int s, int f, int note, EngineTime t, std::int32_t code) noexcept override
    {
        out.add ("playAppointed", t, 3, s * 100 + f, note, code);
        return nullptr;
    }
    void stopAppointed (AppointedStop&, EngineTime t) noexcept override { out.add ("stopAppointed", t); }
    void applyAppointedRequests (EngineTime) noexcept override {}
    void advanceTimelines (EngineTime blockEnd) noexcept override { lastAdvance = blockEnd; }

    RecordingOutput& out;
    double preparedRate = 0;
    int lastSource = -99;
    std::int64_t serial = 0;
    EngineTime lastAdvance = -1;
    bool track = true;   ///< off where a test counts allocations
    std::set<std::int64_t> played, stopped;
    std::function<void (MultiKeyPackage&, EngineTime)> onPlay;
};

/** Finds chords in a table of key sets (ascending keys). */
class TableChordDetector final : public ChordDetector
{
public:
    ChordMatch detect (const ChordKeyArray& keys, int) const noexcept override
    {
        for (const auto& c : chords)
        {
            if ((int) c.keys.size() != keys.size())
                continue;
            bool same = true;
            for (int i = 0; i < keys.size(); ++i)
                same = same && c.keys[(size_t) i] == keys.keyAt (i);
            if (same)
                return { c.name, &c.fingering };
        }
        return {};
    }

    struct Chord
    {
        std::vector<int> keys;
        const char* name;
        ChordFingering fingering;
    };
    std::vector<Chord> chords;
};

/** A block's events. */
class ScriptEvents final : public BlockEventSource
{
public:
    struct Event
    {
        int position;
        int kind;                  // 0 parameter, 1 MIDI
        int paramIndex = -1;
        ParamSnapshot snapshot;
        juce::MidiMessage message;
    };

    bool popEvent (int& kind, ParamChange& change, juce::MidiMessage& message, int& position) override
    {
        if (next >= events.size())
            return false;
        const auto& e = events[next++];
        kind = e.kind;
        position = e.position;
        if (kind == 0)
        {
            change.paramIndex = e.paramIndex;
            change.snapshot = e.snapshot;
            change.position = e.position;
        }
        else
        {
            message = e.message;
        }
        return true;
    }

    std::vector<Event> events;
    size_t next = 0;
};

/** An engine with recording doubles, played block by block. The chord wait is 441 samples
    (10 ms at 44100 Hz) unless a test changes "chord dect. time"; the sustain pedal parameter is
    off and "down picking" on. Parameter writes the engine makes come back as events at the start of the next block,
    as the plug-in base's queue delivers them. */
class Rig
{
public:
    static constexpr int blockSize = 64;
    static constexpr double rate = 44100.0;

    /** Makes the string side from the rig's output (null: the recording double). */
    using SideFactory = std::function<std::unique_ptr<StringPlayer> (RecordingOutput&)>;

    Rig();

    /** A rig with a real string side; `attach` runs once the engine exists, before prepare. */
    Rig (const SideFactory& make, const std::function<void (StringPlayer&, VorlakScriptEngine&)>& attach);

    /** Chord wait in samples with the fixture's chord-detection time. */
    std::int32_t wait() const { return engine.currentParamPackage()->chordWaitSamples; }

    void noteOn (int key, int velocity, int position) { midi (juce::MidiMessage::noteOn (1, key, (juce::uint8) velocity), position); }
    void noteOff (int key, int position) { midi (juce::MidiMessage::noteOff (1, key), position); }
    void controller (int cc, int value, int position) { midi (juce::MidiMessage::controllerEvent (1, cc, value), position); }
    void pitchBend (int value, int position) { midi (juce::MidiMessage::pitchWheel (1, value), position); }
    void midi (const juce::MidiMessage& m, int position);
    void param (int index, float value, int position);

    /** Runs one block with the queued events (sorted as the plug-in base's queue sorts them). */
    void block (bool transportJustStopped = false);
    void blocks (int n) { for (int i = 0; i < n; ++i) block(); }

    /** The recorded calls as text, one per line: "time op values". */
    std::string trace (size_t from = 0) const;

    RecordingOutput out;
    FixtureParameters parameters;
    RecordingStringPlayer strings { out };
    TableChordDetector chords;
    std::unique_ptr<StringPlayer> ownedSide;
    VorlakScriptEngine engine;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    std::vector<ScriptEvents::Event> pending;
    bool feedBackWrites = true;
    gvn::test::AllocationCounter* counter = nullptr;   ///< counts only inside processBlock when set
    std::function<void (bool entering)> aroundProcess;   ///< called just before and after processBlock (benchmarks time it)
};
} // namespace enginetest
