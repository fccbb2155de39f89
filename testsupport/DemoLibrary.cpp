/*
 * Points the instrument at a prebuilt sample folder and lets tests wait for its patch, with
 * waitForLibrary() polling through waitUntil().
 */
#include "DemoLibrary.h"

#include "AppDataFiles.h"
#include "MakeLib.h"
#include "VorlakPlugin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace gvn::test
{
juce::File demoLibrary()
{
    // Made by the build (target gorvanth_demo_library) before any test program runs; the test
    // processes only read it.
    static const juce::File folder = []
    {
        const juce::File f (GORVANTH_DEMO_LIBRARY);
        // Checked once per process; a failure is non-fatal, so the folder is still returned.
        if (! MakeLib::isCompleteAndCurrent (f))
            ADD_FAILURE() << "no complete demo library in " << f.getFullPathName()
                          << ": the build makes it (target gorvanth_demo_library)";
        return f;
    }();
    // Outside the static initialiser, so each call sets the path again.
    ConfigOnMyComputer::SetSamplePath (folder.getFullPathName());
    return folder;
}

bool waitForLibrary (double seconds)
{
    return waitUntil ([] {
        auto* shared = VorlakPlugin::samplePatch();
        // A null patch counts as not loaded yet.
        return shared != nullptr && shared->loadCounter.load() == 100;
    }, seconds);
}

bool waitUntil (const std::function<bool()>& done, double seconds)
{
    const auto until = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    for (;;)
    {
        if (done())
            return true;
        // Tested after done(), so even a zero timeout polls once.
        if (juce::Time::getMillisecondCounterHiRes() > until)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}
} // namespace gvn::test
