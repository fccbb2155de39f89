// The plug-in holder on JUCE's own JACK device type, against a private JACK server on its dummy
// backend (no sound hardware): the device setup chooses JACK, MIDI notes from the input path come
// out on the application's JACK ports, read by a JACK client of the test's own. Skipped where the
// jackd program is not installed (package jackd2).
#include "StandaloneTestSupport.h"

#include "DeviceSettingsFile.h"
#include "VorlakPlugin.h"

#include <jack/jack.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace gvn::standalonetest;

namespace
{
juce::File findProgram (const juce::String& name)
{
    for (const auto& dir : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (const auto f = juce::File (dir).getChildFile (name); dir.isNotEmpty() && f.existsAsFile())
            return f;
    return {};
}

/** A JACK client with two input ports that keeps the peak of what reaches them. */
class PeakClient
{
public:
    PeakClient()
    {
        jack_status_t status {};
        client = jack_client_open ("gorvanth-test-meter", JackNoStartServer, &status);
        if (client == nullptr)
            return;
        for (int i = 0; i < 2; ++i)
            ports[i] = jack_port_register (client, i == 0 ? "in_1" : "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback (client, process, this);
        jack_activate (client);
    }

    ~PeakClient()
    {
        if (client != nullptr)
            jack_client_close (client);
    }

    bool isOpen() const { return client != nullptr; }

    /** Connects the first two output ports whose names match `pattern` to this client. */
    int connectFrom (const char* pattern)
    {
        const char** names = jack_get_ports (client, pattern, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        int connected = 0;
        for (int i = 0; names != nullptr && names[i] != nullptr && i < 2; ++i)
            if (jack_connect (client, names[i], jack_port_name (ports[i])) == 0)
                ++connected;
        if (names != nullptr)
            jack_free (names);
        return connected;
    }

    std::atomic<float> peak { 0.0f };
    std::atomic<int> blocks { 0 };

private:
    static int process (jack_nframes_t n, void* arg)
    {
        auto& self = *static_cast<PeakClient*> (arg);
        float p = self.peak.load();
        for (auto* port : self.ports)
        {
            const auto* in = static_cast<const float*> (jack_port_get_buffer (port, n));
            for (jack_nframes_t i = 0; i < n; ++i)
                p = std::max (p, std::abs (in[i]));
        }
        self.peak = p;
        ++self.blocks;
        return 0;
    }

    jack_client_t* client = nullptr;
    jack_port_t* ports[2] {};
};

/** A private JACK server (dummy backend) for the test's lifetime; clients of this process find it
    through JACK_DEFAULT_SERVER. Ended with SIGTERM, so it removes its own shared-memory files. */
class PrivateJackServer
{
public:
    explicit PrivateJackServer (const juce::File& jackd)
    {
        const auto name = "gorvanth-test-" + std::to_string (::getpid());
        ::setenv ("JACK_DEFAULT_SERVER", name.c_str(), 1);
        const std::string program = jackd.getFullPathName().toStdString();
        // A client that a loaded machine keeps from its cycle for a while is waited for, not
        // thrown out (jackd's 500 ms would end the application's client under load).
        std::vector<std::string> args { program, "--no-realtime", "-t", "60000", "-n", name, "-d", "dummy", "-r", "48000", "-p", "256" };
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        if (::posix_spawn (&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        {
            pid = -1;
            return;
        }
        running = waitUntil ([] {
            jack_status_t status {};
            auto* probe = jack_client_open ("gorvanth-test-probe", JackNoStartServer, &status);
            if (probe != nullptr)
                jack_client_close (probe);
            return probe != nullptr;
        }, 120.0);
    }

    ~PrivateJackServer()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            int status = 0;
            ::waitpid (pid, &status, 0);
        }
        ::unsetenv ("JACK_DEFAULT_SERVER");
    }

    bool running = false;

private:
    pid_t pid = -1;
};
} // namespace

TEST (JackDevice, MidiInputComesOutOnTheApplicationsJackPorts)
{
    const auto jackd = findProgram ("jackd");
    if (! jackd.existsAsFile())
        GTEST_SKIP() << "jackd is not installed (package jackd2)";
    // One generous limit for the test's waits, well inside CTest's limit of a test.
    const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + 200000.0;
    const auto left = [giveUpAt] { return juce::jmax (0.0, (giveUpAt - juce::Time::getMillisecondCounterHiRes()) / 1000.0); };
    PrivateJackServer server (jackd);
    ASSERT_TRUE (server.running) << "the JACK server did not start";

    demoLibrary();
    const auto settings = juce::File (VorlakPlugin().getStandaloneSettingsFilePath());
    ASSERT_TRUE (settings.replaceWithText (R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>)"));

    PeakClient meter;
    ASSERT_TRUE (meter.isOpen());
    {
        StandalonePluginHolder holder;   // JUCE's own device types, as in the application
        ASSERT_TRUE (holder.hasOpenDevice()) << holder.getDeviceError();
        EXPECT_EQ (holder.deviceManager.getCurrentAudioDeviceType(), "JACK");
        ASSERT_EQ (meter.connectFrom ("^Gorvanth[^:]*:out_"), 2);
        ASSERT_TRUE (waitForLibrary (left()));
        ASSERT_TRUE (waitUntil ([&] { return meter.blocks.load() > 20; }, left()));
        EXPECT_EQ (meter.peak.load(), 0.0f);   // silence until a note comes

        // What the MIDI input thread does with a message from an enabled input.
        const auto now = [] { return juce::Time::getMillisecondCounterHiRes() * 0.001; };
        holder.player.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 52, (juce::uint8) 100).withTimeStamp (now()));
        EXPECT_TRUE (waitUntil ([&] { return meter.peak.load() > 0.01f; }, left())) << "peak " << meter.peak.load();
        holder.player.handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOff (1, 52).withTimeStamp (now()));
    }
    // The JACK setup went back to the settings file at the end.
    const auto saved = DeviceSettingsFile::read (settings);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("deviceType"), "JACK");
}
