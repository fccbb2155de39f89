/*
 * Turns patch and preset names into paths under a library folder, lists what that folder holds,
 * and moves, deletes, reads and writes the entries. Names pass through SafeFileName before they
 * become paths, and an empty juce::File stands for "no such path", which the file operations
 * refuse. Operations that change the disk go through one retry loop, so a brief failure costs a
 * short blocking wait rather than an error. The two replaceable settings, the sleep function and
 * the folder-opening program, are shared state behind one mutex.
 */
#include "PresetLibrary.h"

#include "AppDataFiles.h"
#include "AtomicFileSave.h"
#include "BoundedFileRead.h"
#include "FolderListing.h"
#include "SafeFileName.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
// Guards both sleeper() and opener(); hold it only while copying or replacing them.
std::mutex settingsLock;

PresetLibrary::Sleeper& sleeper()
{
    static PresetLibrary::Sleeper s;
    return s;
}

juce::String& opener()
{
    static juce::String program ("xdg-open");
    return program;
}

void pause (int ms)
{
    // The function is copied under the lock and called after it is released, so a slow sleeper, or
    // one that calls setSleeperForTesting itself, cannot block on the mutex.
    PresetLibrary::Sleeper s;
    {
        const std::lock_guard<std::mutex> lock (settingsLock);
        s = sleeper();
    }
    if (s)
        s (ms);
    else
        juce::Thread::sleep (ms);
}

/** lstat of a path: false when it does not exist or cannot be read. */
bool statOf (const juce::File& f, struct stat& st)
{
    return ::lstat (f.getFullPathName().toRawUTF8(), &st) == 0;
}

// Because lstat does not follow links, a dangling symbolic link still counts as existing. A path
// whose status cannot be read counts as absent.
bool existsInAnyForm (const juce::File& f)
{
    struct stat st {};
    return statOf (f, st);
}

// Only A to Z change, for example 'A' (65) becomes 'a' (97); accented letters stay distinct from
// their capitals.
juce::juce_wchar asciiLower (juce::juce_wchar c) noexcept
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}
} // namespace

namespace PresetLibrary
{
juce::File root()
{
    juce::File result;
    getAppDataFile (result, AppData::instrument, folderName);
    return result;
}

juce::File patchFolder (const juce::File& libraryRoot, const juce::String& patch)
{
    return SafeFileName::childOf (libraryRoot, patch);
}

juce::File presetFile (const juce::File& libraryRoot, const juce::String& patch, const juce::String& preset)
{
    // The bare name is checked before the extension is added, since a name that is unacceptable
    // alone might pass once it has a suffix.
    if (! SafeFileName::isValid (preset))
        return {};
    const auto folder = patchFolder (libraryRoot, patch);
    if (folder == juce::File())
        return {};
    return SafeFileName::childOf (folder, preset + extension);
}

bool equalsIgnoringAsciiCase (const juce::String& a, const juce::String& b)
{
    auto p = a.getCharPointer(), q = b.getCharPointer();
    for (;; ++p, ++q)
    {
        const auto c = *p, d = *q;
        if (asciiLower (c) != asciiLower (d))
            return false;
        // Both characters are equal here, so a zero means both strings ended together. With "Lead"
        // and "Leads" the zero meets 's' one step earlier and returns false, so neither pointer
        // runs past its end.
        if (c == 0)
            return true;
    }
}

std::vector<ScannedPatch> scan (const juce::File& libraryRoot)
{
    std::vector<ScannedPatch> patches;
    if (libraryRoot == juce::File())
        return patches;

    const auto byName = [] (const juce::File& a, const juce::File& b)
    { return a.getFileName().compare (b.getFileName()) < 0; };

    auto folders = FolderListing::children (libraryRoot, FolderListing::Kind::folders);
    std::sort (folders.begin(), folders.end(), byName);
    for (const auto& folder : folders)
    {
        struct stat st {};
        const auto name = folder.getFileName();
        // The type comes from lstat, so a symbolic link to a folder is skipped and not followed.
        if (! statOf (folder, st) || ! S_ISDIR (st.st_mode) || ! SafeFileName::isValid (name))
            continue;

        struct Entry { juce::String name; long long ctime; };
        std::vector<Entry> entries;
        auto files = FolderListing::children (folder, FolderListing::Kind::files);
        // Name order must be set first: the stable sort by time below keeps it for files that
        // share the same second.
        std::sort (files.begin(), files.end(), byName);
        for (const auto& file : files)
        {
            const auto fileName = file.getFileName();
            if (! fileName.endsWith (extension))
                continue;
            struct stat fs {};
            const bool known = statOf (file, fs);
            if (known && ! S_ISREG (fs.st_mode))
                continue;
            const auto presetName = fileName.dropLastCharacters ((int) std::strlen (extension));
            if (! SafeFileName::isValid (presetName))
                continue;
            // A file whose status could not be read is still listed, with time 0, and so sorts
            // ahead of the dated ones. The time is the status change time, which a permission
            // change also updates, not just a write.
            entries.push_back ({ presetName, known ? (long long) fs.st_ctim.tv_sec : 0LL });
        }
        std::stable_sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) { return a.ctime < b.ctime; });

