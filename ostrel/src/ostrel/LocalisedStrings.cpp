/*
 * Parses translation text into a table of quoted key and translation pairs, plus a language name
 * and country codes, and looks texts up in it. A lookup walks from a table through its chain of
 * owned fallback tables, and the caller's default is the last resort. One process-wide current
 * table, replaced and searched under a spin lock, serves the free translate functions. Install a
 * table there before expecting those functions to return anything but their default.
 */
#include "LocalisedStrings.h"

#include "File.h"
#include "SpinLock.h"

#include <string>

namespace ostrel
{
namespace
{
SpinLock currentMappingsLock;
// Owned by this pointer; null means that no table is installed.
LocalisedStrings* currentMappings = nullptr;

// Defined after the lock and the pointer, so it is destroyed before them and can still take the
// lock at exit.
struct CurrentMappingsDeleter
{
    ~CurrentMappingsDeleter() { LocalisedStrings::setCurrentMappings (nullptr); }
} currentMappingsDeleter;

bool isWhiteSpace (char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

std::string trimmed (const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && isWhiteSpace (s[a]))
        ++a;
    while (b > a && isWhiteSpace (s[b - 1]))
        --b;
    return s.substr (a, b - a);
}

// The keyword must be in lower case, since only the bytes of s are lowered.
bool startsWithIgnoreCase (const std::string& s, const char* keyword)
{
    for (size_t i = 0; keyword[i] != 0; ++i)
        if (i >= s.size() || std::tolower (static_cast<unsigned char> (s[i])) != keyword[i])
            return false;
    return true;
}

void replaceAll (std::string& s, const std::string& from, const std::string& to)
{
    // Stepping past the inserted text keeps a replacement from being searched again.
    for (size_t pos = 0; (pos = s.find (from, pos)) != std::string::npos; pos += to.size())
        s.replace (pos, from.size(), to);
}

std::string unescaped (std::string s)
{
    replaceAll (s, "\\\"", "\"");
    replaceAll (s, "\\'", "'");
    replaceAll (s, "\\t", "\t");
    replaceAll (s, "\\r", "\r");
    replaceAll (s, "\\n", "\n");
    return s;
}

/** Byte position of the first quote from p whose previous walked byte is not a backslash; the
    line's length when there is none. Quotes and backslashes are ASCII, so bytes and characters agree. */
size_t findCloseQuote (const std::string& line, size_t p)
{
    // Starting from 0 makes a quote at p itself count, whatever byte stands before p.
    char last = 0;
    for (; p < line.size(); ++p)
    {
        if (line[p] == '"' && last != '\\')
            return p;
        last = line[p];
    }
    return line.size();
}

} // namespace

LocalisedStrings::LocalisedStrings (const String& fileContents, bool ignoreCase)
{
    loadFromText (fileContents, ignoreCase);
}

LocalisedStrings::LocalisedStrings (const File& fileToLoad, bool ignoreCase)
{
    loadFromText (fileToLoad.loadFileAsString(), ignoreCase);
}

LocalisedStrings::LocalisedStrings (const LocalisedStrings& other)
{
    copyFrom (other);
}

LocalisedStrings& LocalisedStrings::operator= (const LocalisedStrings& other)
{
    if (this != &other)
        copyFrom (other);
    return *this;
}

LocalisedStrings::~LocalisedStrings()
{
    delete m_fallback;
}

void LocalisedStrings::copyFrom (const LocalisedStrings& other)
{
    m_languageName = other.m_languageName;
    m_countryCodes = other.m_countryCodes;
    m_translations = other.m_translations;
    // Copies the whole fallback chain before the old one is deleted: other may itself be part of
    // this table's chain, as when a table is assigned from its own fallback.
    LocalisedStrings* const fallbackCopy = other.m_fallback != nullptr ? new LocalisedStrings (*other.m_fallback) : nullptr;
    delete m_fallback;
    m_fallback = fallbackCopy;
}

void LocalisedStrings::loadFromText (const String& fileContents, bool)
{
    StringArray lines;
    lines.addLines (fileContents);

    for (const String& rawLine : lines)
    {
        const std::string line = trimmed (rawLine.toStdString());

        if (! line.empty() && line[0] == '"')
        {
            // For "Hello" = "Bonjour", k is 6, q1 is 10 and q2 is 18, giving the 5 bytes from 1
            // and the 7 bytes from 11.
            const size_t k = findCloseQuote (line, 1);
            const std::string key = unescaped (line.substr (1, k - 1));
            if (key.empty())
                continue;

            const size_t q1 = findCloseQuote (line, k + 1);
            const size_t q2 = findCloseQuote (line, q1 + 1);
            // With no opening quote q1 equals the line's length, and the check keeps substr from
            // throwing for a start beyond the end. A missing last quote lets the translation run
            // to the line's end.
            const std::string translation = q1 + 1 <= line.size() ? unescaped (line.substr (q1 + 1, q2 - q1 - 1)) : std::string();
            // An empty translation is not stored, so lookups go on to the fallback or the default.
            if (translation.empty())
                continue;

            // A key repeated later in the text replaces the earlier translation.
            m_translations.set (String (key), String (translation));
        }
        else if (startsWithIgnoreCase (line, "language:"))
        {
            m_languageName = String (trimmed (line.substr (9)));
        }
        else if (startsWithIgnoreCase (line, "countries:"))
        {
            m_countryCodes.addTokens (String (trimmed (line.substr (10))), " \n\r\t", "\"");
            m_countryCodes.trim();
            m_countryCodes.removeEmptyStrings (true);
        }
    }
}

// The nearest table holding the text wins; the match is exact.
String LocalisedStrings::translate (const String& text, const String& resultIfNotFound) const
{
    for (const LocalisedStrings* table = this; table != nullptr; table = table->m_fallback)
        if (auto* entry = table->m_translations.find (text))
            return entry->item.value;
    return resultIfNotFound;
}

// Entries of other win over equal keys here; its fallback chain, language and countries are not
// taken over.
void LocalisedStrings::addStrings (const LocalisedStrings& other)
{
    other.m_translations.forEach ([this] (const String& key, const String& value) { m_translations.set (key, value); });
}

// Takes ownership; null removes the fallback. Passing the present one again changes nothing, so it
// isn't deleted while still in use.
void LocalisedStrings::setFallback (LocalisedStrings* fallbackStrings)
{
    if (fallbackStrings != m_fallback)
    {
        delete m_fallback;
        m_fallback = fallbackStrings;
    }
}

void LocalisedStrings::setCurrentMappings (LocalisedStrings* newTranslations)
{
    // Deleting under the lock means no translate call is still searching the old table.
    GenericScopedLock<SpinLock> lock (currentMappingsLock);
    if (newTranslations != currentMappings)
    {
        delete currentMappings;
        currentMappings = newTranslations;
    }
}

// The table stays owned here, and the pointer dangles once another table is installed.
LocalisedStrings* LocalisedStrings::getCurrentMappings() noexcept
{
    return currentMappings;
}

// The qualifier is needed because an unqualified name would find the member translate first.
String LocalisedStrings::translateWithCurrentMappings (const String& text) { return ostrel::translate (text); }
String LocalisedStrings::translateWithCurrentMappings (const char* text) { return ostrel::translate (String (text)); }

String translate (const String& text, const String& resultIfNotFound)
{
    GenericScopedLock<SpinLock> lock (currentMappingsLock);
    if (currentMappings == nullptr)
        return resultIfNotFound;
    return currentMappings->translate (text, resultIfNotFound);
}

String translate (const String& text) { return translate (text, text); }
String translate (const char* text) { return translate (String (text)); }
} // namespace ostrel
