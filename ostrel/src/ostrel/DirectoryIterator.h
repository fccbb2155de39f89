#pragma once

#include "File.h"

#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace ostrel
{
/** Walks the entries of a folder, and on request of every folder below it, yielding those that
    pass the kinds mask (File::kindFolders, kindFiles, skipHidden) and the wildcard patterns
    ("*.wav;*.aif"). Depth first: a folder comes before its contents. Links are followed, but
    each real folder is entered once per walk and the walk goes at most `maxDepth` levels deep,
    so link loops end. Entry order is the system's. */
class DirectoryIterator
{
public:
    static constexpr int maxDepth = 64;

    DirectoryIterator (const File& directory, bool isRecursive, const String& wildCard = String ("*"), int whatToLookFor = File::findFiles);
    ~DirectoryIterator();
    DirectoryIterator (const DirectoryIterator&) = delete;
    DirectoryIterator& operator= (const DirectoryIterator&) = delete;

    bool next();
    bool next (bool* isDirectory, bool* isHidden, long long* fileSize, Time* modTime, Time* creationTime, bool* isReadOnly);

    /** The entry found by the last successful next. */
    const File& getFile() const;
    float getEstimatedProgress() const;

    static std::vector<String> parseWildcards (const String& pattern);
    /** Case-sensitive wildcard match of a name against any of the wildcards (* and ?). */
    static bool fileMatches (const std::vector<String>& wildcards, const String& filename);

    class NativeIterator;

private:
    using VisitedSet = std::set<std::pair<unsigned long, unsigned long>>;
    DirectoryIterator (const File& directory, bool isRecursive, const String& wildCard, int whatToLookFor, std::shared_ptr<VisitedSet> visited, int depth);

    std::vector<String> m_wildCards;
    std::unique_ptr<NativeIterator> m_fileFinder;
    String m_wildCard, m_path;
    int m_index = -1;
    mutable int m_totalNumFiles = -1;
    const int m_whatToLookFor;
    const bool m_isRecursive;
    bool m_hasBeenAdvanced = false;
    std::unique_ptr<DirectoryIterator> m_subIterator;
    File m_currentFile;
    std::shared_ptr<VisitedSet> m_visited;
    int m_depth = 0;
};

/** Fills the attributes asked for from one stat (a failed stat gives not-a-folder, 0, times 0). */
void _update_file_stat_info_ (const String& path, bool* isDirectory, long long* fileSize, Time* modTime, Time* creationTime, bool* isReadOnly);

/** Case-sensitive glob match (* any run, ? one character) of UTF-8 texts. */
bool matchesWildcard (const char* pattern, const char* text, bool ignoreCase) noexcept;
} // namespace ostrel
