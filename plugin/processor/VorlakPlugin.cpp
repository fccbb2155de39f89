// Construction and destruction of the instrument, its buses and its factory.

#include "VorlakPlugin.h"

#include "FftWisdomFile.h"
#include "VorlakPluginKernel.h"

#include "AppDataFiles.h"
#include "InstrumentParams.h"
#include "InstrumentValueTexts.h"
#include "SafeFileName.h"
#include "SettingsFileWriter.h"
#include "TSVSerializer.h"
#include "UsageCounters.h"
#include "UserDataFolder.h"

#if ! GORVANTH_EFFECTS_ONLY
 #include "SampleLoadThread.h"
#endif

#include <cmath>

using namespace gvn::params;

namespace
{
/** The AMP effect's oversampling from the text of "upsample_factor.txt": the leading whole
    number, rounded toward zero to an even number; 10 and more give 8, below 2 give 1. The AMP
    runs 1, 2, 4 and 8 only, so 6 (from 6 or 7) becomes 4. */
int oversamplingFromText (const juce::String& text)
{
    const auto t = text.trimStart();
    int sign = 1, i = 0;
    if (t.startsWithChar ('-') || t.startsWithChar ('+'))
    {
        sign = t.startsWithChar ('-') ? -1 : 1;
        i = 1;
    }
    long long n = 0;
    bool any = false;
    for (; i < t.length() && juce::CharacterFunctions::isDigit (t[i]); ++i)
    {
        any = true;
        n = std::min (n * 10 + (t[i] - '0'), 1000000LL);
    }
    if (! any)
        return 1;
    n *= sign;
    n -= n % 2;
    if (n >= 10)
        return 8;
    if (n < 2)
        return 1;
    return n == 6 ? 4 : (int) n;
}
} // namespace

//==============================================================================
juce::AudioProcessor::BusesProperties VorlakPlugin::instrumentBuses()
{
    auto buses = BusesProperties();
#if GORVANTH_EFFECTS_ONLY
    // Hosts count every output bus as outputs of the track (some route all of them and then
    // export the first channel alone): the effect offers one stereo output, which hosts take by
    // default, and takes six channels on it when a host asks for them.
    return buses.withInput ("input", juce::AudioChannelSet::stereo(), true)   // or mono
                .withOutput ("gvn master", juce::AudioChannelSet::stereo(), true);
#else
    return buses
        .withOutput ("gvn master", juce::AudioChannelSet::stereo(), true)
        .withOutput ("gvn left", juce::AudioChannelSet::stereo(), false)
        .withOutput ("gvn right", juce::AudioChannelSet::stereo(), false);
#endif
}

VorlakPlugin::VorlakPlugin()
    : AudioPlugin (instrumentBuses()),
      settingWrites (settingsFileWriter())
{
    FftWisdomFile::loadOnce();   // before any convolver is planned
#if GORVANTH_EFFECTS_ONLY
    pluginName = "VorlakFX";

    // The sampler engine as the input stage (it starts the disk thread with the first instance
    // of the process, which stays idle here).
    kernel = std::make_unique<Kernel> (*this);
#else
    pluginName = "GorvanthPlugin";

    // The loader's dialogs: JUCE boxes when a display is there, immediate answers otherwise.
    if (auto* shared = samplePatch(); shared != nullptr && shared->loaderThread == nullptr && shared->loaderSettings.prompts == nullptr)
        shared->loaderSettings.prompts = SampleLibraryPrompts::getDefault();

    // Engine, string side and sampler object (the sampler starts the disk thread with the first
    // instance of the process; the chord detector loads the chord dictionary likewise).
    patchUser = new SamplePatch::User (*samplePatch()->patch);
    samplePatch()->patch->addUser (patchUser.get());
    kernel = std::make_unique<Kernel> (*this, patchUser);
#endif
    strings = std::make_unique<GuitarStrings> (*kernel);
    engineParams = std::make_unique<AudioPluginParameters> (*this);
    chords = std::make_unique<BarChordDetector>();
    engine = std::make_unique<VorlakScriptEngine> (*kernel, *engineParams, *strings, *chords);
    strings->attach (*engine);

    // The rack, empty; the latency the host sees first.
    rack = new EffectRack::RackEffectSystem (this);
    setLatencySamples (reportedLatencyAtStart);

    // Parameters 0-49 (with their factory reset), the effects and their parameters around 752-766.
    declareInstrumentParameters (*this);
    juce::String factorText;
    readAppDataFile (factorText, AppData::instrument, "upsample_factor.txt", "4");
    buildEffectsAndParameters (oversamplingFromText (factorText));

    int section = -1, unused = 0;
    helper::DynamicMethodParamStack args;
    args.setArg (0, &section).setResult (&unused);
    callDynamicMethod ("factoryResetAllParam", args);

    hostTempoDouble.store (120.0);
    installSettingsAndTexts();
    registerNamedMethods();

    // The string side's tuned timings, before the first prepare.
    strings->setTimings (StringSideTimings::tuned());

#if ! GORVANTH_EFFECTS_ONLY
    SampleLoadThread::launch (*samplePatch());
#endif

    loadDefaultState();
    applyOneValueOverrides();

    settingWrites.setArmed (true);
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        settingWrites.startFlushing();
        startTimer (50);
    }

    Counter::getInstance().pluginCreated (this);
    counted = true;
}

VorlakPlugin::~VorlakPlugin()
{
    stopProcessing();
    stopTimer();
    if (counted)
        Counter::getInstance().pluginDestroyed (this);

    rack = nullptr;   // adds each effect's seconds to the usage counters
    engine.reset();
    chords.reset();
    engineParams.reset();
    strings.reset();
    kernel.reset();
#if ! GORVANTH_EFFECTS_ONLY
    if (patchUser != nullptr)
        samplePatch()->patch->removeUser (patchUser.get());
    patchUser = nullptr;
#endif
}

