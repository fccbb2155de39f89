#pragma once

#include <string>

namespace guitest
{
/** Makes sure the program has an X display: a private Xvfb of its own, started with -displayfd so
    that parallel test programs never race for a display number (the reason xvfb-run -a is not
    used), or, without Xvfb, the display named by DISPLAY. Returns an empty string, or why no
    display could be made. The private server is stopped at exit. Its screen is 1280 x 1024 unless the environment
    variable GORVANTH_XVFB_SCREEN names another ("2200x1200x24"); GORVANTH_XVFB_WITHOUT_GLX=1
    starts it without its GLX extension (no OpenGL on that display). */
std::string ensureXDisplay();

/** Another private Xvfb beside the program's display, with a screen of its own size
    ("1600x1000x24"), for a program that shows the same window on screens of several sizes: JUCE
    opens the display named by DISPLAY each time its GUI starts. The server stops with the object. */
struct ExtraXServer
{
    explicit ExtraXServer (const char* screen);
    ~ExtraXServer();
    ExtraXServer (const ExtraXServer&) = delete;
    ExtraXServer& operator= (const ExtraXServer&) = delete;

    std::string display;   ///< ":N" once it runs
    std::string problem;   ///< why it does not run ("" when it does)
    int pid = -1;
};

/** Hands JUCE the X events that Xlib has already taken off the connection. JUCE's message loop
    reads its X connection only when the connection's socket has data; an Xlib call that waits
    for a reply (a property read, a sync after painting) moves the events that came before the
    reply into Xlib's own queue, where they wait until the X server sends something more. A test
    that waits for such an event (a drop target's answer to the last message of a drag) would
    wait for nothing, so the test's message loop dispatches them itself (unless a
    `QueuedXEventsLeftToTheProgram` lives). */
void dispatchQueuedXEvents();

/** While one lives, the test message loop leaves the X events Xlib has queued to the program:
    for a test of the program's own hand-over of those events. */
struct QueuedXEventsLeftToTheProgram
{
    QueuedXEventsLeftToTheProgram();
    ~QueuedXEventsLeftToTheProgram();
    QueuedXEventsLeftToTheProgram (const QueuedXEventsLeftToTheProgram&) = delete;
    QueuedXEventsLeftToTheProgram& operator= (const QueuedXEventsLeftToTheProgram&) = delete;
};

/** True once the X server shows the native window `handle` of a peer (mapped and viewable). */
bool isViewable (void* handle);
} // namespace guitest
