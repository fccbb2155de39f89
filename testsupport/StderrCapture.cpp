/*
 * Points descriptor 2 at a temporary file and keeps a duplicate of the original, which stop() uses
 * to put it back. Reading goes through the file's own descriptor, open until destruction, so
 * text() and lines() work during the capture and after stop().
 */
#include "StderrCapture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <unistd.h>

namespace gvn::test
{
StderrCapture::StderrCapture()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "gorvanth-stderr-XXXXXX").string();
    m_fileFd = ::mkstemp (pattern.data());
    if (m_fileFd < 0)
        throw std::runtime_error ("cannot create a capture file for standard error");
    m_path = pattern;
    // Text buffered before the switch belongs to the real standard error; unflushed, it would land
    // in the capture file.
    std::fflush (stderr);
    std::cerr.flush();
    m_savedFd = ::dup (2);
    ::dup2 (m_fileFd, 2);
}

StderrCapture::~StderrCapture()
{
    stop();
    if (m_fileFd >= 0)
        ::close (m_fileFd);
    ::unlink (m_path.c_str());
}

void StderrCapture::stop()
{
    if (m_savedFd < 0)
        return;
    std::fflush (stderr);
    std::cerr.flush();
    ::dup2 (m_savedFd, 2);
    ::close (m_savedFd);
    m_savedFd = -1;
}

std::string StderrCapture::text() const
{
    std::fflush (stderr);
    std::cerr.flush();
    std::string result;
    char buffer[4096];
    ssize_t offset = 0;
    for (;;)
    {
        // Descriptor 2 shares this file's offset, and pread leaves it alone, so reading
        // mid-capture does not move where the next write lands.
        const auto n = ::pread (m_fileFd, buffer, sizeof (buffer), offset);
        if (n <= 0)
            break;
        result.append (buffer, static_cast<size_t> (n));
        offset += n;
    }
    return result;
}

std::vector<std::string> StderrCapture::lines() const
{
    std::vector<std::string> result;
    const auto all = text();
    size_t start = 0;
    while (start < all.size())
    {
        auto end = all.find ('\n', start);
        if (end == std::string::npos)
            end = all.size();
        result.push_back (all.substr (start, end - start));
        start = end + 1;
    }
    return result;
}
} // namespace gvn::test
