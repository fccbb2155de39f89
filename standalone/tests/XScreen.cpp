/*
 * Asks the X server, over a connection opened and closed within the call, where a window lies and
 * how large the default screen is.
 */
#include "XScreen.h"

#include <X11/Xlib.h>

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
        // Attributes give a position relative to the parent, so the window's own (0, 0) is
        // translated to the root instead. Either call returning 0 leaves the rectangle empty.
        if (XGetWindowAttributes (display, handle, &attributes) != 0
            && XTranslateCoordinates (display, handle, DefaultRootWindow (display), 0, 0, &x, &y, &child) != 0)
            place.window = { x, y, attributes.width, attributes.height };
    }
    place.screen = { 0, 0, DisplayWidth (display, DefaultScreen (display)), DisplayHeight (display, DefaultScreen (display)) };
    XCloseDisplay (display);
    return place;
}
