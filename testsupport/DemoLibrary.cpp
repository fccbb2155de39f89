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
    // Shared by the test processes of the build tree (CTest runs each case in its own): written
    // into a private folder, then renamed into place; a process that loses the race uses the winner's.
    static const juce::File folder = []
    {
        const juce::File f (GORVANTH_TEST_DEMO_LIBRARY);
        if (MakeLib::isCompleteAndCurrent (f))
            return f;
        const auto mine = f.getSiblingFile (f.getFileName() + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        MakeLib::Options o;
        o.out = mine;
        o.size = "small";
        o.jobs = 2;
        const auto r = MakeLib::make (o);
        if (r.failed())
            ADD_FAILURE() << r.getErrorMessage();
        MakeLib::markComplete (mine);
        if (f.isDirectory() && ! MakeLib::isCompleteAndCurrent (f))
            f.deleteRecursively();   // an older generator's
        if (! mine.moveFileTo (f))
            mine.deleteRecursively();
        return f;
    }();
    ConfigOnMyComputer::SetSamplePath (folder.getFullPathName());
    return folder;
}

bool waitForLibrary (double seconds)
{
    return waitUntil ([] {
        auto* shared = VorlakPlugin::samplePatch();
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
        if (juce::Time::getMillisecondCounterHiRes() > until)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}
} // namespace gvn::test
