// Offline-render benchmark: a dense one-minute MIDI file (five-note chords on every 16th note at
// 200 bpm, a single-note line over them) rendered through engine, string side, sampler object and
// sampler at block 64, on the generated small library. Prints the real-time factor (audio time /
// render CPU time) at block 64 and, as the named peer, the same work at block 1024; the ratio
// is what small host blocks cost. Then the same file through the whole instrument plug-in in
// non-realtime mode with its default parameters (as gorvanth-render and a host's offline export
// run it), block 64: real-time
// factors by the wall clock (waits for the disk included) and by the rendering thread's CPU, and
// where the wall time went (running, runnable waiting for a processor, asleep).
//
// Run by hand: build/tools/render/render_bench [--library DIR] [--seconds S] [--keep-midi FILE]
// (--keep-midi also writes the dense file there, for gorvanth-render).
#include "BenchArguments.h"
#include "FrameworkTrace.h"
#include "BenchScratch.h"
#include "OfflineRenderer.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main (int argc, char** argv)
{
    pellum::FrameworkTrace::takeVerboseFlag (argc, argv);   // the framework's trace lines only with --verbose
    if (const int r = benchargs::check (argc, argv, "usage: render_bench [--library DIR] [--seconds S] [--keep-midi FILE] [--verbose]\n", { "--library", "--seconds", "--keep-midi" }); r >= 0)
        return r;
    juce::ScopedJuceInitialiser_GUI juceInit;   // message manager for the plug-in base's timers (no window)
    juce::File library, keepMidi;
    double seconds = 60.0;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--library") == 0)
            library = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i + 1]);
        else if (std::strcmp (argv[i], "--seconds") == 0)
            seconds = std::max (1.0, std::atof (argv[i + 1]));
        else if (std::strcmp (argv[i], "--keep-midi") == 0)
            keepMidi = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i + 1]);
    }

    const BenchScratch scratch ("gorvanth-render-bench");
    library = scratch.library (library, "render_bench");
    if (library == juce::File())
        return 1;

    // 200 bpm: a 16th is 0.075 s.
    juce::MidiMessageSequence track;
    static const int chords[4][5] = { { 40, 47, 52, 56, 59 }, { 45, 52, 57, 61, 64 }, { 43, 50, 55, 59, 62 }, { 38, 45, 50, 54, 57 } };
    const double sixteenth = 0.075;
    int notes = 0;
    for (int step = 0; step * sixteenth < seconds; ++step)
    {
        const double t = step * sixteenth;
        for (int k : chords[(step / 16) % 4])
        {
            track.addEvent (juce::MidiMessage::noteOn (1, k, (juce::uint8) (70 + step * 37 % 57)), t * 960.0);
            track.addEvent (juce::MidiMessage::noteOff (1, k), (t + sixteenth * 0.9) * 960.0);
            ++notes;
        }
        if (step % 2 == 0)
        {
            track.addEvent (juce::MidiMessage::noteOn (1, 67 + (step / 2) % 7, (juce::uint8) 100), t * 960.0);
            track.addEvent (juce::MidiMessage::noteOff (1, 67 + (step / 2) % 7), (t + sixteenth * 1.8) * 960.0);
            ++notes;
        }
    }
    track.updateMatchedPairs();
    juce::MidiFile file;
    file.setTicksPerQuarterNote (480);   // 120 bpm file tempo: 960 ticks a second
    file.addTrack (track);
    const auto midi = scratch.folder.getChildFile ("dense.mid");
    {
        juce::FileOutputStream out (midi);
        file.writeTo (out, 1);
    }
    if (keepMidi != juce::File() && ! midi.copyFileTo (keepMidi))
        std::fprintf (stderr, "render_bench: cannot write %s\n", keepMidi.getFullPathName().toRawUTF8());

    const auto run = [&] (int block) {
        RenderOptions o;
        o.library = library;
        o.midi = midi;
        o.block = block;
        o.rate = 48000.0;
        o.params.push_back ({ "doubling", "1" });
        return renderMidiFile (o);
    };
    std::printf ("load average before: %s\n", juce::File ("/proc/loadavg").loadFileAsString().trim().toRawUTF8());
    const auto peer = run (1024);
    const auto small = run (64);
    RenderOptions pluginOptions;
    pluginOptions.library = library;
    pluginOptions.midi = midi;
    pluginOptions.block = 64;   // the plug-in's default parameters (doubling off)
    const auto plugin = renderThroughPlugin (pluginOptions, {});
    for (const auto* r : { &peer, &small, &plugin })
        if (r->result.failed())
        {
            std::fprintf (stderr, "render_bench: %s\n", r->result.getErrorMessage().toRawUTF8());
            return 1;
        }
    std::printf ("dense MIDI: %d notes in %.0f s (5-note chords every 16th at 200 bpm + a line), doubling on, 48 kHz\n", notes, seconds);
    std::printf ("block 64:   real-time factor %.1fx (%.3f s CPU)%s\n", small.realTimeFactor, small.renderCpuSeconds,
                 small.nonFinite ? " NON-FINITE OUTPUT" : "");
    std::printf ("peer, block 1024: real-time factor %.1fx (%.3f s CPU)\n", peer.realTimeFactor, peer.renderCpuSeconds);
    std::printf ("ratio CPU block 64 / block 1024 (same MIDI, same library): %.2f\n", small.renderCpuSeconds / peer.renderCpuSeconds);
    std::printf ("plug-in, default parameters, non-realtime, block 64: %.1fx real time by the wall clock (%.3f s), %.1fx by the rendering "
                 "thread's CPU (%.3f s)%s\n", plugin.audioSeconds / std::max (1e-9, plugin.renderWallSeconds), plugin.renderWallSeconds,
                 plugin.realTimeFactor, plugin.renderCpuSeconds, plugin.nonFinite ? " NON-FINITE OUTPUT" : "");
    if (plugin.renderQueuedSeconds >= 0.0)
        std::printf ("plug-in render thread's wall time: %.3f s running, %.3f s runnable waiting for a processor (the machine's load), "
                     "%.3f s asleep (waiting for sample data)\n", plugin.renderCpuSeconds, plugin.renderQueuedSeconds,
                     std::max (0.0, plugin.renderWallSeconds - plugin.renderCpuSeconds - plugin.renderQueuedSeconds));
    std::printf ("load average after: %s\n", juce::File ("/proc/loadavg").loadFileAsString().trim().toRawUTF8());
    return 0;
}
