/*
 * Turns one host block's parameter changes and MIDI into timed calls on the output and the string
 * side. A block first polls its per-block parameters, then takes events in order, settling what
 * falls due before each, and settles again at the block end before rendering. Keys go to the
 * PolyNoteEngine base, which calls back through playKeyPackage and stopKeyPackage, with a StopMark
 * carrying the state from one to the other. Parameter events, function keys and stop gestures all
 * write to the shared current package. Event times are absolute samples on a clock that prepare
 * restarts at 0.
 */
#include "VorlakScriptEngine.h"

#include "../../framework/plugin/APlugEventQueue.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
/** Adapts the plug-in base's block queue. */
class QueueEvents final : public BlockEventSource
{
public:
    explicit QueueEvents (APlugEventQueue& q) noexcept : queue (q) {}

    bool popEvent (int& kind, ParamChange& change, juce::MidiMessage& message, int& position) override
    {
        return queue.popEvent (kind, change, message, position);
    }

private:
    APlugEventQueue& queue;
};

/** The chord wait in samples: trunc (rate * ms / 1000) in single precision, 0 for bad values. */
std::int32_t chordWaitSamplesOf (float rate, double ms) noexcept
{
    // At 44100, 20 ms gives 882 samples, and 0.5 ms gives 22.05, which is cut to 22.
    const float samples = rate * (float) ms / 1000.0f;
    // Written as a negated comparison so that NaN, for which any comparison is false, also ends up
    // as 0.
    if (! (samples > 0.0f))
        return 0;
    // This is the largest float below 2^31. Converting a float of 2^31 or more to int32 is
    // undefined, so anything from here up is pinned to the maximum.
    if (samples >= 2147483520.0f)
        return std::numeric_limits<std::int32_t>::max();
    return (std::int32_t) samples;
}

std::uint8_t atMost127 (std::int32_t index) noexcept
{
    // The clamp must come before the narrowing cast, otherwise -1 would wrap round to 255.
    return (std::uint8_t) std::clamp (index, 0, 127);
}
} // namespace

VorlakScriptEngine::VorlakScriptEngine (EngineOutput& output, EngineParameterSource& parameters, StringPlayer& stringSide,
                                        const ChordDetector& detector)
    : PolyNoteEngine (detector),
      out (output),
      params (parameters),
      strings (stringSide),
      current (new ParamPackage()),
      fnKeys (current, displayFlags.specialTechnique)
{
    // The function-key stack was built on a reference to the pointer `current`, so it follows the
    // engine to a renewed package instead of staying with this first one.
    current->technique = 0;
}

VorlakScriptEngine::~VorlakScriptEngine()
{
    // Packages and marks hold parameter packages; drop them while the engine is whole.
    dropEverything();
}

void VorlakScriptEngine::prepare (double rate)
{
    // A zero, negative, NaN or infinite rate falls back to 44100, so the millisecond and release
    // calculations have a usable rate to work with.
    sampleRate = rate > 0.0 && std::isfinite (rate) ? rate : 44100.0;

    // Size the pools ahead so that ordinary playing never grows them on the audio thread.
    (void) ParamPackage::Pool::getInstance();
    (void) StopMark::Pool::getInstance();
    (void) MultiKeyPackage::Pool::getInstance();
    (void) DelayedNoteOffEvent::Pool::getInstance();

    // Clearing the stack also sets the package's technique and the displayed one to 0.
    fnKeys.clear();
    strings.prepare (sampleRate);
    prepareToPlay (sampleRate);
    sampleClock = 0;
    blockEnd = 0;
}

//==============================================================================
void VorlakScriptEngine::processBlock (juce::AudioBuffer<float>& buffer, APlugEventQueue& queue, bool transportJustStopped)
{
    QueueEvents events (queue);
    processBlock (buffer, events, transportJustStopped);
}

