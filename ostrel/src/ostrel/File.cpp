// The text side of File: parsing, child and parent paths, names, comparison, legal names.
#include "File.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <pwd.h>

namespace ostrel
{
const File File::nonexistent;
const char* const File::separatorString = "/";

namespace
{
std::string str (const String& s) { return s.toStdString(); }

// Compares byte by byte. The length check keeps the start position inside text, and the casts are
// needed because tolower is undefined for negative values other than EOF.
bool endsWithIgnoreCase (const std::string& text, const std::string& suffix)
{
    if (suffix.size() > text.size())
        return false;
    return std::equal (suffix.begin(), suffix.end(), text.end() - static_cast<long> (suffix.size()), [] (char a, char b) {
        return std::tolower (static_cast<unsigned char> (a)) == std::tolower (static_cast<unsigned char> (b));
    });
}

// Counts the bytes that are not UTF-8 continuation bytes, so a two-byte letter counts once.
size_t numCharacters (const std::string& s)
{
    size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char> (c) & 0xC0) != 0x80)
            ++n;
    return n;
}

/** The byte offset of character index i (the end when i is past it). */
size_t byteOffsetOfCharacter (const std::string& s, size_t i)
{
    size_t n = 0;
    for (size_t b = 0; b < s.size(); ++b)
        if ((static_cast<unsigned char> (s[b]) & 0xC0) != 0x80)
            if (n++ == i)
                return b;
    return s.size();
}

// Cuts at the start of a character, never within one; a text of n characters or fewer comes back
// whole.
std::string firstCharacters (const std::string& s, size_t n)
{
    return s.substr (0, byteOffsetOfCharacter (s, n));
}

// Zero is tested first because strchr also finds the terminator and would report a zero byte as
// listed.
std::string removeCharacters (const std::string& s, const char* chars)
{
    std::string result;
    for (char c : s)
        if (c == 0 || std::strchr (chars, c) == nullptr)
            result += c;
    return result;
}

std::string homePath()
{
    return str (File::getSpecialLocation (File::homeFolder).getFullPathName());
}
} // namespace

File::File (const String& path) : m_fullPath (parseAbsolutePath (path)) {}

File& File::operator= (const String& path)
{
    m_fullPath = parseAbsolutePath (path);
    return *this;
}

// Uses the two-argument constructor instead of the one that runs parseAbsolutePath, so callers
// pass a path that is already in its final form.
File File::createFileWithoutCheckingPath (const String& path)
{
    return File (path, 0);
}

