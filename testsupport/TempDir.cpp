/*
 * Gives each object its own folder, named from the prefix, the process id and a counter shared by
 * the whole process, and deletes the tree on destruction. Paths handed out by file() and write()
 * are therefore good only while the object lives.
 */
#include "TempDir.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace gvn::test
{
TempDir::TempDir (const std::string& prefix)
{
    static std::atomic<unsigned> counter { 0 };
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        auto candidate = base / (prefix + "-" + std::to_string (::getpid()) + "-"
                                 + std::to_string (counter.fetch_add (1)));
        std::error_code ec;
        // False for a name that already exists, so a folder left by an earlier process with the
        // same id is skipped, not shared.
        if (std::filesystem::create_directory (candidate, ec))
        {
            m_path = candidate;
            return;
        }
    }
    throw std::runtime_error ("cannot create a temporary test folder");
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Removal needs owner access to the folder, which a test may have taken away. The error codes
    // keep the destructor from throwing.
    std::filesystem::permissions (m_path, std::filesystem::perms::owner_all,
                                  std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all (m_path, ec);
}

std::string TempDir::file (const std::string& name) const
{
    return (m_path / name).string();
}

std::string TempDir::write (const std::string& name, const std::string& bytes) const
{
    const auto full = m_path / name;
    std::filesystem::create_directories (full.parent_path());
    std::ofstream out (full, std::ios::binary | std::ios::trunc);
    out.write (bytes.data(), static_cast<std::streamsize> (bytes.size()));
    if (! out)
        throw std::runtime_error ("cannot write test file " + full.string());
    return full.string();
}

std::string TempDir::read (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
} // namespace gvn::test
