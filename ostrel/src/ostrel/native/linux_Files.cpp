// The Linux side of File: special locations (XDG folders), desktop actions, volumes, links and
// attributes.
#include "../File.h"
#include "../FileStreams.h"
#include "../Logger.h"
#include "../SystemStats.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace ostrel
{
namespace
{
// HOME wins when it is set and not empty, then the user's entry in the password database, then the
// root folder, so the result is not empty.
std::string homeDirectory()
{
    if (const char* home = std::getenv ("HOME"); home != nullptr && home[0] != 0)
        return home;
    passwd record {}, *found = nullptr;
    // getpwuid_r stores the strings of the record in this buffer. The returned std::string copies
    // pw_dir before the buffer is freed.
    std::vector<char> buffer (16384);
    if (getpwuid_r (getuid(), &record, buffer.data(), buffer.size(), &found) == 0 && found != nullptr && found->pw_dir != nullptr)
        return found->pw_dir;
    return "/";
}

// A value that is not an absolute path is ignored, as if the variable were unset. The fallback
// must begin with a slash, because it is appended directly to the home folder.
std::string xdgBase (const char* variable, const char* fallbackUnderHome)
{
    if (const char* value = std::getenv (variable); value != nullptr && value[0] == '/')
        return value;
    return homeDirectory() + fallbackUnderHome;
}

/** A folder of the user's user-dirs.dirs ("XDG_MUSIC_DIR", …), or ~/fallback. */
std::string xdgUserDirectory (const char* key, const char* fallback)
{
    const std::string home = homeDirectory();
    std::ifstream file (xdgBase ("XDG_CONFIG_HOME", "/.config") + "/user-dirs.dirs");
    std::string line;
    while (std::getline (file, line))
    {
        // The key must start the line and be followed directly by '=', so comment lines and longer
        // keys with the same beginning are passed over.
        if (line.rfind (key, 0) != 0 || line.size() <= std::strlen (key) || line[std::strlen (key)] != '=')
            continue;
        std::string value = line.substr (std::strlen (key) + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr (1, value.size() - 2);
        // "$HOME/Music" becomes the home folder plus "/Music"; the five characters of "$HOME" are
        // dropped.
        if (value.rfind ("$HOME", 0) == 0)
            value = home + value.substr (5);
        // The first absolute value wins. A relative or empty one is skipped and the search goes
        // on; a file that cannot be opened yields no lines and leads to the fallback.
        if (! value.empty() && value[0] == '/')
            return value;
    }
    return home + "/" + fallback;
}

std::string readLink (const char* path)
{
    std::vector<char> buffer (PATH_MAX + 1);
    // readlink writes no terminating null, so the string is built from the returned length. An
    // error gives an empty string.
    const ssize_t n = readlink (path, buffer.data(), buffer.size() - 1);
    return n > 0 ? std::string (buffer.data(), static_cast<size_t> (n)) : std::string();
}

/** The file-system type name of a statfs magic number (the names the drive lists compare). */
const char* fileSystemTypeName (long type)
{
    // Where long has 32 bits, a magic number with its top bit set, such as 0xFF534D42, arrives
    // negative; the cast makes it match its case again.
    switch (static_cast<unsigned long> (type))
    {
        case 0x9660: return "iso9660";
        case 0x15013346: return "udf";
        case 0x6969: return "nfs";
        case 0x517B: return "smbfs";
        case 0xFF534D42: return "cifs";
        case 0xFE534D42: return "smb2";
        case 0x858458F6: return "ramfs";
        case 0x01021994: return "tmpfs";
        default: return "";
    }
}

bool typeIsIn (const File& file, std::initializer_list<const char*> names)
{
    struct statfs info;
    if (! _do_stat_fs_ (file, info))
        return false;
    // An unknown type yields "", which matches none of the names the callers pass.
    const char* const type = fileSystemTypeName (static_cast<long> (info.f_type));
    for (const char* name : names)
        if (strcasecmp (type, name) == 0)
            return true;
    return false;
}

// Turns each \xHH into the byte it stands for: "My\x20Disk" becomes "My Disk". A sequence cut
// short by the end of the text is copied as it is.
std::string unescapeLabel (const std::string& text)
{
    std::string result;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x')
        {
            result += static_cast<char> (std::strtol (text.substr (i + 2, 2).c_str(), nullptr, 16));
            // Together with the loop's own step this passes the four characters of the escape.
            i += 3;
        }
        else
        {
            result += text[i];
        }
    }
    return result;
}
} // namespace

//==============================================================================
File File::getSpecialLocation (SpecialLocationType type)
{
    std::string path;
    switch (type)
    {
        case homeFolder: path = homeDirectory(); break;
        case documentsFolder: path = xdgUserDirectory ("XDG_DOCUMENTS_DIR", "Documents"); break;
        case desktopFolder: path = xdgUserDirectory ("XDG_DESKTOP_DIR", "Desktop"); break;
        case musicFolder: path = xdgUserDirectory ("XDG_MUSIC_DIR", "Music"); break;
        case moviesFolder: path = xdgUserDirectory ("XDG_VIDEOS_DIR", "Videos"); break;
        case picturesFolder: path = xdgUserDirectory ("XDG_PICTURES_DIR", "Pictures"); break;
        case userLibraryFolder: path = xdgBase ("XDG_CONFIG_HOME", "/.config"); break;
        case sharedLibraryFolder: path = "/usr/share"; break;
        case sharedUsersFolder: path = "/home"; break;
        case applicationsFolder: path = "/usr/share/applications"; break;

        case tempFolder:
        {
            // The cache folder is named after the executable, and this is the one location that is
            // created when asked for.
            const File folder (String (xdgBase ("XDG_CACHE_HOME", "/.cache") + "/" + _get_executable_file_().getFileNameWithoutExtension().toStdString()));
            folder.createDirectory();
            return folder;
        }

        case executableFile:
        case applicationFile:
        case launchedExecutable:
            return _get_executable_file_();

        case hostExecutable:
        {
            // The kernel's link to the binary of the running process, which is the host program
            // when this code sits in a library it loaded.
            const std::string exe = readLink ("/proc/self/exe");
            return exe.empty() ? File() : File (String (exe));
        }

        default:
            logAssertion ("ostrel/src/ostrel/native/linux_Files", 280);
            return {};
    }

    if (path.empty())
        return {};
    if (path[0] != '/')
        path = "/" + path; // a folder setting must be absolute: never the working folder
    return File (String (path));
}

String File::getVersion() const { return {}; }
bool File::isBundle() const { return false; }

bool File::moveToTrash() const
{
    if (m_fullPath.isEmpty())
        return false;
    // With nothing at the path there is nothing to move, which counts as success. isLink does not
    // follow links, so a link whose target is missing is still moved.
    if (! exists() && ! isLink())
        return true;

    // The user's trash folder (files + info, as desktop file managers keep it). Files on another
    // device than the trash are refused rather than copied.
    const File trash (String (xdgBase ("XDG_DATA_HOME", "/.local/share") + "/Trash"));
    const File files = trash.getChildFile (String ("files")), info = trash.getChildFile (String ("info"));
    if (files.createDirectory().failed() || info.createDirectory().failed())
        return false;

    File target = files.getChildFile (getFileName());
    File infoFile = info.getChildFile (String (getFileName().toStdString() + ".trashinfo"));
    // A name must be free in both folders, because the file and its info entry are paired by name.
    // Numbering starts at 2 and goes before the extension.
    for (int n = 2; target.exists() || target.isLink() || infoFile.exists(); ++n)
    {
        const std::string name = getFileNameWithoutExtension().toStdString() + "." + std::to_string (n) + getFileExtension().toStdString();
        target = files.getChildFile (String (name));
        infoFile = info.getChildFile (String (name + ".trashinfo"));
    }

    char date[32];
    const time_t now = time (nullptr);
    std::tm local;
    localtime_r (&now, &local);
    strftime (date, sizeof (date), "%Y-%m-%dT%H:%M:%S", &local);

    std::string escaped;
    // Percent-encodes the path byte by byte, keeping slashes: a space becomes %20, and a two-byte
    // UTF-8 letter becomes two escapes. The unsigned type matters, as isalnum does not accept
    // negative values and %02X must print two digits.
    for (unsigned char c : m_fullPath.toStdString())
    {
        if (std::isalnum (c) || std::strchr ("/-_.~", c) != nullptr)
            escaped += static_cast<char> (c);
        else
        {
            char hex[4];
            std::snprintf (hex, sizeof (hex), "%%%02X", c);
            escaped += hex;
        }
    }

    const std::string infoText = "[Trash Info]\nPath=" + escaped + "\nDeletionDate=" + date + "\n";
    // The info entry is written before the move, so a file does not reach the trash without a
    // record of where it came from.
    if (! infoFile.replaceWithData (infoText.data(), infoText.size()))
        return false;

    // rename cannot cross file systems, which is how a file on another device is refused. The info
    // entry is then taken back so that it does not describe a file that is not there.
    if (rename (m_fullPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        infoFile.deleteFile();
        return false;
    }
    return true;
}

bool File::revealToUser() const
{
    // No file manager protocol for selecting a file is common to every desktop: open the folder.
    const File folder = isDirectory() ? *this : getParentDirectory();
    if (m_fullPath.isEmpty() || ! folder.isDirectory())
        return false;
    return Process::startDetached ({ "xdg-open", folder.getFullPathName().toStdString() });
}

bool File::addToDock() const
{
    return false;
}

bool File::startAsProcess (const String& parameters) const
{
    return exists() && Process::openDocument (m_fullPath, parameters);
}

//==============================================================================
bool _do_stat_fs_ (const File& file, struct statfs& result)
{
    File f = file;
    if (f.getFullPathName().isEmpty())
        return false;
    // A path that does not exist yet is measured by its nearest existing folder. The path and four
    // parents are tested; the fifth parent goes to statfs untested, and the call fails if that is
    // missing too.
    for (int i = 5; --i >= 0;)
    {
        if (f.exists())
            break;
        f = f.getParentDirectory();
    }
    return statfs (f.getFullPathName().toRawUTF8(), &result) == 0;
}

bool doStatFS (const File& file, struct statfs& result)
{
    return _do_stat_fs_ (file, result);
}

long long File::getBytesFreeOnVolume() const
{
    struct statfs info;
    // f_bavail counts the blocks open to ordinary users, without those reserved for root. Widening
    // before the product avoids 32-bit overflow: 4096 bytes times 2,000,000 blocks is already
    // 8,192,000,000.
    return _do_stat_fs_ (*this, info) ? static_cast<long long> (info.f_bsize) * static_cast<long long> (info.f_bavail) : 0;
}

long long File::getVolumeTotalSize() const
{
    struct statfs info;
    return _do_stat_fs_ (*this, info) ? static_cast<long long> (info.f_bsize) * static_cast<long long> (info.f_blocks) : 0;
}

String File::getVolumeLabel() const
{
    // The label of the block device the path lies on, as udev lists it under /dev/disk/by-label.
    File f = *this;
    struct stat info;
    // Climbs to the nearest path that can be examined; a folder that is its own parent is the root
    // and ends the search.
    while (! _stat_ (f.getFullPathName(), info))
    {
        const File parent = f.getParentDirectory();
        if (parent == f || parent.getFullPathName().isEmpty())
            return {};
        f = parent;
    }

    DIR* const dir = opendir ("/dev/disk/by-label");
    if (dir == nullptr)
        return {};

    String label;
    while (dirent* entry = readdir (dir))
    {
        if (entry->d_name[0] == '.')
            continue;
        struct stat device;
        const std::string path = std::string ("/dev/disk/by-label/") + entry->d_name;
        // stat follows the label's link to the device node. The node's st_rdev is the number of
        // the device itself, while st_dev of the file is the number of the device it is stored on,
        // so equal numbers mean the same volume.
        if (stat (path.c_str(), &device) == 0 && S_ISBLK (device.st_mode) && device.st_rdev == info.st_dev)
        {
            label = String (unescapeLabel (entry->d_name));
            break;
        }
    }
    closedir (dir);
    return label;
}

bool File::isOnCDRomDrive() const { return typeIsIn (*this, { "iso9660", "udf" }); }
// Whatever is not listed counts as a hard disk, including unknown file systems and paths for which
// statfs fails.
bool File::isOnHardDisk() const { return ! typeIsIn (*this, { "iso9660", "udf", "nfs", "smbfs", "cifs", "smb2", "ramfs", "tmpfs" }); }

bool File::isOnRemovableDrive() const
{
    struct stat info;
    if (! _stat_ (getFullPathName(), info))
        return false;

    // /sys/dev/block/MAJ:MIN is the partition or the disk; the disk carries "removable".
    const std::string base = "/sys/dev/block/" + std::to_string (major (info.st_dev)) + ":" + std::to_string (minor (info.st_dev));
    // A partition's folder has no "removable" entry. Since the base path is a link into the device
    // tree, ".." leads from the partition to its disk. The first entry that holds a number
    // decides.
    for (const char* candidate : { "/removable", "/../removable" })
    {
        std::ifstream file (base + candidate);
        int value = 0;
        if (file >> value)
            return value == 1;
    }
    return false;
}

void File::findFileSystemRoots (std::vector<File>& results)
{
    results.push_back (File (String ("/")));
}

bool File::isHidden() const
{
    return getFileName().toRawUTF8()[0] == '.';
}

bool File::isLink() const
{
    struct stat info;
    // lstat looks at the link itself; stat would follow it and report the target's type.
    return ! m_fullPath.isEmpty() && lstat (m_fullPath.toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

File File::getLinkedTarget() const
{
    if (! isLink())
        return *this;
    const std::string destination = readLink (m_fullPath.toRawUTF8());
    // Follows one step only, so a link to another link gives that second link. A relative
    // destination is taken from the folder that holds the link, not from the working folder.
    return destination.empty() ? *this : getSiblingFile (String (destination));
}
} // namespace ostrel
