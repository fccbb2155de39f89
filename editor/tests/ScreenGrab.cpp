/*
 * Reads the X screen and drives its pointer for tests that need to see or touch other programs'
 * windows. Each call that talks to X opens its own connection and closes it before returning, so
 * what carries over between calls, such as the pointer position or a held button, lives in the X
 * server. Injected input goes through withTestExtension, which turns a missing display or
 * extension into false. The two image comparisons at the end need no display and work on pictures
 * already grabbed.
 */
#include "ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <thread>

/** What the X server shows in a screen area (the plug-in's own window included). */
juce::Image editortest::grabScreen (juce::Rectangle<int> area)
{
    // Cleared to black and sized before the connection is tried, so a failure still returns an
    // image of the requested size. Its pixel (0, 0) is the area's top left corner.
    juce::Image result (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return result;
    XSync (display, False);
    // The area has to lie wholly on the root window: X answers a rectangle past its edge with a
    // BadMatch error instead of a partial image.
    if (auto* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(), (unsigned) area.getWidth(),
                                 (unsigned) area.getHeight(), AllPlanes, ZPixmap))
    {
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                // Expects eight bits per channel with red highest: 0x2f3b54 splits into 47, 59,
                // 84.
                const auto p = XGetPixel (image, x, y);
                result.setPixelAt (x, y, juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff), (juce::uint8) (p & 0xff)));
            }
        XDestroyImage (image);
    }
    XCloseDisplay (display);
    return result;
}


namespace
{
/** Runs `act` on a connection to the display when it has the test extension. */
template <typename Act>
bool withTestExtension (Act&& act)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    const bool ok = XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor);
    if (ok)
        act (display);
    XCloseDisplay (display);
    return ok;
}

/** Sends what is queued and gives the receiving program time to take it. */
void settle (Display* display)
{
    // XSync returns once the server has handled the requests, which says nothing about the program
    // that gets the events, hence the sleep.
    XSync (display, False);
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
}
} // namespace

bool editortest::clickScreen (juce::Point<int> at)
{
    // With no steps the motion loop is skipped, so nothing divides by the 0 and press and release
    // fall on the same point.
    return dragScreen (at, {}, 0);
}

bool editortest::dragScreen (juce::Point<int> from, juce::Point<int> by, int steps)
{
    return withTestExtension ([&] (Display* display)
    {
        // Screen -1 means the one the pointer is on. The last argument is a delay in milliseconds,
        // and CurrentTime is 0, so the event goes out at once.
        XTestFakeMotionEvent (display, -1, from.x, from.y, CurrentTime);
        settle (display);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        settle (display);
        auto p = from;
        for (int i = 0; i < steps; ++i)
        {
            p += by / steps;
            XTestFakeMotionEvent (display, -1, p.x, p.y, CurrentTime);
            settle (display);
        }
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        settle (display);
    });
}

bool editortest::pointerTo (juce::Point<int> at)
{
    return withTestExtension ([&] (Display* display)
    {
        XTestFakeMotionEvent (display, -1, at.x, at.y, CurrentTime);
        XSync (display, False);
    });
}

bool editortest::pointerButton (bool down)
{
    return withTestExtension ([&] (Display* display)
    {
        XTestFakeButtonEvent (display, 1, down ? True : False, CurrentTime);
        XSync (display, False);
    });
}

bool editortest::pointerWheel (bool up)
{
    return withTestExtension ([&] (Display* display)
    {
        // X reports the wheel as buttons 4 (up) and 5 (down); a press and release together make
        // one notch.
        XTestFakeButtonEvent (display, up ? 4 : 5, True, CurrentTime);
        XTestFakeButtonEvent (display, up ? 4 : 5, False, CurrentTime);
        XSync (display, False);
    });
}

juce::Rectangle<int> editortest::windowAt (juce::Point<int> at)
{
    juce::Rectangle<int> found;
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return found;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // The root's children are the top-level windows, so their x and y are already screen
    // coordinates.
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
    {
        for (unsigned i = 0; i < count; ++i)
        {
            XWindowAttributes a {};
            if (XGetWindowAttributes (display, children[i], &a) == 0 || a.map_state != IsViewable)
                continue;
            const juce::Rectangle<int> r (a.x, a.y, a.width, a.height);
            // With a 1000 x 800 and a 200 x 100 window both over the point, the second wins. On
            // equal areas the one listed first stays.
            if (r.contains (at) && (found.isEmpty() || r.getWidth() * r.getHeight() < found.getWidth() * found.getHeight()))
                found = r;
        }
        if (children != nullptr)
            XFree (children);
    }
    XCloseDisplay (display);
    return found;
}

juce::Point<int> editortest::findPicture (const juce::Image& screen, const juce::Image& picture, juce::Rectangle<int> area)
{
    // Stays (0, 0) when the picture doesn't fit in the area or none of its sampled pixels is
    // opaque.
    juce::Point<int> best;
    double bestDifference = 1.0e30;
    for (int y = area.getY(); y + picture.getHeight() <= area.getBottom(); ++y)
        for (int x = area.getX(); x + picture.getWidth() <= area.getRight(); ++x)
        {
            double sum = 0.0;
            int counted = 0;
            // Every second pixel in both directions is enough to rank positions and costs a
            // quarter of the work.
            for (int v = 0; v < picture.getHeight(); v += 2)
                for (int u = 0; u < picture.getWidth(); u += 2)
                {
                    const auto q = picture.getPixelAt (u, v);
                    if (q.getAlpha() < 250)
                        continue;   // only the picture's opaque pixels show as they are
                    const auto p = screen.getPixelAt (x + u, y + v);
                    sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue());
                    ++counted;
                }
            if (counted > 0 && sum / counted < bestDifference)
            {
                bestDifference = sum / counted;
                best = { x, y };
            }
        }
    return best;
}

double editortest::meanDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue());
        }
    // Three channels per pixel: one pixel differing by 30 in red alone gives 10. An empty area
    // would divide zero by zero.
    return sum / (3.0 * area.getWidth() * area.getHeight());
}
