/*
 * Owns a resizable run of bytes and gives access to it as bytes, as bit ranges, and as hexadecimal
 * or base-64 text. The pointer is null when the size is 0, and the two change together.
 * Insertions, removals and replacements change the length through setSize, which may move the
 * bytes, so a pointer into the block does not outlive such a call. The base-64 methods work
 * through the bit-range methods, which count from the lowest bit of the first byte.
 */
#include "MemoryBlock.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace ostrel
{
namespace
{
    // A character's position is its six-bit value: '.' is 0, 'A' 1, 'a' 27, '0' 53 and '+' 63.
    // base64Value must stay the exact inverse. Standard base-64 starts with 'A' as 0, so the two
    // forms do not mix.
    const char base64Alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

    unsigned char* allocate (size_t size, bool zeroed)
    {
        void* p = zeroed ? std::calloc (size, 1) : std::malloc (size);
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<unsigned char*> (p);
    }

    // The six-bit value of a base-64 character ('+' to 'z'); others in that range read as 0.
    int base64Value (wchar_t c) noexcept
    {
        if (c >= 'A' && c <= 'Z')
            return c - 'A' + 1;
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 27;
        if (c >= '0' && c <= '9')
            return c - '0' + 53;
        if (c == '+')
            return 63;
        // The '.' also ends up here, and 0 is its proper value.
        return 0;
    }

    // Value of a digit for the hexadecimal reader: 0-9, then letters 10-35 in either case.
    int hexReaderDigit (wchar_t c) noexcept
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'Z')
            return c - 'A' + 10;
        return -1;
    }
} // namespace

MemoryBlock::MemoryBlock (size_t size, bool initialiseToZero)
{
    if (size > 0)
    {
        m_data = allocate (size, initialiseToZero);
        m_size = size;
    }
}

MemoryBlock::MemoryBlock (const void* data, size_t size)
{
    if (size > 0)
    {
        m_data = allocate (size, false);
        m_size = size;
        // Without a source the block has its size, but its bytes are uninitialised.
        if (data != nullptr)
            std::memcpy (m_data, data, size);
    }
}

MemoryBlock::MemoryBlock (const MemoryBlock& other) : MemoryBlock (other.m_data, other.m_size) {}

MemoryBlock::MemoryBlock (MemoryBlock&& other) noexcept : m_data (other.m_data), m_size (other.m_size)
{
    other.m_data = nullptr;
    other.m_size = 0;
}

MemoryBlock::~MemoryBlock()
{
    std::free (m_data);
}

MemoryBlock& MemoryBlock::operator= (const MemoryBlock& other)
{
    // Assigning a block to itself would hand memcpy overlapping ranges.
    if (this != &other)
    {
        setSize (other.m_size, false);
        if (m_size > 0)
            std::memcpy (m_data, other.m_data, m_size);
    }
    return *this;
}

MemoryBlock& MemoryBlock::operator= (MemoryBlock&& other) noexcept
{
    // The other block receives this one's old bytes and frees them when it is destroyed.
    swapWith (other);
    return *this;
}

bool MemoryBlock::matches (const void* data, size_t size) const noexcept
{
    // The sizes are compared first, so memcmp never reads past the block, and data is not read at
    // all when both are empty.
    return size == m_size && (size == 0 || std::memcmp (data, m_data, size) == 0);
}

void MemoryBlock::setSize (size_t newSize, bool initialiseToZero)
{
    // An equal size returns early and leaves the bytes alone, even when zeroing is asked for.
    if (newSize == m_size)
        return;

    if (newSize == 0)
    {
        reset();
        return;
    }

    if (m_data == nullptr)
    {
        m_data = allocate (newSize, initialiseToZero);
    }
    else
    {
        // The result goes into a separate pointer, so if realloc fails the block keeps its old
        // bytes and size when the exception leaves.
        void* grown = std::realloc (m_data, newSize);
        if (grown == nullptr)
            throw std::bad_alloc();
        m_data = static_cast<unsigned char*> (grown);
        // Only the added bytes are zeroed; the existing ones keep their values.
        if (initialiseToZero && newSize > m_size)
            std::memset (m_data + m_size, 0, newSize - m_size);
    }
    m_size = newSize;
}

void MemoryBlock::ensureSize (size_t minimumSize, bool initialiseToZero)
{
    if (minimumSize > m_size)
        setSize (minimumSize, initialiseToZero);
}

void MemoryBlock::reset()
{
    std::free (m_data);
    m_data = nullptr;
    m_size = 0;
}

