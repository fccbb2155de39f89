// The named methods the editor calls. All run on the message thread; the getters read atomics
// that the audio thread writes, the read-and-clear getters with an atomic exchange.

#include "VorlakPlugin.h"
#include "VorlakPluginKernel.h"

#include "AppDataFiles.h"
#include "InstrumentParams.h"
#include "TSVSerializer.h"

#if ! GORVANTH_EFFECTS_ONLY
 #include "SampleLoadThread.h"
#endif

using namespace gvn::params;

void VorlakPlugin::registerNamedMethods()
{
    using Stack = helper::DynamicMethodParamStack;
    const auto bind = [this] (const char* name, DynamicMethod::Functor f) { getRawFunctor (juce::Identifier (name)) = std::move (f); };
    const auto stringIndex = [] (int s) { return juce::isPositiveAndBelow (s, numStrings) ? (size_t) s : (size_t) 7; };

    bind ("GetThisStringPlayingFret", [this, stringIndex] (Stack& s)
    {
        s.result<std::int32_t>() = playingFret[stringIndex (s.arg<std::int8_t> (0))].load();
    });
    bind ("GetLastPlayingString", [this] (Stack& s) { s.result<std::int32_t>() = lastPlayingString.load(); });
    bind ("isSomeFretJustPlayed", [this] (Stack& s) { s.result<bool>() = fretJustPlayed.exchange (0) != 0; });
    bind ("GetStringJustPlayed", [this, stringIndex] (Stack& s)
    {
        s.result<std::int32_t>() = stringJustPlayed[stringIndex (s.arg<std::int8_t> (0))].exchange (0);
    });
    bind ("getChordDisplay", [this] (Stack& s)
    {
        char text[maxChordText + 1];
        readDisplayText (text);
        s.result<juce::String>() = juce::String::fromUTF8 (text);
    });
    bind ("getCC1Value", [this] (Stack& s) { s.result<float>() = modWheel.load(); });
    bind ("GetPitchbendValue", [this] (Stack& s) { s.result<float>() = pitchBend.load(); });
    bind ("GetMutingValue", [this] (Stack& s) { s.result<float>() = muting.load(); });
    bind ("GetWhammybarValue", [this] (Stack& s) { s.result<float>() = whammyBar.load(); });
    bind ("GetMidiKeyboardState", [this] (Stack& s) { s.result<VorlakKeyboardState*>() = this; });
    // The neck plays one string at one fret: string 1..7, fret 0..24, -1 releases the string.
    // The string side's lock-free request ring takes it to the audio thread; anything out of
    // range is refused there, and a full ring (no blocks running) drops the request.
    bind ("playNote", [this] (Stack& s)
    {
        (void) strings->requestAppointed ((int) s.arg<std::uint8_t> (0), (int) s.arg<std::int16_t> (1));
    });
    bind ("SaveStateToDefaultFileAndFetchDefaultState", [this] (Stack& s) { s.result<bool>() = saveDefaultPreset (true); });
    bind ("LoadStateFromFactoryPresetAndFetchDefaultStateAndFetchDefaultFileAndBroadcast", [this] (Stack& s)
    {
        factoryResetParameters (-1);
        s.result<bool>() = saveDefaultPreset (false);
    });
#if GORVANTH_EFFECTS_ONLY
    // Nothing loads in the effects-only build: it reads as loaded from the start.
    bind ("GetLoadingCounter", [] (Stack& s) { s.result<std::int32_t>() = 100; });
    bind ("GetLoadingCounterFloat", [] (Stack& s) { s.result<float>() = 1.0f; });
    bind ("StartLoadingSamples", [] (Stack&) {});
    bind ("FetchLoadingMessageTo", [] (Stack&) {});
#else
    bind ("GetLoadingCounter", [] (Stack& s) { s.result<std::int32_t>() = samplePatch()->loadCounter.load(); });
    bind ("GetLoadingCounterFloat", [] (Stack& s) { s.result<float>() = samplePatch()->loadProgress.load(); });
    bind ("StartLoadingSamples", [] (Stack&) { SampleLoadThread::launch (*samplePatch()); });
    // The loading page's way out of a failed load: slot 0 a juce::String, the folder to load from
    // (stored as the library's folder first) or empty for the stored one.
    bind ("RetryLoadingSamples", [] (Stack& s)
    {
        if (s[0] != nullptr && s.arg<juce::String> (0).isNotEmpty())
            ConfigOnMyComputer::SetSamplePath (s.arg<juce::String> (0));
        SampleLoadThread::relaunchAfterFailure (*samplePatch());
    });
    bind ("FetchLoadingMessageTo", [] (Stack& s)
    {
        const auto counter = samplePatch()->loadCounter.load();
        if (counter >= 0 && counter < 100)
            s.arg<juce::StringArray> (0) = samplePatch()->fetchLoadingMessages();
    });
#endif
    bind ("getDropAIsOn", [this] (Stack& s) { s.result<bool>() = dropA.load() == 1; });
    bind ("getSpecTech", [this] (Stack& s) { s.result<std::int32_t>() = engine->display().specialTechnique.load(); });
    bind ("getSlideInOn", [this] (Stack& s) { s.result<bool>() = engine->display().specialTechnique.load() == 3; });
    bind ("GetThisStringPlayingCounter", [this, stringIndex] (Stack& s)
    {
        s.result<std::int32_t>() = playingCounter[stringIndex (s.arg<std::int8_t> (0))].load();
    });
    bind ("isRepeatOn", [this] (Stack& s) { s.result<bool>() = repeat.load() == 1; });
    bind ("isReleaseOn", [this] (Stack& s) { s.result<bool>() = release.load() == 1; });
    bind ("isFeedbackOn", [this] (Stack& s) { s.result<bool>() = feedback.load() == 1; });
    bind ("isSweep", [this] (Stack& s) { s.result<bool>() = sweep.load() == 1; });
    bind ("getMasterLevelmeter", [this] (Stack& s)
    {
        s.result<float>() = outputLevel[s.arg<std::int32_t> (0) == 1 ? 1u : 0u].load();
    });
    // The editor opens straight on the rack page (with the stereo-in switch) in the effects-only build.
    bind ("isEffectsOnlyPlugin", [] (Stack& s) { s.result<bool>() = GORVANTH_EFFECTS_ONLY != 0; });
    bind ("getRackManager", [this] (Stack& s) { s.result<EffectRack::RackEffectSystem*>() = rack.get(); });
    bind ("effect::bypassAllEffect", [this] (Stack& s)
    {
        setParameterValue (InstrumentParam::bypassAllEffects, true, true, s.arg<bool> (0) ? 1.0f : 0.0f);
    });
    bind ("effect::saveEffectToDynaObj", [this] (Stack& s)
    {
        saveParametersTo (s.arg<TSVSerializer> (0), 2);
        bumpRackCounter();
    });
    bind ("effect::loadEffectToDynaObj", [this] (Stack& s)
    {
        const bool ok = loadParametersFrom (s.arg<TSVSerializer> (0), 2);
        bumpRackCounter();
        s.result<bool>() = ok;
    });
    // Effect-chain presets are named by their folder (patch, may be empty) and name, never by a path.
    bind ("effect::openEffectChainPresetFromFile", [this] (Stack& s)
    {
        s.result<bool>() = openEffectChainPreset (effectPresetFile (s.arg<juce::String> (0), s.arg<juce::String> (1)));
    });
    bind ("effect::saveEffectChainPresetToFile", [this] (Stack& s)
    {
        s.result<bool>() = saveEffectChainPreset (effectPresetFile (s.arg<juce::String> (0), s.arg<juce::String> (1)));
    });
    bind ("effect::resetAllEffectToFactorySetting", [this] (Stack&) { factoryResetParameters (2); });
    bind ("effect::getLastEffectStateCounter", [this] (Stack& s)
    {
        auto* counter = sectionCounter (2);
        s.result<std::int32_t>() = counter != nullptr ? counter->load() : 0;
    });
    bind ("effect::forceTellFetch", [this] (Stack&) { bumpRackCounter(); });
    bind ("getPlugin", [this] (Stack& s) { s.result<AudioPlugin*>() = this; });
    bind ("getLoopLibrary", [this] (Stack& s) { s.result<LoopCollectionModel*>() = &loopLibrary; });
    bind ("getLoopPreview", [this] (Stack& s) { s.result<LoopPreviewController*>() = &loopPreview; });
    bind ("getHostTempo", [this] (Stack& s) { s.result<float>() = getHostTempo(); });
    bind ("tellMeCurrPatch", [this] (Stack& s) { s.result<juce::String>() = getCurrentPatchName(); });
    bind ("tellMeCurrPreset", [this] (Stack& s) { s.result<juce::String>() = getCurrentPresetName(); });
    bind ("tellYouCurrPatch", [this] (Stack& s)
    {
        setPresetName (true, s.arg<juce::String> (0));
        bumpRackCounter();
    });
    bind ("tellYouCurrPreset", [this] (Stack& s)
    {
        setPresetName (false, s.arg<juce::String> (0));
        bumpRackCounter();
    });
    // The rack state the current preset was loaded or saved as: slot 0 a TSVSerializer that
    // receives it (empty when there is none); the result true says the plug-in answered.
    bind ("effect::getLoadedPresetState", [this] (Stack& s)
    {
        s.arg<TSVSerializer> (0).copyFrom (getLoadedPresetState());
        s.result<bool>() = true;
    });
    // Slot 0 the state (empty: none), slots 1 and 2 the patch and preset it belongs to.
    bind ("effect::setLoadedPresetState", [this] (Stack& s)
    {
        setLoadedPresetState (s.arg<TSVSerializer> (0), s.arg<juce::String> (1), s.arg<juce::String> (2));
    });
    bind ("isAutoFretFind", [this] (Stack& s)
    {
        s.result<std::int32_t>() = parameter (InstrumentParam::autoFretPosition).value.load() > 0.5f
                                       ? engine->display().handPosition.load() : -1;
    });
    bind ("getResampleLevel", [this] (Stack& s) { s.result<std::int32_t>() = kernel->getResampleLevel(); });
    bind ("setResampleLevel", [this] (Stack& s)
    {
        const auto level = s.arg<std::int32_t> (0);
        const bool valid = level >= 0 && level <= 6;
        if (valid)
            ConfigOnMyComputer::SetResampleLevel (level);
        kernel->setResampleLevel (valid ? level : 4);
    });
    bind ("set_sustain_default_state", [this] (Stack& s)
    {
        const bool off = s.arg<std::uint8_t> (0) != 0;
        ConfigOnMyComputer::SetSustainDefaultState (off);
        if (off)
            setParameterValue (InstrumentParam::sustainPedal, true, true, 0.0f);
    });
    bind ("get_sustain_default_state", [] (Stack& s) { s.result<bool>() = ConfigOnMyComputer::GetSustainDefaultState(); });
}
