#pragma once

// Names holding each format character that SafeFileName rules on, for the tests of every area
// whose names go through it (preset, patch, loop and group names): the joiners and direction
// marks that Persian, Arabic, Indic and emoji text need are names; the characters that reorder
// or hide the text around them are not.

namespace gvn::test
{
struct FormatCharacterName
{
    const char* utf8;
    const char* character;
    bool accepted;
};

inline constexpr FormatCharacterName formatCharacterNames[] = {
    // "mi-khaham" in Persian: the non-joiner keeps the first letters apart.
    { "\xD9\x85\xDB\x8C\xE2\x80\x8C\xD8\xAE\xD9\x88\xD8\xA7\xD9\x87\xD9\x85", "U+200C", true },
    // A man singer emoji: man, joiner, microphone.
    { "Lead \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x8E\xA4", "U+200D", true },
    // An Arabic word, then a left-to-right mark so that "-7" follows it.
    { "\xD8\xB9\xD9\x88\xD8\xAF\xE2\x80\x8E-7", "U+200E", true },
    { "Riff 7\xE2\x80\x8F \xD8\xB9\xD9\x88\xD8\xAF", "U+200F", true },
    { "\xD8\xB9\xD9\x88\xD8\xAF\xD8\x9C-7", "U+061C", true },
    { "Le\xE2\x80\x8B" "ad", "U+200B", false },
    { "a\xE2\x80\xAA" "b", "U+202A", false },
    { "a\xE2\x80\xAB" "b", "U+202B", false },
    { "a\xE2\x80\xAC" "b", "U+202C", false },
    { "a\xE2\x80\xAD" "b", "U+202D", false },
    { "Lead\xE2\x80\xAEXFnvg.exe", "U+202E", false },   // shows as "Lead" + "exe.gvnFX"
    { "a\xE2\x81\xA6" "b", "U+2066", false },
    { "a\xE2\x81\xA7" "b", "U+2067", false },
    { "a\xE2\x81\xA8" "b", "U+2068", false },
    { "a\xE2\x81\xA9" "b", "U+2069", false },
    { "line\xE2\x80\xA8" "break", "U+2028", false },
    { "para\xE2\x80\xA9" "break", "U+2029", false },
    { "\xEF\xBB\xBFLead", "U+FEFF", false },
};
} // namespace gvn::test
