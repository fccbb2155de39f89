#include "BoundedFileRead.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BoundedFileRead
{
namespace
{
Outcome refused (Problem problem, const juce::String& message)
{
    Outcome outcome;
    outcome.problem = problem;
    outcome.message = message;
    return outcome;
}

juce::String reasonOf (int errorNumber)
{
    return juce::String (std::strerror (errorNumber));
}
} // namespace

Outcome read (const juce::File& file, size_t maxBytes)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return refused (Problem::missing, "no file given");

    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer, for ever.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
    {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return refused (Problem::missing, path + " does not exist");
        return refused (Problem::unreadable, "cannot open " + path + ": " + reasonOf (error));
    }

    struct stat info {};
    if (::fstat (fd, &info) != 0)
    {
        const int error = errno;
        ::close (fd);
        return refused (Problem::unreadable, "cannot open " + path + ": " + reasonOf (error));
    }
    if (! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return refused (Problem::notRegular, path + " is not a regular file");
    }
    const auto tooLarge = [&] { return refused (Problem::tooLarge, path + " is larger than " + juce::String ((juce::int64) maxBytes) + " bytes"); };
    if (info.st_size > 0 && (unsigned long long) info.st_size > (unsigned long long) maxBytes)
    {
        ::close (fd);
        return tooLarge();
    }

    Outcome outcome;
    // The size fstat gives is a hint only (the file may grow or shrink while it is read); the
    // cap + 1 bytes asked for tell a file at the cap from one beyond it.
    const size_t limit = maxBytes + 1;
    outcome.bytes.resize (std::min (limit, info.st_size > 0 ? (size_t) info.st_size + 1 : (size_t) 4096));
    size_t done = 0;
    for (;;)
    {
        if (done == outcome.bytes.size())
        {
            if (done >= limit)
                break;
            outcome.bytes.resize (std::min (limit, done * 2));
        }
        const auto n = ::read (fd, outcome.bytes.data() + done, outcome.bytes.size() - done);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close (fd);
            return refused (Problem::unreadable, "cannot read " + path + ": " + reasonOf (error));
        }
        if (n == 0)
            break;
        done += (size_t) n;
    }
    ::close (fd);

    if (done > maxBytes)
        return tooLarge();
    outcome.bytes.resize (done);
    return outcome;
}

size_t utf8SequenceLength (const unsigned char* p, const unsigned char* end) noexcept
{
    const auto b0 = p[0];
    if (b0 < 0x80)
        return 1;

    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF)      length = 2;
    else if (b0 == 0xE0)               { length = 3; low = 0xA0; }
    else if (b0 == 0xED)               { length = 3; high = 0x9F; }
    else if (b0 >= 0xE1 && b0 <= 0xEF) length = 3;
    else if (b0 == 0xF0)               { length = 4; low = 0x90; }
    else if (b0 == 0xF4)               { length = 4; high = 0x8F; }
    else if (b0 >= 0xF1 && b0 <= 0xF3) length = 4;
    else
        return 0;

    if ((size_t) (end - p) < length || p[1] < low || p[1] > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    return length;
}

bool isUtf8 (const char* data, size_t size) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (data);
    const auto* end = p + size;
    while (p < end && *p != 0)
    {
        const auto n = utf8SequenceLength (p, end);
        if (n == 0)
            return false;
        p += n;
    }
    return true;
}

bool readText (const juce::File& file, size_t maxBytes, juce::String& text, juce::String* message)
{
    text.clear();
    auto outcome = read (file, maxBytes);
    if (message != nullptr)
        *message = outcome.message;
    if (! outcome.ok())
        return false;
    if (outcome.bytes.size() > (size_t) std::numeric_limits<int>::max()
        || ! isUtf8 (outcome.bytes.data(), outcome.bytes.size()))
    {
        if (message != nullptr)
            *message = file.getFullPathName() + " is not UTF-8 text";
        return false;
    }
    text = juce::String::fromUTF8 (outcome.bytes.data(), (int) outcome.bytes.size());
    return true;
}
} // namespace BoundedFileRead
