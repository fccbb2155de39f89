#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ostrel
{
/** The library's text: zero-terminated UTF-8 in a reference-counted, copy-on-write holder.

    A String is one pointer to the text of a holder (a header with the reference count and the
    capacity, directly followed by the bytes); every empty String without a holder of its own
    points at one shared constant empty text. Holders are shared by copies and copied only when
    one of them changes. Counts change with plain increments: strings sharing a holder are
    changed by one thread at a time.

    This is the part of the text type that the convolution kit's messages need (construction
    from 8-bit text and integers, joining, reading the bytes); it grows with the library. */
class String
{
public:
    /** The empty text (no allocation). */
    String() noexcept;

    /** 8-bit text: each byte is one character 0-255 (bytes 0x80-0xFF become two UTF-8 bytes). Null gives the empty text. */
    String (const char* text);

    /** The bytes of a standard string, taken as UTF-8 up to its first zero byte. */
    String (const std::string& text);

    /** Decimal text of a number. */
    explicit String (int value);
    explicit String (unsigned int value);
    explicit String (long long value);
    explicit String (unsigned long long value);

    String (const String& other) noexcept;
    String (String&& other) noexcept;
    ~String();

    String& operator= (const String& other) noexcept;
    String& operator= (String&& other) noexcept;

    /** Appends the bytes as they are. */
    String& operator+= (const char* text);

    /** Appends the other text; an empty String becomes a copy of it (shares its holder). */
    String& operator+= (const String& other);

    /** Appends the decimal text of the number. */
    String& operator+= (int value);

    /** The zero-terminated UTF-8 bytes; never null. */
    const char* toRawUTF8() const noexcept { return m_text; }

    /** Number of text bytes before the terminator. */
    size_t getByteOffsetOfEnd() const noexcept;

    /** Number of characters. */
    int length() const noexcept;

    bool isEmpty() const noexcept { return *m_text == 0; }

    /** Holders sharing this text (the shared empty text reports 1073741824). */
    int getReferenceCount() const noexcept;

    /** The text as a standard string. */
    std::string toStdString() const { return std::string (m_text, getByteOffsetOfEnd()); }

    /** Exact byte comparison. */
    bool operator== (const String& other) const noexcept;
    bool operator== (const char* utf8) const noexcept;

private:
    void appendBytes (const char* bytes, size_t numBytes);

    char* m_text;
};

/** a followed by b. */
String operator+ (String a, const String& b);
/** a with b's bytes appended as they are. */
String operator+ (String a, const char* b);
/** String (a) (bytes as characters 0-255) followed by b. */
String operator+ (const char* a, const String& b);
} // namespace ostrel
