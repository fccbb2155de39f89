#pragma once

// What every window test program needs around its windows: one X display for the whole program
// (a private Xvfb, made before the first test), a fixture that skips when there is none, the
// message loop run by hand, and screenshots written under the build tree for review.
#include "XDisplay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);   // JUCE's own, in juce_events
}

namespace guitest
{
/** Why this program has no X display ("" once it has one). */
inline std::string& displayProblem()
{
    static std::string problem = "not checked";
    return problem;
}

/** How the program's private display is made. */
struct XDisplayOptions
{
    /** A bigger screen than 1280 x 1024 (two editors side by side: "2200x1200x24"). */
    const char* screen = nullptr;
    /** A server without GLX, where no OpenGL context can be had. */
    bool withoutOpenGL = false;
};

/** Makes the program's display before the first test. */
struct XDisplayEnvironment : ::testing::Environment
{
    XDisplayOptions options;

    explicit XDisplayEnvironment (XDisplayOptions o) : options (o) {}

    void SetUp() override
    {
        if (options.screen != nullptr)
            ::setenv ("GORVANTH_XVFB_SCREEN", options.screen, 1);
        if (options.withoutOpenGL)
            ::setenv ("GORVANTH_XVFB_WITHOUT_GLX", "1", 1);
        displayProblem() = ensureXDisplay();
    }
};

/** Registers the display's environment; call once, from a namespace-scope initialiser. */
inline bool useXDisplay (XDisplayOptions options = {})
{
    ::testing::AddGlobalTestEnvironment (new XDisplayEnvironment (options));
    return true;
}

/** The one time limit of a window test's waits. Every wait of the test on an event (a window
    shown, a drop target's answer, a model's change) takes what is left of it, so a loaded
    machine may be slow at any step and the test fails only when something never happens. */
class Deadline
{
public:
    explicit Deadline (double seconds) : until (now() + seconds * 1000.0) {}

    double secondsLeft() const { return std::max (0.0, (until - now()) / 1000.0); }

private:
    static double now() { return juce::Time::getMillisecondCounterHiRes(); }
    double until;
};

/** A test with JUCE's GUI started on the program's display; skipped when there is none. A
    derived SetUp calls this one first and returns when `IsSkipped()`. */
struct WindowTest : ::testing::Test
{
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    /** Every wait of the test ends here: well inside CTest's limit of a window test (300 s). */
    Deadline deadline { 240.0 };

    void SetUp() override
    {
        if (! displayProblem().empty())
            GTEST_SKIP() << "window tests skipped: no X display could be made: " << displayProblem();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "window tests skipped: JUCE could not open the display " << std::getenv ("DISPLAY");
    }

    void TearDown() override { gui.reset(); }
};

/** A window test that holds a shared look and feel (a user of it, `LookAndFeelUser`) for its whole
    run, as the program's own windows do. */
template <typename LookAndFeelUser>
struct StyledWindowTest : WindowTest
{
    std::unique_ptr<LookAndFeelUser> lookAndFeel;

    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped())
            return;
        lookAndFeel = std::make_unique<LookAndFeelUser>();
    }

    void TearDown() override
    {
        lookAndFeel.reset();
        WindowTest::TearDown();
    }
};

/** Runs this thread's message loop until `done` says so or `seconds` have passed; what `done`
    says at the end. */
inline bool pumpUntil (const std::function<bool()>& done, double seconds)
{
    const auto until = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (juce::Time::getMillisecondCounterHiRes() < until)
    {
        if (done && done())
            return true;
        const bool dispatched = juce::dispatchNextMessageOnSystemQueue (true);
        dispatchQueuedXEvents();
        if (! dispatched)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return done && done();
}

/** Runs this thread's message loop until `done` says so or the deadline has passed. */
inline bool pumpUntil (const std::function<bool()>& done, const Deadline& deadline)
{
    return pumpUntil (done, deadline.secondsLeft());
}

/** Like pumpUntil, for a check that costs something (a look at the screen): made every `every`
    seconds of the running loop rather than between every two messages. */
inline bool pumpUntilSeen (const std::function<bool()>& done, const Deadline& deadline, double every = 0.05)
{
    while (! done())
    {
        if (deadline.secondsLeft() <= 0.0)
            return false;
        pumpUntil (nullptr, std::min (every, deadline.secondsLeft()));
    }
    return true;
}

/** Runs this thread's message loop until every message posted to it before the call has been
    delivered (the loop is first in, first out: a marker posted now runs after them), or the
    deadline has passed. */
inline bool pumpUntilPostedMessagesRan (const Deadline& deadline)
{
    auto ran = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([ran] { *ran = true; });
    return pumpUntil ([ran] { return *ran; }, deadline);
}

/** Runs this thread's message loop until the X server shows `c`'s window, or the deadline has
    passed; whether it shows. */
inline bool waitUntilShown (juce::Component& c, const Deadline& deadline)
{
    return pumpUntil ([&c] { return c.getPeer() != nullptr && isViewable (c.getPeer()->getNativeHandle()); }, deadline);
}

/** Runs this thread's message loop for a while. */
inline void pumpFor (double seconds)
{
    pumpUntil (nullptr, seconds);
}

/** Writes a screenshot as a PNG file into the build tree's snapshot folder
    (GORVANTH_GUI_SNAPSHOT_DIR of the test program). */
inline void writeSnapshot (const juce::Image& image, const juce::String& name)
{
    const auto dir = juce::File (GORVANTH_GUI_SNAPSHOT_DIR);
    dir.createDirectory();
    const auto file = dir.getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    juce::PNGImageFormat().writeImageToStream (image, out);
}

/** Writes what `c` shows at the display scales 100 %, 150 % and 200 % (`name` + "-100.png" and so
    on): images are resampled and text is set at each scale, as in a scaled window. */
inline void writeScaledSnapshots (juce::Component& c, const juce::String& name)
{
    if (auto* peer = c.getPeer())
        peer->performAnyPendingRepaintsNow();
    for (const int percent : { 100, 150, 200 })
        writeSnapshot (c.createComponentSnapshot (c.getLocalBounds(), true, (float) percent / 100.0f), name + "-" + juce::String (percent) + ".png");
}
} // namespace guitest
