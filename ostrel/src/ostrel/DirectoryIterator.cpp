/*
 * Lists a folder's entries through readdir and filters them by name, kind and hidden state,
 * opening a nested iterator for each folder it descends into. The public constructor creates the
 * set of visited folders, and nested iterators share it by pointer. Each call of next asks the
 * nested iterator first and reads on in its own folder only when that one has run out. getFile
 * follows the same chain, so call next before it: the current file is set only when an entry
 * passes the filters.
 */
#include "DirectoryIterator.h"

#include <cctype>
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel
{
namespace
{
// Strips spaces and the characters 9 to 13 from both ends; a text of nothing else becomes empty,
// and parseWildcards then drops it.
std::string trimmed (const std::string& s)
{
    size_t a = 0, b = s.size();
    auto white = [] (char c) { return c == ' ' || (c >= 9 && c <= 13); };
    while (a < b && white (s[a]))
        ++a;
    while (b > a && white (s[b - 1]))
        --b;
    return s.substr (a, b - a);
}
} // namespace

// Remembers only the latest star: on a mismatch that star takes one more character and matching
// resumes behind it. With "*.wav" against "a.b.wav" the first dot matches but b does not fit w, so
// the star grows until it covers "a.b".
bool matchesWildcard (const char* pattern, const char* text, bool ignoreCase) noexcept
{
    auto same = [ignoreCase] (char a, char b) {
        return ignoreCase ? std::tolower (static_cast<unsigned char> (a)) == std::tolower (static_cast<unsigned char> (b)) : a == b;
    };
    // Skips UTF-8 continuation bytes (10xxxxxx), so that ? and a growing star move by whole
    // characters.
    auto nextChar = [] (const char* p) {
        ++p;
        while ((static_cast<unsigned char> (*p) & 0xC0) == 0x80)
            ++p;
        return p;
    };

    const char* starPattern = nullptr;
    const char* starText = nullptr;
    while (*text != 0)
    {
        if (*pattern == '*')
        {
            starPattern = ++pattern;
            starText = text;
        }
        else if (*pattern == '?' && *pattern != 0)
        {
            pattern = nextChar (pattern);
            text = nextChar (text);
        }
        else if (*pattern != 0 && same (*pattern, *text))
        {
            ++pattern;
            ++text;
        }
        else if (starPattern != nullptr)
        {
            pattern = starPattern;
            text = starText = nextChar (starText);
        }
        else
        {
            return false;
        }
    }
    // The text is used up here, so the rest of the pattern may hold only stars, each matching
    // nothing.
    while (*pattern == '*')
        ++pattern;
    return *pattern == 0;
}

void _update_file_stat_info_ (const String& path, bool* isDirectory, long long* fileSize, Time* modTime, Time* creationTime, bool* isReadOnly)
{
    // No stat is made when only the read-only flag is wanted, as that comes from access below.
    if (isDirectory != nullptr || fileSize != nullptr || modTime != nullptr || creationTime != nullptr)
    {
        struct stat info;
        const bool ok = _stat_ (path, info);
        if (isDirectory != nullptr)
            *isDirectory = ok && S_ISDIR (info.st_mode);
        if (fileSize != nullptr)
            *fileSize = ok ? static_cast<long long> (info.st_size) : 0;
        if (modTime != nullptr)
            *modTime = Time (ok ? static_cast<long long> (info.st_mtime) * 1000 : 0);
        if (creationTime != nullptr)
            *creationTime = Time (ok ? static_cast<long long> (info.st_ctime) * 1000 : 0);
    }

    // access asks about this process's own rights, so a path that does not exist counts as
    // read-only too.
    if (isReadOnly != nullptr)
        *isReadOnly = path.isEmpty() || access (path.toRawUTF8(), W_OK) != 0;
}

//==============================================================================
class DirectoryIterator::NativeIterator
{
public:
    NativeIterator (const File& directory, const String& wildCard)
        : m_parentDir (File::addTrailingSeparator (directory.getFullPathName()).toStdString()), m_wildCard (wildCard.toStdString())
    {
        // m_dir stays null for an empty path or a failed opendir, and next then reports the end at
        // once.
        if (! directory.getFullPathName().isEmpty())
            m_dir = opendir (directory.getFullPathName().toRawUTF8());
    }

    ~NativeIterator()
    {
        if (m_dir != nullptr)
            closedir (m_dir);
    }

    bool next (String& filenameFound, bool* isDir, bool* isHidden, long long* fileSize, Time* modTime, Time* creationTime, bool* isReadOnly)
    {
        if (m_dir == nullptr)
            return false;

        for (;;)
        {
            dirent* const entry = readdir (m_dir);
            if (entry == nullptr)
                return false;

            const char* const name = entry->d_name;
            // Without FNM_PERIOD a leading dot needs no explicit match, so "*" also lets hidden
            // names and the entries . and .. through; the outer next sorts those out.
            if (fnmatch (m_wildCard.c_str(), name, FNM_CASEFOLD) != 0)
                continue;

            const String path (m_parentDir + name);
            _update_file_stat_info_ (path, isDir, fileSize, modTime, creationTime, isReadOnly);
            if (isHidden != nullptr)
                *isHidden = name[0] == '.';

            filenameFound = String (name);
            return true;
        }
    }

private:
    std::string m_parentDir, m_wildCard;
    DIR* m_dir = nullptr;
};

//==============================================================================
DirectoryIterator::DirectoryIterator (const File& directory, bool isRecursive, const String& wildCard, int whatToLookFor)
    : DirectoryIterator (directory, isRecursive, wildCard, whatToLookFor, std::make_shared<VisitedSet>(), 0)
{
    // The start folder is entered in the set too, so a link further down that leads back to it is
    // not followed again. Device and inode identify a folder whatever path led there.
    struct stat info;
    if (isRecursive && _stat_ (directory.getFullPathName(), info))
        m_visited->insert ({ static_cast<unsigned long> (info.st_dev), static_cast<unsigned long> (info.st_ino) });
}

// m_wildCards has to stay declared before m_fileFinder, because members are initialised in
// declaration order and the finder's pattern depends on the count. With recursion or several
// patterns the finder gets "*", since a subfolder must be seen even when its own name fits no
// pattern.
DirectoryIterator::DirectoryIterator (const File& directory, bool isRecursive, const String& wildCard, int whatToLookFor,
                                      std::shared_ptr<VisitedSet> visited, int depth)
    : m_wildCards (parseWildcards (wildCard)),
      m_fileFinder (std::make_unique<NativeIterator> (directory, (isRecursive || m_wildCards.size() > 1) ? String ("*") : wildCard)),
      m_wildCard (wildCard),
      m_path (File::addTrailingSeparator (directory.getFullPathName())),
      m_whatToLookFor (whatToLookFor),
      m_isRecursive (isRecursive),
      m_visited (std::move (visited)),
      m_depth (depth)
{
}

// Defined here because unique_ptr needs the complete NativeIterator to delete it.
DirectoryIterator::~DirectoryIterator() = default;

// Splits at ; and , outside quotes and drops empty pieces: "*.wav; ,*.aif" gives "*.wav" and
// "*.aif". Quote marks shield separators but stay in the pattern, and an unclosed quote runs to
// the end.
std::vector<String> DirectoryIterator::parseWildcards (const String& pattern)
{
    std::vector<String> result;
    std::string current;
    char quote = 0;
    auto flush = [&] {
        const std::string t = trimmed (current);
        if (! t.empty())
            result.push_back (String (t));
        current.clear();
    };
    for (char c : pattern.toStdString())
    {
        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
            current += c;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
            current += c;
        }
        else if (c == ';' || c == ',')
        {
            flush();
        }
        else
        {
            current += c;
        }
    }
    flush();
    return result;
}