void VorlakScriptEngine::processBlock (juce::AudioBuffer<float>& buffer, BlockEventSource& events, bool transportJustStopped)
{
    // With no channels the call returns before the clock moves: events stay in their source, and a
    // transport stop passed with this call is not acted on.
    if (buffer.getNumChannels() <= 0)
        return;

    const int n = buffer.getNumSamples();
    blockEnd = sampleClock + n;
    // handleMidi can also raise this flag, for controllers 120 and 123, so both kinds of reset
    // share the path at the block end.
    bool reset = transportJustStopped;

    // Samples are written through raw pointers from here on. JUCE must not go on treating the
    // buffer as cleared, or it could skip work on data that is really there.
    buffer.setNotClear();
    // At most eight channels are handed over; entries without a channel stay null.
    std::array<float*, 8> channels {};
    for (int c = 0; c < std::min (8, buffer.getNumChannels()); ++c)
        channels[(size_t) c] = buffer.getWritePointer (c);
    out.setOutputBuffer (channels.data(), n);

    // Must come before the events: they use the chord wait, the bend ranges and the muting
    // thresholds read here.
    readBlockParameters (sampleClock);

    int kind = 0;
    int position = 0;
    ParamChange change;
    juce::MidiMessage message;
    while (events.popEvent (kind, change, message, position))
    {
        // Event positions are offsets into the block; adding the clock makes them absolute, so
        // position 5 in a block starting at 704 is time 709.
        const EngineTime time = sampleClock + position;
        // What falls due before the event happens first, as it would in a block ending there: a
        // controller late in a long block must not reach a package that closed before it.
        if (time > sampleClock)
            settleTo (time);
        if (kind == 0)
            handleParameter (change, time);
        else
            handleMidi (message, time, reset);
    }

    // The reset waits until all events are taken, so notes that start later in the same block are
    // ended too. keyDown and the held count are left alone, which lets note-offs that arrive
    // afterwards still match their keys.
    if (reset)
    {
        fnKeys.clear();
        allOff (blockEnd);
        out.stopAllNoises (blockEnd);
    }

    // Runs after the reset, so whatever the reset made due by the block end is handled in this
    // block.
    settleTo (blockEnd, true);
    processedTime = blockEnd;

    sampleClock = blockEnd;
    // Rendering comes last because the calls that shape this block's sound have to be made first.
    out.renderSampler();
}

// The blockEnd parameter hides the member of the same name, so inside this method it is just the
// flag.
void VorlakScriptEngine::settleTo (EngineTime t, bool blockEnd)
{
    // The head of the list is read afresh on each pass because firing an event may change the
    // list. An event due exactly at t still fires; the first one due later goes back and ends the
    // loop, which relies on the list being in due order.
    while (auto* event = firstDelayed())
    {
        event->unlink();
        const EngineTime due = event->dueTime();
        if (due > t)
        {
            scheduleEvent (*event);
            break;
        }
        // String requests appointed up to this moment are applied before the event fires, so the
        // event meets the strings as they are at its own time.
        strings.applyAppointedRequests (due);
        fireEvent (*event, due);
    }

    if (blockEnd)
        strings.applyAppointedRequests (t);
    // Packages close before the timelines advance, because closing one can start plucks that the
    // timelines must hand over in the same step.
    advanceTo (t);
    strings.advanceTimelines (t);
}

