#include "StandalonePluginHolder.h"

#include "DeviceSettingsFile.h"
#include "VorlakPlugin.h"

#include <vesk/FFT.h>

#include <cstdio>

void StandalonePluginHolder::DeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    if (options.deviceTypes)
        options.deviceTypes (types);
    else
        juce::AudioDeviceManager::createAudioDeviceTypes (types);
}

StandalonePluginHolder::StandalonePluginHolder (Options o) : options (std::move (o))
{
    createPlugin();
    deviceManager.addAudioCallback (&player);
    deviceManager.addMidiInputDeviceCallback ({}, &player);

    // A missing file is the first run; anything else that gives no setup is said once, and the
    // default devices open either way.
    const auto file = settingsFile();
    juce::String why;
    const auto saved = DeviceSettingsFile::read (file, &why);
    if (saved == nullptr && file.exists())
        std::fprintf (stderr, "device settings in %s ignored: %s\n", file.getFullPathName().toRawUTF8(), why.toRawUTF8());

    deviceError = deviceManager.initialise (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels(),
                                            saved.get(), true, {}, nullptr);
    if (deviceManager.getCurrentAudioDevice() == nullptr && deviceError.isEmpty())
        deviceError = "No audio device was found.";
    else if (deviceManager.getCurrentAudioDevice() != nullptr)
        deviceError.clear();

    startPlaying();
}

StandalonePluginHolder::~StandalonePluginHolder()
{
    if (processor != nullptr)
        saveDeviceSetup();
    deletePlugin();
    deviceManager.removeMidiInputDeviceCallback ({}, &player);
    deviceManager.removeAudioCallback (&player);
}

void StandalonePluginHolder::createPlugin()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    // Sizes with no kept plans start from FFTW's estimate and are measured in the background,
    // so a first start plays at once.
    vesk::fft_set_background_measuring (true);
    std::unique_ptr<AudioPlugin> created;
    try
    {
        created = std::make_unique<VorlakPlugin>();
    }
    catch (...)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        throw;
    }
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    processor = std::move (created);

    // The plug-in's whole output (the master and its two single-side pairs) and no input, until a
    // device runs and the player sets the device's own rate, block size and channels.
    processor->enableAllBuses();
    processor->setRateAndBufferSizeDetails (initialSampleRate, initialBlockSize);
}

void StandalonePluginHolder::deletePlugin()
{
    stopPlaying();
    processor.reset();
}

void StandalonePluginHolder::startPlaying()
{
    player.setProcessor (processor.get());
}

void StandalonePluginHolder::stopPlaying()
{
    player.setProcessor (nullptr);
}

juce::File StandalonePluginHolder::settingsFile() const
{
    if (processor == nullptr)
        return {};
    const auto path = processor->getStandaloneSettingsFilePath();
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

bool StandalonePluginHolder::saveDeviceSetup()
{
    const auto file = settingsFile();
    if (file == juce::File())
        return false;
    const auto setup = deviceManager.createStateXml();
    const bool saved = DeviceSettingsFile::write (file, setup.get());
    if (! saved)
        std::fprintf (stderr, "device settings could not be written to %s\n", file.getFullPathName().toRawUTF8());
    return saved;
}
