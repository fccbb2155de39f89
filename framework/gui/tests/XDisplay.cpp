#include "XDisplay.h"

// JUCE's own X declarations (its X window system and its X library symbols).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "XEventQueueDrain.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
pid_t serverPid = -1;

void stopServer()
{
    if (serverPid > 0)
    {
        ::kill (serverPid, SIGTERM);
        ::waitpid (serverPid, nullptr, 0);
        serverPid = -1;
    }
}
} // namespace

namespace
{
/** A bare X server has no window manager, so the atoms a window manager would have made do not
    exist yet, and JUCE, which only looks atoms up, would send a property change naming atom 0
    (an X error that ends the program). Making them first gives every window the same setup as
    on a desktop. */
std::string internWindowManagerAtoms (const char* name = nullptr)
{
    Display* display = XOpenDisplay (name);
    if (display == nullptr)
        return std::string ("cannot open the X display ") + (name != nullptr ? name : std::getenv ("DISPLAY"));

    const char* names[] = { "KWM_WIN_DECORATION", "WM_CHANGE_STATE", "WM_DELETE_WINDOW", "WM_PROTOCOLS", "WM_STATE",
                            "WM_TAKE_FOCUS", "XdndAware", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_MOTIF_WM_HINTS",
                            "_NET_ACTIVE_WINDOW", "_NET_FRAME_EXTENTS", "_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_FULLSCREEN",
                            "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_RESIZE", "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ICON",
                            "_NET_WM_PID", "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_FULLSCREEN",
                            "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_MAXIMIZED_VERT",
                            "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_USER_TIME", "_NET_WM_WINDOW_TYPE",
                            "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WORKAREA", "_WIN_HINTS",
                            "_XEMBED", "_XEMBED_INFO" };
    for (auto* name : names)
        XInternAtom (display, name, False);
    XSync (display, False);
    XCloseDisplay (display); // atoms live as long as the server
    return {};
}

/** Starts the server on display `wanted` with a screen of `screen`; gives the number it serves
    and its process in `pid`, or "" when it did not start (the number was taken, or no answer
    within 20 s). */
std::string startServer (const char* xvfb, const std::string& wanted, const char* screen, pid_t& serverProcess)
{
    int fds[2];
    if (::pipe (fds) != 0)
        return {};

    const pid_t pid = ::fork();
    if (pid < 0)
    {
        ::close (fds[0]);
        ::close (fds[1]);
        return {};
    }
    if (pid == 0)
    {
        ::close (fds[0]);
        const std::string fd = std::to_string (fds[1]);
        const std::string display = ":" + wanted;
        // A program that checks what happens where OpenGL cannot be had turns the server's GLX off.
        const char* noGlx = std::getenv ("GORVANTH_XVFB_WITHOUT_GLX");
        if (noGlx != nullptr && std::strcmp (noGlx, "1") == 0)
            ::execl (xvfb, xvfb, display.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten",
                     "tcp", "-noreset", "-extension", "GLX", (char*) nullptr);
        ::execl (xvfb, xvfb, display.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten",
                 "tcp", "-noreset", (char*) nullptr);
        ::_exit (127);
    }
    ::close (fds[1]);

    // Xvfb writes the display number, then a newline, once it accepts connections; a server
    // that cannot take the number exits and the pipe closes.
    std::string number;
    pollfd p { fds[0], POLLIN, 0 };
    while (::poll (&p, 1, 20000) > 0)
    {
        char c = 0;
        if (::read (fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    ::close (fds[0]);

    if (number.empty())
    {
        ::kill (pid, SIGTERM);
        ::waitpid (pid, nullptr, 0);
        return {};
    }
    serverProcess = pid;
    return number;
}

const char* xvfbProgram()
{
    return std::getenv ("GORVANTH_XVFB") != nullptr ? std::getenv ("GORVANTH_XVFB") : GORVANTH_XVFB;
}

/** Starts a server on a free display number of its own (well away from :0: JUCE opens ":0.0"
    when DISPLAY is unset, so the headless test programs that run beside this one in a parallel
    ctest would otherwise join it and die with it when it stops). */
std::string startServerOnFreeNumber (const char* xvfb, const char* screen, pid_t& serverProcess)
{
    std::string number;
    for (int attempt = 0; attempt < 40 && number.empty(); ++attempt)
    {
        const unsigned spread = ((unsigned) ::getpid() * 7u + (unsigned) attempt * 131u) % 3000u;
        const std::string wanted = std::to_string (200u + spread);
        number = startServer (xvfb, wanted, screen, serverProcess);
    }
    return number;
}
} // namespace

std::string guitest::ensureXDisplay()
{
    // A private server first: the tests warp the pointer, which must not happen on a desktop in
    // use, and every run sees the same screen. GORVANTH_XVFB names another server binary ("" for
    // none).
    const char* xvfb = xvfbProgram();
    if (*xvfb == 0 || ::access (xvfb, X_OK) != 0)
    {
        if (const char* d = std::getenv ("DISPLAY"); d != nullptr && *d != 0)
            return internWindowManagerAtoms();
        return "DISPLAY is not set and Xvfb is not installed (Debian package xvfb)";
    }

    // A program that needs a bigger screen (two editors side by side) names it.
    const char* screen = std::getenv ("GORVANTH_XVFB_SCREEN") != nullptr ? std::getenv ("GORVANTH_XVFB_SCREEN") : "1280x1024x24";
    pid_t pid = -1;
    const auto number = startServerOnFreeNumber (xvfb, screen, pid);
    if (number.empty())
        return "Xvfb did not start (no free display number, or no answer within 20 s)";
    serverPid = pid;
    std::atexit (stopServer);
    ::setenv ("DISPLAY", (":" + number).c_str(), 1);
    return internWindowManagerAtoms();
}

guitest::ExtraXServer::ExtraXServer (const char* screen)
{
    const char* xvfb = xvfbProgram();
    if (*xvfb == 0 || ::access (xvfb, X_OK) != 0)
    {
        problem = "Xvfb is not installed (Debian package xvfb)";
        return;
    }
    pid_t serverProcess = -1;
    const auto number = startServerOnFreeNumber (xvfb, screen, serverProcess);
    if (number.empty())
    {
        problem = "Xvfb did not start (no free display number, or no answer within 20 s)";
        return;
    }
    pid = serverProcess;
    display = ":" + number;
    problem = internWindowManagerAtoms (display.c_str());
}

guitest::ExtraXServer::~ExtraXServer()
{
    if (pid > 0)
    {
        ::kill (pid, SIGTERM);
        ::waitpid (pid, nullptr, 0);
    }
}

namespace
{
int leftToTheProgram = 0;   // message thread only
} // namespace

guitest::QueuedXEventsLeftToTheProgram::QueuedXEventsLeftToTheProgram() { ++leftToTheProgram; }
guitest::QueuedXEventsLeftToTheProgram::~QueuedXEventsLeftToTheProgram() { --leftToTheProgram; }

void guitest::dispatchQueuedXEvents()
{
    if (leftToTheProgram == 0)
        XEventQueueDrain::dispatchWaitingEvents();
}

bool guitest::isViewable (void* handle)
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;
    if (display == nullptr || handle == nullptr)
        return false;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    XWindowAttributes attributes {};
    return juce::X11Symbols::getInstance()->xGetWindowAttributes (display, (::Window) (juce::pointer_sized_uint) handle, &attributes) != 0
           && attributes.map_state == IsViewable;
}