//==============================================================================
void VorlakScriptEngine::readBlockParameters (EngineTime blockStart)
{
    using namespace EngineParam;
    auto& pp = *current;

    const auto chordMs = EngineValue::convertedFloat (params.read (chordDectTime));
    // A negative, zero or non-finite setting counts as no wait.
    pp.chordDetectionMs = std::isfinite (chordMs) && chordMs > 0.0f ? (double) chordMs : 0.0;
    pp.sampleRate = (float) sampleRate;
    pp.chordWaitSamples = chordWaitSamplesOf (pp.sampleRate, pp.chordDetectionMs);

    pp.softThreshold = atMost127 (EngineValue::choiceIndex (params.read (soferThr).value));
    pp.tappingThreshold = atMost127 (EngineValue::choiceIndex (params.read (tappingThr).value));
    pp.setSwitch (PackageSwitch::velocityMuting, EngineValue::choiceIndex (params.read (velMuting).value) == 1);

    const float sampleStartValue = params.read (sampleStart).value.value;
    pp.sampleStart = sampleStartValue;
    pp.strumTimeMs = EngineValue::convertedFloat (params.read (strummingSpeed));

    // The down range is listed backwards: index 0 gives 12 and index 10 gives 2. The up range is
    // the index itself.
    bendDown = (float) (12 - EngineValue::choiceIndex (params.read (bendDnRange).value));
    bendUp = (float) EngineValue::choiceIndex (params.read (bendUpRange).value);

    // Index 12 is the neutral position, so index 10 transposes by -2.
    pp.transpose = EngineValue::choiceIndex (params.read (pitch).value) - 12;
    pp.autoFretPosition = EngineValue::choiceIndex (params.read (autoFretPosition).value) == 1 ? 1 : 0;
    pp.pmPressureBySpeed = EngineValue::choiceIndex (params.read (pmPressureBySpeed).value) == 1 ? 1 : 0;
    pp.pmPressureByVelocity = EngineValue::choiceIndex (params.read (pmPressureByVelocity).value) == 1 ? 1 : 0;
    pp.pmPressureByMutingCc = EngineValue::choiceIndex (params.read (pmPressureByMutingCc).value) == 1 ? 1 : 0;
    pp.pmPressure = EngineValue::convertedFloat (params.read (pmPressure));
    pp.legatoDetectionTime = EngineValue::convertedInt (params.read (legatoDetectionTime));
    pp.legatoReleaseTime = EngineValue::convertedFloat (params.read (legatoReleaseTime));

    // Kept as a floor and a distance for the mutingCc event. Thresholds of 16 and 80 give a floor
    // of 0.125 and a span of 0.5.
    mutingFloor = (float) EngineValue::choiceIndex (params.read (mutingThreshold).value) / 128.0f;
    mutingSpan = (float) EngineValue::choiceIndex (params.read (pickingNoiseThreshold).value) / 128.0f - mutingFloor;

    // The raw setting is compared, not a converted one, so latency is reported when the setting
    // itself moves.
    if (sampleStartValue != lastSampleStart)
    {
        lastSampleStart = sampleStartValue;
        out.updateLatency();
    }

    // What is pending or sounding was timed with the old wait, so it is stopped at the block start
    // before the new one counts. The stored wait starts at -1 and a real one is never negative, so
    // the first block always takes this path. A new sample rate leads here too when it changes the
    // wait in samples.
    if ((std::int64_t) pp.chordWaitSamples != lastChordWait)
    {
        allOff (blockStart);
        lastChordWait = pp.chordWaitSamples;
        out.updateLatency();
    }

    const std::uint8_t sync = EngineValue::choiceIndex (params.read (vibSpeedSync).value) == 1 ? 1 : 0;
    auto& now = *current; // the all-off above may have renewed nothing, but read afresh anyway
    // 255 stands for a sync state not yet sent, so the first check sends the speed whichever way
    // the switch is set. Later the speed is re-sent here only when the switch changes; changes of
    // the speed itself arrive as events.
    if (now.vibSpeedSync == 255 || now.vibSpeedSync != sync)
    {
        now.vibSpeedSync = sync;
        out.setVibratoSpeed (blockStart + now.chordWaitSamples, EngineValue::convertedFloat (params.read (vibSpeed)));
    }
}

void VorlakScriptEngine::handleParameter (const ParamChange& change, EngineTime time)
{
    // The package comes first. When the sustain pedal goes up, applyToOutput releases keys, and by
    // then the package must already show the pedal as up.
    applyToPackage (change.paramIndex, change.snapshot);
    applyToOutput (change.paramIndex, change.snapshot, time);
}

