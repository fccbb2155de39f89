#pragma once

#include <string>
#include <vector>

namespace gvn::test
{
/** Redirects the process's standard error (file descriptor 2, so C and C++ streams alike)
    into a temporary file while it lives; text() and lines() read what was written so far. */
class StderrCapture
{
public:
    StderrCapture();
    ~StderrCapture();

    StderrCapture (const StderrCapture&) = delete;
    StderrCapture& operator= (const StderrCapture&) = delete;

    /** Everything written to standard error since construction. */
    std::string text() const;

    /** text() split at '\n', without the line ends; a trailing empty piece is dropped. */
    std::vector<std::string> lines() const;

    /** Restores the real standard error early; text() keeps working. */
    void stop();

private:
    int m_savedFd = -1;
    int m_fileFd = -1;
    std::string m_path;
};
} // namespace gvn::test
