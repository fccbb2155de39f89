#include "DemoPhrase.h"

namespace DemoPhrase
{
namespace
{
constexpr int ppq = 480;

void note (juce::MidiMessageSequence& s, int key, int velocity, double beat, double beats)
{
    s.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) velocity), beat * ppq);
    s.addEvent (juce::MidiMessage::noteOff (1, key), (beat + beats) * ppq);
}

void chord (juce::MidiMessageSequence& s, std::initializer_list<int> keys, int velocity, double beat, double beats)
{
    for (int k : keys)
        note (s, k, velocity, beat, beats);
}
} // namespace

double secondsAtBeat (double beat)
{
    return beat <= mutedStartBeat ? beat * 0.6 : mutedStartBeat * 0.6 + (beat - mutedStartBeat) * 0.5;
}

juce::MidiFile make()
{
    juce::MidiMessageSequence tempo, track;
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent (600000), 0);                     // 100 bpm
    tempo.addEvent (juce::MidiMessage::tempoMetaEvent (500000), mutedStartBeat * ppq);  // 120 bpm from bar 7

    // The sustain pedal up (the instrument's default holds it down): a note ends at its note-off.
    track.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 0);

    // Bars 1-2: held chords (E, A, D, E). The fretting hand lets go before each change (the
    // release, 60 ms after the note-off, takes another 60 ms), so the chord stops and the next one
    // is heard as a new pick, at high gain too.
    chord (track, { 40, 47, 52, 56, 59, 64 }, 100, 0, 1.7);
    chord (track, { 45, 52, 57, 61, 64 }, 90, 2, 1.7);
    chord (track, { 50, 57, 62, 66 }, 95, 4, 1.7);
    chord (track, { 40, 47, 52, 56, 59, 64 }, 110, 6, 1.7);

    // Bars 3-4: a strummed riff on eighths, short strokes, each chord stopped before the next.
    for (int i = 0; i < 8; ++i)
        chord (track, i % 4 < 2 ? std::initializer_list<int> { 45, 52, 57 } : std::initializer_list<int> { 43, 50, 55 },
               80 + (i % 2) * 25, 8 + i * 0.5, 0.2);

    // Bars 5-6: a single-note line, overlapping notes for legato.
    const int line[] { 64, 66, 67, 69, 71, 69, 67, 66 };
    for (int i = 0; i < 8; ++i)
        note (track, line[i], 90, 16 + i * 0.5, 0.6);
    note (track, 64, 95, 20, 3);

    // Bars 7-8 (120 bpm): a palm-muted part on sixteenths, the muting controller held high.
    track.addEvent (juce::MidiMessage::controllerEvent (1, mutingController, 127), mutedStartBeat * ppq);
    for (int i = 0; i < 16; ++i)
        note (track, i % 8 == 7 ? 43 : 40, 100, mutedStartBeat + i * 0.25, 0.2);
    track.addEvent (juce::MidiMessage::controllerEvent (1, mutingController, 0), 28.5 * ppq);
    chord (track, { 40, 47, 52 }, 110, 28.5, 2);

    tempo.updateMatchedPairs();
    track.updateMatchedPairs();
    juce::MidiFile file;
    file.setTicksPerQuarterNote (ppq);
    file.addTrack (tempo);
    file.addTrack (track);
    return file;
}
} // namespace DemoPhrase
