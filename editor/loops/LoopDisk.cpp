/*
 * Lists folders and writes new files for the loop library through POSIX calls. A new file's bytes
 * go through writeAll into a temporary file in the target's folder, and moveNoReplace then gives
 * it the final name, so the target never shows up half written. No state is kept between calls,
 * and failures are reported through return values, except that listNames answers an unreadable
 * folder with an empty list.
 */
#include "LoopDisk.h"

#include "AtomicFileSave.h"
#include "Utf8Text.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LoopDisk
{
bool existsAtAll (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

bool writeAll (int fd, const void* data, size_t size)
{
    auto* bytes = static_cast<const char*> (data);
    size_t done = 0;
    while (done < size)
    {
        const auto n = ::write (fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A short write just continues the loop, but zero counts as failure, or the loop might
        // never end.
        if (n <= 0)
            return false;
        done += (size_t) n;
    }
    return true;
}

juce::StringArray listNames (const juce::File& folder, bool folders)
{
    juce::StringArray names;
    const auto path = folder.getFullPathName().toStdString();
    DIR* dir = ::opendir (path.c_str());
    if (dir == nullptr)
        return names;

    while (auto* entry = ::readdir (dir))
    {
        const char* name = entry->d_name;
        if (std::strcmp (name, ".") == 0 || std::strcmp (name, "..") == 0)
            continue;
        const auto text = Utf8Text::toString (name);
        if (! text)
            continue;

        struct stat info {};
        // Follows links, so a link to a directory is listed as a folder.
        if (::stat ((path + "/" + name).c_str(), &info) != 0)
            continue;
        if (folders ? S_ISDIR (info.st_mode) : S_ISREG (info.st_mode))
            names.add (*text);
    }
    ::closedir (dir);
    return names;
}

bool moveNoReplace (const juce::File& from, const juce::File& to)
{
    return AtomicFileSave::moveNoReplace (from, to);
}

WriteResult writeNewFile (const juce::File& target, const juce::MemoryBlock& bytes, bool flush)
{
    if (existsAtAll (target))
        return WriteResult::exists;

    auto pattern = target.getParentDirectory().getChildFile (".gvnloop-new-XXXXXX").getFullPathName().toStdString();
    // Replaces the X characters in place, so pattern holds the real path from here on.
    const int fd = ::mkostemp (pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return WriteResult::cannotOpen;
    ::fchmod (fd, 0644);

    bool ok = writeAll (fd, bytes.getData(), bytes.getSize());
    ok = ok && (! flush || ::fsync (fd) == 0);
    // The close stands first so that it runs even after a failed write.
    ok = (::close (fd) == 0) && ok;

    if (ok && moveNoReplace (juce::File (pattern), target))
        return WriteResult::written;

    // The target appeared after the first check.
    const bool raced = ok && existsAtAll (target);
    ::unlink (pattern.c_str());
    return raced ? WriteResult::exists : WriteResult::writeFailed;
}
} // namespace LoopDisk
