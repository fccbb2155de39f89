#include "XScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

gvn::standalonetest::XPlace gvn::standalonetest::placeOnScreen (juce::Component& window)
{
    XPlace place;
    auto* peer = window.getPeer();
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return place;
    if (peer != nullptr)
    {
        XSync (display, False);
        const auto handle = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
        XWindowAttributes attributes {};
        int x = 0, y = 0;
        ::Window child = 0;
        if (XGetWindowAttributes (display, handle, &attributes) != 0
            && XTranslateCoordinates (display, handle, DefaultRootWindow (display), 0, 0, &x, &y, &child) != 0)
            place.window = { x, y, attributes.width, attributes.height };
    }
    place.screen = { 0, 0, DisplayWidth (display, DefaultScreen (display)), DisplayHeight (display, DefaultScreen (display)) };
    XCloseDisplay (display);
    return place;
}

juce::Image gvn::standalonetest::grabScreen (juce::Rectangle<int> area)
{
    juce::Image result (juce::Image::RGB, std::max (1, area.getWidth()), std::max (1, area.getHeight()), true);
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr || area.isEmpty())
    {
        if (display != nullptr)
            XCloseDisplay (display);
        return result;
    }
    XSync (display, False);
    if (auto* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(), (unsigned) area.getWidth(),
                                 (unsigned) area.getHeight(), AllPlanes, ZPixmap))
    {
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto p = XGetPixel (image, x, y);
                result.setPixelAt (x, y, juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff),
                                                       (juce::uint8) (p & 0xff)));
            }
        XDestroyImage (image);
    }
    XCloseDisplay (display);
    return result;
}
