// The real instrument's editor opened and closed 100 times in a window on a private X display
// while an audio thread plays on, built with AddressSanitizer and LeakSanitizer (the sanitizer
// build of tools/fuzz-replay.sh): any use after free or overflow in opening, painting and closing
// stops the program, and LeakSanitizer reports what the openings left behind when it exits.
//
// The audio thread must never wait for the editor. A thread that blocks (on a mutex, a condition,
// a disk read) gives up the processor voluntarily, which the kernel counts per thread
// (getrusage RUSAGE_THREAD, ru_nvcsw); being preempted under load counts apart (ru_nivcsw). So
// every processBlock is bracketed by those counts: a block that waited shows, whatever the load.
// A thread also sleeps inside a page fault: the first run of a code page of this large
// instrumented program (read from disk when the page cache dropped it) or a fault that waits for
// the process's memory-map lock while another thread maps memory (the editor's images, the
// sanitizer's allocator). On a loaded machine that happens a few times a run, in blocks that
// take no lock of ours; a block that gave up the processor while the thread took a page fault
// is counted apart ("paged") and printed, not as a wait. A lock or a condition taken by the
// block path would show in many blocks without faults.
// The longest block with and without editors opening is printed for the record.
#include "AppDataFiles.h"
#include "EditorSettingsFiles.h"
#include "MakeLib.h"
#include "TempDir.h"
#include "VorlakEditor.h"
#include "OverlayPages.h"
#include "PlayingPage.h"
#include "SettingPages.h"
#include "VorlakPlugin.h"
#include "WindowMouse.h"
#include "WindowTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <thread>

using guitest::pumpFor;
using guitest::pumpUntil;

