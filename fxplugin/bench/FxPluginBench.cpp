// fxplugin_bench (run by hand): the cost of VorlakFX in ns per stereo sample at 48 kHz, hosted
// through JUCE's VST3 hosting, with the typical chain (AMP, Cabinets, Compressor, Reverb) and with
// AMP and Cabinets alone, against Debian's guitarix amplifier and cabinet LV2 plug-ins (package
// guitarix-lv2: the stereo amplifier, then one mono cabinet per side) through JUCE's LV2 hosting,
// in the same run, on blocks of 64 and 256 frames. The per-user folder points at a scratch folder
// for the run. Without the guitarix bundles the peer is skipped with a message.
//
// Memory first, in a fresh process (this program with --memory): resident memory with 1, 4 and 16
// VorlakFX instances, each with an empty chain, prepared at 48 kHz / 256 and run for a block, and
// what each instance after the first adds on average when built, prepared and run for a block.
#include "BenchArguments.h"
#include "FrameworkTrace.h"
#include "ResidentMemory.h"
#include "VorlakPlugin.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr double seconds = 4.0;
const char* const ampUri = "http://guitarix.sourceforge.net/plugins/gx_amp_stereo#GUITARIX_ST";
const char* const cabinetUri = "http://guitarix.sourceforge.net/plugins/gx_cabinet#CABINET";

/** Plucked notes every 0.5 s: decaying partials, roughly a guitar's level and spectrum. */
std::vector<float> guitarPhrase()
{
    const int n = (int) (rate * seconds);
    std::vector<float> x ((size_t) n, 0.0f);
    const double notes[] { 82.4, 110.0, 146.8, 196.0, 246.9, 329.6, 220.0, 164.8 };
    for (int k = 0; k < 8; ++k)
    {
        const int start = (int) (k * 0.5 * rate);
        for (int i = start; i < n; ++i)
        {
            const double t = (i - start) / rate;
            double v = 0.0;
            for (int h = 1; h <= 8; ++h)
                v += std::sin (2.0 * juce::MathConstants<double>::pi * notes[k] * h * t) * std::exp (-t * (2.0 + h)) / h;
            x[(size_t) i] += (float) (0.25 * v);
        }
    }
    return x;
}

/** A chain of hosted plug-ins run in series on one buffer per plug-in (mono plug-ins take one side). */
struct Chain
{
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> stages;
    std::vector<int> side;   ///< -1: stereo; 0 or 1: a mono stage on that side

    void prepare (int block)
    {
        for (auto& s : stages)
        {
            s->enableAllBuses();
            s->prepareToPlay (rate, block);
        }
    }

    void release()
    {
        for (auto& s : stages)
            s->releaseResources();
    }

    /** Runs the phrase through the chain; returns the output's RMS (to see it did something). */
    double run (const std::vector<float>& phrase, int frames, int block)
    {
        juce::AudioBuffer<float> stereo (6, block), mono (2, block);
        juce::MidiBuffer midi;
        double sum = 0.0;
        for (int pos = 0; pos + block <= frames; pos += block)
        {
            stereo.clear();
            stereo.copyFrom (0, 0, phrase.data() + pos, block);
            stereo.copyFrom (1, 0, phrase.data() + pos, block);
            for (size_t k = 0; k < stages.size(); ++k)
            {
                if (side[k] < 0)
                {
                    juce::AudioBuffer<float> view (stereo.getArrayOfWritePointers(),
                                                   std::max (2, std::max (stages[k]->getTotalNumInputChannels(), stages[k]->getTotalNumOutputChannels())),
                                                   block);
                    stages[k]->processBlock (view, midi);
                }
                else
                {
                    mono.copyFrom (0, 0, stereo, side[k], 0, block);
                    stages[k]->processBlock (mono, midi);
                    stereo.copyFrom (side[k], 0, mono, 0, 0, block);
                }
            }
            const float* y = stereo.getReadPointer (0);
            for (int i = 0; i < block; ++i)
                sum += (double) y[i] * y[i];
        }
        return std::sqrt (sum / std::max (frames, 1));
    }

