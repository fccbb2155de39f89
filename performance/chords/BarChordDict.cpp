#include "BarChordDict.h"

#include "UserDataFolder.h"

namespace
{
constexpr bool isBlankChar (char c) noexcept
{
    return c == ' ' || (c >= 9 && c <= 13);
}

bool isBlankLine (std::string_view line) noexcept
{
    for (char c : line)
        if (! isBlankChar (c))
            return false;
    return true;
}

/** A piece read as a leading decimal integer with optional sign after optional blanks; no digits
    reads 0. Values beyond a billion saturate, which every range check refuses. */
long readNumber (std::string_view piece) noexcept
{
    size_t i = 0;
    while (i < piece.size() && isBlankChar (piece[i]))
        ++i;

    bool negative = false;
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-'))
        negative = piece[i++] == '-';

    long value = 0;
    for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i)
        value = std::min (value * 10 + (piece[i] - '0'), 1000000000L);

    return negative ? -value : value;
}

/** The numbers of a comma-separated text; empty or blank pieces are skipped. Keeps at most
    `capacity` numbers but counts them all. */
template <size_t capacity>
int readNumbers (std::string_view text, std::array<long, capacity>& numbers) noexcept
{
    int count = 0;
    size_t start = 0;
    while (start <= text.size())
    {
        const auto comma = text.find (',', start);
        const auto end = comma == std::string_view::npos ? text.size() : comma;
        const auto piece = text.substr (start, end - start);

        if (! isBlankLine (piece))
        {
            if (count < (int) capacity)
                numbers[(size_t) count] = readNumber (piece);
            ++count;
        }

        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return count;
}

/** The text after `marker` (searched from `from`) up to `terminator` or the end of the line. */
std::string_view sectionAfter (std::string_view line, size_t from, std::string_view marker, std::string_view terminator) noexcept
{
    const auto start = line.find (marker, from);
    if (start == std::string_view::npos)
        return {};

    const auto textStart = start + marker.size();
    const auto end = line.find (terminator, textStart);
    return line.substr (textStart, (end == std::string_view::npos ? line.size() : end) - textStart);
}
} // namespace

BarChordDict::BarChordDict() : BarChordDict (EmptyTag {})
{
    loadChordsMapping (UserDataFolder::root(), ChordFileNotifier::current(), ChordResources::defaultMapping());
}

BarChordDict::BarChordDict (EmptyTag) : m_cells ((size_t) numCells, noChord) {}

void BarChordDict::clear()
{
    std::fill (m_cells.begin(), m_cells.end(), noChord);
    m_records.clear();
}

BarChordDict::Damage BarChordDict::parseLine (std::string_view line, ChordRecord& record)
{
    for (std::string_view marker : { "=", " f1:", " f2:", " f3:", ",", ";" })
        if (line.find (marker) == std::string_view::npos)
            return Damage::missingMarker;

    const auto equals = line.find ('=');
    const auto f1 = line.find (" f1:", equals + 1);
    if (f1 == std::string_view::npos)
        return Damage::missingMarker;

    record.name.clear();
    for (char c : line.substr (0, equals))
        if (c != '_')
            record.name += c;
    if (record.name.empty())
        return Damage::emptyName;

    const std::array<std::string_view, numFingerings> fingeringTexts {
        sectionAfter (line, equals + 1, "f1:", " f2:"),
        sectionAfter (line, equals + 1, "f2:", " f3:"),
        sectionAfter (line, equals + 1, "f3:", ";"),
    };

    for (size_t f = 0; f < fingeringTexts.size(); ++f)
    {
        const auto text = fingeringTexts[f];
        if (text.find (',') == std::string_view::npos)
            return Damage::fingeringNoComma;

        std::array<long, 6> frets {};
        if (readNumbers (text, frets) != 6)
            return Damage::fingeringCount;

        auto& fingering = record.fingerings[f];
        fingering.frets.fill (notPlayed);
        for (size_t i = 0; i < frets.size(); ++i)
        {
            if (frets[i] > maxFret)
                return Damage::fretTooHigh;
            fingering.frets[6 - i] = (std::int16_t) frets[i];   // the file lists strings 6 down to 1
        }
    }

    std::array<long, 5> notes {};
    const int numNotes = readNumbers (line.substr (equals + 1, f1 - (equals + 1)), notes);
    if (numNotes <= 2 || numNotes > 5)
        return Damage::noteCount;

    for (int i = 0; i < numNotes; ++i)
        if (notes[(size_t) i] > maxNote)
            return Damage::noteTooHigh;

    // The key must address a cell: the bass a pitch class, every other note at or above it.
    // A note an octave or more above the bass folds into the bass's octave, so a root-fifth-
    // octave shape ("0,7,12") is found by the keys that play it.
    const long bass = notes[0];
    if (bass < 0 || bass >= numDigitValues)
        return Damage::bassOutOfRange;

    record.key = {};
    record.key[0] = (std::uint8_t) bass;
    for (int i = 1; i < numNotes; ++i)
    {
        const long interval = notes[(size_t) i] - bass;
        if (interval < 0)
            return Damage::noteBelowBass;
        record.key[(size_t) i] = (std::uint8_t) (interval % numDigitValues);
    }

    return Damage::none;
}

BarChordDict::ParseResult BarChordDict::parseText (std::string_view text)
{
    clear();

    ParseResult result;
    result.blankOnly = true;
    int lineNumber = 0;
    size_t start = 0;

    while (start < text.size())
    {
        auto end = text.find_first_of ("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();

        const auto line = text.substr (start, end - start);
        ++lineNumber;

        // A CR LF pair ends one line.
        start = end + 1;
        if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;

        if (isBlankLine (line))
            continue;

        result.blankOnly = false;

        ChordRecord record;
        auto damage = parseLine (line, record);
        if (damage == Damage::none && numRecords() >= maxRecords)
            damage = Damage::tooManyRecords;

        if (damage != Damage::none)
        {
            result.damage = damage;
            result.damagedLine = lineNumber;
            return result;
        }

        addRecord (std::move (record));
    }

    return result;
}

void BarChordDict::addRecord (ChordRecord&& record)
{
    const auto number = numRecords();
    // A cell holds a signed 16-bit record number; later records than that cannot be reached, and
    // they leave the cell to the earlier record instead of overwriting it with a wrapped number.
    if (number <= 32767)
        m_cells[(size_t) cellIndex (record.key)] = (std::int16_t) number;
    m_records.push_back (std::move (record));
}

const BarChordDict::ChordRecord* BarChordDict::find (const Key& key) const noexcept
{
    for (auto digit : key)
        if (digit >= numDigitValues)
            return nullptr;

    const auto number = cellOf (key);
    if (number < 0 || number >= numRecords())
        return nullptr;
    return &m_records[(size_t) number];
}
