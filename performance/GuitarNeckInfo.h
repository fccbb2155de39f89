#pragma once

#include <array>
#include <cstdint>

/** One position on the neck: string 1 (highest) to 7 (lowest) and a fret.

    Four bytes: string (unsigned; 255 = no position), a reserved byte (always 0) and the
    fret (signed 16-bit; -1 with string 255). As one 32-bit value the string is in bits 0-7,
    the reserved byte in bits 8-15 and the fret in bits 16-31. */
struct StringFret
{
    static constexpr std::uint8_t noString = 255;   ///< string of the empty position
    static constexpr std::int16_t noFret = -1;       ///< fret of the empty position

    std::uint8_t string = noString;   ///< 1 to 7, or noString
    std::uint8_t reserved = 0;        ///< always 0
    std::int16_t fret = noFret;       ///< fret number, noFret for the empty position

    /** The empty position by default. */
    constexpr StringFret() noexcept = default;

    /** A position on a string. */
    constexpr StringFret (int stringNumber, int fretNumber) noexcept
        : string ((std::uint8_t) stringNumber), fret ((std::int16_t) fretNumber) {}

    /** The empty position (string 255, fret -1). */
    static constexpr StringFret none() noexcept { return {}; }

    /** True for the empty position. */
    constexpr bool isNone() const noexcept { return string == noString; }

    /** The position as one 32-bit value. */
    constexpr std::uint32_t toBits() const noexcept
    {
        return (std::uint32_t) string | ((std::uint32_t) reserved << 8) | ((std::uint32_t) (std::uint16_t) fret << 16);
    }

    /** A position from its 32-bit form. */
    static constexpr StringFret fromBits (std::uint32_t bits) noexcept
    {
        StringFret p;
        p.string = (std::uint8_t) (bits & 0xff);
        p.reserved = (std::uint8_t) ((bits >> 8) & 0xff);
        p.fret = (std::int16_t) (std::uint16_t) (bits >> 16);
        return p;
    }

    friend constexpr bool operator== (const StringFret&, const StringFret&) noexcept = default;
};

static_assert (sizeof (StringFret) == 4);
static_assert (StringFret::none().toBits() == 0xffff00ffu);

/** The constant description of the seven-string neck: standard tuning, frets 0 to 24, the
    lowest string optionally dropped two semitones (drop A).

    Every operation is static and reaches the one instance (a Singleton of priority 100, built
    at load or on first use); each is safe on any thread, the audio thread included: no
    allocation, no lock, at most seven strings scanned. Strings are 1 to 7, notes MIDI numbers. Tuning-dependent operations take
    the drop flag; it lowers string 7 only. */
class GuitarNeckInfo
{
public:
    static constexpr int numStrings = 7;    ///< strings 1 (E4) to 7 (B1)
    static constexpr int numFrets = 24;     ///< frets 0 to 24
    static constexpr int windowReach = 5;   ///< frets either side of a reference fret that a hand reaches
    static constexpr int dropSemitones = 2; ///< how far drop tuning lowers string 7

    /** The open note of a string (string 7: 35, or 33 with drop); 0 for a string outside 1 to 7. */
    static std::int16_t openNote (int string, bool drop) noexcept;

    /** The note at a fret of a string: open note + fret. */
    static std::int16_t noteAt (int string, int fret, bool drop) noexcept;

    /** The note of a position: noteAt of its string and fret. */
    static std::int16_t noteOf (const StringFret& position, bool drop) noexcept;

    /** Note minus the string's open note, unchecked: may be negative or above 24. */
    static std::int16_t fretOf (int string, int note, bool drop) noexcept;

    /** True when the note lies on the string: open note <= note <= open note + 24. */
    static bool isNoteOnString (int string, int note, bool drop) noexcept;

    /** True when some string plays the note inside the fret window of the reference fret,
        i.e. exactly when positionsOfNote finds a string instead of the default position. */
    static bool choosePosition (int referenceFret, int note, bool drop) noexcept;

    /** choosePosition walking the strings in the caller's order: 0 from string 7 down, any
        other value from string 1 up (the order in which the performance engine tries them).
        Whether some string passes does not depend on it. */
    static bool choosePosition (int referenceFret, int note, bool drop, int order) noexcept;

    /** The position of the note nearest the reference fret inside its window (ties go to the
        lower-pitched string), else the note's default position. */
    static StringFret positionsOfNote (int note, int referenceFret, bool drop) noexcept;

    /** The note's default position for the tuning; the empty position for notes that no
        string plays there (never a negative fret). */
    static StringFret defaultPosition (int note, bool drop) noexcept;

    /** Builds the tables; use the static operations instead. */
    GuitarNeckInfo() noexcept;

private:
    static const GuitarNeckInfo& instance() noexcept;

    std::array<StringFret, 128> m_defaults {};   // standard-tuning fret numbers, by note
    std::array<std::int16_t, 8> m_openNotes {};  // standard tuning, by string (index 0 unused)
};
