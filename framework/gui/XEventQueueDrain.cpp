// JUCE's own X window system and its bound X library functions (before JUCE's header is read).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "XEventQueueDrain.h"

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

XEventQueueDrain::XEventQueueDrain (juce::Component& owner)
    : attachment (&owner, [this] { onFrame(); })
{
}

XEventQueueDrain::~XEventQueueDrain()
{
    cancelPendingUpdate();
}

bool XEventQueueDrain::eventsWaiting()
{
#if JUCE_LINUX || JUCE_BSD
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;
    if (display == nullptr)
        return false;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready) > 0;
#else
    return false;
#endif
}

bool XEventQueueDrain::dispatchWaitingEvents()
{
#if JUCE_LINUX || JUCE_BSD
    if (! eventsWaiting())
        return false;
    // The callback JUCE registered for its X connection: it takes every event Xlib holds or can
    // read without waiting, and hands each to its window.
    auto* display = juce::XWindowSystem::getInstanceWithoutCreating()->getDisplay();
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (juce::X11Symbols::getInstance()->xConnectionNumber (display));
    return true;
#else
    return false;
#endif
}

void XEventQueueDrain::onFrame()
{
    // The hand-over runs from a message of its own, not inside the frame: the events may close
    // the very window whose frame this is. Frames before it runs post nothing more.
    if (eventsWaiting())
        triggerAsyncUpdate();
}

void XEventQueueDrain::handleAsyncUpdate()
{
    // Nothing of this object is touched after the hand-over: the events may delete it.
    dispatchWaitingEvents();
}