void VorlakScriptEngine::applyToPackage (int index, const ParamSnapshot& s)
{
    using namespace EngineParam;
    auto& pp = *current;
    const auto flag = [&s] { return EngineValue::convertedNonZero (s); };

    switch (index)
    {
        case doubling:      pp.setSwitch (PackageSwitch::doubling, EngineValue::choiceIndex (s.value) == 1); break;
        // Clamped before the cast to eight bits, so a negative or large conversion cannot wrap
        // into a valid-looking fret.
        case fretPosition:  pp.preferredFret = (std::uint8_t) std::clamp (EngineValue::convertedInt (s), 0, 24); break;
        case stringCtrl:
        {
            // Index 0 stays 0 and the rest run backwards: 1 becomes 7 and 7 becomes 1.
            const auto i = EngineValue::choiceIndex (s.value);
            pp.stringControl = i == 0 ? 0 : 8 - i;
            break;
        }
        case attackVol:     pp.attackVolume = EngineValue::convertedFloat (s); break;
        case pmMix:         pp.pmMix = EngineValue::convertedFloat (s); break;
        case dropA:         pp.setSwitch (PackageSwitch::dropTuning, flag()); break;
        case tension:       pp.tension = EngineValue::convertedFloat (s); break;
        case resonance:     pp.resonance = EngineValue::convertedFloat (s); break;
        case playOctaves:   pp.setSwitch (PackageSwitch::playOctaves, flag()); break;
        case simpleChord:   pp.setSwitch (PackageSwitch::simpleChord, flag()); break;
        case oneKeyFifth:   pp.setSwitch (PackageSwitch::oneKeyFifth, flag()); break;
        case legatoMode:    pp.setSwitch (PackageSwitch::legatoMode, flag()); break;
        case unisonBend:    pp.setSwitch (PackageSwitch::unisonBend, flag()); break;
        // The field is the inverse of the parameter: switching auto slide on stores 0.
        case autoSlide:     pp.noAutoSlide = flag() ? 0 : 1; break;
        case sustainPedal:  pp.setSwitch (PackageSwitch::sustainPedal, EngineValue::choiceIndex (s.value) == 1); break;
        case slideCc:       pp.slideFlag = EngineValue::convertedInt (s) > 21 ? 1 : 0; break;
        // With a floor of 0.125 and a span of 0.5, controller 48 (0.375) gives an amount of 0.5.
        // Values beyond the thresholds are clamped to 0 or 1.
        case mutingCc:
        {
            float amount = 0.0f;
            if (mutingSpan > 0.0f)
                amount = (s.value.value - mutingFloor) / mutingSpan;
            else // no span between the thresholds: a step at the floor instead of a division by zero
                amount = s.value.value >= mutingFloor ? 1.0f : 0.0f;
            pp.mutingAmount = std::isfinite (amount) ? std::clamp (amount, 0.0f, 1.0f) : 0.0f;
            pp.mutingSwitch = (std::uint8_t) EngineValue::convertedInt (s);
            break;
        }
        default: break;
    }
}

void VorlakScriptEngine::applyToOutput (int index, const ParamSnapshot& s, EngineTime time)
{
    using namespace EngineParam;
    // Sound changes are moved back by the chord wait: an event at sample 64 with a wait of 441
    // takes effect at 505.
    const EngineTime t = time + chordWait();

    switch (index)
    {
        case volKnob:    out.setShapedAmount (t, EngineValue::convertedFloat (s)); break;
        case pickup:     out.setModeFromTable (t, EngineValue::convertedInt (s)); break;
        case toneKnob:   out.setSmoothingCutoff (t, EngineValue::convertedFloat (s)); break;
        case susKnob:    out.setSustainKnob (t, EngineValue::convertedFloat (s)); break;
        // The knob is turned round: 0.25 becomes an attenuation of 0.75.
        case modKnob:    out.setAttenuation (t, 1.0f - EngineValue::convertedFloat (s)); break;
        case resonance:  out.setResonance (t, EngineValue::convertedFloat (s)); break;
        case vibSpeed:   out.setVibratoSpeed (t, EngineValue::convertedFloat (s)); break;
        // Depth sent out is the product of this knob and the vibrato controller. Both factors are
        // remembered, so a change of either one sends a fresh product; both begin at 0.
        case vibDepth:
            vibratoDepth = EngineValue::convertedFloat (s);
            out.setVibratoDepth (t, vibratoDepth * vibratoController);
            break;
        case masterVol:  out.setOutputGain (t, EngineValue::convertedFloat (s)); break;
        case masterTune:
            // Each step is one cent around 99: value 111 gives 2^(12/1200), about 1.00696.
            out.setTuneRatio (t, std::pow (2.0f, (float) (EngineValue::convertedInt (s) - 99) / 1200.0f));
            break;
        case vibCc:
            vibratoController = s.value.value;
            out.setVibratoDepth (t, vibratoController * vibratoDepth);
            break;
        case sustainPedal:
            // Key -1 names no single key, since real keys run from 0 to 127. A pedal going down
            // needs no call here.
            if (EngineValue::choiceIndex (s.value) != 1)
                releaseKey (-1, time, chordWait(), releaseLength());
            break;
        default:
            // Relies on the seven string volumes having consecutive indices, with str1Vol mapping
            // to mixer level 0.
            if (index >= str1Vol && index <= str7Vol)
                out.setMixerLevel (index - str1Vol, t, EngineValue::convertedFloat (s));
            break;
    }
}