bool DirectoryIterator::fileMatches (const std::vector<String>& wildcards, const String& filename)
{
    for (const auto& w : wildcards)
        if (matchesWildcard (w.toRawUTF8(), filename.toRawUTF8(), ! File::areFileNamesCaseSensitive()))
            return true;
    return false;
}

bool DirectoryIterator::next()
{
    return next (nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

bool DirectoryIterator::next (bool* isDirResult, bool* isHiddenResult, long long* fileSize, Time* modTime, Time* creationTime, bool* isReadOnly)
{
    m_hasBeenAdvanced = true;

    if (m_subIterator != nullptr)
    {
        if (m_subIterator->next (isDirResult, isHiddenResult, fileSize, modTime, creationTime, isReadOnly))
            return true;
        // Dropping the finished iterator makes getFile answer from this level again.
        m_subIterator.reset();
    }

    String filename;
    bool isDirectory = false, isHidden = false;
    // The hidden flag is needed for the filter even when the caller did not ask for it.
    const bool wantHidden = isHiddenResult != nullptr || (m_whatToLookFor & File::ignoreHiddenFiles) != 0;

    while (m_fileFinder->next (filename, &isDirectory, wantHidden ? &isHidden : nullptr, fileSize, modTime, creationTime, isReadOnly))
    {
        ++m_index;

        // Skips names made only of dots; entering . or .. would lead back to this folder or out of
        // it.
        if (filename.toStdString().find_first_not_of ('.') == std::string::npos)
            continue;

        bool matches;
        if (isDirectory)
        {
            // Descending is decided apart from reporting, so a folder that fails the kind or name
            // test is still searched. insert gives second as false for a folder already visited,
            // and then no iterator is made.
            if (m_isRecursive && ((m_whatToLookFor & File::ignoreHiddenFiles) == 0 || ! isHidden) && m_depth + 1 < maxDepth)
            {
                const String folderPath (m_path.toStdString() + filename.toStdString());
                struct stat info;
                if (_stat_ (folderPath, info) && m_visited->insert ({ static_cast<unsigned long> (info.st_dev), static_cast<unsigned long> (info.st_ino) }).second)
                    m_subIterator.reset (new DirectoryIterator (File::createFileWithoutCheckingPath (folderPath), true, m_wildCard, m_whatToLookFor, m_visited, m_depth + 1));
            }
            matches = (m_whatToLookFor & File::findDirectories) != 0;
        }
        else
        {
            matches = (m_whatToLookFor & File::findFiles) != 0;
        }

        // A single pattern without recursion was already applied by the finder.
        if (matches && (m_isRecursive || m_wildCards.size() > 1))
            matches = fileMatches (m_wildCards, filename);

        if (matches && (m_whatToLookFor & File::ignoreHiddenFiles) != 0)
            matches = ! isHidden;

        if (matches)
        {
            m_currentFile = File::createFileWithoutCheckingPath (String (m_path.toStdString() + filename.toStdString()));
            if (isHiddenResult != nullptr)
                *isHiddenResult = isHidden;
            if (isDirResult != nullptr)
                *isDirResult = isDirectory;
            return true;
        }

        // The folder itself was not reported, so its contents come next; the new call turns to the
        // nested iterator first.
        if (m_subIterator != nullptr)
            return next (isDirResult, isHiddenResult, fileSize, modTime, creationTime, isReadOnly);
    }

    return false;
}

const File& DirectoryIterator::getFile() const
{
    const DirectoryIterator* it = this;
    // A nested iterator exists as soon as its folder is reported but is advanced only by the
    // following next. Until then the answer is the folder itself.
    while (it->m_subIterator != nullptr && it->m_subIterator->m_hasBeenAdvanced)
        it = it->m_subIterator.get();
    return it->m_currentFile;
}

float DirectoryIterator::getEstimatedProgress() const
{
    // Counted on the first call and kept, so later changes to the folder do not alter the total.
    if (m_totalNumFiles < 0)
        m_totalNumFiles = File::createFileWithoutCheckingPath (m_path).getNumberOfChildFiles (File::findFilesAndDirectories, String ("*"));

    if (m_totalNumFiles <= 0)
        return 0.0f;

    // The nested walk counts as a fraction of one entry: with 10 entries, m_index 4 and a nested
    // progress of 0.5 the result is 0.45.
    const float detail = m_subIterator != nullptr ? m_subIterator->getEstimatedProgress() : 0.0f;
    return (static_cast<float> (m_index) + detail) / static_cast<float> (m_totalNumFiles);
}
} // namespace ostrel
