#include "FolderListing.h"

#include "Utf8Text.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace FolderListing
{
namespace
{
/** The names in an open folder (the descriptor stays open), "." and ".." left out. */
bool namesIn (int folderFd, std::vector<std::string>& names)
{
    const int listingFd = ::dup (folderFd);
    if (listingFd < 0)
        return false;
    DIR* listing = ::fdopendir (listingFd);
    if (listing == nullptr)
    {
        ::close (listingFd);
        return false;
    }
    while (const auto* entry = ::readdir (listing))
        if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
            names.emplace_back (entry->d_name);
    ::closedir (listing);
    return true;
}

/** Removes `name` inside the open folder `parentFd`, a folder with everything in it. */
bool removeTree (int parentFd, const char* name)
{
    struct stat info {};
    if (::fstatat (parentFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (! S_ISDIR (info.st_mode))
        return ::unlinkat (parentFd, name, 0) == 0 || errno == ENOENT;

    const int folderFd = ::openat (parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0)
        return false;
    std::vector<std::string> names;
    bool ok = namesIn (folderFd, names);
    for (const auto& child : names)
        ok = removeTree (folderFd, child.c_str()) && ok;
    ::close (folderFd);
    return (::unlinkat (parentFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT) && ok;
}
} // namespace

juce::Array<juce::File> children (const juce::File& folder, Kind kind, bool followLinks)
{
    juce::Array<juce::File> found;
    if (folder == juce::File())
        return found;
    const int folderFd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return found;
    std::vector<std::string> names;
    namesIn (folderFd, names);
    // Each entry is the folder's path and its name joined as text: getChildFile would take a name
    // such as "~" or "~root" for a home folder.
    const auto folderPath = juce::File::addTrailingSeparator (folder.getFullPathName());
    for (const auto& name : names)
    {
        const auto text = Utf8Text::toString (name.data(), name.size());
        if (! text)
            continue;
        struct stat info {};
        if (::fstatat (folderFd, name.c_str(), &info, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        {
            // A link that leads nowhere counts as a file, as it does when links are not followed.
            if (! followLinks || ::fstatat (folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
        }
        const bool isFolder = S_ISDIR (info.st_mode);
        if (kind == Kind::all || (kind == Kind::folders) == isFolder)
            found.add (juce::File (folderPath + *text));
    }
    ::close (folderFd);
    return found;
}

bool deleteRecursively (const juce::File& target)
{
    if (target == juce::File() || target.getFileName().isEmpty())
        return false;
    const auto parent = target.getParentDirectory().getFullPathName();
    const auto name = target.getFileName();
    const int parentFd = ::open (parent.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return ! target.exists() && ! target.isSymbolicLink();
    const bool removed = removeTree (parentFd, name.toRawUTF8());
    ::close (parentFd);
    return removed;
}
} // namespace FolderListing