// Turns text into the stored form: ~ and ~user are replaced by a home folder, relative text is
// resolved against the working directory, and trailing slashes go. Empty text stays empty.
String File::parseAbsolutePath (const String& text)
{
    std::string path = str (text);
    if (path.empty())
        return {};

    if (path[0] == '~')
    {
        if (path.size() == 1 || path[1] == '/')
        {
            // The rest keeps its leading slash, so "~/docs" becomes the home path followed by
            // "/docs".
            path = homePath() + path.substr (1);
        }
        else
        {
            const size_t slash = path.find ('/');
            const std::string user = path.substr (1, slash == std::string::npos ? std::string::npos : slash - 1);

            passwd record {}, *found = nullptr;
            // The strings that record points to live in this buffer, so it must outlast the use of
            // pw_dir.
            std::vector<char> buffer (16384);
            if (getpwnam_r (user.c_str(), &record, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
            {
                std::string home = found->pw_dir != nullptr ? found->pw_dir : "";
                if (home.empty() || home.back() != '/')
                    home += '/';
                // For "~user/docs" the slash is at 5, the name is the 4 characters before it, and
                // "docs" is appended to the home folder, which by now ends in a slash.
                path = home + (slash == std::string::npos ? std::string() : path.substr (slash + 1));
            }
            else
            {
                return text; // an unknown user: the text stays as it is
            }
        }
    }
    else if (path[0] != '/')
    {
        // getChildFile puts the working directory and a slash in front and parses again; that
        // second pass starts with a slash and so does not come back here.
        return getCurrentWorkingDirectory().getChildFile (text).getFullPathName();
    }

    // The size test keeps the root "/" from being emptied.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return String (path);
}

// Adds a slash only when none is there; an empty path becomes "/".
String File::addTrailingSeparator (const String& path)
{
    std::string p = str (path);
    if (p.empty() || p.back() != '/')
        p += '/';
    return String (p);
}

// A leading ~ counts as absolute because parseAbsolutePath expands it. Empty text gives the
// terminator here and so false.
bool File::isAbsolutePath (const String& path)
{
    const char c = path.toRawUTF8()[0];
    return c == '/' || c == '~';
}

// An absolute or ~ text replaces this path altogether. Otherwise leading "./" and "../" steps are
// resolved by text alone, without looking at the disk: "/a/b" with "../c" becomes "/a/c". Such
// steps further inside the text are left as they are.
File File::getChildFile (const String& relativePathText) const
{
    std::string relative = str (relativePathText);
    if (! relative.empty() && (relative[0] == '/' || relative[0] == '~'))
        return File (relativePathText);

    std::string path = str (m_fullPath);

    while (! relative.empty() && relative[0] == '.')
    {
        const char second = relative.size() > 1 ? relative[1] : 0;
        const char third = relative.size() > 2 ? relative[2] : 0;

        if (second == '.' && (third == '/' || third == 0))
        {
            // At the root the path becomes empty and further ".." steps change nothing; the
            // separator added at the end restores "/", so the result cannot climb above the root.
            const size_t lastSlash = path.rfind ('/');
            if (lastSlash != std::string::npos)
                path = path.substr (0, lastSlash);
            relative = relative.substr (third == '/' ? 3 : 2);
        }
        else if (second == '/')
        {
            relative = relative.substr (2);
        }
        else
        {
            // A name that merely begins with a dot, such as ".config", ends the loop and is kept.
            break;
        }
    }

    return File (String (str (addTrailingSeparator (String (path))) + relative));
}

File File::getSiblingFile (const String& name) const
{
    return getParentDirectory().getChildFile (name);
}

File File::getParentDirectory() const
{
    return createFileWithoutCheckingPath (getPathUpToLastSlash());
}

// "/a/b" gives "/a", while "/a" and "/" both give "/", so the root is its own parent. A path
// without a slash comes back unchanged.
String File::getPathUpToLastSlash() const
{
    const std::string path = str (m_fullPath);
    const size_t i = path.rfind ('/');
    if (i == std::string::npos)
        return m_fullPath;
    if (i == 0)
        return String ("/");
    return String (path.substr (0, i));
}

String File::getFileName() const
{
    const std::string path = str (m_fullPath);
    const size_t i = path.rfind ('/');
    return i == std::string::npos ? m_fullPath : String (path.substr (i + 1));
}

// The dot must lie after the first character of the name: ".config" has no extension to remove and
// is returned whole, and dots in folder names are ignored.
String File::getFileNameWithoutExtension() const
{
    const std::string path = str (m_fullPath);
    const size_t slash = path.rfind ('/');
    const size_t s = slash == std::string::npos ? 0 : slash + 1;
    const size_t d = path.rfind ('.');
    if (d != std::string::npos && d > s)
        return String (path.substr (s, d - s));
    return String (path.substr (s));
}

// The result includes the dot. In "/a.b/c" the last dot precedes the last slash, so the extension
// is empty.
String File::getFileExtension() const
{
    const std::string path = str (m_fullPath);
    const size_t d = path.rfind ('.');
    const size_t slash = path.rfind ('/');
    if (d != std::string::npos && (slash == std::string::npos || d > slash))
        return String (path.substr (d));
    return {};
}

// Empty text asks whether there is no extension at all. A list such as "wav; aif" is tried piece
// by piece through recursion, so a trailing semicolon leaves an empty last piece, which a name
// without extension satisfies.
bool File::hasFileExtension (const String& possibleSuffixText) const
{
    const std::string suffix = str (possibleSuffixText);
    const std::string path = str (m_fullPath);

    if (suffix.empty())
    {
        const size_t d = path.rfind ('.');
        const size_t slash = path.rfind ('/');
        return d == std::string::npos || (slash != std::string::npos && d < slash);
    }

    const size_t semicolon = suffix.find (';');
    if (semicolon != std::string::npos)
    {
        std::string first = suffix.substr (0, semicolon);
        while (! first.empty() && (first.back() == ' ' || (first.back() >= 9 && first.back() <= 13)))
            first.pop_back();
        if (hasFileExtension (String (first)))
            return true;

        size_t rest = semicolon + 1;
        while (rest < suffix.size() && std::strchr (" \t\n\v\f\r", suffix[rest]) != nullptr)
            ++rest;
        return hasFileExtension (String (suffix.substr (rest)));
    }

    if (! endsWithIgnoreCase (path, suffix))
        return false;
    if (suffix[0] == '.')
        return true;

    // A suffix given without its dot must still follow one: "x.wav" has the extension "wav" but
    // "x.mywav" has not. For "x.wav" n is 2 and the byte before it is the dot.
    const size_t n = path.size() - suffix.size();
    return n >= 1 && path[n - 1] == '.';
}

// Only the last extension is replaced, so "x.tar.gz" with "zip" becomes "x.tar.zip". Empty text
// just removes it, and the dot is added when missing.
File File::withFileExtension (const String& extensionText) const
{
    if (m_fullPath.isEmpty())
        return {};

    std::string name = str (getFileName());
    const size_t d = name.rfind ('.');
    if (d != std::string::npos)
        name = name.substr (0, d);

    const std::string extension = str (extensionText);
    if (! extension.empty() && extension[0] != '.')
        name += '.';

    return getParentDirectory().getChildFile (String (name + extension));
}

// Climbs one parent at a time and compares whole paths, so "/ab/c" is not taken for a child of
// "/a". A parent that is no longer than the folder, yet differs from it, ends the search with
// false.
bool File::isAChildOf (const File& folder) const
{
    const std::string folderPath = str (folder.m_fullPath);
    if (folderPath.empty())
        return false;

    const std::string p = str (getPathUpToLastSlash());
    if (folderPath == p)
        return true;
    if (numCharacters (folderPath) >= numCharacters (p))
        return false;
    return getParentDirectory().isAChildOf (folder);
}

// Finds the last slash up to which both paths agree, climbs from the folder to that point with
// "../" and appends the rest of this path. "/a/b/c.txt" from "/a/d" agrees up to "/a/", leaves
// "d/" to climb, and gives "../b/c.txt".
String File::getRelativePathFrom (const File& folder) const
{
    std::string thisPath = str (m_fullPath);
    while (! thisPath.empty() && thisPath.back() == '/')
        thisPath.pop_back();

    // A file given as the starting point stands for its parent. The trailing slash makes the last
    // folder count as a level to climb.
    std::string dirPath = str (addTrailingSeparator (folder.existsAsFile() ? folder.getParentDirectory().m_fullPath : folder.m_fullPath));

    size_t i = 0, commonBytes = 0, thisMark = 0, dirMark = 0, equalCharacters = 0, commonCharacters = 0;
    while (i < thisPath.size() && i < dirPath.size() && thisPath[i] == dirPath[i])
    {
        if ((static_cast<unsigned char> (thisPath[i]) & 0xC0) != 0x80)
            ++equalCharacters;
        ++i;
        // The marks move only past a slash, because "/ab" and "/ac" share the bytes "/a" but no
        // folder of that name.
        if (thisPath[i - 1] == '/')
        {
            thisMark = dirMark = i;
            commonBytes = i;
            commonCharacters = equalCharacters;
        }
    }
    (void) commonBytes;
    (void) commonCharacters;

    // With nothing in common no relative path can be formed, so the full path is returned.
    if (equalCharacters == 0 || (equalCharacters == 1 && thisPath.size() > 1 && thisPath[1] == '/'))
        return m_fullPath;

    const long numUpDirectories = std::count (dirPath.begin() + static_cast<long> (dirMark), dirPath.end(), '/');
    std::string result;
    for (long n = 0; n < numUpDirectories; ++n)
        result += "../";
    result += thisPath.substr (thisMark);
    return String (result);
}

// Orders by raw bytes, so case matters and the order does not depend on the locale.
bool File::operator< (const File& other) const noexcept
{
    return std::strcmp (m_fullPath.toRawUTF8(), other.m_fullPath.toRawUTF8()) < 0;
}

namespace
{
    // Calls add(c) for each code point of UTF-8 text (a malformed sequence gives what its bits say).
    template <typename Add>
    void forEachCodePoint (const char* text, Add add) noexcept
    {
        const auto* p = reinterpret_cast<const unsigned char*> (text);
        while (*p != 0)
        {
            uint32_t c = *p++;
            // The lead byte tells how many bytes follow, and the mask keeps its payload bits: C3
            // A9 gives 3, then 3 * 64 + 41 = 233. The loop below stops at the first byte that is
            // not a continuation, so a cut-off sequence never runs past the terminator.
            int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
            if (extra > 0)
                c &= (0x3F >> extra);
            while (extra-- > 0 && (*p & 0xC0) == 0x80)
                c = (c << 6) | (*p++ & 0x3F);
            add (c);
        }
    }
} // namespace

// Multiplies by 31 and adds each code point: "/a" gives 47 * 31 + 97 = 1554. The sum is unsigned
// so that overflow wraps, which would be undefined for a signed int.
int File::hashCode() const noexcept
{
    uint32_t h = 0;
    forEachCodePoint (m_fullPath.toRawUTF8(), [&h] (uint32_t c) { h = h * 31 + c; });
    return static_cast<int> (h);
}

// The same scheme in 64 bits with factor 101, so "/a" gives 4844; the values are unrelated to
// those of hashCode.
int64_t File::hashCode64() const noexcept
{
    uint64_t h = 0;
    forEachCodePoint (m_fullPath.toRawUTF8(),
                      [&h] (uint32_t c) { h = h * 101 + static_cast<uint64_t> (static_cast<int64_t> (static_cast<int32_t> (c))); });
    return static_cast<int64_t> (h);
}

// Units are powers of 1024, and 1536 gives "1.5 KB". The unit is chosen before rounding, so
// 1048575 reads "1024.0 KB".
String File::descriptionOfSizeInBytes (long long bytes)
{
    char text[64];
    if (bytes == 1)
        return String ("1 byte");
    if (bytes < 1024)
        return String (std::to_string (bytes) + " bytes");
    if (bytes < 1048576)
        std::snprintf (text, sizeof (text), "%.1f KB", static_cast<double> (bytes) / 1024.0);
    else if (bytes < 1073741824)
        std::snprintf (text, sizeof (text), "%.1f MB", static_cast<double> (bytes) / 1048576.0);
    else
        std::snprintf (text, sizeof (text), "%.1f GB", static_cast<double> (bytes) / 1073741824.0);
    return String (text);
}

String File::createLegalPathName (const String& original)
{
    std::string s = str (original);
    std::string prefix;
    // A prefix such as "C:" is set aside because the colon is among the characters removed next;
    // it does not count towards the 1024 characters.
    if (s.size() > 1 && s[1] == ':')
    {
        prefix = s.substr (0, 2);
        s = s.substr (2);
    }
    s = removeCharacters (s, "\"#@,;:<>*^|?");
    return String (prefix + firstCharacters (s, 1024));
}

// Unlike createLegalPathName this removes both kinds of slash too, since the result is a single
// name.
String File::createLegalFileName (const String& original)
{
    std::string s = removeCharacters (str (original), "\"#@,;:<>*^|?\\/");
    const size_t maxLength = 128;
    const size_t len = numCharacters (s);

    if (len > maxLength)
    {
        const size_t dByte = s.rfind ('.');
        const size_t d = dByte == std::string::npos ? 0 : numCharacters (s.substr (0, dByte));
        // An extension of at most 11 characters with its dot survives the cut: 200 characters
        // ending in ".wav" keep the first 124 plus ".wav", 128 in all. A longer one is cut like
        // any other text.
        if (dByte != std::string::npos && d > (len > 12 ? len - 12 : 0))
            s = firstCharacters (s, maxLength - (len - d)) + s.substr (dByte);
        else
            s = firstCharacters (s, maxLength);
    }
    return String (s);
}
} // namespace ostrel
