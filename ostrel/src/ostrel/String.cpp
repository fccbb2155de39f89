#include "String.h"

#include <atomic>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace ostrel
{
namespace
{
    struct StringHolder
    {
        int32_t refCount;
        size_t allocatedNumBytes;
        char text[1];
    };

    constexpr int32_t emptyRefCount = 0x3FFFFFFF;

    // The one constant empty text; never counted, written or freed.
    const StringHolder emptyHolder { emptyRefCount, 1, { 0 } };

    char* emptyText() noexcept { return const_cast<char*> (emptyHolder.text); }

    StringHolder* holderOf (const char* text) noexcept
    {
        return reinterpret_cast<StringHolder*> (const_cast<char*> (text) - offsetof (StringHolder, text));
    }

    size_t roundUpTo4 (size_t n) noexcept { return (n + 3) & ~static_cast<size_t> (3); }

    // A holder of capacity numBytes rounded up to 4, reference count 0, first byte zero.
    char* createUninitialisedBytes (size_t numBytes)
    {
        const size_t capacity = roundUpTo4 (numBytes);
        auto* h = reinterpret_cast<StringHolder*> (new char[offsetof (StringHolder, text) + capacity]);
        std::atomic_ref<int32_t> (h->refCount).store (0);
        h->allocatedNumBytes = capacity;
        h->text[0] = 0;
        return h->text;
    }

    void retain (char* text) noexcept
    {
        if (text != emptyText())
            ++holderOf (text)->refCount;
    }

    void release (char* text) noexcept
    {
        if (text == emptyText())
            return;

        StringHolder* h = holderOf (text);
        if (h->refCount-- == 0)
            delete[] reinterpret_cast<char*> (h);
    }

    // A holder that the caller alone owns, with capacity >= numBytes; the old text is kept.
    char* makeUniqueWithByteSize (char* text, size_t numBytes)
    {
        if (text == emptyText())
            return createUninitialisedBytes (numBytes);

        StringHolder* h = holderOf (text);
        if (h->allocatedNumBytes >= numBytes && h->refCount <= 0)
            return text;

        char* fresh = createUninitialisedBytes (h->allocatedNumBytes > numBytes ? h->allocatedNumBytes : numBytes);
        std::memcpy (fresh, text, h->allocatedNumBytes);
        release (text);
        return fresh;
    }

    // Integer digits written backwards ending before end; returns the first character.
    template <typename Unsigned>
    char* writeDigits (char* end, Unsigned v) noexcept
    {
        do
        {
            *--end = static_cast<char> ('0' + v % 10);
            v /= 10;
        } while (v > 0);
        return end;
    }

    template <typename Signed>
    char* numberToString (char* end, Signed value) noexcept
    {
        *--end = 0;
        using U = std::make_unsigned_t<Signed>;
        if constexpr (std::is_signed_v<Signed>)
        {
            if (value < 0)
            {
                char* p = writeDigits (end, static_cast<U> (U (0) - static_cast<U> (value)));
                *--p = '-';
                return p;
            }
        }
        return writeDigits (end, static_cast<U> (value));
    }

    char* createFromBytes (const char* bytes, size_t n)
    {
        char* t = createUninitialisedBytes (n + 1);
        std::memcpy (t, bytes, n);
        t[n] = 0;
        return t;
    }

    template <typename Number>
    char* createFromNumber (Number value)
    {
        char buffer[32];
        char* end = buffer + sizeof (buffer);
        const char* start = numberToString (end, value);
        return createFromBytes (start, static_cast<size_t> (end - 1 - start));
    }
} // namespace

String::String() noexcept : m_text (emptyText()) {}

String::String (const char* text) : m_text (emptyText())
{
    if (text == nullptr || *text == 0)
        return;

    size_t bytes = 0;
    for (auto* p = reinterpret_cast<const unsigned char*> (text); *p != 0; ++p)
        bytes += *p < 0x80 ? 1 : 2;

    char* t = createUninitialisedBytes (bytes + 1);
    char* w = t;
    for (auto* p = reinterpret_cast<const unsigned char*> (text); *p != 0; ++p)
    {
        if (*p < 0x80)
        {
            *w++ = static_cast<char> (*p);
        }
        else
        {
            *w++ = static_cast<char> (0xC0 | (*p >> 6));
            *w++ = static_cast<char> (0x80 | (*p & 0x3F));
        }
    }
    *w = 0;
    m_text = t;
}

String::String (const std::string& text)
    : m_text (createFromBytes (text.c_str(), std::strlen (text.c_str())))
{
}

String::String (int value) : m_text (createFromNumber (value)) {}
String::String (unsigned int value) : m_text (createFromNumber (value)) {}
String::String (long long value) : m_text (createFromNumber (value)) {}
String::String (unsigned long long value) : m_text (createFromNumber (value)) {}

String::String (const String& other) noexcept : m_text (other.m_text)
{
    retain (m_text);
}

String::String (String&& other) noexcept : m_text (other.m_text)
{
    other.m_text = emptyText();
}

String::~String()
{
    release (m_text);
}

String& String::operator= (const String& other) noexcept
{
    retain (other.m_text);
    char* old = std::atomic_ref<char*> (m_text).exchange (other.m_text);
    release (old);
    return *this;
}

String& String::operator= (String&& other) noexcept
{
    std::swap (m_text, other.m_text);
    return *this;
}

void String::appendBytes (const char* bytes, size_t numBytes)
{
    if (numBytes == 0)
        return;

    const size_t oldBytes = getByteOffsetOfEnd();
    m_text = makeUniqueWithByteSize (m_text, oldBytes + numBytes + 1);
    std::memcpy (m_text + oldBytes, bytes, numBytes);
    m_text[oldBytes + numBytes] = 0;
}

String& String::operator+= (const char* text)
{
    if (text != nullptr)
        appendBytes (text, std::strlen (text));
    return *this;
}

String& String::operator+= (const String& other)
{
    if (isEmpty())
        return *this = other;

    // other may share this holder: measure it before the holder can move.
    const String keep (other);
    appendBytes (keep.m_text, keep.getByteOffsetOfEnd());
    return *this;
}

String& String::operator+= (int value)
{
    return *this += String (value);
}

size_t String::getByteOffsetOfEnd() const noexcept
{
    return std::strlen (m_text);
}

int String::length() const noexcept
{
    int n = 0;
    for (auto* p = reinterpret_cast<const unsigned char*> (m_text); *p != 0; ++p)
        if ((*p & 0xC0) != 0x80)
            ++n;
    return n;
}

int String::getReferenceCount() const noexcept
{
    return holderOf (m_text)->refCount + 1;
}

bool String::operator== (const String& other) const noexcept
{
    return std::strcmp (m_text, other.m_text) == 0;
}

bool String::operator== (const char* utf8) const noexcept
{
    return std::strcmp (m_text, utf8 == nullptr ? "" : utf8) == 0;
}

String operator+ (String a, const String& b)
{
    a += b;
    return a;
}

String operator+ (String a, const char* b)
{
    a += b;
    return a;
}

String operator+ (const char* a, const String& b)
{
    return String (a) + b;
}
} // namespace ostrel
