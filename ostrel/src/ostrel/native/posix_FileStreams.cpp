// File streams and memory-mapped files on the POSIX file interface.
#include "../FileStreams.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel
{
// Moves bytes between memory and files: _write_fully_ repeats short or interrupted writes until
// the whole block is out, the input stream reads straight from its descriptor, the output stream
// collects small writes in a heap buffer, and the mapped file exposes a page-aligned range. The
// streams open in their constructors and keep an error in m_status, so callers check it before
// use. The output stream's m_currentPosition counts buffered bytes too, which is why seeking,
// flushing and truncating empty the buffer first.
long long _write_fully_ (int fd, const void* data, size_t numBytes) noexcept
{
    const char* p = static_cast<const char*> (data);
    size_t done = 0;
    while (done < numBytes)
    {
        const ssize_t n = ::write (fd, p + done, numBytes - done);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // A write that makes no progress would repeat forever, so it ends as a "no space" error.
        if (n == 0)
        {
            errno = ENOSPC;
            return -1;
        }
        done += static_cast<size_t> (n);
    }
    return static_cast<long long> (done);
}

//==============================================================================
FileInputStream::FileInputStream (const File& fileToRead) : m_file (fileToRead)
{
    // errno is set by hand for an empty path so that the status below gets a real message.
    const int fd = m_file.getFullPathName().isEmpty() ? (errno = ENOENT, -1) : open (m_file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd != -1)
        m_fd = fd;
    else
        m_status = _get_errno_result_();
}

FileInputStream::~FileInputStream()
{
    if (m_fd != -1)
        close (m_fd);
}

int64_t FileInputStream::getTotalLength()
{
    if (m_fd != -1)
    {
        struct stat info;
        // fstat describes the opened file even after its path was renamed or replaced.
        if (fstat (m_fd, &info) == 0)
            return info.st_size;
    }
    return m_file.getSize();
}

bool FileInputStream::isExhausted()
{
    return m_currentPosition >= getTotalLength();
}

int FileInputStream::read (void* destination, int maxBytesToRead)
{
    if (m_fd == -1 || maxBytesToRead <= 0)
        return 0;

    ssize_t n;
    do
        n = ::read (m_fd, destination, static_cast<size_t> (maxBytesToRead));
    while (n < 0 && errno == EINTR);

    if (n < 0)
    {
        m_status = _get_errno_result_();
        return 0;
    }
    m_currentPosition += n;
    return static_cast<int> (n);
}

bool FileInputStream::setPosition (int64_t position)
{
    if (position == m_currentPosition)
        return true;
    // A failed seek leaves -1 here, so a later call for the old position does not take the
    // shortcut above and seeks again.
    m_currentPosition = m_fd != -1 ? ostrel_fileSetPosition (_fd_to_void_ptr_ (m_fd), position) : -1;
    return m_currentPosition == position;
}

//==============================================================================
FileOutputStream::FileOutputStream (const File& fileToWriteTo, size_t bufferSizeToUse)
    : m_file (fileToWriteTo), m_bufferSize (bufferSizeToUse),
      m_buffer (static_cast<char*> (std::malloc (std::max<size_t> (16, bufferSizeToUse))))
{
    if (m_buffer == nullptr)
        throw std::bad_alloc();

    const String& path = m_file.getFullPathName();
    if (path.isEmpty())
    {
        m_status = Result::fail (String ("No file to write to"));
        return;
    }

    // An existing file keeps its content and writing starts at its end; replacing it needs
    // setPosition (0) and truncate.
    if (access (path.toRawUTF8(), F_OK) == 0)
    {
        const int fd = open (path.toRawUTF8(), O_RDWR | O_CLOEXEC, 0644);
        if (fd == -1)
        {
            m_status = _get_errno_result_();
            return;
        }
        const off_t end = lseek (fd, 0, SEEK_END);
        if (end < 0)
        {
            m_status = _get_errno_result_();
            // m_fd is not set yet, so the destructor would not close this descriptor.
            close (fd);
            return;
        }
        m_fd = fd;
        m_currentPosition = end;
    }
    else
    {
        const int fd = open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd == -1)
            m_status = _get_errno_result_();
        else
            m_fd = fd;
    }
}

FileOutputStream::~FileOutputStream()
{
    // A failure here cannot reach the caller, who must call flushBuffer or flush beforehand to
    // learn of it.
    flushBuffer();
    if (m_fd != -1)
        close (m_fd);
    std::free (m_buffer);
}

long long FileOutputStream::writeInternal (const void* data, size_t numBytes)
{
    if (m_fd == -1)
        return 0;
    const long long n = _write_fully_ (m_fd, data, numBytes);
    if (n < 0)
        m_status = _get_errno_result_();
    return n;
}

bool FileOutputStream::flushBuffer()
{
    bool ok = true;
    if (m_bytesInBuffer > 0)
    {
        ok = writeInternal (m_buffer, m_bytesInBuffer) == static_cast<long long> (m_bytesInBuffer);
        // Reset even after a failed write, which the result and m_status report.
        m_bytesInBuffer = 0;
    }
    return ok;
}