    /** Best of three runs over the phrase, after a warm-up; ns per stereo sample. */
    double nsPerSample (const std::vector<float>& phrase, int block, double& rms)
    {
        prepare (block);
        const int n = (int) phrase.size() / block * block;
        juce::ScopedNoDenormals noDenormals;
        run (phrase, n / 4, block);
        double best = 1.0e300;
        for (int r = 0; r < 3; ++r)
        {
            const auto start = std::chrono::steady_clock::now();
            rms = run (phrase, n, block);
            best = std::min (best, std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count());
        }
        release();
        return best / n;
    }
};

juce::MemoryBlock stateWith (std::initializer_list<int> types)
{
    VorlakPlugin local;
    int position = 0;
    for (int type : types)
        local.getRack().insertEffect (type, position++);
    local.setParameterValue (local.findParameter ("Cabinets 1 On 1"), true, true, 1.0f);
    juce::MemoryBlock state;
    local.getStateInformation (state);
    return state;
}

std::unique_ptr<juce::AudioPluginInstance> loadVorlakFx (juce::VST3PluginFormat& format, const juce::MemoryBlock& state)
{
    const auto bundle = juce::File (GORVANTH_FX_VST3).getParentDirectory().getParentDirectory().getParentDirectory();
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    if (types.isEmpty())
        return nullptr;
    juce::String error;
    auto p = format.createInstanceFromDescription (*types[0], rate, 256, error);
    if (p != nullptr && ! state.isEmpty())
    {
        // JUCE's VST3 hosting keeps a state as the component's bytes (base64) in an XML wrapper.
        juce::XmlElement xml ("VST3PluginState");
        xml.createNewChildElement ("IComponent")->addTextElement (state.toBase64Encoding());
        juce::MemoryBlock hostState;
        juce::AudioProcessor::copyXmlToBinary (xml, hostState);
        p->setStateInformation (hostState.getData(), (int) hostState.getSize());
    }
    return p;
}

