#include "LoopInput.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LoopInput
{
Status readFile (const juce::File& file, size_t cap, juce::MemoryBlock& bytes)
{
    bytes.reset();
    if (file.getFullPathName().isEmpty())
        return Status::cannotOpen;

    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Status::cannotOpen;

    struct stat info {};
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return Status::cannotOpen;
    }

    char buffer[65536];
    size_t total = 0;
    for (;;)
    {
        const auto want = std::min (sizeof (buffer), cap + 1 - total);
        const auto got = ::read (fd, buffer, want);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            ::close (fd);
            bytes.reset();
            return Status::cannotOpen;
        }
        if (got == 0)
            break;
        bytes.append (buffer, (size_t) got);
        total += (size_t) got;
        if (total > cap)
        {
            ::close (fd);
            bytes.reset();
            return Status::tooLarge;
        }
    }
    ::close (fd);
    return Status::ok;
}

Status readStream (juce::InputStream& in, size_t cap, juce::MemoryBlock& bytes)
{
    bytes.reset();
    char buffer[65536];
    size_t total = 0;
    for (;;)
    {
        const auto want = (int) std::min (sizeof (buffer), cap + 1 - total);
        const auto got = in.read (buffer, want);
        if (got <= 0)
            break;
        bytes.append (buffer, (size_t) got);
        total += (size_t) got;
        if (total > cap)
        {
            bytes.reset();
            return Status::tooLarge;
        }
    }
    return Status::ok;
}
} // namespace LoopInput
