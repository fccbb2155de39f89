#pragma once

#include <filesystem>
#include <string>

namespace gvn::test
{
/** A fresh, uniquely named folder under the system temp folder, removed with everything in it on destruction. */
class TempDir
{
public:
    explicit TempDir (const std::string& prefix = "gorvanth-test");
    ~TempDir();

    TempDir (const TempDir&) = delete;
    TempDir& operator= (const TempDir&) = delete;

    /** The folder's path. */
    const std::filesystem::path& path() const noexcept { return m_path; }

    /** path() / name, as a string. */
    std::string file (const std::string& name) const;

    /** Writes bytes to path() / name (creating sub-folders) and returns the full path. */
    std::string write (const std::string& name, const std::string& bytes) const;

    /** Reads a whole file as bytes; empty when missing. */
    static std::string read (const std::filesystem::path& file);

private:
    std::filesystem::path m_path;
};
} // namespace gvn::test