void VorlakPlugin::installSettingsAndTexts()
{
    installInstrumentFunctions (*this, { &hostTempoDouble, &dropA, &muting, &settingWrites });
    applyInstrumentFlags (*this);

    // "SampleLoadTime" shows the stored preload size: ((kB - 15) / 285)^(2/3), no message.
    const int kB = ConfigOnMyComputer::GetDFDLengthFromSystem();
    const float v = std::pow ((float) (kB - 15) / 285.0f, 2.0f / 3.0f);
    parameter (InstrumentParam::sampleLoadTime).value.exchange (std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f);
}

void VorlakPlugin::loadDefaultState()
{
    const auto root = UserDataFolder::root();
    const auto file = root.getChildFile ("presets").getChildFile ("default.gvn");
    if (file.isDirectory())
        return;
    if (! file.existsAsFile())
    {
        saveToFile (file, -1);
        return;
    }
    TSVSerializer store;
    if (store.loadFromFile (file))
        loadParametersFrom (store, -1);
}

void VorlakPlugin::applyOneValueOverrides()
{
    const auto apply = [this] (int index, const char* fileName, const char* defaultText)
    {
        const float v = ConfigOnMyComputer::getNormalised (fileName, defaultText);
        setParameterValue (index, true, true, std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f);
    };
    apply (InstrumentParam::chordDetectTime, ConfigOnMyComputer::chordNormFile, "0.442042");
    apply (InstrumentParam::sampleStart, ConfigOnMyComputer::sampleOffsetNormFile, "0.261857");
    apply (InstrumentParam::legatoReleaseTime, ConfigOnMyComputer::legatoNormFile, "0.208174");
    if (ConfigOnMyComputer::GetSustainDefaultState())
        setParameterValue (InstrumentParam::sustainPedal, true, true, 0.0f);
}

//==============================================================================
bool VorlakPlugin::isBusesLayoutSupported (const BusesLayout& layouts) const
{
#if GORVANTH_EFFECTS_ONLY
    // One input, mono or stereo; a mono input is the left side, the right counts as silence.
    if (layouts.inputBuses.size() != 1)
        return false;
    if (const auto in = layouts.getMainInputChannelSet(); in != juce::AudioChannelSet::mono() && in != juce::AudioChannelSet::stereo())
        return false;
    // One output bus: the stereo master, or all six channels of the instrument's layout (master,
    // "gvn left", "gvn right") when a host asks for six.
    if (layouts.outputBuses.size() != 1)
        return false;
    const auto out = layouts.getMainOutputChannelSet();
    return out == juce::AudioChannelSet::stereo() || out.size() == 6;
#else
    if (! layouts.inputBuses.isEmpty() && ! layouts.getMainInputChannelSet().isDisabled())
        return false;
    if (layouts.outputBuses.isEmpty() || layouts.outputBuses.size() > 3)
        return false;
    if (layouts.outputBuses[0] != juce::AudioChannelSet::stereo())
        return false;
    for (int b = 1; b < layouts.outputBuses.size(); ++b)
        if (! layouts.outputBuses[b].isDisabled() && layouts.outputBuses[b] != juce::AudioChannelSet::stereo())
            return false;
    return true;
#endif
}

juce::String VorlakPlugin::outputChannelName (int index)
{
    switch (index)
    {
        case 0: case 1: return "gvn master";
        case 2: case 3: return "gvn left";
        case 4: case 5: return "gvn right";
        default: return {};
    }
}

juce::String VorlakPlugin::getStandaloneSettingsFilePath() const
{
    juce::File f;
    return getAppDataFile (f, AppData::instrument, ConfigOnMyComputer::standaloneSettingsFile) ? f.getFullPathName() : juce::String();
}

#if ! GORVANTH_EFFECTS_ONLY
SamplerKernel& VorlakPlugin::getKernel() noexcept { return *kernel; }

void VorlakPlugin::setOfflineWait (const std::atomic<bool>* flag) noexcept { kernel->setOfflineWaitFlag (flag); }
#endif

void VorlakPlugin::deliverMessageThreadWork()
{
    rack->releaseUnusedEffects();   // the buffers of effects that have left the chain
    settingWrites.flush();
}

void VorlakPlugin::announceToHost() noexcept
{
    // JUCE keeps the latency in a plain int that its LV2 wrapper reads after every block, and the
    // LV2 wrapper's parameter listener keeps unsynchronised state that the block's own parameter
    // writes change: both are only safe from the thread that runs the block. So the host hears
    // of the latency and of the rack's switches here, at the end of the block, and prepare (under
    // the same block lock) is the only other place that sets the latency.
    const int latency = pendingLatency.load();
    if (latency != getLatencySamples())
        setLatencySamples (latency);
    rack->deliverHostAnnouncements();
}

juce::File VorlakPlugin::effectPresetFolder()
{
    return UserDataFolder::root().getChildFile ("effect_presets");
}

juce::File VorlakPlugin::effectPresetFile (const juce::String& patch, const juce::String& name)
{
    // Names only: one path component each, no hidden files.
    const auto plain = [] (const juce::String& n) { return SafeFileName::isValid (n) && ! n.startsWithChar ('.'); };
    if (! plain (name) || (patch.isNotEmpty() && ! plain (patch)))
        return {};
    auto folder = effectPresetFolder();
    if (patch.isNotEmpty())
        folder = folder.getChildFile (patch);
    const auto file = folder.getChildFile (name.endsWithIgnoreCase (".gvnFX") ? name : name + ".gvnFX");
    return file.isAChildOf (effectPresetFolder()) ? file : juce::File();
}