        ScannedPatch patch { name, {} };
        for (const auto& e : entries)
        {
            // The earliest entry wins among names differing only in ASCII case: "Lead" at second
            // 100 hides "lead" at second 200.
            bool duplicate = false;
            for (const auto& kept : patch.presets)
                duplicate = duplicate || equalsIgnoringAsciiCase (kept, e.name);
            if (! duplicate)
                patch.presets.add (e.name);
        }
        // A folder without presets is still reported, as a patch with an empty list.
        patches.push_back (std::move (patch));
    }
    return patches;
}

//==============================================================================
void setSleeperForTesting (Sleeper s)
{
    const std::lock_guard<std::mutex> lock (settingsLock);
    sleeper() = std::move (s);
}

bool retried (const std::function<bool()>& attempt)
{
    // Pause in milliseconds before each attempt: ten attempts, the first three back to back, with
    // 223 ms of waiting in total if all fail. The caller's thread is blocked meanwhile.
    static constexpr int pauses[] = { 0, 0, 0, 1, 1, 1, 10, 10, 100, 100 };
    for (int ms : pauses)
    {
        if (ms > 0)
            pause (ms);
        if (attempt())
            return true;
    }
    return false;
}

bool deleteRetried (const juce::File& target)
{
    if (target == juce::File())
        return false;
    return retried ([&target]
    {
        // Checked again on each attempt, so a target that is already gone, or that vanishes
        // between attempts, counts as deleted.
        if (! existsInAnyForm (target))
            return true;
        // Only a real folder is emptied recursively; a symbolic link to one falls through to
        // unlink, which removes the link and leaves its destination alone.
        struct stat st {};
        if (statOf (target, st) && S_ISDIR (st.st_mode))
            return FolderListing::deleteRecursively (target) && ! existsInAnyForm (target);
        return ::unlink (target.getFullPathName().toRawUTF8()) == 0 || errno == ENOENT;
    });
}

MoveResult moveRetried (const juce::File& source, const juce::File& target)
{
    if (source == juce::File() || target == juce::File())
        return MoveResult::failed;
    bool exists = false;
    const bool ok = retried ([&]
    {
        // Looked up before the move, so it stays false after a successful one. If the target
        // appears between this check and the move, the next attempt finds it and reports
        // targetExists.
        exists = existsInAnyForm (target);
        // No point retrying a refusal; the move itself never replaces anything either.
        return exists || AtomicFileSave::moveNoReplace (source, target);
    });
    if (exists)
        return MoveResult::targetExists;
    return ok ? MoveResult::moved : MoveResult::failed;
}

bool createFolderRetried (const juce::File& folder)
{
    if (folder == juce::File())
        return false;
    return retried ([&folder] { return folder.createDirectory().wasOk() && folder.isDirectory(); });
}

//==============================================================================
ReadResult readPresetFile (const juce::File& file, TSVSerializer& store)
{
    // Cleared before anything can fail, so the caller never keeps the previous preset's contents
    // alongside an error result.
    store.clear();
    if (file == juce::File())
        return ReadResult::missing;
    const auto read = BoundedFileRead::read (file, (size_t) maxPresetBytes);
    switch (read.problem)
    {
        case BoundedFileRead::Problem::none:       break;
        case BoundedFileRead::Problem::missing:    return ReadResult::missing;
        case BoundedFileRead::Problem::notRegular: return ReadResult::notARegularFile;
        case BoundedFileRead::Problem::tooLarge:   return ReadResult::tooLarge;
        case BoundedFileRead::Problem::unreadable: return ReadResult::unreadable;
    }
    if (! store.parseText (read.bytes.data(), read.bytes.size()))
    {
        // Drops whatever the parser stored before it hit the bad text.
        store.clear();
        return ReadResult::malformed;
    }
    return ReadResult::ok;
}

bool writePresetFile (const juce::File& file, const TSVSerializer& store)
{
    if (file == juce::File())
        return false;
    return retried ([&] { return store.saveToFile (file); });
}

//==============================================================================
void setFolderOpenerForTesting (const juce::String& program)
{
    const std::lock_guard<std::mutex> lock (settingsLock);
    opener() = program.isEmpty() ? juce::String ("xdg-open") : program;
}

bool openFolder (const juce::File& folder)
{
    if (folder == juce::File() || ! folder.isDirectory())
        return false;
    juce::String program;
    {
        const std::lock_guard<std::mutex> lock (settingsLock);
        program = opener();
    }
    // An argument vector, no shell: the path is one argument whatever characters it holds.
    const std::string programBytes (program.toRawUTF8());
    // Both strings must outlive the spawn call, because argv only points into them.
    const std::string pathBytes (folder.getFullPathName().toRawUTF8());
    char* argv[] = { const_cast<char*> (programBytes.c_str()), const_cast<char*> (pathBytes.c_str()), nullptr };
    pid_t pid = 0;
    // Searches PATH for the program. True from this function means only that it was started: its
    // exit status is collected later and ignored.
    if (::posix_spawnp (&pid, programBytes.c_str(), nullptr, nullptr, argv, environ) != 0)
        return false;
    // Reaped off the message thread, so no zombie is left behind.
    std::thread ([pid] { int status = 0; while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {} }).detach();
    return true;
}
} // namespace PresetLibrary