//==============================================================================
void VorlakScriptEngine::handleMidi (const juce::MidiMessage& m, EngineTime time, bool& reset)
{
    const auto* data = m.getRawData();
    const int size = m.getRawDataSize();
    if (size < 1)
        return;

    // Masking off the low four bits drops the channel, so all channels play the same instrument.
    // Missing data bytes read as 0.
    const int status = data[0] & 0xF0;
    const int d1 = size > 1 ? data[1] & 0x7F : 0;
    const int d2 = size > 2 ? data[2] & 0x7F : 0;

    // A note-on with velocity 0 is a note-off in MIDI and falls through to the next branch.
    if (status == 0x90 && d2 > 0)
    {
        auto& pp = *current;
        // Set before noteOn so that the package this note joins sees the selector. From 30 up the
        // picking controller wins with 1; below that, down-picking gives 0 and its absence 2.
        if (EngineValue::choiceIndex (params.read (EngineParam::pickingCc).value) >= 30)
            pp.pickingSelector = 1;
        else
            pp.pickingSelector = EngineValue::choiceIndex (params.read (EngineParam::downPicking).value) == 1 ? 0 : 2;

        // Keys 0 to 2 select the pickup through its parameter. They never touch keyDown or the
        // held count, which is why the note-off branch starts at key 3.
        if (d1 <= 2)
        {
            params.write (EngineParam::pickup, d1 == 2 ? 2.0f / 3.0f : d1 == 1 ? 1.0f / 3.0f : 0.0f);
        }
        else
        {
            // A repeated note-on first releases the key, which keeps one release for each press
            // and the held count in step.
            if (keyDown[(size_t) d1])
                noteOff (d1, time);
            noteOn (d1, d2, time);
            keyDown[(size_t) d1] = true;
        }
    }
    else if (status == 0x80 || status == 0x90)
    {
        // A stray note-off for a key that is not down is ignored; otherwise the held count would
        // fall below the number of keys pressed.
        if (d1 >= 3 && keyDown[(size_t) d1])
        {
            keyDown[(size_t) d1] = false;
            noteOff (d1, time);
        }
    }
    else if (status == 0xE0)
    {
        // The two 7-bit halves form 0 to 16383, with the centre at 64 << 7 = 8192.
        requestPitchBend ((d2 << 7) | d1, time + chordWait());
    }
    else if (status == 0xB0)
    {
        if (d1 == 123 || d1 == 120)
        {
            // Each held key takes the normal note-off path, so the held count and the function
            // keys return to rest as well. The stop acts at the event time; the flag adds the
            // noise stop at the block end.
            for (int k = 0; k < 128; ++k)
            {
                if (keyDown[(size_t) k])
                {
                    keyDown[(size_t) k] = false;
                    noteOff (k, time);
                }
            }
            reset = true;
            allNotesOff (time);
        }
        else if (d1 == 64)
        {
            // A pedal below half-way is up: the pedal can be lifted by the controller as well.
            params.write (EngineParam::sustainPedal, d2 >= 64 ? 1.0f : 0.0f);
        }
    }

    if (status == 0x80 || status == 0x90)
    {
        // The entries are 0 or 1, so the published value says whether some technique key is down,
        // not how many.
        std::int32_t any = 0;
        for (auto f : techniqueKeys)
            any |= f;
        displayFlags.techniqueKeysHeld.exchange (any);
    }
}

