#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

/** VmRSS of this process in kB, from /proc/self/status (0 when it cannot be read). */
inline long residentKb()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::atol (line.c_str() + 6);
    return 0;
}
