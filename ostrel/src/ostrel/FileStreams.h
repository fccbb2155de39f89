#pragma once

#include "File.h"
#include "InputStream.h"
#include "OutputStream.h"
#include "Result.h"

namespace ostrel
{
/** Reads a file from its start. A failed open leaves a stream that reads nothing; `getStatus` tells why. */
class FileInputStream : public InputStream
{
public:
    explicit FileInputStream (const File& fileToRead);
    ~FileInputStream() override;

    const File& getFile() const noexcept { return m_file; }
    const Result& getStatus() const noexcept { return m_status; }
    bool openedOk() const noexcept { return m_status.wasOk(); }
    bool failedToOpen() const noexcept { return m_status.failed(); }

    int64_t getTotalLength() override;
    bool isExhausted() override;
    /** Reads up to n bytes (retrying after signals). */
    int read (void* destination, int maxBytesToRead) override;
    int64_t getPosition() override { return m_currentPosition; }
    bool setPosition (int64_t position) override;

private:
    File m_file;
    int m_fd = -1;
    int64_t m_currentPosition = 0;
    Result m_status;
};

/** A buffered stream that appends to a file or creates it (mode 0644); the file is never
    emptied on opening. Every byte handed to the system is written whole: short writes and
    signals are retried, and a failure is reported by `write` and kept in the status. */
class FileOutputStream : public OutputStream
{
public:
    explicit FileOutputStream (const File& fileToWriteTo, size_t bufferSizeToUse = 16384);
    /** Writes the buffered bytes (no fsync) and closes. */
    ~FileOutputStream() override;

    const File& getFile() const noexcept { return m_file; }
    const Result& getStatus() const noexcept { return m_status; }
    bool openedOk() const noexcept { return m_status.wasOk(); }
    bool failedToOpen() const noexcept { return m_status.failed(); }

    /** Writes the buffer, then asks the system to commit the file to storage (fsync). */
    void flush() override;
    /** Writes the buffered bytes; true when every byte was written. */
    bool flushBuffer();
    bool setPosition (int64_t position) override;
    int64_t getPosition() override { return m_currentPosition; }
    bool write (const void* data, size_t numBytes) override;
    bool writeRepeatedByte (unsigned char byte, size_t numTimesToRepeat) override;
    /** flush, then cuts the file at the current position. */
    Result truncate();

private:
    long long writeInternal (const void* data, size_t numBytes);

    File m_file;
    int m_fd = -1;
    Result m_status;
    int64_t m_currentPosition = 0;
    size_t m_bufferSize;
    size_t m_bytesInBuffer = 0;
    char* m_buffer;
};

/** A read-only or read-write mapping of a file range into memory; a failed or empty mapping
    has a null address and an empty range. No mapped byte lies beyond the end of the file. */
class MemoryMappedFile
{
public:
    enum AccessMode
    {
        readOnly = 0,
        readWrite = 1
    };

    struct Range
    {
        int64_t start = 0, end = 0;
        int64_t getLength() const noexcept { return end - start; }
    };

    MemoryMappedFile (const File& file, AccessMode mode);
    /** Maps [start, end) clipped to the file; the start is rounded down to a page. */
    MemoryMappedFile (const File& file, Range fileRange, AccessMode mode);
    ~MemoryMappedFile();
    MemoryMappedFile (const MemoryMappedFile&) = delete;
    MemoryMappedFile& operator= (const MemoryMappedFile&) = delete;

    void* getData() const noexcept { return m_address; }
    size_t getSize() const noexcept { return static_cast<size_t> (m_range.getLength()); }
    /** The file range mapped (its start is the file offset of the first mapped byte). */
    Range getRange() const noexcept { return m_range; }

private:
    void openInternal (const File& file, AccessMode mode);

    void* m_address = nullptr;
    Range m_range;
    int m_fileHandle = 0;
};
} // namespace ostrel
