#pragma once

#include "RefCountObject.h"
#include "String.h"

#include <cstdint>
#include <string>

namespace ostrel
{
class MemoryBlock;

/** The library's abstract source of bytes. Concrete streams give the length, exhaustion, raw
    read, position and seek; every typed read is built on them (little-endian unless the name
    ends in BigEndian). A short read gives the type's zero and still consumes what it read. */
class InputStream : public RefCountObject
{
public:
    ~InputStream() override = default;

    /** Total length in bytes, negative when unknown. */
    virtual int64_t getTotalLength() = 0;
    virtual bool isExhausted() = 0;
    /** Reads up to n bytes; the count placed at the destination (0 at the end). */
    virtual int read (void* destination, int maxBytesToRead) = 0;

    virtual char readByte();
    virtual bool readBool();
    virtual short readShort();
    virtual short readShortBigEndian();
    virtual int readInt();
    virtual int readIntBigEndian();
    virtual int64_t readInt64();
    virtual int64_t readInt64BigEndian();
    virtual float readFloat();
    virtual float readFloatBigEndian();
    virtual double readDouble();
    virtual double readDoubleBigEndian();
    /** The library's compressed integer: a header (byte count 0-4, sign in bit 7), then the magnitude. */
    virtual int readCompressedInt();
    /** One line ended by LF, CR LF or CR (the terminator is not part of it). */
    virtual String readNextLine();
    /** Bytes up to a zero byte (or the end), as UTF-8. */
    virtual String readString();
    virtual String readEntireStreamAsString();
    /** Appends up to n bytes (all when negative) after the block's present content; returns the
        count appended. */
    virtual int64_t readIntoMemoryBlock (MemoryBlock& destination, long maxNumBytesToRead = -1);

    virtual int64_t getPosition() = 0;
    virtual bool setPosition (int64_t newPosition) = 0;
    /** Reads and discards up to n bytes (stops at the end or at a read that yields nothing). */
    virtual void skipNextBytes (int64_t numBytesToSkip);

    /** Total length minus position; negative when the length is unknown. */
    int64_t getNumBytesRemaining();
};

/** Reads from a block of memory (the block must outlive the stream unless it is copied). */
class MemoryInputStream : public InputStream
{
public:
    MemoryInputStream (const void* data, size_t size, bool keepInternalCopy);

    int64_t getTotalLength() override { return static_cast<int64_t> (m_size); }
    bool isExhausted() override { return m_position >= m_size; }
    int read (void* destination, int maxBytesToRead) override;
    int64_t getPosition() override { return static_cast<int64_t> (m_position); }
    bool setPosition (int64_t newPosition) override;

private:
    std::string m_copy;
    const char* m_data;
    size_t m_size;
    size_t m_position = 0;
};
} // namespace ostrel