//==============================================================================
void VorlakScriptEngine::noteOn (int key, int velocity, EngineTime time)
{
    ++held;

    if (key == 3 || key == 4)
    {
        addKey (key, velocity, time);
        // Both flags are cleared before one is set, so the display shows the newer key even while
        // the other is still held.
        displayFlags.key3Held.exchange (0);
        displayFlags.key4Held.exchange (0);
        (key == 3 ? displayFlags.key3Held : displayFlags.key4Held).exchange (1);
    }
    else if (key >= 5 && key <= 23)
    {
        // Keys 5 to 23 map to slots 4 to 22. Keys 30 and 31 below take slots 2 and 1, in reverse
        // order.
        fnKeys.press (key - 1);
    }
    else if (key >= 24 && key <= 29)
    {
        // Indexed by key - 24: key 27 restrikes with muting 1 and picking 1, key 28 with muting 2
        // and picking 0.
        static constexpr int muting[] = { 0, 0, 1, 1, 2, 2 };
        static constexpr int picking[] = { 0, 0, 0, 1, 0, 1 };
        techniqueKeys[(size_t) (key - 24)] = 1;
        restrike (time, key, velocity, muting[key - 24], picking[key - 24]);
    }
    else if (key == 30 || key == 31)
    {
        fnKeys.press (key == 30 ? 2 : 1);
    }
    else if (key == 32)
    {
        stopGesture (velocity, time);
    }
    else if (key >= 33 && key <= 127)
    {
        addKey (key, velocity, time);
    }
}

void VorlakScriptEngine::noteOff (int key, EngineTime time)
{
    --held;

    if (key == 3 || key == 4)
    {
        releaseKey (key, time, chordWait(), releaseLength());
        (key == 3 ? displayFlags.key3Held : displayFlags.key4Held).exchange (0);
    }
    else if (key >= 5 && key <= 23)
    {
        fnKeys.release (key - 1);
    }
    else if (key >= 24 && key <= 29)
    {
        techniqueKeys[(size_t) (key - 24)] = 0;
        releaseKey (key, time, chordWait(), releaseLength());
    }
    else if (key == 30 || key == 31)
    {
        fnKeys.release (key == 30 ? 2 : 1);
    }
    else if (key == 32)
    {
        displayFlags.stopKeyHeld.exchange (0);
        // The class set by stopGesture lasts while the key is held and returns to 1 here.
        current->velocityClass = 1;
    }
    else if (key >= 33 && key <= 127)
    {
        releaseKey (key, time, chordWait(), releaseLength());
    }
}

void VorlakScriptEngine::allNotesOff (EngineTime time)
{
    allOff (time);
}

void VorlakScriptEngine::stopGesture (int velocity, EngineTime time)
{
    displayFlags.stopKeyHeld.exchange (1);
    // Velocity 110 and up gives class 2, 50 to 109 class 1, and below 50 class 3. It is stored
    // before the stop is scheduled so that the stop can find it.
    current->velocityClass = velocity >= 110 ? 2 : velocity >= 50 ? 1 : 3;
    scheduleStopAll (time, chordWait(), releaseLength());
}

//==============================================================================
void VorlakScriptEngine::renewParamPackage()
{
    // Changes made from now on go to the copy, while packages and marks already holding the old
    // one keep the settings they were played with.
    ParamPackage::Ptr fresh (new ParamPackage (*current));
    current = fresh;
}

namespace
{
/** The steps between the first keys of a store: 1 when they match `steps`. */
template <size_t N>
bool stepsAre (const MultiKeyPackage& p, const int (&steps)[N]) noexcept
{
    // N steps need N + 1 keys. Further keys are not looked at, so callers wanting an exact size
    // test keyCount themselves.
    if (p.keyCount < (int) N + 1)
        return false;
    for (size_t i = 0; i < N; ++i)
        if (p.keyStore[i + 1] - p.keyStore[i] != steps[i])
            return false;
    return true;
}

/** The cluster noise of a base (60 or 63) for a velocity. */
int clusterNoise (int base, int velocity) noexcept
{
    // For base 60, velocities up to 90 give 60, 91 to 120 give 61, and 121 and up give 62.
    return velocity >= 121 ? base + 2 : base + (velocity > 90 ? 1 : 0);
}
} // namespace

