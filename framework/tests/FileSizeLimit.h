#pragma once

#include <csignal>
#include <sys/resource.h>

namespace gvn::test
{
/** Limits the size of files this process may write (RLIMIT_FSIZE) while it lives, so a write
    past the limit fails with EFBIG: a failing write that works also for root, who ignores file
    permissions. SIGXFSZ is ignored meanwhile so the write returns an error instead of killing
    the process. */
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t maxBytes)
    {
        ::getrlimit (RLIMIT_FSIZE, &m_saved);
        m_savedHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limited = m_saved;
        limited.rlim_cur = maxBytes;
        ::setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &m_saved);
        std::signal (SIGXFSZ, m_savedHandler);
    }

    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;

private:
    rlimit m_saved {};
    void (*m_savedHandler) (int) = nullptr;
};
} // namespace gvn::test
