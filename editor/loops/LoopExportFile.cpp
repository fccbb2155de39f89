/*
 * Writes the exported loop to one randomly named file in a private folder and deletes it when the
 * owning object is destroyed. The constructor only picks the path; write() checks the folder,
 * removes the previous export and creates the file anew, so it can be called repeatedly on the
 * same path.
 */
#include "LoopExportFile.h"

#include "LoopDisk.h"
#include "UserDataFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** The private folder, made with mode 0700 when missing; false when it is a link, not a folder
    or not the user's own. */
bool ensurePrivateFolder (const juce::File& folder)
{
    const auto parent = folder.getParentDirectory();
    if (! parent.isDirectory() && ! parent.createDirectory())
        return false;

    const auto path = folder.getFullPathName().toRawUTF8();
    if (::mkdir (path, 0700) != 0 && errno != EEXIST)
        return false;

    struct stat info {};
    // mkdir's EEXIST does not tell what stands there. lstat does not follow a link, so a link
    // fails the folder test even when it points to a folder.
    if (::lstat (path, &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != ::getuid())
        return false;
    if ((info.st_mode & 0777) != 0700 && ::chmod (path, 0700) != 0)
        return false;
    return true;
}
} // namespace

LoopExportFile::LoopExportFile()
{
    // The cast to unsigned keeps the name at eight hex digits at most: -1 gives "ffffffff", where
    // widening it directly to 64 bits would give sixteen digits.
    const auto number = (juce::uint32) juce::Random::getSystemRandom().nextInt();
    m_file = folder().getChildFile ("temp_" + juce::String::toHexString ((juce::int64) number).toLowerCase() + ".mid");
}

LoopExportFile::~LoopExportFile()
{
    ::unlink (m_file.getFullPathName().toRawUTF8());
}

juce::File LoopExportFile::folder()
{
    return UserDataFolder::root().getChildFile ("loop-export");
}

bool LoopExportFile::write (const void* data, size_t size, juce::String& error)
{
    const auto path = m_file.getFullPathName();
    const auto openFailed = [&]
    {
        error = "Failed to open temp file \"" + path + "\" for write.";
        return false;
    };

    if (! ensurePrivateFolder (m_file.getParentDirectory()))
        return openFailed();

    // The open below uses O_EXCL and would fail on the previous export. ENOENT just means there
    // was none.
    if (::unlink (path.toRawUTF8()) != 0 && errno != ENOENT)
        return openFailed();

    const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return openFailed();

    bool ok = LoopDisk::writeAll (fd, data, size);
    // close can report a write error that came late, so its failure counts as a failed write.
    if (::close (fd) != 0)
        ok = false;

    if (! ok)
    {
        ::unlink (path.toRawUTF8());
        error = "Failed to write temp file \"" + path + "\".";
    }
    return ok;
}