void FileOutputStream::flush()
{
    flushBuffer();
    if (m_fd != -1 && fsync (m_fd) != 0)
        m_status = _get_errno_result_();
}

bool FileOutputStream::setPosition (int64_t position)
{
    if (position == m_currentPosition)
        return true;
    flushBuffer();
    m_currentPosition = m_fd != -1 ? ostrel_fileSetPosition (_fd_to_void_ptr_ (m_fd), position) : -1;
    return m_currentPosition == position;
}

bool FileOutputStream::write (const void* data, size_t numBytes)
{
    // The buffer never fills completely. With size 16 and 10 bytes held, 5 more fit because 15 is
    // below 16; 6 more would make 16, so the 10 are written out and the 6 start a new buffer.
    // Blocks of the buffer's size or larger skip it.
    if (m_bytesInBuffer + numBytes < m_bufferSize)
    {
        std::memcpy (m_buffer + m_bytesInBuffer, data, numBytes);
        m_bytesInBuffer += numBytes;
        m_currentPosition += static_cast<int64_t> (numBytes);
        return true;
    }

    if (! flushBuffer())
        return false;

    if (numBytes < m_bufferSize)
    {
        std::memcpy (m_buffer, data, numBytes);
        m_bytesInBuffer = numBytes;
        m_currentPosition += static_cast<int64_t> (numBytes);
        return true;
    }

    const long long written = writeInternal (data, numBytes);
    if (written < 0)
        return false;
    m_currentPosition += written;
    return written == static_cast<long long> (numBytes);
}

bool FileOutputStream::writeRepeatedByte (unsigned char byte, size_t numBytes)
{
    if (m_bytesInBuffer + numBytes < m_bufferSize)
    {
        std::memset (m_buffer + m_bytesInBuffer, byte, numBytes);
        m_bytesInBuffer += numBytes;
        m_currentPosition += static_cast<int64_t> (numBytes);
        return true;
    }
    return OutputStream::writeRepeatedByte (byte, numBytes);
}

Result FileOutputStream::truncate()
{
    if (m_fd == -1)
        return m_status;
    flush();
    // Cuts at the logical position, and lengthens the file with zeros when that lies beyond its
    // end.
    return _get_return_value_result_ (ftruncate (m_fd, static_cast<off_t> (m_currentPosition)));
}

//==============================================================================
MemoryMappedFile::MemoryMappedFile (const File& file, AccessMode mode)
{
    m_range.end = std::max<int64_t> (0, file.getSize());
    openInternal (file, mode);
}

MemoryMappedFile::MemoryMappedFile (const File& file, Range fileRange, AccessMode mode)
{
    const int64_t size = std::max<int64_t> (0, file.getSize());
    m_range.start = std::max<int64_t> (0, fileRange.start);
    // For a file of 1000 bytes, 200 to 5000 becomes 200 to 1000, and 2000 to 3000 becomes the
    // empty range 2000 to 2000.
    m_range.end = std::max (m_range.start, std::min (size, fileRange.end));
    openInternal (file, mode);
}

void MemoryMappedFile::openInternal (const File& file, AccessMode mode)
{
    const int64_t clippedStart = m_range.start;

    if (m_range.start > 0)
    {
        const int64_t pageSize = sysconf (_SC_PAGESIZE);
        // mmap needs an offset that is a multiple of the page size: with 4096-byte pages a start
        // of 10000 moves back by 1808 to 8192. Users of the mapping must therefore count from
        // m_range.start, not from the start they asked for.
        m_range.start -= m_range.start % pageSize;
        if (m_range.end < m_range.start)
            m_range.end = m_range.start;
    }

    const String& path = file.getFullPathName();
    m_fileHandle = path.isEmpty() ? -1 : open (path.toRawUTF8(), (mode == readWrite ? O_CREAT | O_RDWR : O_RDONLY) | O_CLOEXEC, 0644);
    if (m_fileHandle == -1)
    {
        m_range = {};
        return;
    }

    // Rounding down can turn a start beyond the end of the file into a range with some length, so
    // the unrounded start is tested. An empty file is not mapped either; its handle stays open
    // until destruction.
    if (clippedStart >= std::max<int64_t> (0, file.getSize()) || m_range.getLength() <= 0)
    {
        m_range = {};
        return;
    }

    void* const mapped = mmap (nullptr, static_cast<size_t> (m_range.getLength()),
                               mode == readWrite ? (PROT_READ | PROT_WRITE) : PROT_READ,
                               MAP_SHARED, m_fileHandle, static_cast<off_t> (m_range.start));
    if (mapped == MAP_FAILED)
    {
        m_range = {};
        return;
    }

    m_address = mapped;
    madvise (m_address, static_cast<size_t> (m_range.getLength()), MADV_SEQUENTIAL);
}

MemoryMappedFile::~MemoryMappedFile()
{
    // The length must be that of the mapping, so m_range may not change while m_address is set.
    if (m_address != nullptr)
        munmap (m_address, static_cast<size_t> (m_range.getLength()));
    if (m_fileHandle > 0)
        close (m_fileHandle);
}
} // namespace ostrel
