/*
 * Loads a whole regular file into memory, but never returns more than the caller's byte cap.
 * `read` opens the file, checks the open descriptor, then reads in a loop until the end or one
 * byte past the cap. Each refusal returns a problem kind with a message and closes the descriptor
 * if it was opened. `readText` builds on it and accepts only bytes that decode as UTF-8.
 */
#include "BoundedFileRead.h"

#include "Utf8Text.h"

#include <cerrno>
#include <cstring>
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
        // Saved at once, since later calls may change errno.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return refused (Problem::missing, path + " does not exist");
        return refused (Problem::unreadable, "cannot open " + path + ": " + reasonOf (error));
    }

    // Asks the descriptor, not the path, so the file checked is the one read even if the path is
    // replaced meanwhile.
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
    // Refuses early, before any buffer is allocated; the check after the loop catches files that
    // grew.
    if (info.st_size > 0 && (unsigned long long) info.st_size > (unsigned long long) maxBytes)
    {
        ::close (fd);
        return tooLarge();
    }

    Outcome outcome;
    // The size fstat gives is a hint only (the file may grow or shrink while it is read); the
    // cap + 1 bytes asked for tell a file at the cap from one beyond it.
    const size_t limit = maxBytes + 1;
    // One spare byte lets the final read report the end without growing the buffer: a 100-byte
    // file gets 101. A reported size of 0 starts at 4096, as some files have content but report
    // none.
    outcome.bytes.resize (std::min (limit, info.st_size > 0 ? (size_t) info.st_size + 1 : (size_t) 4096));
    size_t done = 0;
    for (;;)
    {
        if (done == outcome.bytes.size())
        {
            if (done >= limit)
                break;
            // Doubles but stops at `limit`. With a cap of 10, a 12-byte file ends the loop at 11
            // bytes and is refused.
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
    // Cuts off the unused tail, so the size equals the bytes read.
    outcome.bytes.resize (done);
    return outcome;
}

bool readText (const juce::File& file, size_t maxBytes, juce::String& text, juce::String* message)
{
    // Cleared first, so `text` is empty whenever this returns false.
    text.clear();
    auto outcome = read (file, maxBytes);
    if (message != nullptr)
        *message = outcome.message;
    if (! outcome.ok())
        return false;
    auto decoded = Utf8Text::toString (outcome.bytes.data(), outcome.bytes.size());
    if (! decoded)
    {
        if (message != nullptr)
            *message = file.getFullPathName() + " is not UTF-8 text";
        return false;
    }
    text = std::move (*decoded);
    return true;
}
} // namespace BoundedFileRead