void MemoryBlock::swapWith (MemoryBlock& other) noexcept
{
    std::swap (m_data, other.m_data);
    std::swap (m_size, other.m_size);
}

void MemoryBlock::fillWith (unsigned char value) noexcept
{
    if (m_size > 0)
        std::memset (m_data, value, m_size);
}

void MemoryBlock::append (const void* data, size_t numBytes)
{
    insert (data, numBytes, m_size);
}

void MemoryBlock::replaceWith (const void* data, size_t numBytes)
{
    // A count of zero leaves the present content in place; it does not empty the block.
    if (numBytes == 0)
        return;
    if (data >= m_data && data < m_data + m_size) // a part of this block: keep it across the resize
    {
        const MemoryBlock copy (data, numBytes);
        replaceWith (copy.m_data, numBytes);
        return;
    }
    setSize (numBytes, false);
    std::memcpy (m_data, data, numBytes);
}

void MemoryBlock::insert (const void* data, size_t numBytes, size_t position)
{
    if (numBytes == 0)
        return;
    if (m_size > 0 && data >= m_data && data < m_data + m_size) // a part of this block: keep it across the resize
    {
        // The copy lies outside this block, so the nested call takes the direct path below.
        const MemoryBlock copy (data, numBytes);
        insert (copy.m_data, numBytes, position);
        return;
    }

    // A position past the end becomes an append. Inserting XY at 1 into abcd grows the block to 6,
    // moves bcd up to 3 and gives aXYbcd; the ranges may overlap, hence memmove.
    position = std::min (position, m_size);
    const size_t oldSize = m_size;
    setSize (m_size + numBytes, false);
    std::memmove (m_data + position + numBytes, m_data + position, oldSize - position);
    std::memcpy (m_data + position, data, numBytes);
}

void MemoryBlock::removeSection (size_t start, size_t numBytes)
{
    // Compared by subtraction, because start + numBytes could overflow. With 10 bytes, start 4 and
    // numBytes 3, bytes 7 to 9 move down to 4 and the size becomes 7.
    if (start < m_size && numBytes < m_size - start)
    {
        if (numBytes == 0)
            return;
        std::memmove (m_data + start, m_data + start + numBytes, m_size - start - numBytes);
        setSize (m_size - numBytes, false);
    }
    else
    {
        setSize (start, false);
    }
}

void MemoryBlock::copyFrom (const void* source, int offset, size_t numBytes) noexcept
{
    auto* src = static_cast<const unsigned char*> (source);
    if (offset < 0)
    {
        // Widened to 64 bits before negating, since the lowest int has no positive counterpart.
        // With offset -3 and 10 bytes, source bytes 3 to 9 land at 0 to 6.
        const auto skip = static_cast<size_t> (-static_cast<int64_t> (offset));
        if (skip >= numBytes)
            return;
        src += skip;
        numBytes -= skip;
        offset = 0;
    }

    const auto start = static_cast<size_t> (offset);
    if (start >= m_size)
        return;
    // What would go past the end is dropped; the block does not grow here.
    numBytes = std::min (numBytes, m_size - start);
    if (numBytes > 0)
        std::memcpy (m_data + start, src, numBytes);
}

void MemoryBlock::copyTo (void* destination, int offset, size_t numBytes) const noexcept
{
    auto* dst = static_cast<unsigned char*> (destination);
    if (offset < 0)
    {
        // The whole destination is always filled, with zeros where the block has no bytes. Offset
        // -2 and 8 bytes from a 4-byte block give two zeros, the four bytes and two more zeros.
        const size_t zeros = std::min (static_cast<size_t> (-static_cast<int64_t> (offset)), numBytes);
        std::memset (dst, 0, zeros);
        dst += zeros;
        numBytes -= zeros;
        offset = 0;
    }

    const auto start = static_cast<size_t> (offset);
    const size_t available = start < m_size ? std::min (numBytes, m_size - start) : 0;
    if (available > 0)
        std::memcpy (dst, m_data + start, available);
    if (numBytes > available)
        std::memset (dst + available, 0, numBytes - available);
}

int MemoryBlock::getBitRange (size_t bitStart, size_t numBits) const noexcept
{
    numBits = std::min (numBits, static_cast<size_t> (32));
    uint32_t result = 0;
    size_t byte = bitStart >> 3, offsetInByte = bitStart & 7, bitsSoFar = 0;
    while (numBits > 0 && byte < m_size)
    {
        // Takes what is left of the current byte and places it above the bits already read. Six
        // bits from bit 6 of the bytes C0 05 (hex) give 3 from the first and 5 from the second, so
        // 3 + (5 << 2) = 23. Bits past the end read as 0.
        const size_t bitsThisTime = std::min (numBits, 8 - offsetInByte);
        const uint32_t mask = (0xFFu >> (8 - bitsThisTime)) << offsetInByte;
        result |= ((m_data[byte] & mask) >> offsetInByte) << bitsSoFar;
        bitsSoFar += bitsThisTime;
        numBits -= bitsThisTime;
        ++byte;
        offsetInByte = 0;
    }
    return static_cast<int> (result);
}

