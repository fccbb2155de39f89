#pragma once

#include "Component.h"
#include "GuiClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace guitest
{
/** A clock the test moves by hand. */
struct ManualClock
{
    static inline int64_t now = 1'000'000;
    static int64_t read() noexcept { return now; }

    ManualClock() { GuiClock::setSource (&read); }
    ~ManualClock() { GuiClock::setSource (nullptr); }
    void advance (int64_t ms) { now += ms; }
};

/** True when both images are valid and hold the same pixels, whichever handles they are. */
inline bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

/** The message manager and desktop for one test, without any display. */
struct GuiFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
};

/** Records which handlers ran, in order. */
struct CallLog
{
    std::vector<std::string> calls;

    void record (Object& o, const juce::Identifier& name, const std::string& tag)
    {
        o.getRawFunctor (name) = [this, tag] (helper::DynamicMethodParamStack&) { calls.push_back (tag); };
    }

    std::vector<std::string> take()
    {
        auto c = std::move (calls);
        calls.clear();
        return c;
    }
};

inline void call (Object& o, const juce::Identifier& name)
{
    helper::DynamicMethodParamStack p;
    o.callDynamicMethod (name, p);
}

/** A strip of `frames` frames, each `w` x `h`, frame i filled with a grey level of its own and
    a white bar whose length grows with i, so a frame can be told by its pixels. */
inline juce::Image makeStrip (int frames, int w, int h)
{
    juce::Image strip (juce::Image::ARGB, w, h * frames, true);
    juce::Graphics g (strip);
    for (int i = 0; i < frames; ++i)
    {
        g.setColour (juce::Colour::greyLevel ((float) i / (float) juce::jmax (1, frames - 1) * 0.5f + 0.1f));
        g.fillRect (0, i * h, w, h);
        g.setColour (juce::Colours::white);
        g.fillRect (0, i * h + h / 2 - 1, juce::jmax (1, (w * (i + 1)) / frames), 2);
    }
    return strip;
}

/** A picture of one colour. */
inline juce::Image makeImage (int w, int h, juce::Colour c)
{
    juce::Image img (juce::Image::ARGB, w, h, true);
    img.clear (img.getBounds(), c);
    return img;
}
} // namespace guitest

#include "ScreenPointer.h"

namespace guitest
{
/** A pointer the test moves; warping works unless `refuseWarps`. */
struct FakePointer : ScreenPointer::Backend
{
    juce::Point<int> position;
    bool refuseWarps = false;
    std::vector<juce::Point<int>> warps;

    FakePointer() { ScreenPointer::setBackend (this); }
    ~FakePointer() override { ScreenPointer::setBackend (nullptr); }

    juce::Point<int> getPosition() override { return position; }
    bool warpTo (juce::Point<int> p) override
    {
        warps.push_back (p);
        if (! refuseWarps)
            position = p;
        return ! refuseWarps;
    }
};

/** A mouse event on `c` at `screen` (converted to c's coordinates). */
inline juce::MouseEvent eventAt (juce::Component& c, juce::Point<int> screen, juce::ModifierKeys mods = {}, int clicks = 1)
{
    const auto local = c.getLocalPoint (nullptr, screen).toFloat();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), local, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, local, now, clicks, false);
}

inline const juce::ModifierKeys ctrl { juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys button { juce::ModifierKeys::leftButtonModifier };

inline juce::MouseWheelDetails wheel (float deltaY, bool reversed = false)
{
    juce::MouseWheelDetails w {};
    w.deltaY = deltaY;
    w.isReversed = reversed;
    return w;
}
} // namespace guitest