std::unique_ptr<juce::AudioPluginInstance> loadLv2 (juce::LV2PluginFormat& format, const char* uri, juce::String& why)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, uri);
    if (types.isEmpty())
    {
        why = "no LV2 plug-in " + juce::String (uri) + " on this machine (Debian package guitarix-lv2)";
        return nullptr;
    }
    return format.createInstanceFromDescription (*types[0], rate, 256, why);
}
/** The memory child: VorlakFX instances with an empty chain added one by one. */
int runMemory()
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat vst3;
    const juce::MemoryBlock empty;   // a new instance's own state: an empty chain
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    const long baseKb = residentKb();
    long afterFirstKb = 0;
    long builtKb = 0, preparedKb = 0, playedKb = 0;   // summed over the instances after the first
    for (int n = 1; n <= 16; ++n)
    {
        const long startKb = residentKb();
        auto p = loadVorlakFx (vst3, empty);
        if (p == nullptr)
        {
            std::printf ("VorlakFX: no VST3 plug-in in %s\n", GORVANTH_FX_VST3);
            return 1;
        }
        p->enableAllBuses();
        const long builtAtKb = residentKb();
        p->prepareToPlay (rate, 256);
        const long preparedAtKb = residentKb();
        buffer.clear();
        p->processBlock (buffer, midi);
        instances.push_back (std::move (p));
        const long kb = residentKb();
        if (n > 1)
        {
            builtKb += builtAtKb - startKb;
            preparedKb += preparedAtKb - builtAtKb;
            playedKb += kb - preparedAtKb;
        }
        if (n == 1)
            afterFirstKb = kb;
        if (n == 1 || n == 4 || n == 16)
            std::printf ("  %2d instance%s: RSS %7.1f MB, growth %7.1f MB (each after the first: %.1f MB)\n", n, n == 1 ? " " : "s",
                         (double) kb / 1024.0, (double) (kb - baseKb) / 1024.0,
                         n > 1 ? (double) (kb - afterFirstKb) / 1024.0 / (n - 1) : (double) (kb - baseKb) / 1024.0);
    }
    std::printf ("  each instance after the first: built %.2f MB, prepared %.2f MB, first block %.2f MB\n",
                 (double) builtKb / 1024.0 / 15, (double) preparedKb / 1024.0 / 15, (double) playedKb / 1024.0 / 15);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    pellum::FrameworkTrace::takeVerboseFlag (argc, argv);   // the framework's trace lines only with --verbose
    if (const int r = benchargs::check (argc, argv, "usage: fxplugin_bench [--verbose]\n", { "--memory" }); r >= 0)
        return r;
    const auto scratch = juce::File::createTempFile ("gorvanth-fx-bench");
    scratch.createDirectory();
    ::setenv ("GORVANTH_USER_DATA_DIR", scratch.getFullPathName().toRawUTF8(), 1);
    if (argc > 1 && std::strcmp (argv[1], "--memory") == 0)
    {
        const int result = runMemory();
        scratch.deleteRecursively();
        return result;
    }
    {
        // Memory in a fresh process, so nothing this one allocates is counted or reused.
        std::printf ("memory: VorlakFX with an empty chain, hosted as VST3, prepared at 48 kHz / 256 (fresh process):\n");
        std::fflush (stdout);
        juce::ChildProcess child;
        if (child.start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(), "--memory" },
                         juce::ChildProcess::wantStdOut))
            std::printf ("%s", child.readAllProcessOutput().toRawUTF8());
        std::fflush (stdout);
    }
    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        juce::VST3PluginFormat vst3;
        juce::LV2PluginFormat lv2;
        const auto phrase = guitarPhrase();

        Chain typical, ampCab, peer;
        typical.stages.push_back (loadVorlakFx (vst3, stateWith ({ 123481, 123482, 123489, 123492 })));
        typical.side = { -1 };
        ampCab.stages.push_back (loadVorlakFx (vst3, stateWith ({ 123481, 123482 })));
        ampCab.side = { -1 };
        if (typical.stages[0] == nullptr || ampCab.stages[0] == nullptr)
        {
            std::printf ("VorlakFX: no VST3 plug-in in %s\n", GORVANTH_FX_VST3);
            status = 1;
        }
        else
        {
            juce::String why;
            auto amp = loadLv2 (lv2, ampUri, why);
            auto left = amp != nullptr ? loadLv2 (lv2, cabinetUri, why) : nullptr;
            auto right = left != nullptr ? loadLv2 (lv2, cabinetUri, why) : nullptr;
            const bool havePeer = right != nullptr;
            if (havePeer)
            {
                peer.stages.push_back (std::move (amp));
                peer.stages.push_back (std::move (left));
                peer.stages.push_back (std::move (right));
                peer.side = { -1, 0, 1 };
                std::printf ("peer: %s, then %s on each side (LV2, through JUCE's hosting)\n",
                             peer.stages[0]->getName().toRawUTF8(), peer.stages[1]->getName().toRawUTF8());
            }
            else
            {
                std::printf ("peer skipped: %s\n", why.toRawUTF8());
            }

            std::printf ("48 kHz, ns per stereo sample, best of 3 (ratio = VorlakFX / peer on the same blocks)\n");
            std::printf ("%-6s %14s %10s %10s %10s %12s\n", "block", "VorlakFX chain", "ns", "peer ns", "ratio", "output rms");
            for (int block : { 64, 256 })
            {
                double rmsPeer = 0.0;
                const double peerNs = havePeer ? peer.nsPerSample (phrase, block, rmsPeer) : 0.0;
                for (auto* chain : { &typical, &ampCab })
                {
                    double rms = 0.0;
                    const double ns = chain->nsPerSample (phrase, block, rms);
                    const char* name = chain == &typical ? "typical" : "AMP+Cabinets";
                    if (havePeer)
                        std::printf ("%-6d %14s %10.1f %10.1f %10.2f %6.3f/%.3f\n", block, name, ns, peerNs, ns / peerNs, rms, rmsPeer);
                    else
                        std::printf ("%-6d %14s %10.1f %10s %10s %6.3f\n", block, name, ns, "-", "-", rms);
                }
            }
        }
    }
    scratch.deleteRecursively();
    return status;
}
