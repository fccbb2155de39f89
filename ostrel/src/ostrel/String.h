#pragma once

#include "CharPointer.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ostrel
{
class String;

/** Borrowed zero-terminated UTF-8 text: the text must outlive the reference (one made from a
    String is valid while that string lives unchanged). The default reference is the empty text. */
class StringRef
{
public:
    StringRef() noexcept;
    StringRef (const char* utf8) noexcept;
    StringRef (CharPointer_UTF8 utf8) noexcept : text (utf8) {}
    StringRef (const String& string) noexcept;
    StringRef (const std::string&) = delete; // would dangle: make a String first

    const char* data() const noexcept { return text.getAddress(); }
    bool isEmpty() const noexcept { return text.isEmpty(); }
    bool isNotEmpty() const noexcept { return ! text.isEmpty(); }
    int length() const noexcept { return static_cast<int> (text.length()); }
    wchar_t operator[] (int index) const noexcept { return text[index]; }

    bool operator== (const char* other) const noexcept;
    bool operator== (const String& other) const noexcept;
    bool operator!= (const char* other) const noexcept { return ! operator== (other); }

    CharPointer_UTF8 text;
};

/** The line break a String appends for `<< newLine`: carriage return and line feed. */
struct NewLine
{
    const char* getDefault() const noexcept { return "\r\n"; }
};
extern const NewLine newLine;

/** The holder of a String's text: a header (the reference count, minus one, and the capacity in
    bytes) directly followed by the text. These operations take and return text pointers. */
struct StringHolder
{
    /** A new holder of capacity numBytes rounded up to 4, count 0, first byte zero. */
    static char* createUninitialisedBytes (size_t numBytes);
    /** A holder that the caller alone owns with capacity >= numBytes, keeping the old text area. */
    static char* makeUniqueWithByteSize (char* text, size_t numBytes);
    static void retain (char* text) noexcept;
    static void release (char* text) noexcept;
    static size_t getAllocatedNumBytes (const char* text) noexcept;
    /** The one constant empty text. */
    static char* emptyText() noexcept;
};

/** The library's text: zero-terminated UTF-8 in a reference-counted, copy-on-write holder.

    A String is one pointer to the text of a holder; every empty String without a holder of its
    own points at one shared constant empty text. Holders are shared by copies and copied only
    when one of them changes. Counts change with plain increments: strings sharing a holder are
    copied, assigned, changed or destroyed by one thread at a time (reading them from several
    threads is fine). Positions, lengths and search results count characters, not bytes; a
    search that finds nothing gives -1; white space is the bytes 9 to 13 and 32. */
class String
{
public:
    //==========================================================================================
    // Storage and construction

    /** The empty text (no allocation). */
    String() noexcept;

    /** 8-bit text: each byte is one character 0-255 (bytes 0x80-0xFF become two UTF-8 bytes). Null gives the empty text. */
    String (const char* text);
    /** As above, stopping after maxChars bytes. */
    String (const char* text, size_t maxChars);
    String (CharPointer_ASCII text);
    /** 32-bit text: each unit one code point. */
    String (const wchar_t* text);
    String (const wchar_t* text, size_t maxChars);
    String (CharPointer_UTF32 text);
    String (CharPointer_UTF32 text, size_t maxChars);
    String (CharPointer_UTF32 start, CharPointer_UTF32 end);
    /** UTF-8 bytes copied as they are. */
    String (CharPointer_UTF8 text);
    /** At most maxChars characters, decoded and encoded again. */
    String (CharPointer_UTF8 text, size_t maxChars);
    /** The bytes between the two cursors, as they are (a holder of its own even when none). */
    String (CharPointer_UTF8 start, CharPointer_UTF8 end);
    String (CharPointer_UTF16 text);
    String (CharPointer_UTF16 text, size_t maxChars);
    String (CharPointer_UTF16 start, CharPointer_UTF16 end);
    /** The bytes of a standard string, decoded as UTF-8 up to its first zero character. */
    String (const std::string& text);

    /** Selects the constructor that only reserves storage. */
    struct PreallocationBytes
    {
        explicit PreallocationBytes (size_t numBytes) noexcept : numBytes (numBytes) {}
        size_t numBytes;
    };
    /** An empty text in a holder of its own with room for numBytes bytes and the terminator. */
    explicit String (const PreallocationBytes& bytes);

    /** Decimal text of a number. */
    explicit String (int value);
    explicit String (unsigned int value);
    explicit String (short value);
    explicit String (unsigned short value);
    explicit String (long long value);
    explicit String (unsigned long long value);
    explicit String (long value) : String (static_cast<long long> (value)) {}
    explicit String (unsigned long value) : String (static_cast<unsigned long long> (value)) {}
    /** The general form with 6 significant digits (printf's %g). */
    explicit String (double value);
    explicit String (float value);
    /** 1 to 6 places: that many digits after the point (for |value| < 1e20); otherwise the
        general form with that many significant digits (6 for 0 or less). */
    String (double value, int numberOfDecimalPlaces);
    String (float value, int numberOfDecimalPlaces);

    String (const String& other) noexcept;
    String (String&& other) noexcept;
    ~String();

    String& operator= (const String& other) noexcept;
    /** Swaps the two texts: the source afterwards holds this string's previous text. */
    String& operator= (String&& other) noexcept;

    void swapWith (String& other) noexcept;
    void clear() noexcept;

    /** One character as a String (always a holder of its own). */
    static String charToString (wchar_t character);

    /** One process-wide empty String. */
    static const String& empty() noexcept;

    /** Makes the holder unshared with room for numBytes bytes and the terminator; the text stays. */
    void preallocateBytes (size_t numBytes);

    /** Strings sharing this holder (the shared empty text reports 1073741824). */
    int getReferenceCount() const noexcept;

    //==========================================================================================
    // Accessors and encodings

    bool isEmpty() const noexcept { return *m_text.getAddress() == 0; }
    bool isNotEmpty() const noexcept { return ! isEmpty(); }
    /** Number of characters. */
    int length() const noexcept;
    /** Number of text bytes before the terminator. */
    size_t getByteOffsetOfEnd() const noexcept;
    /** The character at a character index (0 at index length()). */
    wchar_t operator[] (int index) const noexcept;

    CharPointer_UTF8 getCharPointer() const noexcept { return m_text; }
    CharPointer_UTF8 toUTF8() const noexcept { return m_text; }
    /** The zero-terminated UTF-8 bytes; never null. */
    const char* toRawUTF8() const noexcept { return m_text.getAddress(); }
    std::string toStdString() const;

    /** UTF-16 text kept in this string's own storage after the UTF-8 text (valid until the
        string changes or is converted again). Makes the storage unshared. */
    CharPointer_UTF16 toUTF16() const;
    /** 32-bit text kept likewise. */
    CharPointer_UTF32 toUTF32() const;
    const wchar_t* toWideCharPointer() const { return toUTF32().getAddress(); }

    /** Bytes of the characters encoded as UTF-8, without the terminator. */
    size_t getNumBytesAsUTF8() const noexcept;
    /** Copies whole characters and a terminator into dest (at most maxBytes bytes); returns the
        bytes written, or, for a null dest, the bytes the whole text needs. */
    size_t copyToUTF8 (char* dest, size_t maxBytes) const noexcept;
    size_t copyToUTF16 (char16_t* dest, size_t maxBytes) const noexcept;
    size_t copyToUTF32 (wchar_t* dest, size_t maxBytes) const noexcept;

    /** size bytes as they are (zero bytes included); a negative size reads to the terminator. */
    static String fromUTF8 (const char* buffer, int size = -1);
    /** Text from raw bytes: UTF-16 after a byte-order mark, otherwise UTF-8 (a leading BOM skipped). */
    static String createStringFromData (const void* data, int size);

    //==========================================================================================
    // Comparison and hashing

    int hashCode() const noexcept;
    int64_t hashCode64() const noexcept;
    size_t hash() const noexcept;

    /** -1, 0 or 1 by code points (a prefix sorts first). */
    int compare (const String& other) const noexcept;
    int compare (const char* utf8) const noexcept;
    int compare (const wchar_t* other) const noexcept;
    /** strcasecmp on the bytes: ASCII letters fold, every other byte must match. */
    int compareIgnoreCase (const String& other) const noexcept;
    /** Natural order: numbers by value, case folded, white-space runs and leading white space ignored. */
    int compareNatural (StringRef other) const noexcept;

    bool equalsIgnoreCase (const String& other) const noexcept;
    bool equalsIgnoreCase (const char* other) const noexcept;
    bool equalsIgnoreCase (StringRef other) const noexcept;
    bool equalsIgnoreCase (const wchar_t* other) const noexcept;

    //==========================================================================================
    // Appending

    /** The bytes up to the terminator, as they are. */
    void appendCharPointer (CharPointer_UTF8 text);
    /** The bytes between the cursors, as they are. */
    void appendCharPointer (CharPointer_UTF8 start, CharPointer_UTF8 end);
    /** At most maxCharsToTake characters of text. */
    void append (const String& text, size_t maxCharsToTake);
    /** Up to maxChars 32-bit characters (or up to a zero), UTF-8 encoded; null appends nothing. */
    void appendWideChars (const wchar_t* text, size_t maxChars = static_cast<size_t> (-1));

    /** Appends the bytes as they are. */
    String& operator+= (const char* text);
    String& operator+= (const wchar_t* text);
    /** Appends the other text; an empty String becomes a copy of it (shares its holder). */
    String& operator+= (const String& other);
    String& operator+= (StringRef other);
    /** One byte as it is; zero appends nothing. */
    String& operator+= (char character);
    /** One character, UTF-8 encoded; zero appends nothing. */
    String& operator+= (wchar_t character);
    /** Decimal text of the number. */
    String& operator+= (int value);
    String& operator+= (long long value);

    //==========================================================================================
    // Searching

    int indexOfChar (wchar_t character) const noexcept;
    int indexOfChar (int startIndex, wchar_t character) const noexcept;
    int lastIndexOfChar (wchar_t character) const noexcept;
    bool containsChar (wchar_t character) const noexcept;
    int indexOfAnyOf (StringRef chars, int startIndex = 0, bool ignoreCase = false) const noexcept;
    int lastIndexOfAnyOf (StringRef chars, bool ignoreCase = false) const noexcept;
    int indexOf (StringRef other) const noexcept;
    int indexOf (int startIndex, StringRef other) const noexcept;
    int indexOfIgnoreCase (StringRef other) const noexcept;
    int indexOfIgnoreCase (int startIndex, StringRef other) const noexcept;
    int lastIndexOf (StringRef other) const noexcept;
    int lastIndexOfIgnoreCase (StringRef other) const noexcept;
    bool contains (StringRef other) const noexcept;
    bool containsIgnoreCase (StringRef other) const noexcept;
    int indexOfWholeWord (StringRef word) const noexcept;
    int indexOfWholeWordIgnoreCase (StringRef word) const noexcept;
    bool containsWholeWord (StringRef word) const noexcept;
    bool containsWholeWordIgnoreCase (StringRef word) const noexcept;

    //==========================================================================================
    // Slicing and trimming

    String substring (int start, int end) const;
    String substring (int start) const;
    String dropLastCharacters (int count) const;
    String getLastCharacters (int count) const;
    String fromFirstOccurrenceOf (StringRef sub, bool includeSub, bool ignoreCase) const;
    String fromLastOccurrenceOf (StringRef sub, bool includeSub, bool ignoreCase) const;
    String upToFirstOccurrenceOf (StringRef sub, bool includeSub, bool ignoreCase) const;
    String upToLastOccurrenceOf (StringRef sub, bool includeSub, bool ignoreCase) const;
    String trim() const;
    String trimStart() const;
    String trimEnd() const;
    String trimCharactersAtStart (StringRef chars) const;
    String trimCharactersAtEnd (StringRef chars) const;
    String initialSectionContainingOnly (StringRef permitted) const;
    String initialSectionNotContaining (StringRef stops) const;
    String unquoted() const;

    //==========================================================================================
    // Editing

    static String repeatedString (StringRef text, int count);
    String paddedLeft (wchar_t fill, int minLength) const;
    String paddedRight (wchar_t fill, int minLength) const;
    String replaceSection (int index, int count, StringRef insertion) const;
    String replace (StringRef target, StringRef insertion, bool ignoreCase = false) const;
    String replaceCharacter (wchar_t target, wchar_t replacement) const;
    String replaceCharacters (StringRef targets, StringRef replacements) const;
    String retainCharacters (StringRef keep) const;
    String removeCharacters (StringRef drop) const;
    String toUpperCase() const;
    String toLowerCase() const;
    String quoted (wchar_t quote = '"') const;
    /** The text vswprintf makes of the wide format (up to 65536 characters; else empty). */
    static String formatted (String format, ...);

    //==========================================================================================
    // Tests and wildcards

    bool startsWith (StringRef other) const noexcept;
    bool startsWithIgnoreCase (StringRef other) const noexcept;
    bool startsWithChar (wchar_t character) const noexcept;
    bool endsWith (StringRef other) const noexcept;
    bool endsWithIgnoreCase (StringRef other) const noexcept;
    bool endsWithChar (wchar_t character) const noexcept;
    wchar_t getLastCharacter() const noexcept;
    bool containsOnly (StringRef chars) const noexcept;
    bool containsAnyOf (StringRef chars) const noexcept;
    bool containsNonWhitespaceChars() const noexcept;
    bool isQuotedString() const;
    /** '*' any run (a run of stars is one star), '?' one character, anything else itself; the
        whole string must match. Linear in the pattern times the text, never exponential. */
    bool matchesWildcard (StringRef wildcard, bool ignoreCase) const noexcept;

    //==========================================================================================
    // Numeric values and hexadecimal text

    int getIntValue() const noexcept;
    int64_t getLargeIntValue() const noexcept;
    double getDoubleValue() const noexcept;
    float getFloatValue() const noexcept;
    int getTrailingIntValue() const noexcept;
    uint32_t getHexValue32() const noexcept;
    uint64_t getHexValue64() const noexcept;
    static String toHexString (int number);
    static String toHexString (long long number);
    static String toHexString (short number);
    static String toHexString (const void* data, int size, int groupSize = 1);

private:
    friend class StringBuilder;
    struct FromHolder
    {
    };
    String (FromHolder, char* holderText) noexcept : m_text (holderText) {}
    void appendBytes (const char* bytes, size_t numBytes);
    char* writableText() const noexcept { return m_text.getAddress(); }

    CharPointer_UTF8 m_text;
};

/** Builds a String character by character in storage that starts as large as a source's and
    grows by a sixteenth (at least 8 bytes) when full. */
class StringBuilder
{
public:
    explicit StringBuilder (const String& source);
    StringBuilder (size_t initialBytes, int);

    /** Appends one character; 0 writes the terminator. */
    void write (wchar_t character);
    /** Terminates and hands out the result. */
    String finish();

private:
    String m_result;
    size_t m_capacity;
    size_t m_bytesWritten = 0;
};

bool operator== (const String& a, const String& b) noexcept;
bool operator!= (const String& a, const String& b) noexcept;
bool operator== (const String& a, const char* utf8) noexcept;
bool operator!= (const String& a, const char* utf8) noexcept;
bool operator== (const String& a, StringRef b) noexcept;
bool operator!= (const String& a, StringRef b) noexcept;
bool operator== (const String& a, CharPointer_UTF8 b) noexcept;
bool operator!= (const String& a, CharPointer_UTF8 b) noexcept;
bool operator== (const String& a, const wchar_t* b) noexcept;
bool operator!= (const String& a, const wchar_t* b) noexcept;
bool operator== (const String& a, CharPointer_UTF32 b) noexcept;
bool operator!= (const String& a, CharPointer_UTF32 b) noexcept;
bool operator== (const String& a, CharPointer_UTF16 b) noexcept;
bool operator!= (const String& a, CharPointer_UTF16 b) noexcept;
bool operator< (const String& a, const String& b) noexcept;
bool operator> (const String& a, const String& b) noexcept;
bool operator<= (const String& a, const String& b) noexcept;
bool operator>= (const String& a, const String& b) noexcept;

/** a followed by b. */
String operator+ (String a, const String& b);
/** a with b's bytes appended as they are. */
String operator+ (String a, const char* b);
String operator+ (String a, const wchar_t* b);
String operator+ (String a, wchar_t b);
String operator+ (String a, char b);
/** String (a) (bytes as characters 0-255) followed by b. */
String operator+ (const char* a, const String& b);
String operator+ (const wchar_t* a, const String& b);
String operator+ (char a, const String& b);
String operator+ (wchar_t a, const String& b);

String& operator<< (String& s, char c);
String& operator<< (String& s, wchar_t c);
String& operator<< (String& s, const char* text);
String& operator<< (String& s, const wchar_t* text);
String& operator<< (String& s, const String& text);
String& operator<< (String& s, StringRef text);
String& operator<< (String& s, int value);
String& operator<< (String& s, short value);
/** The value's low 32 bits as an int. */
String& operator<< (String& s, long value);
String& operator<< (String& s, float value);
String& operator<< (String& s, double value);
/** Carriage return and line feed. */
String& operator<< (String& s, const NewLine&);

/** Integer and floating-point text written into caller arrays (no allocation). */
namespace NumberToStringConverters
{
    /** Writes the terminator at end - 1 and the digits (and '-') before it; returns the first character. */
    char* numberToString (char* end, long long value) noexcept;
    char* numberToString (char* end, unsigned long long value) noexcept;
    char* numberToString (char* end, int value) noexcept;
    char* numberToString (char* end, unsigned int value) noexcept;

    /** The text of n in buffer (numChars long, 48 at every call site); len gets its length. */
    char* doubleToString (char* buffer, int numChars, double n, int numDecPlaces, size_t& len) noexcept;
} // namespace NumberToStringConverters
} // namespace ostrel

template <>
struct std::hash<ostrel::String>
{
    size_t operator() (const ostrel::String& s) const noexcept { return s.hash(); }
};
