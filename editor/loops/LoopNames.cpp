/*
 * Builds and parses the names that carry a group's rating and a loop's rating and tempo. The
 * parsers split at spaces and read the values from the last pieces, and whatever stands before
 * them is the name, spaces included. Names built here therefore parse back to the same name.
 */
#include "LoopNames.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace LoopNames
{
namespace
{
/** The C locale, so that tempo texts read and print with '.' whatever the process locale is. */
locale_t cLocale() noexcept
{
    // Created once on first use and kept for the life of the process.
    static const locale_t c = ::newlocale (LC_ALL_MASK, "C", (locale_t) 0);
    return c;
}
} // namespace

bool isAcceptedTempo (float bpm) noexcept
{
    return std::isfinite (bpm) && bpm >= minTempo && bpm <= maxTempo;
}

float tempoForNewLoop (double hostTempo) noexcept
{
    // A host tempo that is not finite or out of range, such as 0, gives 120.
    const auto bpm = (float) hostTempo;
    return std::isfinite (hostTempo) && isAcceptedTempo (bpm) ? bpm : 120.0f;
}

juce::String formatTempo (float bpm)
{
    char text[64];
    // At most six significant digits and no trailing zeros: 120 gives "120", 92.5 gives "92.5" and
    // 123.4567 gives "123.457".
    const auto result = std::to_chars (text, text + sizeof (text), (double) bpm, std::chars_format::general, 6);
    return juce::String (text, (size_t) (result.ptr - text));
}

juce::StringArray split (const juce::String& name)
{
    // Empty pieces are kept, so joining with single spaces restores the text: two spaces between
    // "a" and "b" give "a", "" and "b".
    juce::StringArray pieces;
    int start = 0;
    for (;;)
    {
        const auto space = name.indexOfChar (start, ' ');
        if (space < 0)
        {
            pieces.add (name.substring (start));
            return pieces;
        }
        pieces.add (name.substring (start, space));
        start = space + 1;
    }
}

std::optional<std::int8_t> readRating (const juce::String& piece, const char* word)
{
    if (! piece.startsWith (word))
        return std::nullopt;

    const auto rest = piece.substring ((int) std::strlen (word)).toStdString();
    char* end = nullptr;
    // Base 0 also accepts hex and octal, so "010" reads as 8. Text after the number is ignored.
    const long value = std::strtol (rest.c_str(), &end, 0);
    if (end == rest.c_str())
        return std::nullopt;
    // Only the low 8 bits count, taken as signed: 300 becomes 44 and 200 becomes -56.
    return (std::int8_t) (std::uint8_t) ((unsigned long) value & 0xFFu);
}

std::optional<float> readTempo (const juce::String& piece)
{
    if (! piece.startsWith ("bpm"))
        return std::nullopt;

    const auto rest = piece.substring (3).toStdString();
    char* end = nullptr;
    // Parsing stops at the first character that does not fit, so "92.5.gvnloop" gives 92.5 and the
    // extension is not checked here.
    const float value = ::strtof_l (rest.c_str(), &end, cLocale());
    if (end == rest.c_str())
        return std::nullopt;
    return value;
}

juce::String groupFolderName (const juce::String& name, std::int8_t stars)
{
    return name + " star" + juce::String ((int) stars);
}

juce::String loopFileName (const juce::String& name, std::int8_t stars, float bpm)
{
    return name + " star" + juce::String ((int) stars) + " bpm" + formatTempo (bpm) + loopExtension;
}

std::optional<ParsedGroup> parseGroupFolder (const juce::String& folderName)
{
    auto pieces = split (folderName);
    if (pieces.size() < 2)
        return std::nullopt;

    const auto stars = readRating (pieces[pieces.size() - 1]);
    if (! stars)
        return std::nullopt;

    pieces.removeRange (pieces.size() - 1, 1);
    return ParsedGroup { pieces.joinIntoString (" "), *stars };
}

std::optional<ParsedLoop> parseLoopFile (const juce::String& fileName)
{
    auto pieces = split (fileName);
    if (pieces.size() < 3)
        return std::nullopt;

    const auto stars = readRating (pieces[pieces.size() - 2]);
    const auto bpm = readTempo (pieces[pieces.size() - 1]);
    if (! stars || ! bpm || ! isAcceptedTempo (*bpm))
        return std::nullopt;

    // "My Beat star3 bpm120.gvnloop" has four pieces; dropping the last two leaves "My Beat".
    pieces.removeRange (pieces.size() - 2, 2);
    return ParsedLoop { pieces.joinIntoString (" "), *stars, *bpm };
}
} // namespace LoopNames
