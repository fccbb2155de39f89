#pragma once

#include "Result.h"
#include "String.h"
#include "Time.h"

#include <cstdint>
#include <string>
#include <vector>

struct stat;
struct statfs;

namespace ostrel
{
class FileInputStream;
class MemoryBlock;
class StringArray;
class FileOutputStream;

/** A location in the file system: nothing but its full path as text.

    Every query and operation goes to the system when it is called; symbolic links are followed
    by the queries. The empty path stands for no file: every operation on it fails (queries give
    false, 0 or the empty text; changes do nothing and report failure). "/" is the only separator
    and names are case-sensitive. */
class File
{
public:
    File() = default;
    /** The full path of the text (see parseAbsolutePath). */
    File (const String& path);
    File (const char* path) : File (String (path)) {}
    File& operator= (const String& path);
    File (const File&) = default;
    File (File&&) noexcept = default;
    File& operator= (const File&) = default;
    File& operator= (File&&) noexcept = default;

    static const File nonexistent;
    static constexpr char separator = '/';
    static const char* const separatorString;

    /** A File holding the text exactly as given. */
    static File createFileWithoutCheckingPath (const String& path);
    /** The full path for a text: "~" and "~user" expand, relative texts join the working folder,
        trailing separators go; nothing else is normalised. */
    static String parseAbsolutePath (const String& text);
    static String addTrailingSeparator (const String& path);
    static bool isAbsolutePath (const String& path);
    static bool areFileNamesCaseSensitive() noexcept { return true; }

    const String& getFullPathName() const noexcept { return m_fullPath; }

    //==============================================================================
    // Path formation and names
    File getChildFile (const String& relativePath) const;
    File getSiblingFile (const String& name) const;
    File getParentDirectory() const;
    File withFileExtension (const String& extension) const;
    String getRelativePathFrom (const File& folder) const;
    String getPathUpToLastSlash() const;
    String getFileName() const;
    String getFileNameWithoutExtension() const;
    String getFileExtension() const;
    /** Case-insensitive; "" asks for no extension; "txt;wav" lists several. */
    bool hasFileExtension (const String& possibleSuffix) const;
    /** Textual: /a/b/c is a child of /a and of /a/b; a File is not a child of itself. */
    bool isAChildOf (const File& folder) const;

    bool operator== (const File& other) const noexcept { return m_fullPath == other.m_fullPath; }
    bool operator!= (const File& other) const noexcept { return ! operator== (other); }
    bool operator< (const File& other) const noexcept;
    bool operator> (const File& other) const noexcept { return other < *this; }
    int hashCode() const noexcept;
    int64_t hashCode64() const noexcept;

    static String descriptionOfSizeInBytes (long long bytes);
    static String createLegalPathName (const String& text);
    static String createLegalFileName (const String& text);

    //==============================================================================
    // Queries
    bool exists() const;
    bool isDirectory() const;
    bool existsAsFile() const;
    long long getSize() const;
    uint64_t getFileIdentifier() const;
    bool hasWriteAccess() const;
    Time getLastModificationTime() const;
    Time getLastAccessTime() const;
    /** The status-change time (Linux keeps no creation time here). */
    Time getCreationTime() const;

    //==============================================================================
    // Changes
    bool setReadOnly (bool readOnly, bool recursive = false) const;
    bool setLastModificationTime (Time t) const;
    bool setLastAccessTime (Time t) const;
    /** Not supported: returns false. */
    bool setCreationTime (Time t) const;
    /** Creates an empty file (and its folders) unless something exists at the path. */
    Result create() const;
    /** Creates the folder and every missing parent. */
    Result createDirectory() const;
    /** True when the path is gone afterwards (also when it never existed); folders must be empty. */
    bool deleteFile() const;
    /** Deletes a tree; links inside it are removed as links, their targets are left alone. */
    bool deleteRecursively() const;
    /** Moves this file over the target: one rename on the same device (the target is replaced
        atomically), a copy and delete across devices. The target keeps its content on failure. */
    bool moveFileTo (const File& targetLocation) const;
    /** Copies this file over the target through a temporary file beside it and one rename, so
        the target holds its old content or the whole new one. */
    bool copyFileTo (const File& targetLocation) const;
    bool copyDirectoryTo (const File& newDirectory) const;
    bool setAsCurrentWorkingDirectory() const;
    static File getCurrentWorkingDirectory();

