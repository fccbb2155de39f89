#pragma once

#include <string>

namespace guitest
{
/** Makes sure the program has an X display: a private Xvfb of its own, started with -displayfd so
    that parallel test programs never race for a display number (the reason xvfb-run -a is not
    used), or, without Xvfb, the display named by DISPLAY. Returns an empty string, or why no
    display could be made. The private server is stopped at exit. */
std::string ensureXDisplay();
} // namespace guitest
