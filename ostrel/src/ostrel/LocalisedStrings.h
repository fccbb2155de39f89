#pragma once

#include "HashMap.h"
#include "String.h"
#include "StringArray.h"

#include <vector>

namespace ostrel
{
class File;

/** A translation table: untranslated text → translated text, a language name, country codes,
    and an owned fallback table for lookups it cannot answer.

    Text format, one item per line (lines are trimmed; anything else is ignored):
        language: French
        countries: fr be ch
        "untranslated text" = "translated text"
    In the quoted texts \" \' \t \r \n stand for a quote, an apostrophe, a tab, CR and LF. */
class LocalisedStrings
{
public:
    /** An empty table filled from the text; the flag has no effect (keys always match exactly). */
    explicit LocalisedStrings (const String& fileContents, bool ignoreCaseOfKeys = false);
    /** The same with a file's content (a missing file gives an empty table). */
    LocalisedStrings (const File& fileToLoad, bool ignoreCaseOfKeys = false);
    LocalisedStrings (const LocalisedStrings& other);
    LocalisedStrings& operator= (const LocalisedStrings& other);
    ~LocalisedStrings();

    /** Parses the text and adds its entries, language and countries to this table. */
    void loadFromText (const String& fileContents, bool ignoreCaseOfKeys = false);

    /** The translation from this table or its fallback chain, or `resultIfNotFound`. */
    String translate (const String& text, const String& resultIfNotFound) const;
    String translate (const String& text) const { return translate (text, text); }

    /** Sets every entry of the other table here (replacing equal keys). */
    void addStrings (const LocalisedStrings& other);

    /** Takes ownership of the fallback table (null removes it). */
    void setFallback (LocalisedStrings* fallbackStrings);

    const String& getLanguageName() const noexcept { return m_languageName; }
    const StringArray& getCountryCodes() const noexcept { return m_countryCodes; }
    const HashMap<>& getMappings() const noexcept { return m_translations; }

    /** Makes the table the process's current translation; the library owns it from then on and
        deletes the one it replaces (null removes the current translation). */
    static void setCurrentMappings (LocalisedStrings* newTranslations);
    /** The current table (read without the lock: not while another thread may replace it). */
    static LocalisedStrings* getCurrentMappings() noexcept;
    static String translateWithCurrentMappings (const String& text);
    static String translateWithCurrentMappings (const char* text);

private:
    void copyFrom (const LocalisedStrings& other);

    String m_languageName;
    StringArray m_countryCodes;
    HashMap<> m_translations;
    LocalisedStrings* m_fallback = nullptr;
};

/** The current translation of the text, or `resultIfNotFound`. */
String translate (const String& text, const String& resultIfNotFound);
/** The current translation of the text, or the text itself. */
String translate (const String& text);
String translate (const char* text);
} // namespace ostrel