// Routes a closed package by what it holds: a non-pitch key, then a four-key cluster, then the
// five-key stop gesture, and otherwise pitched playing. The returned mark tells stopKeyPackage
// which of these to undo.
StopMark* VorlakScriptEngine::playKeyPackage (MultiKeyPackage& p, EngineTime t, std::int32_t playCode)
{
    lastPlay = t;
    p.setBase (t);
    auto& pp = *p.params;
    const int velocity = std::max<int> (p.maxVelocity, 0);

    if (p.hasNonPitchKey)
    {
        const int keyType = p.nonPitchKey;
        // Keys 3 and 4 use the same noise groups as the two clusters below; another non-pitch key
        // uses its own number as the noise index.
        const int noise = keyType == 3 ? clusterNoise (60, velocity) : keyType == 4 ? clusterNoise (63, velocity) : keyType;
        return playNoiseWithStopMark (noise, velocity, t, pp);
    }

    if (p.keyCount == 4)
    {
        static constexpr int semitones[] = { 1, 1, 1 };
        // Keys 60, 62, 64 and 65 fit this pattern.
        static constexpr int wholeTones[] = { 2, 2, 1 };
        if (stepsAre (p, semitones))
            return playNoiseWithStopMark (clusterNoise (60, velocity), velocity, t, pp);
        if (stepsAre (p, wholeTones))
            return playNoiseWithStopMark (clusterNoise (63, velocity), velocity, t, pp);
    }

    static constexpr int stopSteps[] = { 2, 2, 2, 1 };
    // Keys 60, 62, 64, 66 and 67 fit. More keys may follow these five.
    if (p.keyCount >= 5 && stepsAre (p, stopSteps))
    {
        current->velocityClass = velocity >= 110 ? 2 : velocity >= 50 ? 1 : 3;
        scheduleStopAll (t, pp.chordWaitSamples, 0);
        // Unlike the held stop key, this gesture has no key of its own to restore the class, so it
        // is put back at once.
        current->velocityClass = 1;
        auto* gesture = new StopMark();
        gesture->stopGestureMark = 1;
        return gesture;
    }

    auto* mark = new StopMark();
    mark->package = &pp;
    strings.playPitched (p, *mark, t, playCode);
    return mark;
}

void VorlakScriptEngine::stopKeyPackage (StopMark& mark, EngineTime t, std::int32_t velocityClass)
{
    lastPlay = t;

    if (mark.isStopGesture())
    {
        displayFlags.stopKeyHeld.exchange (0);
        current->velocityClass = 1;
    }

    if (mark.hasNoise())
    {
        out.stopNoise (mark.noiseSlot, mark.firstNoiseVoice, t, 0, true);
        // Without doubling no second voice was started, and the mark still holds its initial value
        // here.
        out.stopNoise (mark.noiseSlot, mark.secondNoiseVoice, t, 0, false);
        return;
    }

    // The mark never received a pitched note, so there is no string to stop and no display text to
    // clear.
    if (mark.serial == StopMark::nothingPlayed)
        return;

    strings.stopPitched (mark, t, velocityClass);
    out.clearDisplayText (mark.displayId);
}

void VorlakScriptEngine::requestPitchBend (int bend, EngineTime time)
{
    out.setPitchBend (time, bend, bendDown, bendUp);
}

AppointedStop* VorlakScriptEngine::playAppointedString (int string, int fret, int note, EngineTime time, std::int32_t playCode)
{
    lastPlay = time;
    return strings.playAppointed (string, fret, note, time, playCode);
}

void VorlakScriptEngine::stopAppointedString (AppointedStop& record, EngineTime time)
{
    lastPlay = time;
    strings.stopAppointed (record, time);
}

StopMark* VorlakScriptEngine::playNoiseWithStopMark (int noiseIndex, int velocity, EngineTime time, ParamPackage& pp)
{
    HumanizationDoubleTimer timer;
    timer.setBase (time);
    // The timer gives the two voices their own start times around the base. The clamp applies to
    // the timing source only; playNoise receives the index as it came.
    strings.humanise (timer, std::clamp (noiseIndex, 0, StringPlayer::noiseSources - 1), true);

    auto* mark = new StopMark();
    const bool doubling = pp.has (PackageSwitch::doubling);
    mark->firstNoiseVoice = out.playNoise (noiseIndex, velocity, timer.firstTime, true, doubling);
    if (doubling)
        mark->secondNoiseVoice = out.playNoise (noiseIndex, velocity, timer.secondTime, false, true);
    mark->noiseSlot = noiseIndex;
    mark->package = &pp;
    return mark;
}