namespace
{
const bool display = guitest::useXDisplay();


rusage threadUsage()
{
    rusage r {};
    ::getrusage (RUSAGE_THREAD, &r);
    return r;
}

/** Plays blocks on a thread of its own until stopped, a few notes among them, and keeps the
    figures of every block: how many, how many gave up the processor, the longest. */
class AudioThread
{
public:
    explicit AudioThread (VorlakPlugin& p) : plugin (p)
    {
        noteOn.addEvent (juce::MidiMessage::noteOn (1, 52, (juce::uint8) 100), 0);
        noteOn.addEvent (juce::MidiMessage::noteOn (1, 59, (juce::uint8) 90), 0);
        noteOff.addEvent (juce::MidiMessage::noteOff (1, 52), 0);
        noteOff.addEvent (juce::MidiMessage::noteOff (1, 59), 0);
        midi.ensureSize (1024);
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    /** Starts a new span of figures. */
    void resetFigures()
    {
        resetRequested = true;
        const int before = blocks.load();
        while (blocks.load() == before && running.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    std::atomic<int> blocks { 0 }, waits { 0 }, paged { 0 };
    std::atomic<double> longestMs { 0.0 };
    std::atomic<double> totalMs { 0.0 };

private:
    VorlakPlugin& plugin;
    juce::MidiBuffer noteOn, noteOff, midi;
    std::atomic<bool> running { true }, resetRequested { false };
    std::thread thread;

    void run()
    {
        juce::AudioBuffer<float> buffer (plugin.getTotalNumOutputChannels(), 256);
        for (int n = 0; running.load(); ++n)
        {
            if (resetRequested.exchange (false))
            {
                waits = 0;
                paged = 0;
                longestMs = 0.0;
                totalMs = 0.0;
            }
            midi.clear();
            if (n % 200 == 0)
                midi.addEvents (noteOn, 0, -1, 0);
            else if (n % 200 == 100)
                midi.addEvents (noteOff, 0, -1, 0);
            buffer.clear();

            const auto before = threadUsage();
            const auto start = std::chrono::steady_clock::now();
            plugin.processBlock (buffer, midi);
            const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
            const auto after = threadUsage();
            if (after.ru_nvcsw != before.ru_nvcsw)
            {
                if (after.ru_minflt != before.ru_minflt || after.ru_majflt != before.ru_majflt)
                    ++paged;
                else
                    ++waits;
            }

            longestMs = std::max (longestMs.load(), ms);
            totalMs = totalMs.load() + ms;
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }
};

struct EditorOpenClose : guitest::WindowTest
{
    std::unique_ptr<gvn::test::TempDir> library;

    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped())
            return;
        deadline = guitest::Deadline (540.0);   // this check's CTest limit is 600 s
        editortest::writeWindowTestSettings();

        // The smallest generated library: enough for the instrument to load and play.
        library = std::make_unique<gvn::test::TempDir> ("gorvanth-open-close-library");
        MakeLib::Options o;
        o.out = juce::File (library->path().string()).getChildFile ("library");
        o.size = "tiny";
        const auto made = MakeLib::make (o);
        ASSERT_TRUE (made.wasOk()) << made.getErrorMessage();
        ASSERT_TRUE (ConfigOnMyComputer::SetSamplePath (o.out.getFullPathName()));
    }
};
} // namespace

TEST_F (EditorOpenClose, HundredTimesLeakFreeWithoutBlockingTheAudioThread)
{
    auto plugin = std::make_unique<VorlakPlugin>();
    ASSERT_TRUE (pumpUntil ([] {
        auto* patch = VorlakPlugin::samplePatch();
        return patch != nullptr && patch->loadCounter.load() == 100;
    }, deadline)) << "the library never loaded";
    plugin->prepareToPlay (48000.0, 256);

    AudioThread audio (*plugin);
    pumpFor (1.0);   // without an editor, for comparison
    const int quietBlocks = audio.blocks.load();
    const double quietLongest = audio.longestMs.load(), quietMean = audio.totalMs.load() / std::max (1, quietBlocks);
    const int quietWaits = audio.waits.load(), quietPaged = audio.paged.load();
    audio.resetFigures();

    const int desktopBefore = juce::Desktop::getInstance().getNumComponents();
    const int blocksBefore = audio.blocks.load();
    int stalledOpenings = 0;
    for (int i = 0; i < 100; ++i)
    {
        const int before = audio.blocks.load();
        std::unique_ptr<VorlakEditor> editor (dynamic_cast<VorlakEditor*> (plugin->createEditor()));
        ASSERT_NE (editor, nullptr);
        ASSERT_NE (editor->getPlayingPage(), nullptr) << "loaded: the editor opens on the playing page";
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        pumpFor (0.03);   // painted and refreshed by the page's timer
        if (i == 0)
            guitest::writeSnapshot (editor->createComponentSnapshot (editor->getLocalBounds()), "editor-open-close-sanitizer.png");
        if (i % 10 == 5)
        {
            // Every tenth editor closes with the about or the settings page open over its page.
            auto* page = dynamic_cast<PlayingPage*> (editor->getPlayingPage());
            ASSERT_NE (page, nullptr);
            juce::Component& button = i % 20 == 5 ? (juce::Component&) page->m_aboutButton : page->m_settingButton;
            guitest::WindowMouse mouse { *editor };
            mouse.click (editor->getLocalPoint (&button, button.getLocalBounds().getCentre()));
            EXPECT_TRUE (pumpUntil ([&] {
                for (auto* child : static_cast<juce::Component&> (*page).getChildren())
                    if ((dynamic_cast<AboutPage*> (child) != nullptr || dynamic_cast<SettingPage*> (child) != nullptr) && child->isVisible())
                        return true;
                return false;
            }, deadline)) << "no page opened at opening " << i;
            pumpFor (0.05);
        }
        editor.reset();
        if (! pumpUntil ([&] { return audio.blocks.load() > before; }, deadline))
            ++stalledOpenings;
    }
    const int blocks = audio.blocks.load() - blocksBefore;
    audio.stop();

    const double longest = audio.longestMs.load(), mean = audio.totalMs.load() / std::max (1, blocks);
    std::printf ("audio blocks without an editor: %d, longest %.3f ms, mean %.3f ms, waits %d, paged %d\n",
                 quietBlocks, quietLongest, quietMean, quietWaits, quietPaged);
    std::printf ("audio blocks during 100 openings and closings: %d, longest %.3f ms, mean %.3f ms, waits %d, paged %d\n",
                 blocks, longest, mean, audio.waits.load(), audio.paged.load());
    RecordProperty ("longest_block_ms", juce::String (longest, 3).toStdString());

    EXPECT_EQ (stalledOpenings, 0);
    EXPECT_EQ (audio.waits.load(), 0) << "processBlock gave up the processor (a lock or a wait) while editors opened and closed";
    EXPECT_EQ (quietWaits, 0) << "processBlock gave up the processor without any editor";
    // A coarse bound only: preemption on a loaded machine lengthens a block, a wait is caught above.
    EXPECT_LT (longest, 1000.0);

    EXPECT_TRUE (pumpUntil ([&] { return juce::Desktop::getInstance().getNumComponents() == desktopBefore; }, deadline));
    EXPECT_EQ (plugin->openEditors.load(), 0);
    plugin.reset();
}