void MemoryBlock::setBitRange (size_t bitStart, size_t numBits, int value) noexcept
{
    numBits = std::min (numBits, static_cast<size_t> (32));
    auto bits = static_cast<uint32_t> (value);
    size_t byte = bitStart >> 3, offsetInByte = bitStart & 7;
    while (numBits > 0 && byte < m_size)
    {
        const size_t bitsThisTime = std::min (numBits, 8 - offsetInByte);
        const uint32_t mask = (0xFFu >> (8 - bitsThisTime)) << offsetInByte;
        // Bits outside the mask keep their values. Writing 23 as six bits at bit 6 puts 3 in the
        // top of one byte and the remaining 5 in the low four bits of the next.
        m_data[byte] = static_cast<unsigned char> ((m_data[byte] & ~mask) | ((bits << offsetInByte) & mask));
        bits >>= bitsThisTime;
        numBits -= bitsThisTime;
        ++byte;
        offsetInByte = 0;
    }
}

String MemoryBlock::toString() const
{
    return String::fromUTF8 (reinterpret_cast<const char*> (m_data), static_cast<int> (m_size));
}

void MemoryBlock::loadFromHexString (StringRef text)
{
    // Each byte takes two characters, so half the length is always room enough for the unchecked
    // writes below.
    ensureSize (static_cast<size_t> (text.length()) / 2, false);

    CharPointer_UTF8 t = text.text;
    size_t written = 0;
    for (;;)
    {
        int halves[2];
        for (int& half : halves)
        {
            for (;;)
            {
                const wchar_t c = t.getAndAdvance();
                if (c == 0)
                {
                    // Trims the block to the bytes completed. The text "1A 2" gives the single
                    // byte 1A (hex), as a last digit without a partner is dropped.
                    setSize (written, false);
                    return;
                }
                half = hexReaderDigit (c);
                if (half >= 0)
                    break;
            }
        }
        m_data[written++] = static_cast<unsigned char> (halves[0] * 16 + halves[1]);
    }
}

String MemoryBlock::toBase64Encoding() const
{
    // Rounds up to whole characters: 3 bytes need 4, and 4 bytes need 6. A single byte of value 1
    // is written as "1.A.".
    const size_t numChars = (m_size * 8 + 5) / 6;
    const String size (static_cast<unsigned int> (m_size));
    StringBuilder builder (size.getByteOffsetOfEnd() + 1 + numChars, 0);
    for (CharPointer_UTF8 t = size.getCharPointer(); ! t.isEmpty();)
        builder.write (t.getAndAdvance());
    builder.write ('.');
    for (size_t i = 0; i < numChars; ++i)
        builder.write (base64Alphabet[getBitRange (i * 6, 6)]);
    return builder.finish();
}

bool MemoryBlock::fromBase64Encoding (StringRef text)
{
    // The first dot ends the size; later dots are digits of value 0.
    const char* dot = std::strchr (text.data(), '.');
    if (dot == nullptr)
        return false;

    // The size as the writer puts it: an unsigned 32-bit decimal. A negative or larger number
    // cannot come from a block's text, and refusing it keeps a damaged text from asking for
    // an absurd allocation.
    const int64_t size = String (text.text, CharPointer_UTF8 (dot)).getLargeIntValue();
    if (size < 0 || size > static_cast<int64_t> (UINT32_MAX))
        return false;

    // Every bit is written or zero, whatever the block held before.
    setSize (static_cast<size_t> (size), false);
    fillWith (0);

    size_t bit = 0;
    const size_t numBits = m_size * 8;
    for (CharPointer_UTF8 t (dot + 1); ! t.isEmpty() && bit < numBits;)
    {
        const wchar_t c = t.getAndAdvance();
        // Spaces and line breaks fall outside this range and are skipped without using up any
        // bits.
        if (c < '+' || c > 'z')
            continue;
        // The last character may reach past the end, where setBitRange drops the excess: for one
        // byte, two characters carry 12 bits and 4 are lost.
        setBitRange (bit, 6, base64Value (c));
        bit += 6;
    }
    return true;
}
} // namespace ostrel
