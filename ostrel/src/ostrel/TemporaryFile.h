#pragma once

#include "File.h"

namespace ostrel
{
/** A temporary file beside a target (or in the per-program cache folder) that replaces the
    target by one rename. Nothing is created on disk until the caller writes the file; the
    destructor deletes what is left of it. */
class TemporaryFile
{
public:
    enum OptionFlags
    {
        useHiddenFile = 1,
        putNumbersInBrackets = 2,
        hiddenName = 1,
        bracketedNumbers = 2
    };

    explicit TemporaryFile (const String& suffix = String(), int optionFlags = 0);
    TemporaryFile (const File& targetFile, int optionFlags = 0);
    TemporaryFile (const File& targetFile, const File& temporaryFile);
    ~TemporaryFile();
    TemporaryFile (const TemporaryFile&) = delete;
    TemporaryFile& operator= (const TemporaryFile&) = delete;

    const File& getFile() const noexcept { return m_temporaryFile; }
    const File& getTargetFile() const noexcept { return m_targetFile; }

    /** Moves the temporary file over the target (five attempts, 100 ms apart). The target keeps
        its old content until the move succeeds. */
    bool overwriteTargetFileWithTemporary() const;
    /** Deletes the temporary file (five attempts, 50 ms apart). */
    bool deleteTemporaryFile() const;

private:
    File m_temporaryFile, m_targetFile;
};

/** A random 32-bit value from the library's shared generator, as lower-case hexadecimal. */
String _random_hex_name_part_();
} // namespace ostrel
