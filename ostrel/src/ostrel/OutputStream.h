#pragma once

#include "MemoryBlock.h"
#include "RefCountObject.h"
#include "String.h"

#include <cstdint>
#include <string>

namespace ostrel
{
class File;
class InputStream;

/** The library's abstract sink of bytes: flush, seek, position and raw write come from the
    concrete stream; the typed writes (little-endian unless named BigEndian) are built on them. */
class OutputStream : public RefCountObject
{
public:
    OutputStream() = default;
    ~OutputStream() override = default;

    virtual void flush() = 0;
    virtual bool setPosition (int64_t newPosition) = 0;
    virtual int64_t getPosition() = 0;
    /** True when all bytes were accepted. */
    virtual bool write (const void* data, size_t numBytes) = 0;

    virtual bool writeByte (char byte);
    virtual bool writeBool (bool value);
    virtual bool writeShort (short value);
    virtual bool writeShortBigEndian (short value);
    virtual bool writeInt (int value);
    virtual bool writeIntBigEndian (int value);
    virtual bool writeInt64 (int64_t value);
    virtual bool writeInt64BigEndian (int64_t value);
    virtual bool writeFloat (float value);
    virtual bool writeFloatBigEndian (float value);
    virtual bool writeDouble (double value);
    virtual bool writeDoubleBigEndian (double value);
    virtual bool writeRepeatedByte (unsigned char byte, size_t numTimesToRepeat);
    virtual bool writeCompressedInt (int value);
    /** The UTF-8 bytes and a zero byte. */
    virtual bool writeString (const String& text);
    /** Text with every lone LF written as CR LF; as UTF-16 little-endian (optionally after FF FE) or as UTF-8. */
    virtual bool writeText (const String& text, bool asUTF16, bool writeUTF16ByteOrderMark);
    /** Copies up to n bytes (all when negative) from the source; returns the count read. */
    virtual int64_t writeFromInputStream (InputStream& source, int64_t maxNumBytesToWrite);

    void setNewLineString (const String& newLineString) { m_newLineString = newLineString; }
    const String& getNewLineString() const noexcept { return m_newLineString; }

private:
    String m_newLineString { "\r\n" };
};

// `ostrel::newLine` (String.h): `<<` writes the stream's new-line string for it.

OutputStream& operator<< (OutputStream& stream, int number);
OutputStream& operator<< (OutputStream& stream, long long number);
OutputStream& operator<< (OutputStream& stream, double number);
OutputStream& operator<< (OutputStream& stream, char character);
OutputStream& operator<< (OutputStream& stream, const char* text);
OutputStream& operator<< (OutputStream& stream, const String& text);
OutputStream& operator<< (OutputStream& stream, const File& fileToRead);
OutputStream& operator<< (OutputStream& stream, InputStream& streamToRead);
OutputStream& operator<< (OutputStream& stream, const MemoryBlock& data);
OutputStream& operator<< (OutputStream& stream, const NewLine&);

/** Writes into memory: its own growing block, a caller's byte block, or a fixed caller buffer. */
class MemoryOutputStream : public OutputStream
{
public:
    /** Writes into an own block first sized to the given number of bytes. */
    explicit MemoryOutputStream (size_t initialSize = 256);
    /** Writes into the caller's block; appending starts at its present end. The block is cut to
        the written size on flush and destruction. */
    MemoryOutputStream (MemoryBlock& blockToUse, bool appendToExistingBlockContent);
    /** Writes into a fixed buffer that never grows (a write past its end fails whole). */
    MemoryOutputStream (void* destBuffer, size_t destBufferSize);
    ~MemoryOutputStream() override;

    void flush() override;
    bool write (const void* data, size_t numBytes) override;
    bool writeRepeatedByte (unsigned char byte, size_t numTimesToRepeat) override;
    int64_t writeFromInputStream (InputStream& source, int64_t maxNumBytesToWrite) override;
    bool setPosition (int64_t newPosition) override;
    int64_t getPosition() override { return static_cast<int64_t> (m_position); }

    /** Appends one character as UTF-8. */
    bool appendUTF8Char (uint32_t character);
    void preallocate (size_t bytesToPreallocate);
    void reset() noexcept { m_position = m_size = 0; }
    /** Cuts a caller's block to the written size. */
    void trimExternalBlockSize();

    /** The written bytes; in block mode a zero byte follows them when there is room. */
    const void* getData();
    size_t getDataSize() const noexcept { return m_size; }
    /** A copy of the written bytes. */
    MemoryBlock getMemoryBlock();
    String toUTF8();
    /** The text of the data, its encoding recognised from a byte-order mark (UTF-16 LE/BE, UTF-8). */
    String toString();

    /** Bytes the block in use holds (0 in fixed-buffer mode). */
    size_t getBlockSize() const noexcept { return m_blockToUse != nullptr ? m_blockToUse->getSize() : 0; }

private:
    char* prepareToWrite (size_t numBytes);
    char* dataPointer() noexcept;

    MemoryBlock* m_blockToUse = nullptr;
    MemoryBlock m_internalBlock;
    void* m_externalData = nullptr;
    size_t m_position = 0, m_size = 0, m_availableSize = 0;
};

OutputStream& operator<< (OutputStream& stream, MemoryOutputStream& other);
} // namespace ostrel
