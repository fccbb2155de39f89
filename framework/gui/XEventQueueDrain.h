#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Hands JUCE the X events that Xlib has already read off the X connection.

    JUCE reads its X connection when the connection's socket has data: its own run loop (the
    standalone application, the LV2 editor's message thread) and a VST3 host's run loop both wait
    on the socket. Every Xlib call that waits for a reply reads what the server sent before that
    reply into Xlib's own queue: JUCE's painting, which looks for the shared-memory completion of
    its last picture on every display frame, a pointer query, a window property read. Events read
    that way wait in the queue with the socket empty until the server sends something more, in
    practice the next pointer motion. Without a compositor this left an answered question box's
    picture on the window (the exposure of the window under it waited) and a drag's button
    release unhandled (the floating name and the drop line stayed, the drop waited).

    The drain looks at Xlib's queue on every display frame of its component's window (JUCE's own
    frame timer of that window, which runs anyway: no timer of its own, and the look is a read of
    the queue's length, no system call). When events wait it posts one message, which hands them
    to JUCE's X event handling as if the socket had had data. One drain serves the whole program's
    X connection, every window of it. Without an X connection it does nothing.

    Message thread only. */
class XEventQueueDrain : private juce::AsyncUpdater
{
public:
    /** Drains on every display frame of `owner`'s window (while it has one); `owner` outlives
        the drain. */
    explicit XEventQueueDrain (juce::Component& owner);
    ~XEventQueueDrain() override;

    /** Whether Xlib holds events JUCE has not been handed yet. */
    static bool eventsWaiting();

    /** Hands JUCE the events Xlib holds, now; whether there were any. */
    static bool dispatchWaitingEvents();

private:
    juce::VBlankAttachment attachment;

    void onFrame();
    void handleAsyncUpdate() override;

    JUCE_DECLARE_NON_COPYABLE (XEventQueueDrain)
};
