#pragma once

#include "String.h"

#include <cstddef>

namespace ostrel
{
/** A growable block of raw bytes in one heap buffer (null when the size is 0).

    Two text forms: hexadecimal digits, and the block's own base-64 form "size.chars" (the size
    in decimal, a dot, then six bits per character from ".ABC...XYZabc...xyz0123456789+",
    lowest bits first). Bit b of the block is bit b % 8 of byte b / 8. One thread at a time may
    change a block. */
class MemoryBlock
{
public:
    MemoryBlock() noexcept = default;
    /** size bytes, zeroed when asked. */
    MemoryBlock (size_t size, bool initialiseToZero = false);
    /** A copy of size bytes from data (left uninitialised for null data). */
    MemoryBlock (const void* data, size_t size);
    MemoryBlock (const MemoryBlock& other);
    MemoryBlock (MemoryBlock&& other) noexcept;
    ~MemoryBlock();

    MemoryBlock& operator= (const MemoryBlock& other);
    MemoryBlock& operator= (MemoryBlock&& other) noexcept;

    bool operator== (const MemoryBlock& other) const noexcept { return matches (other.m_data, other.m_size); }
    bool operator!= (const MemoryBlock& other) const noexcept { return ! operator== (other); }
    /** Same size and bytes. */
    bool matches (const void* data, size_t size) const noexcept;

    void* getData() const noexcept { return m_data; }
    size_t getSize() const noexcept { return m_size; }
    unsigned char& operator[] (size_t index) noexcept { return m_data[index]; }
    unsigned char operator[] (size_t index) const noexcept { return m_data[index]; }
    unsigned char* begin() const noexcept { return m_data; }
    unsigned char* end() const noexcept { return m_data + m_size; }

    /** Resizes (0 frees); new bytes are zeroed when asked. */
    void setSize (size_t newSize, bool initialiseToZero = false);
    /** Grows to at least minimumSize; never shrinks. */
    void ensureSize (size_t minimumSize, bool initialiseToZero = false);
    void reset();
    void swapWith (MemoryBlock& other) noexcept;

    void fillWith (unsigned char value) noexcept;
    void append (const void* data, size_t numBytes);
    /** The block becomes these bytes (nothing happens for 0 bytes). */
    void replaceWith (const void* data, size_t numBytes);
    /** Inserts at position (cut to the size). */
    void insert (const void* data, size_t numBytes, size_t position);
    /** Removes a section; a section reaching the end sets the size to start. */
    void removeSection (size_t start, size_t numBytes);
    /** Copies into the block at offset; bytes falling outside the block are dropped. */
    void copyFrom (const void* source, int offset, size_t numBytes) noexcept;
    /** Fills numBytes of dest from offset; parts outside the block read as zero. */
    void copyTo (void* dest, int offset, size_t numBytes) const noexcept;

    /** numBits (at most 32) bits from bitStart; bits past the end read as 0. */
    int getBitRange (size_t bitStart, size_t numBits) const noexcept;
    /** Writes the low numBits bits of value at bitStart; bits past the end are dropped. */
    void setBitRange (size_t bitStart, size_t numBits, int value) noexcept;

    /** The bytes read as UTF-8 text. */
    String toString() const;

    /** Replaces the contents by the bytes the text's hexadecimal digits spell (other
        characters skipped; an odd last digit dropped). */
    void loadFromHexString (StringRef text);
    String toBase64Encoding() const;
    /** Reads the base-64 form; false (block unchanged) when the text has no dot. */
    bool fromBase64Encoding (StringRef text);

private:
    unsigned char* m_data = nullptr;
    size_t m_size = 0;
};
} // namespace ostrel
