// The disk side of File on the POSIX interface: queries, changes, contents, children, unique
// names, temporary files and directory iteration.
#include "../DirectoryIterator.h"
#include "../FileStreams.h"
#include "../Logger.h"
#include "../MT19937.h"
#include "../MemoryBlock.h"
#include "../TemporaryFile.h"
#include "../StringArray.h"
#include "../Thread.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <utime.h>

namespace ostrel
{
namespace
{
// Carries out File's disk operations with plain system calls and manages the life of temporary
// files. Queries go through stat or access, which follow symbolic links, while deletion uses lstat
// so that a link is removed and not its target. Copies and replacements are written to a sibling
// of the target first and renamed into place, so readers see the old content or the new; appending
// writes directly. Failed system calls are turned into a Result through errno, which must be read
// before another call changes it.
std::string str (const String& s) { return s.toStdString(); }
// The pointer belongs to the File, so it may not be kept beyond the File's life.
const char* raw (const File& f) { return f.getFullPathName().toRawUTF8(); }

bool lstatIsLink (const String& path)
{
    struct stat info;
    return ! path.isEmpty() && lstat (path.toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

// Collects the full list before returning, so callers can delete, change or add entries while they
// loop over it.
std::vector<File> directChildren (const File& folder, int kinds)
{
    std::vector<File> children;
    DirectoryIterator it (folder, false, String ("*"), kinds);
    while (it.next())
        children.push_back (it.getFile());
    return children;
}

/** Copies a regular file's bytes into a new file (mode of the source); false leaves nothing behind. */
bool copyFileContents (const File& source, const File& destination)
{
    const int in = open (raw (source), O_RDONLY | O_CLOEXEC);
    if (in == -1)
        return false;

    struct stat info;
    if (fstat (in, &info) != 0 || S_ISDIR (info.st_mode))
    {
        close (in);
        return false;
    }

    // O_EXCL refuses a path that exists already, so the unlink below can only hit the file made
    // here. The umask may still remove bits from the mode.
    const int out = open (raw (destination), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
    if (out == -1)
    {
        close (in);
        return false;
    }

    bool ok = true;
    char buffer[65536];
    for (;;)
    {
        const ssize_t n = read (in, buffer, sizeof (buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (_write_fully_ (out, buffer, static_cast<size_t> (n)) != n)
        {
            ok = false;
            break;
        }
    }

    // The data must be on disk before a caller renames the copy over a target; otherwise a crash
    // could leave the new name with missing content.
    if (ok && fsync (out) != 0)
        ok = false;
    if (close (out) != 0)
        ok = false;
    close (in);

    if (! ok)
        unlink (raw (destination));
    return ok;
}

} // namespace

String _random_hex_name_part_()
{
    const uint64_t value = MT19937::getSharedInstance()->next_uint64();
    char text[16];
    // The low 32 bits give at most 8 digits, without leading zeros: 255 becomes "ff". The part is
    // random but not guaranteed unique, so callers test the full name for existence.
    std::snprintf (text, sizeof (text), "%x", static_cast<unsigned int> (value & 0xFFFFFFFFu));
    return String (text);
}

//==============================================================================
bool _stat_ (const String& path, struct stat& info)
{
    return ! path.isEmpty() && stat (path.toRawUTF8(), &info) == 0;
}

Result _get_errno_result_()
{
    return Result::fail (String (std::strerror (errno)));
}

Result _get_return_value_result_ (int value)
{
    return value == -1 ? _get_errno_result_() : Result();
}

int _get_fd_ (void* handle) noexcept
{
    return static_cast<int> (reinterpret_cast<intptr_t> (handle));
}

void* _fd_to_void_ptr_ (int fd) noexcept
{
    return reinterpret_cast<void*> (static_cast<intptr_t> (fd));
}

long long ostrel_fileSetPosition (void* handle, long long position) noexcept
{
    if (handle != nullptr && lseek (_get_fd_ (handle), static_cast<off_t> (position), SEEK_SET) == position)
        return position;
    return -1;
}

int _sig_interrupt_ (int signal, int flag) noexcept
{
    // The current action is read first so that only SA_RESTART changes and the handler and mask
    // stay. Without that flag, blocking calls hit by the signal fail with EINTR instead of
    // resuming.
    struct sigaction action;
    sigaction (signal, nullptr, &action);
    if (flag != 0)
        action.sa_flags &= ~SA_RESTART;
    else
        action.sa_flags |= SA_RESTART;
    return sigaction (signal, &action, nullptr);
}

//==============================================================================
bool File::exists() const
{
    return ! m_fullPath.isEmpty() && access (raw (*this), F_OK) == 0;
}

bool File::isDirectory() const
{
    struct stat info;
    return _stat_ (m_fullPath, info) && S_ISDIR (info.st_mode);
}

bool File::existsAsFile() const
{
    if (! exists())
        return false;
    struct stat info;
    // Devices, sockets and pipes count as files too; only a folder is excluded.
    return ! _stat_ (m_fullPath, info) || ! S_ISDIR (info.st_mode);
}

long long File::getSize() const
{
    struct stat info;
    return _stat_ (m_fullPath, info) ? static_cast<long long> (info.st_size) : 0;
}

uint64_t File::getFileIdentifier() const
{
    struct stat info;
    // Inode numbers are unique within one file system only, so equal values on different devices
    // do not mean the same file.
    return _stat_ (m_fullPath, info) ? static_cast<uint64_t> (info.st_ino) : 0;
}

bool File::hasWriteAccess() const
{
    if (m_fullPath.isEmpty())
        return false;
    if (exists())
        return access (raw (*this), W_OK) == 0;
    // For a path that does not exist the nearest existing ancestor decides: with only /a present,
    // /a/b/c.txt asks /a/b, which asks /a. The comparison with the parent ends the climb at the
    // top.
    if (! isDirectory() && str (m_fullPath).find ('/') != std::string::npos)
    {
        const File parent = getParentDirectory();
        return parent != *this && parent.hasWriteAccess();
    }
    return false;
}

Time File::getLastModificationTime() const
{
    struct stat info;
    return _stat_ (m_fullPath, info) ? Time (static_cast<long long> (info.st_mtime) * 1000) : Time();
}

Time File::getLastAccessTime() const
{
    struct stat info;
    return _stat_ (m_fullPath, info) ? Time (static_cast<long long> (info.st_atime) * 1000) : Time();
}

Time File::getCreationTime() const
{
    struct stat info;
    // st_ctime is the time of the last change to the inode, so a chmod or a write also moves it.
    return _stat_ (m_fullPath, info) ? Time (static_cast<long long> (info.st_ctime) * 1000) : Time();
}

//==============================================================================
bool File::setFileReadOnlyInternal (bool readOnly) const
{
    struct stat info;
    if (! _stat_ (m_fullPath, info))
        return false;
    // Keeps the read and execute bits and drops the rest, so read-only turns 0644 into 0444 and
    // 0755 into 0555.
    mode_t mode = info.st_mode & 0555;
    if (! readOnly)
        mode |= 0222;
    return chmod (raw (*this), mode) == 0;
}

bool File::setReadOnly (bool readOnly, bool recursive) const
{
    bool ok = true;
    if (recursive && isDirectory())
    {
        const auto children = directChildren (*this, findFilesAndDirectories);
        // The recursive call stands before the test of ok, so one failure does not keep the
        // remaining children from being changed.
        for (auto i = children.size(); i-- > 0;)
            ok = children[i].setReadOnly (readOnly, true) && ok;
    }
    return setFileReadOnlyInternal (readOnly) && ok;
}

// 0 means leave this time alone. utime writes both times at once, so the other one is filled in
// from stat. Milliseconds are cut to whole seconds: 1500 becomes 1.
bool File::setFileTimesInternal (long long modification, long long access) const
{
    struct stat info;
    if ((modification == 0 && access == 0) || ! _stat_ (m_fullPath, info))
        return false;

    utimbuf times;
    times.actime = access != 0 ? static_cast<time_t> (access / 1000) : info.st_atime;
    times.modtime = modification != 0 ? static_cast<time_t> (modification / 1000) : info.st_mtime;
    return utime (raw (*this), &times) == 0;
}

bool File::setLastModificationTime (Time t) const { return setFileTimesInternal (t.toMilliseconds(), 0); }
bool File::setLastAccessTime (Time t) const { return setFileTimesInternal (0, t.toMilliseconds()); }
bool File::setCreationTime (Time) const { return false; }

namespace
{
    // Makes the folder that `file` goes in (and its parents) before `file` itself is made.
    Result createParentOf (const File& file)
    {
        const File parent = file.getParentDirectory();
        // A path that is its own parent stops the mutual recursion with createDirectory.
        if (parent == file)
            return Result::fail (String ("Cannot create parent directory"));
        return parent.createDirectory();
    }
} // namespace

Result File::createDirectory() const
{
    if (m_fullPath.isEmpty())
        return Result::fail (String ("No path given"));
    // An existing folder counts as success, and missing parents are made first: for /a/b/c with
    // only /a present, b is created before c.
    if (isDirectory())
        return Result();
    if (const Result r = createParentOf (*this); r.failed())
        return r;

    std::string path = str (m_fullPath);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return _get_return_value_result_ (mkdir (path.c_str(), 0777));
}

Result File::create() const
{
    if (m_fullPath.isEmpty())
        return Result::fail (String ("No path given"));
    if (exists())
        return Result();
    if (const Result r = createParentOf (*this); r.failed())
        return r;

    FileOutputStream out (*this, 8);
    return out.getStatus();
}

bool File::deleteFile() const
{
    if (m_fullPath.isEmpty())
        return false;

    struct stat info;
    if (lstat (raw (*this), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR; // nothing there (a dangling link counts as present)

    // rmdir removes only empty folders, so deleteRecursively clears the children first. A link to
    // a folder is no directory to lstat, and remove takes the link itself.
    if (S_ISDIR (info.st_mode))
        return rmdir (raw (*this)) == 0;
    return remove (raw (*this)) == 0;
}

bool File::deleteRecursively() const
{
    if (m_fullPath.isEmpty())
        return false;

    bool ok = true;
    // isDirectory follows links, so without the second test the contents of a linked folder
    // elsewhere would be deleted.
    if (isDirectory() && ! lstatIsLink (m_fullPath))
    {
        const auto children = directChildren (*this, findFilesAndDirectories);
        for (auto i = children.size(); i-- > 0;)
            ok = children[i].deleteRecursively() && ok;
    }
    return deleteFile() && ok;
}

bool File::moveFileTo (const File& target) const
{
    if (m_fullPath.isEmpty() || target.m_fullPath.isEmpty())
        return false;
    if (target == *this)
        return true;
    if (! exists())
        return false;
    return moveInternal (target);
}

bool File::moveInternal (const File& target) const
{
    // One rename replaces the target atomically; an empty folder in the way goes first.
    if (rename (raw (*this), raw (target)) == 0)
        return true;

    // A file cannot be renamed over a folder, which gives EISDIR. rmdir fails unless the folder is
    // empty, so a filled one is kept.
    if (errno == EISDIR && target.isDirectory() && ! isDirectory() && rmdir (raw (target)) == 0)
        return rename (raw (*this), raw (target)) == 0;

    // The EISDIR test above stops at once for other errors, so errno still holds the one from
    // rename.
    if (errno != EXDEV)
        return false;

    // Across devices: copy beside the target, rename over it, then delete the source. When the
    // source cannot be deleted the copy goes again, so nothing ends up twice.
    const bool folder = isDirectory();
    if (! hasWriteAccess() || ! copyInternal (target))
        return false;
    if (folder ? deleteRecursively() : deleteFile())
        return true;
    if (folder)
        target.deleteRecursively();
    else
        target.deleteFile();
    return false;
}

bool File::copyFileTo (const File& target) const
{
    if (m_fullPath.isEmpty() || target.m_fullPath.isEmpty())
        return false;
    if (target == *this)
        return true;
    if (! exists())
        return false;
    return copyInternal (target);
}

bool File::copyInternal (const File& target) const
{
    if (isDirectory())
        return copyDirectoryTo (target);

    // The copy goes into a temporary sibling first, so the target holds its old content until
    // one rename puts the complete new one in place.
    std::string name (1, '.');
    // With target report.txt and hex part 3fa2 the name begins .report_copy3fa2. A temporary file
    // in the target's folder stays on its file system, whereas a rename from another one would
    // fail with EXDEV.
    name += str (target.getFileNameWithoutExtension());
    name += "_copy";
    name += str (_random_hex_name_part_());
    const File temporary = target.getParentDirectory().getNonexistentChildFile (String (name), target.getFileExtension(), false);

    if (! copyFileContents (*this, temporary))
        return false;

    if (rename (raw (temporary), raw (target)) != 0)
    {
        unlink (raw (temporary));
        return false;
    }
    return true;
}

bool File::copyDirectoryTo (const File& newDirectory) const
{
    // An existing folder is merged into: files of the same name are replaced, others stay. The
    // first failure stops the copy and leaves what was already copied.
    if (! isDirectory() || ! newDirectory.createDirectory().wasOk())
        return false;

    for (const auto& child : directChildren (*this, findFiles))
        if (! child.copyFileTo (newDirectory.getChildFile (child.getFileName())))
            return false;

    for (const auto& child : directChildren (*this, findDirectories))
        if (! child.copyDirectoryTo (newDirectory.getChildFile (child.getFileName())))
            return false;

    return true;
}

bool File::setAsCurrentWorkingDirectory() const
{
    return ! m_fullPath.isEmpty() && chdir (raw (*this)) == 0;
}

File File::getCurrentWorkingDirectory()
{
    std::vector<char> buffer (1024);
    char* cwd = getcwd (buffer.data(), buffer.size() - 1);

    // Only ERANGE, a path too long for the buffer, is retried, with 4096, 5120, 6144 bytes and so
    // on below 16 MiB. Other errors give an empty File.
    for (size_t size = 4096; cwd == nullptr && errno == ERANGE && size < (1u << 24); size += 1024)
    {
        buffer.assign (size, 0);
        cwd = getcwd (buffer.data(), size - 1);
    }

    return cwd != nullptr ? File (String (cwd)) : File();
}

//==============================================================================
bool File::loadFileAsData (MemoryBlock& block) const
{
    block.reset();
    if (! existsAsFile())
        return false;
    FileInputStream in (*this);
    if (in.failedToOpen())
        return false;
    // Gives false when the number of bytes read differs from the file's size, as when the file
    // grows in between; block then still holds what was read.
    return in.readIntoMemoryBlock (block) == getSize();
}

String File::loadFileAsString() const
{
    if (! existsAsFile())
        return {};
    FileInputStream in (*this);
    return in.openedOk() ? in.readEntireStreamAsString() : String();
}

void File::readLines (StringArray& lines) const
{
    lines.addLines (loadFileAsString());
}

bool File::appendData (const void* data, size_t numBytes) const
{
    // Zero bytes create nothing; otherwise the stream makes a missing file and starts at the end
    // of an existing one.
    if (numBytes == 0)
        return true;
    FileOutputStream out (*this, 8192);
    // flushBuffer is called here because the destructor would hide a failed write.
    return out.openedOk() && out.write (data, numBytes) && out.flushBuffer();
}

bool File::replaceWithData (const void* data, size_t numBytes) const
{
    // Replacing with nothing deletes the file, whereas replaceWithText leaves a file in place for
    // empty text.
    if (numBytes == 0)
        return deleteFile();

    TemporaryFile temp (*this, TemporaryFile::hiddenName);
    {
        FileOutputStream out (temp.getFile(), 8192);
        if (! out.openedOk())
        {
            temp.overwriteTargetFileWithTemporary(); // reports the missing temporary file
            return false;
        }
        // The result can be ignored because a failed write stays in the stream's status, tested
        // after the flush. The inner block closes the stream before the rename.
        out.write (data, numBytes);
        out.flush();
        if (out.getStatus().failed())
            return false; // the temporary file is deleted; the target keeps its content
    }
    return temp.overwriteTargetFileWithTemporary();
}

bool File::appendText (const String& text, bool asUnicode, bool writeUnicodeHeaderBytes) const
{
    FileOutputStream out (*this, 16384);
    if (out.failedToOpen())
        return false;
    return out.writeText (text, asUnicode, writeUnicodeHeaderBytes) && out.flushBuffer();
}

bool File::replaceWithText (const String& text, bool asUnicode, bool writeUnicodeHeaderBytes) const
{
    TemporaryFile temp (*this, TemporaryFile::hiddenName);
    {
        FileOutputStream out (temp.getFile(), 16384);
        if (! out.openedOk())
        {
            temp.overwriteTargetFileWithTemporary(); // reports the missing temporary file
            return false;
        }
        out.writeText (text, asUnicode, writeUnicodeHeaderBytes);
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

bool File::hasIdenticalContentTo (const File& other) const
{
    if (other == *this)
        return true;
    if (getSize() != other.getSize() || ! existsAsFile() || ! other.existsAsFile())
        return false;

    FileInputStream in1 (*this), in2 (other);
    if (in1.failedToOpen() || in2.failedToOpen())
        return false;

    char buffer1[4096], buffer2[4096];
    for (;;)
    {
        const int n1 = in1.read (buffer1, sizeof (buffer1));
        const int n2 = in2.read (buffer2, sizeof (buffer2));
        if (n1 != n2)
            return false;
        if (n1 <= 0)
            return true;
        if (std::memcmp (buffer1, buffer2, static_cast<size_t> (n1)) != 0)
            return false;
    }
}

FileInputStream* File::createInputStream() const
{
    // The caller owns the returned stream and must delete it; null means the file could not be
    // opened.
    auto* in = new FileInputStream (*this);
    if (in->openedOk())
        return in;
    delete in;
    return nullptr;
}

FileOutputStream* File::createOutputStream (size_t bufferSize) const
{
    auto* out = new FileOutputStream (*this, bufferSize);
    if (out->openedOk())
        return out;
    delete out;
    return nullptr;
}

//==============================================================================
int File::findChildFiles (std::vector<File>& results, int whatToLookFor, bool searchRecursively, const String& pattern) const
{
    // Matches are added behind what results already holds, and the return value counts the new
    // ones alone.
    int total = 0;
    DirectoryIterator it (*this, searchRecursively, pattern, whatToLookFor);
    while (it.next())
    {
        results.push_back (it.getFile());
        ++total;
    }
    return total;
}

int File::getNumberOfChildFiles (int whatToLookFor, const String& pattern) const
{
    int total = 0;
    DirectoryIterator it (*this, false, pattern, whatToLookFor);
    while (it.next())
        ++total;
    return total;
}

bool File::containsSubDirectories() const
{
    if (! isDirectory())
        return false;
    DirectoryIterator it (*this, false, String ("*"), findDirectories);
    return it.next();
}

//==============================================================================
File File::getNonexistentChildFile (const String& prefixText, const String& suffixText, bool putNumbersInBrackets) const
{
    // The plain name is used if free; otherwise numbers are tried until a name is free. It is only
    // known to be free at this moment, since nothing is created.
    File f = getChildFile (String (str (prefixText) + str (suffixText)));
    if (! f.exists())
        return f;

    std::string prefix = str (prefixText);
    const std::string suffix = str (suffixText);
    int number = 1;
    bool bracketed = putNumbersInBrackets;

    std::string trimmedPrefix = prefix;
    while (! trimmedPrefix.empty() && (trimmedPrefix.back() == ' ' || (trimmedPrefix.back() >= 9 && trimmedPrefix.back() <= 13)))
        trimmedPrefix.pop_back();

    if (! trimmedPrefix.empty() && trimmedPrefix.back() == ')')
    {
        bracketed = true;
        const size_t o = prefix.rfind ('(');
        const size_t c = prefix.rfind (')');
        // An existing number is continued: "photo (3)" gives number 3 and prefix "photo ", so the
        // next try is "photo (4)". "photo (old)" has no digits to continue and becomes "photo
        // (old)(2)". A bracket at the very start is not taken as a number, because no name would
        // remain.
        if (o != std::string::npos && o > 0 && c != std::string::npos && c > o)
        {
            const std::string inside = prefix.substr (o + 1, c - o - 1);
            if (inside.find_first_not_of ("0123456789") == std::string::npos)
            {
                number = inside.empty() ? 0 : std::atoi (inside.c_str());
                prefix = prefix.substr (0, o);
            }
        }
    }
    else if (! bracketed && ! prefix.empty() && prefix.back() >= '0' && prefix.back() <= '9')
    {
        // After a digit the number needs brackets to stay apart: "take7" becomes "take7(2)" and
        // not "take72".
        bracketed = true;
    }

    if (bracketed)
    {
        // The number is raised before use, so the default of 1 starts at (2), and an empty pair of
        // brackets, read as 0, at (1).
        do
            f = getChildFile (String (prefix + "(" + std::to_string (++number) + ")" + suffix));
        while (f.exists());
    }
    else
    {
        for (number = 2;; ++number)
        {
            f = getChildFile (String (prefix + std::to_string (number) + suffix));
            if (! f.exists())
                break;
        }
    }
    return f;
}

File File::getNonexistentSibling (bool putNumbersInBrackets) const
{
    if (! exists())
        return *this;
    return getParentDirectory().getNonexistentChildFile (getFileNameWithoutExtension(), getFileExtension(), putNumbersInBrackets);
}

File File::createTempFile (const String& suffix)
{
    const File folder = getSpecialLocation (tempFolder);
    for (;;)
    {
        // Only picks a free name; the file itself is left for the caller to create.
        const File f = folder.getChildFile (String ("temp_" + str (_random_hex_name_part_()))).withFileExtension (suffix);
        if (! f.exists())
            return f;
    }
}

//==============================================================================
TemporaryFile::TemporaryFile (const String& suffix, int optionFlags)
{
    std::string name = "temp_" + str (_random_hex_name_part_());
    if ((optionFlags & hiddenName) != 0)
        name = "." + name;
    m_temporaryFile = File::getSpecialLocation (File::tempFolder).getNonexistentChildFile (String (name), suffix, (optionFlags & bracketedNumbers) != 0);
}

TemporaryFile::TemporaryFile (const File& target, int optionFlags) : m_targetFile (target)
{
    // Placed beside the target, so that overwriteTargetFileWithTemporary can normally finish with
    // one rename.
    std::string name = str (target.getFileNameWithoutExtension()) + "_temp" + str (_random_hex_name_part_());
    if ((optionFlags & hiddenName) != 0)
        name = "." + name;
    // Without a target path the temporary file stays empty, which deleteTemporaryFile accepts as
    // nothing to delete.
    if (! target.getFullPathName().isEmpty())
        m_temporaryFile = target.getParentDirectory().getNonexistentChildFile (String (name), target.getFileExtension(), (optionFlags & bracketedNumbers) != 0);
}

// The given temporary file is taken over: the destructor deletes it if it is still there.
TemporaryFile::TemporaryFile (const File& target, const File& temporary) : m_temporaryFile (temporary), m_targetFile (target) {}

TemporaryFile::~TemporaryFile()
{
    // After a successful overwrite the temporary file has moved away, and deleteFile reports a
    // missing file as deleted, so this passes at once.
    if (! deleteTemporaryFile())
        logAssertion ("ostrel/src/ostrel/TemporaryFile", 79);
}

bool TemporaryFile::overwriteTargetFileWithTemporary() const
{
    if (! m_temporaryFile.exists())
    {
        logAssertion ("ostrel/src/ostrel/TemporaryFile", 105);
        return false;
    }

    // A move that fails for a passing reason gets five tries with 100 ms after each, so complete
    // failure blocks the calling thread for about half a second.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        if (m_temporaryFile.moveFileTo (m_targetFile))
            return true;
        Thread::sleep (100);
    }
    return false;
}

bool TemporaryFile::deleteTemporaryFile() const
{
    if (m_temporaryFile.getFullPathName().isEmpty())
        return true;

    for (int attempt = 0; attempt < 5; ++attempt)
    {
        if (m_temporaryFile.deleteFile())
            return true;
        Thread::sleep (50);
    }
    return false;
}
} // namespace ostrel
