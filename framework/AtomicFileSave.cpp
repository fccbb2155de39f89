#include "AtomicFileSave.h"

#include "Utf8Text.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Outcome = AtomicFileSave::Outcome;
using Status = AtomicFileSave::Status;

Outcome failure (Status status, const juce::String& what, int errorNumber)
{
    return { status, what + ": " + juce::String (std::strerror (errorNumber)) };
}

bool writeAll (int fd, const char* bytes, size_t numBytes, int& errorNumber)
{
    while (numBytes > 0)
    {
        const auto written = ::write (fd, bytes, numBytes);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;

            errorNumber = errno;
            return false;
        }

        if (written == 0)
        {
            errorNumber = EIO;
            return false;
        }

        bytes += written;
        numBytes -= (size_t) written;
    }

    return true;
}

/** The file a save really replaces: the target itself, or what a symbolic link there points to. */
juce::File resolveTarget (const juce::File& target)
{
    if (! target.isSymbolicLink())
        return target;

    if (char* resolved = ::realpath (target.getFullPathName().toRawUTF8(), nullptr))
    {
        // A link leading to a path that is not text is replaced itself, like a dangling one;
        // what it leads to stays untouched.
        const auto path = Utf8Text::toString (resolved);
        std::free (resolved);
        return path ? juce::File (*path) : target;
    }

    return target; // a dangling link: the save puts a file in its place
}

/** The start of every temporary file name of saves to `target` (the rest is mkstemp's six). */
std::string temporaryPrefix (const juce::File& target)
{
    return ("." + target.getFileName().substring (0, 32) + ".tmp-").toStdString();
}

/** Removes what saves of the same target that were killed before their rename left behind:
    regular files named like this save's own temporary file that nobody has written to for
    AtomicFileSave::staleSeconds (a save still running keeps writing, or is fast). */
void removeStaleTemporaries (const juce::File& folder, const std::string& prefix)
{
    const int folderFd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return;
    DIR* listing = ::fdopendir (folderFd);
    if (listing == nullptr)
    {
        ::close (folderFd);
        return;
    }

    const auto isRandomPart = [] (const char* s) {
        for (int i = 0; i < 6; ++i)
            if (! std::isalnum ((unsigned char) s[i]))
                return false;
        return s[6] == 0;
    };
    const auto now = std::time (nullptr);
    std::vector<std::string> stale;
    while (const auto* entry = ::readdir (listing))
    {
        const char* name = entry->d_name;
        if (std::strncmp (name, prefix.c_str(), prefix.size()) != 0 || std::strlen (name) != prefix.size() + 6
            || ! isRandomPart (name + prefix.size()))
            continue;
        struct stat info {};
        if (::fstatat (folderFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG (info.st_mode)
            && now - info.st_mtime >= AtomicFileSave::staleSeconds)
            stale.emplace_back (name);
    }
    for (const auto& name : stale)
        ::unlinkat (folderFd, name.c_str(), 0);
    ::closedir (listing);   // closes folderFd too
}
} // namespace

AtomicFileSave::Outcome AtomicFileSave::save (const juce::File& requestedTarget, const void* data, size_t numBytes)
{
    const auto target = resolveTarget (requestedTarget);

    if (target.isDirectory())
        return { Status::cannotOpen, "a folder stands at that path" };

    // Only a regular file is ever replaced: the rename would otherwise put a file in the place of
    // a FIFO, a socket or a device node, wherever a link there points (a link to /dev/zero would
    // replace /dev/zero itself for a user allowed to write in /dev).
    struct stat existingNode {};
    if (::stat (target.getFullPathName().toRawUTF8(), &existingNode) == 0 && ! S_ISREG (existingNode.st_mode))
        return { Status::cannotOpen, "something that is not a regular file stands at that path" };

    const auto folder = target.getParentDirectory();

    if (! folder.isDirectory())
        return { Status::cannotOpen, "its folder does not exist" };

    // The temporary file is hidden, unique and in the same folder, so the final rename stays on
    // one file system and is atomic. Its name is kept short to stay within the name-length limit.
    const auto prefix = temporaryPrefix (target);
    removeStaleTemporaries (folder, prefix);
    const auto tempTemplate = folder.getChildFile (juce::String::fromUTF8 (prefix.c_str()) + "XXXXXX").getFullPathName();
    juce::HeapBlock<char> tempPath (tempTemplate.getNumBytesAsUTF8() + 1, true);
    std::memcpy (tempPath.get(), tempTemplate.toRawUTF8(), tempTemplate.getNumBytesAsUTF8());

    const int fd = ::mkstemp (tempPath.get());

    if (fd < 0)
        return failure (Status::cannotOpen, "cannot create a file in " + folder.getFullPathName(), errno);

    // Keep the permissions of the file being replaced; a new file gets the usual 0644.
    struct stat existing {};
    const mode_t mode = ::stat (target.getFullPathName().toRawUTF8(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
    ::fchmod (fd, mode);

    int errorNumber = 0;
    bool ok = writeAll (fd, static_cast<const char*> (data), numBytes, errorNumber);
    juce::String step = "write";

    if (ok && ::fsync (fd) != 0)
    {
        ok = false;
        errorNumber = errno;
        step = "flush";
    }

    if (::close (fd) != 0 && ok)
    {
        ok = false;
        errorNumber = errno;
        step = "close";
    }

    if (ok && ::rename (tempPath.get(), target.getFullPathName().toRawUTF8()) != 0)
    {
        ok = false;
        errorNumber = errno;
        step = "rename";
    }

    if (! ok)
    {
        ::unlink (tempPath.get());
        return failure (Status::writeFailed, step + " failed", errorNumber);
    }

    // Make the rename itself durable; a failure here loses nothing that was asked for.
    const int folderFd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (folderFd >= 0)
    {
        ::fsync (folderFd);
        ::close (folderFd);
    }

    return {};
}

AtomicFileSave::Outcome AtomicFileSave::saveText (const juce::File& target, const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    return save (target, utf8, std::strlen (utf8));
}

bool AtomicFileSave::moveNoReplace (const juce::File& from, const juce::File& to)
{
    const auto src = from.getFullPathName().toStdString();
    const auto dst = to.getFullPathName().toStdString();
    if (::renameat2 (AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;

    // A file system without the no-replace rename: a hard link cannot replace anything either
    // (files); folders fall back to checking first.
    struct stat info {};
    if (::lstat (src.c_str(), &info) != 0)
        return false;
    if (! S_ISDIR (info.st_mode))
    {
        if (::link (src.c_str(), dst.c_str()) != 0)
            return false;
        ::unlink (src.c_str());
        return true;
    }
    struct stat target {};
    return ::lstat (dst.c_str(), &target) != 0 && ::rename (src.c_str(), dst.c_str()) == 0;
}
