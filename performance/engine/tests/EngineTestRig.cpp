/*
 * Drives the engine one 64-sample block at a time against recording doubles and turns what it
 * called into text. Tests queue MIDI and parameter events in `pending`, then `block()` puts the
 * engine's earlier parameter writes in front of them and hands both to `processBlock`. The calls
 * collect in `out.calls`, which `trace()` prints, so queue a block's events before calling
 * `block()`.
 */
#include "EngineTestRig.h"

#include <algorithm>

namespace enginetest
{
namespace
{
    ParamConverter identityFloat() { return [] (const ParamValueUnion& v) { return v; }; }
    ParamConverter choiceAsInt() { return [] (const ParamValueUnion& v) { return v; }; }
    ParamConverter switchAsInt() { return [] (const ParamValueUnion& v) { return v; }; }
} // namespace

FixtureParameters::FixtureParameters() : entries ((size_t) count)
{
    // Reserved up front so `write()`, which the engine calls while allocations may be counted,
    // does not grow the vector; clearing it each block keeps the capacity.
    writes.reserve (4096);
    using namespace EngineParam;

    // Snapshots carry a pointer to an entry's converter, so each entry gets a callable one and
    // `entries` must not be resized later.
    for (auto& e : entries)
        e.converter = identityFloat();

    const auto choice = [this] (int index, int n, int k) {
        entries[(size_t) index].choices = n;
        entries[(size_t) index].converter = choiceAsInt();
        entries[(size_t) index].value = ParamConversion::valueOfChoice (k, n);
    };
    const auto toggle = [this] (int index, bool on) {
        entries[(size_t) index].choices = 2;
        entries[(size_t) index].converter = switchAsInt();
        entries[(size_t) index].value = on ? 1.0f : 0.0f;
    };

    for (int i : { (int) doubling, (int) downPicking, (int) dropA, (int) playOctaves, (int) simpleChord, (int) oneKeyFifth,
                   (int) legatoMode, (int) unisonBend, (int) autoSlide, (int) vibSpeedSync, 35, (int) sustainPedal,
                   (int) velMuting, 49, (int) autoFretPosition, (int) pmPressureBySpeed, (int) pmPressureByVelocity,
                   (int) pmPressureByMutingCc })
        toggle (i, false);
    // Must follow the loop, which switches this parameter off.
    toggle (downPicking, true);

    choice (pickup, 3, 2);
    choice (fretPosition, 25, 2);
    choice (stringCtrl, 8, 0);
    choice (masterTune, 199, 99);
    choice (bendUpRange, 13, 2);
    // Choice k means 12 - k semitones down: 0 gives 12, and 10 gives 2 in the pitch bend trace.
    choice (bendDnRange, 13, 0);
    choice (pickingNoiseThreshold, 128, 80);
    choice (mutingThreshold, 128, 16);
    choice (soferThr, 128, 98);
    choice (tappingThr, 128, 29);
    for (int i : { (int) slideCc, (int) vibCc, (int) pickingCc })
        choice (i, 128, 0);
    choice (mutingCc, 128, 0);
    // Replaces the converter `choice` has just installed, so it must come after it. Values 0 to 42
    // give 0, 43 to 85 give 1, and 86 upwards give 2.
    entries[(size_t) mutingCc].converter = [] (const ParamValueUnion& v) { return ParamValueUnion::ofInt (std::min (v.i / 43, 2)); };
    choice (pitch, 25, 12);

    // Milliseconds as the plug-in's conversion gives them; 10 ms is 441 samples at 44100 Hz.
    entries[(size_t) chordDectTime].converter = [] (const ParamValueUnion& v) { return ParamValueUnion::ofFloat (v.f * 100.0f); };
    entries[(size_t) chordDectTime].value = 0.1f;
    entries[(size_t) strummingSpeed].converter = [] (const ParamValueUnion& v) { return ParamValueUnion::ofFloat (v.f * 100.0f); };
    entries[(size_t) legatoReleaseTime].value = 0.0f;
}

Rig::Rig() : Rig (SideFactory {}, {}) {}

// Without a factory, or when it returns null, the engine plays into `strings` and `attach` is not
// called. The engine keeps to the declaration order of the members: `ownedSide` is built before it
// and destroyed after it.
Rig::Rig (const SideFactory& make, const std::function<void (StringPlayer&, VorlakScriptEngine&)>& attach)
    : ownedSide (make ? make (out) : nullptr),
      engine (out, parameters, ownedSide != nullptr ? *ownedSide : static_cast<StringPlayer&> (strings), chords)
{
    if (ownedSide != nullptr && attach)
        attach (*ownedSide, engine);
    pending.reserve (1024);
    engine.prepare (rate);
    // It also moves time on by 64 samples, which is why the traces count from 64.
    block(); // the first block reports the latency and the vibrato speed
    out.calls.clear();
}

void Rig::midi (const juce::MidiMessage& m, int position)
{
    ScriptEvents::Event e;
    e.position = position;
    e.kind = 1;
    e.message = m;
    pending.push_back (e);
}

// The stored value changes at once, so `read()` returns it from the start of the next block, even
// ahead of the event's position.
void Rig::param (int index, float value, int position)
{
    parameters.set (index, value);
    ScriptEvents::Event e;
    e.position = position;
    e.kind = 0;
    e.paramIndex = index;
    e.snapshot = parameters.eventOf (index, value);
    pending.push_back (e);
}

void Rig::block (bool transportJustStopped)
{
    ScriptEvents events;
    if (feedBackWrites)
    {
        for (const auto& [index, value] : parameters.writes)
        {
            ScriptEvents::Event e;
            e.position = 0;
            e.kind = 0;
            e.paramIndex = index;
            e.snapshot = parameters.eventOf (index, value);
            events.events.push_back (e);
        }
    }
    // Cleared before processing, so writes made during this block survive until the next one.
    parameters.writes.clear();

    // Orders by position, then by class with parameters first: at position 3 a parameter gets 12
    // and a class 1 message 13, while position 4 starts at 16. Classes must stay below 4.
    const auto keyOf = [] (const ScriptEvents::Event& e) {
        const int cls = e.kind == 0 ? 0 : APlugEventQueue::classOf (e.message.getRawData(), e.message.getRawDataSize());
        return e.position * 4 + cls;
    };
    // Stable, so events with equal keys keep the order in which they were queued.
    std::stable_sort (pending.begin(), pending.end(), [&] (const auto& a, const auto& b) { return keyOf (a) < keyOf (b); });
    events.events.insert (events.events.end(), pending.begin(), pending.end());
    pending.clear();

    if (counter != nullptr)
        counter->resume();
    if (aroundProcess)
        aroundProcess (true);
    engine.processBlock (buffer, events, transportJustStopped);
    if (aroundProcess)
        aroundProcess (false);
    if (counter != nullptr)
        counter->pause();
}

// Pass an earlier `out.calls.size()` as `from` to print only later calls. `%g` keeps six
// significant digits: three two-digit keys print in full as 485255, but four would be rounded.
std::string Rig::trace (size_t from) const
{
    std::string text;
    char line[160];
    for (size_t i = from; i < out.calls.size(); ++i)
    {
        const auto& c = out.calls[i];
        int n = std::snprintf (line, sizeof (line), "%lld %s", (long long) c.time, c.op);
        const double values[] = { c.a, c.b, c.c };
        for (int v = 0; v < c.values; ++v)
            n += std::snprintf (line + n, sizeof (line) - (size_t) n, " %g", values[v]);
        text += line;
        text += '\n';
    }
    return text;
}
} // namespace enginetest