    //==============================================================================
    // Contents
    /** The file's bytes in place of the block's content; false when it cannot be read whole. */
    bool loadFileAsData (MemoryBlock& block) const;
    String loadFileAsString() const;
    /** Appends the lines of the file's text (LF, CR LF or CR breaks); nothing is cleared first. */
    void readLines (StringArray& lines) const;
    bool appendData (const void* data, size_t numBytes) const;
    /** Replaces the content safely (temporary file, then one rename); 0 bytes delete the file. */
    bool replaceWithData (const void* data, size_t numBytes) const;
    bool appendText (const String& text, bool asUnicode = false, bool writeUnicodeHeaderBytes = false) const;
    bool replaceWithText (const String& text, bool asUnicode = false, bool writeUnicodeHeaderBytes = false) const;
    bool hasIdenticalContentTo (const File& other) const;
    /** A new stream owned by the caller, or null when the file cannot be opened. */
    FileInputStream* createInputStream() const;
    FileOutputStream* createOutputStream (size_t bufferSize = 0x8000) const;

    //==============================================================================
    // Children
    enum TypesOfFileToFind
    {
        findDirectories = 1,
        findFiles = 2,
        findFilesAndDirectories = 3,
        ignoreHiddenFiles = 4
    };
    static constexpr int kindFolders = 1, kindFiles = 2, skipHidden = 4;

    int findChildFiles (std::vector<File>& results, int whatToLookFor, bool searchRecursively, const String& wildCardPattern = String ("*")) const;
    int getNumberOfChildFiles (int whatToLookFor, const String& wildCardPattern = String ("*")) const;
    bool containsSubDirectories() const;

    //==============================================================================
    // Unique names and temporary files
    File getNonexistentChildFile (const String& prefix, const String& suffix, bool putNumbersInBrackets = true) const;
    File getNonexistentSibling (bool putNumbersInBrackets = true) const;
    static File createTempFile (const String& suffix);

    //==============================================================================
    // Special locations and desktop actions
    enum SpecialLocationType
    {
        homeFolder = 0,
        documentsFolder,
        desktopFolder,
        musicFolder,
        moviesFolder,
        picturesFolder,
        userLibraryFolder,
        sharedLibraryFolder,
        sharedUsersFolder,
        tempFolder,
        executableFile,
        applicationFile,
        launchedExecutable,
        hostExecutable,
        applicationsFolder
    };
    static File getSpecialLocation (SpecialLocationType type);
    /** Always empty here (no bundles). */
    String getVersion() const;
    /** Always false here (no bundles). */
    bool isBundle() const;
    /** Moves the file to the user's trash (true when it is missing already). */
    bool moveToTrash() const;
    /** Opens the file's folder in the desktop's file manager; false when none could be started. */
    bool revealToUser() const;
    /** No dock here: does nothing and returns false. */
    bool addToDock() const;
    /** Opens the file with the desktop's handler, or runs it when executable (parameters are
        split into arguments, never given to a shell). */
    bool startAsProcess (const String& parameters = String()) const;

    //==============================================================================
    // Volumes, links and attributes
    long long getBytesFreeOnVolume() const;
    long long getVolumeTotalSize() const;
    String getVolumeLabel() const;
    int getVolumeSerialNumber() const { return 0; }
    bool isOnCDRomDrive() const;
    bool isOnHardDisk() const;
    bool isOnRemovableDrive() const;
    static void findFileSystemRoots (std::vector<File>& results);
    /** A name beginning with "." is hidden. */
    bool isHidden() const;
    bool isLink() const;
    File getLinkedTarget() const;
    /** No type codes here: 0. */
    uint32_t getMacOSType() const { return 0; }

private:
    explicit File (const String& path, int) : m_fullPath (path) {}
    bool setFileReadOnlyInternal (bool readOnly) const;
    bool setFileTimesInternal (long long modification, long long access) const;
    bool moveInternal (const File& target) const;
    bool copyInternal (const File& target) const;

    String m_fullPath;
};

/** stat of the path (false for the empty path or a failed call). */
bool _stat_ (const String& path, struct stat& info);
/** A failure with strerror(errno). */
Result _get_errno_result_();
/** -1: a failure with strerror(errno); anything else: success. */
Result _get_return_value_result_ (int value);
int _get_fd_ (void* handle) noexcept;
void* _fd_to_void_ptr_ (int fd) noexcept;
/** lseek to an absolute position: the position, or -1. */
long long ostrel_fileSetPosition (void* handle, long long position) noexcept;
/** Clears (flag non-zero) or sets SA_RESTART of a signal's action. */
int _sig_interrupt_ (int signal, int flag) noexcept;
/** The volume query: climbs up to five missing levels, then statfs. */
bool _do_stat_fs_ (const File& file, struct statfs& result);
bool doStatFS (const File& file, struct statfs& result);
/** Writes all bytes to a descriptor, looping over short writes and EINTR: the bytes written, -1 on failure. */
long long _write_fully_ (int fd, const void* data, size_t numBytes) noexcept;
} // namespace ostrel
