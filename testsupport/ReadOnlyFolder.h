#pragma once

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gvn::test
{
/** Makes a folder unwritable while it lives, for every user, the superuser included, so that a
    test of a failed write runs wherever the suite runs. An ordinary user loses the folder's write
    permission. The superuser, whom permissions do not bind, moves the calling thread into a
    private mount namespace of its own (threads it starts later follow it; the process's other
    threads and the rest of the machine see nothing) and mounts the folder there read-only onto
    itself, so every write into it fails with EROFS.

    `problem()` says why the folder could not be made unwritable ("" when it was): a superuser
    without the right to make mount namespaces (a container without CAP_SYS_ADMIN). */
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder (std::filesystem::path folder) : m_folder (std::move (folder))
    {
        struct stat st {};
        if (::stat (m_folder.c_str(), &st) != 0 || ! S_ISDIR (st.st_mode))
        {
            m_problem = m_folder.string() + " is not a folder";
            return;
        }

        if (::geteuid() != 0)
        {
            m_savedMode = st.st_mode & 07777;
            if (::chmod (m_folder.c_str(), m_savedMode & ~(mode_t) 0222) != 0)
                m_problem = "chmod " + m_folder.string() + ": " + std::strerror (errno);
            else
                m_madeReadOnly = true;
            return;
        }

        m_problem = mountReadOnly();
        m_madeReadOnly = m_problem.empty();
        if (! m_madeReadOnly)
            restore();
    }

    ~ReadOnlyFolder() { restore(); }

    ReadOnlyFolder (const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator= (const ReadOnlyFolder&) = delete;

    /** Why the folder is not unwritable, "" when it is. */
    const std::string& problem() const noexcept { return m_problem; }

    /** Makes the folder writable again (before the destructor, to check what is in it). */
    void restore()
    {
        if (m_mounted)
            ::umount2 (m_folder.c_str(), MNT_DETACH);
        else if (m_madeReadOnly)
            ::chmod (m_folder.c_str(), m_savedMode);
        m_mounted = false;
        m_madeReadOnly = false;
    }

private:
    std::filesystem::path m_folder;

    std::string mountReadOnly()
    {
        const auto error = [] (const std::string& what) { return what + ": " + std::strerror (errno); };
        if (::unshare (CLONE_NEWNS) != 0)
            return error ("no private mount namespace for the superuser");
        // Mounts made in the new namespace must not reach the machine's: every mount of this
        // namespace becomes private before anything is mounted.
        if (::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return error ("cannot make the mounts private");
        if (::mount (m_folder.c_str(), m_folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return error ("cannot bind-mount " + m_folder.string());
        m_mounted = true;
        if (::mount (nullptr, m_folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return error ("cannot make " + m_folder.string() + " read-only");
        return {};
    }

    std::string m_problem;
    mode_t m_savedMode = 0;
    bool m_mounted = false, m_madeReadOnly = false;
};
} // namespace gvn::test
