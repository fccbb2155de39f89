/*
 * Builds typed reading and writing on top of a stream's raw read and write calls, and implements
 * the streams that work in memory. Numbers pass through small byte arrays in a stated order, so
 * stored data does not depend on the machine's byte order; floating-point values travel as
 * integers with the same bits. A short read of a number gives 0, which cannot be told from a
 * stored 0. MemoryOutputStream fills its own block, a caller's block or a fixed buffer, and a
 * caller's block has its final size only after flush or destruction.
 */
#include "FileStreams.h"
#include "InputStream.h"
#include "Logger.h"
#include "MemoryBlock.h"
#include "OutputStream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace ostrel
{
namespace
{
// Starts at the highest byte and shifts the earlier ones up: the bytes 34 12 (hex) give 0x12, then
// 0x1234. The work is done unsigned, so that no shift touches a sign bit.
template <typename T>
T fromLittleEndian (const unsigned char* b) noexcept
{
    std::make_unsigned_t<T> v = 0;
    for (size_t i = sizeof (T); i-- > 0;)
        v = static_cast<std::make_unsigned_t<T>> ((v << 8) | b[i]);
    return static_cast<T> (v);
}

template <typename T>
T fromBigEndian (const unsigned char* b) noexcept
{
    std::make_unsigned_t<T> v = 0;
    for (size_t i = 0; i < sizeof (T); ++i)
        v = static_cast<std::make_unsigned_t<T>> ((v << 8) | b[i]);
    return static_cast<T> (v);
}

template <typename T>
void toLittleEndian (T value, unsigned char* b) noexcept
{
    auto v = static_cast<std::make_unsigned_t<T>> (value);
    for (size_t i = 0; i < sizeof (T); ++i, v = static_cast<std::make_unsigned_t<T>> (v >> 8))
        b[i] = static_cast<unsigned char> (v & 0xFF);
}

// Fills the array from its last byte back, taking the lowest eight bits each time: 0x1234 is
// stored as 12 34.
template <typename T>
void toBigEndian (T value, unsigned char* b) noexcept
{
    auto v = static_cast<std::make_unsigned_t<T>> (value);
    for (size_t i = sizeof (T); i-- > 0; v = static_cast<std::make_unsigned_t<T>> (v >> 8))
        b[i] = static_cast<unsigned char> (v & 0xFF);
}

template <typename T, bool bigEndian>
T readTyped (InputStream& in)
{
    unsigned char bytes[sizeof (T)];
    // After a short read the bytes already taken stay consumed; the position is not put back.
    if (in.read (bytes, static_cast<int> (sizeof (T))) != static_cast<int> (sizeof (T)))
        return 0;
    return bigEndian ? fromBigEndian<T> (bytes) : fromLittleEndian<T> (bytes);
}

template <typename T, bool bigEndian>
bool writeTyped (OutputStream& out, T value)
{
    unsigned char bytes[sizeof (T)];
    if (bigEndian)
        toBigEndian (value, bytes);
    else
        toLittleEndian (value, bytes);
    return out.write (bytes, sizeof (T));
}

// Appends the shortest encoding for the value's range, without a range check: 0x20AC becomes E2 82
// AC. A lone surrogate is written as three bytes like its neighbours.
void appendUTF8 (std::string& s, uint32_t c)
{
    if (c < 0x80)
        s += static_cast<char> (c);
    else if (c < 0x800)
    {
        s += static_cast<char> (0xC0 | (c >> 6));
        s += static_cast<char> (0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        s += static_cast<char> (0xE0 | (c >> 12));
        s += static_cast<char> (0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char> (0x80 | (c & 0x3F));
    }
    else
    {
        s += static_cast<char> (0xF0 | (c >> 18));
        s += static_cast<char> (0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char> (0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char> (0x80 | (c & 0x3F));
    }
}

/** Decodes one character; never fails (a stray byte reads as itself). */
uint32_t decodeUTF8 (const unsigned char*& p, const unsigned char* end)
{
    // The first byte is read without a check, so p must be below end on entry.
    uint32_t c = *p++;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // Clears the length marker of the lead byte: the mask is 0x1F, 0x0F or 0x07 for one, two or
    // three following bytes.
    if (extra > 0)
        c &= (0x3F >> extra);
    // Stops at the end or at a byte that is not a continuation, and that byte is left for the next
    // call. A cut-off sequence therefore yields the bits gathered so far.
    while (extra-- > 0 && p < end && (*p & 0xC0) == 0x80)
        c = (c << 6) | (*p++ & 0x3F);
    return c;
}

// Converts up to a zero unit or the end of the data; an odd last byte is ignored.
std::string fromUTF16 (const unsigned char* data, size_t size, bool bigEndian)
{
    std::string result;
    for (size_t i = 0; i + 1 < size; i += 2)
    {
        uint32_t u = bigEndian ? (uint32_t (data[i]) << 8 | data[i + 1]) : (uint32_t (data[i + 1]) << 8 | data[i]);
        // A high surrogate is joined only with a low one directly behind it that lies fully inside
        // the data; otherwise it is kept as a character of its own.
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < size)
        {
            const uint32_t low = bigEndian ? (uint32_t (data[i + 2]) << 8 | data[i + 3]) : (uint32_t (data[i + 3]) << 8 | data[i + 2]);
            if (low >= 0xDC00 && low < 0xE000)
            {
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of 2 passes
                // the low surrogate, and the loop's own step passes the high one.
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (u == 0)
            break;
        appendUTF8 (result, u);
    }
    return result;
}
} // namespace

//==============================================================================
char InputStream::readByte()
{
    // The preset 0 is what the caller gets when the read delivers nothing, so the text readers
    // below also stop at the end of the stream.
    char c = 0;
    read (&c, 1);
    return c;
}

bool InputStream::readBool() { return readByte() != 0; }
short InputStream::readShort() { return readTyped<short, false> (*this); }
short InputStream::readShortBigEndian() { return readTyped<short, true> (*this); }
int InputStream::readInt() { return readTyped<int, false> (*this); }
int InputStream::readIntBigEndian() { return readTyped<int, true> (*this); }
int64_t InputStream::readInt64() { return readTyped<int64_t, false> (*this); }
int64_t InputStream::readInt64BigEndian() { return readTyped<int64_t, true> (*this); }

float InputStream::readFloat()
{
    const int bits = readInt();
    float f;
    // Copying the bits reinterprets them without a numeric conversion and without breaking the
    // aliasing rules.
    std::memcpy (&f, &bits, sizeof (f));
    return f;
}

float InputStream::readFloatBigEndian()
{
    const int bits = readIntBigEndian();
    float f;
    std::memcpy (&f, &bits, sizeof (f));
    return f;
}

double InputStream::readDouble()
{
    const int64_t bits = readInt64();
    double d;
    std::memcpy (&d, &bits, sizeof (d));
    return d;
}

double InputStream::readDoubleBigEndian()
{
    const int64_t bits = readInt64BigEndian();
    double d;
    std::memcpy (&d, &bits, sizeof (d));
    return d;
}

// Reads a header byte, whose low seven bits count the value bytes and whose top bit marks a
// negative number, then the magnitude, lowest byte first. The bytes 82 2C 01 have count 2 and
// magnitude 0x012C, so they give -300.
int InputStream::readCompressedInt()
{
    const auto header = static_cast<uint8_t> (readByte());
    if (header == 0)
        return 0;

    const int n = header & 0x7F;
    // More than four bytes cannot fit an int. Only the header has been consumed at this point.
    if (n > 4)
    {
        logAssertion ("ostrel/src/ostrel/InputStream", 107);
        return 0;
    }

    // The zero fill matters: all four bytes are combined below, though only n of them were read.
    unsigned char bytes[4] = {};
    if (read (bytes, n) != n)
        return 0;

    const uint32_t magnitude = fromLittleEndian<uint32_t> (bytes);
    // Negating as unsigned also covers the magnitude 0x80000000, which has no positive int.
    return (header & 0x80) != 0 ? static_cast<int> (0u - magnitude) : static_cast<int> (magnitude);
}

// Returns the text without its line ending, which may be "\n", "\r" or "\r\n". A zero byte ends
// the line too, and so does the end of the stream.
String InputStream::readNextLine()
{
    std::string line;
    line.reserve (256);

    for (;;)
    {
        const char c = readByte();
        if (c == 0 || c == '\n')
            break;
        if (c == '\r')
        {
            // A lone "\r" is a full line ending, so the byte read after it belongs to the next
            // line and is given back by returning to this position.
            const int64_t p = getPosition();
            if (readByte() != '\n')
                setPosition (p);
            break;
        }
        line += c;
    }
    return String (line);
}

// Reads what writeString wrote: the terminating zero is consumed but not returned.
String InputStream::readString()
{
    std::string text;
    text.reserve (256);
    for (char c; (c = readByte()) != 0;)
        text += c;
    return String (text);
}

// Collects everything from the current position, then lets toString pick the encoding from a byte
// order mark.
String InputStream::readEntireStreamAsString()
{
    MemoryOutputStream mo (256);
    mo << *this;
    return mo.toString();
}

// Appends to what the block already holds. The temporary stream's destructor trims the block to
// its content on return; a negative limit reads to the end.
int64_t InputStream::readIntoMemoryBlock (MemoryBlock& block, long maxNumBytesToRead)
{
    MemoryOutputStream mo (block, true);
    return mo.writeFromInputStream (*this, maxNumBytesToRead);
}

void InputStream::skipNextBytes (int64_t numBytesToSkip)
{
    if (numBytesToSkip <= 0)
        return;

    // Skipping is done by reading into a scratch buffer of at most 16384 bytes, so it needs no
    // seeking.
    const auto bufferSize = static_cast<int> (std::min<int64_t> (numBytesToSkip, 16384));
    std::vector<char> buffer (static_cast<size_t> (bufferSize));

    while (numBytesToSkip > 0 && ! isExhausted())
    {
        const int n = read (buffer.data(), static_cast<int> (std::min<int64_t> (bufferSize, numBytesToSkip)));
        if (n <= 0)
            break; // a stream that yields nothing would never end the skip
        numBytesToSkip -= n;
    }
}

int64_t InputStream::getNumBytesRemaining()
{
    const int64_t total = getTotalLength();
    // A negative total is handed on unchanged instead of being mixed with the position.
    return total < 0 ? total : total - getPosition();
}

//==============================================================================
MemoryInputStream::MemoryInputStream (const void* data, size_t size, bool keepInternalCopy)
    : m_data (static_cast<const char*> (data)), m_size (size)
{
    // Without the copy the stream keeps the caller's pointer, so that data must outlive the
    // stream.
    if (keepInternalCopy)
    {
        m_copy.assign (m_data, size);
        m_data = m_copy.data();
    }
}

int MemoryInputStream::read (void* destination, int maxBytesToRead)
{
    if (maxBytesToRead <= 0 || m_position >= m_size)
        return 0;
    const size_t n = std::min (static_cast<size_t> (maxBytesToRead), m_size - m_position);
    std::memcpy (destination, m_data + m_position, n);
    m_position += n;
    return static_cast<int> (n);
}

bool MemoryInputStream::setPosition (int64_t newPosition)
{
    // Positions outside the data are clamped, not refused: with 10 bytes, -5 becomes 0 and 99
    // becomes 10.
    m_position = static_cast<size_t> (std::clamp<int64_t> (newPosition, 0, static_cast<int64_t> (m_size)));
    return true;
}

//==============================================================================
bool OutputStream::writeByte (char byte) { return write (&byte, 1); }
bool OutputStream::writeBool (bool value) { return writeByte (value ? 1 : 0); }
bool OutputStream::writeShort (short value) { return writeTyped<short, false> (*this, value); }
bool OutputStream::writeShortBigEndian (short value) { return writeTyped<short, true> (*this, value); }
bool OutputStream::writeInt (int value) { return writeTyped<int, false> (*this, value); }
bool OutputStream::writeIntBigEndian (int value) { return writeTyped<int, true> (*this, value); }
bool OutputStream::writeInt64 (int64_t value) { return writeTyped<int64_t, false> (*this, value); }
bool OutputStream::writeInt64BigEndian (int64_t value) { return writeTyped<int64_t, true> (*this, value); }

bool OutputStream::writeFloat (float value)
{
    int bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return writeInt (bits);
}

bool OutputStream::writeFloatBigEndian (float value)
{
    int bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return writeIntBigEndian (bits);
}

bool OutputStream::writeDouble (double value)
{
    int64_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return writeInt64 (bits);
}

bool OutputStream::writeDoubleBigEndian (double value)
{
    int64_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return writeInt64BigEndian (bits);
}

bool OutputStream::writeRepeatedByte (unsigned char byte, size_t numTimesToRepeat)
{
    // Goes on until the first byte that fails; the bytes before it stay written.
    for (size_t i = 0; i < numTimesToRepeat; ++i)
        if (! writeByte (static_cast<char> (byte)))
            return false;
    return true;
}

// Writes the form readCompressedInt reads, with as few bytes as the magnitude needs: 300 gives 02
// 2C 01, -300 gives 82 2C 01, and 0 is the single header byte 0. Five bytes are the most it takes.
bool OutputStream::writeCompressedInt (int value)
{
    // Subtracting in unsigned arithmetic keeps the lowest int from overflowing.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t> (value) : static_cast<uint32_t> (value);
    unsigned char data[5];
    int n = 0;
    while (magnitude > 0)
    {
        data[++n] = static_cast<unsigned char> (magnitude & 0xFF);
        magnitude >>= 8;
    }
    data[0] = static_cast<unsigned char> (n | (value < 0 ? 0x80 : 0));
    return write (data, static_cast<size_t> (n + 1));
}

bool OutputStream::writeString (const String& text)
{
    // The extra byte is the terminating zero, which readString needs to find the end.
    return write (text.toRawUTF8(), text.getByteOffsetOfEnd() + 1);
}

// Writes the text with each "\n" that has no "\r" before it turned into "\r\n", either as
// little-endian UTF-16 or as the UTF-8 bytes it already has.
bool OutputStream::writeText (const String& text, bool asUTF16, bool writeUTF16ByteOrderMark)
{
    const auto* p = reinterpret_cast<const unsigned char*> (text.toRawUTF8());
    const auto* const end = p + text.getByteOffsetOfEnd();

    if (asUTF16)
    {
        if (writeUTF16ByteOrderMark)
            if (! write ("\xff\xfe", 2))
                return false;

        // Remembers the previous character so that an existing "\r\n" does not gain a second "\r".
        uint32_t last = 0;
        while (p < end)
        {
            const uint32_t c = decodeUTF8 (p, end);
            if (c == '\n' && last != '\r')
                writeShort ('\r');

            bool ok;
            if (c <= 0xFFFF)
                ok = writeShort (static_cast<short> (c));
            else
                ok = writeShort (static_cast<short> (0xD800 + ((c - 0x10000) >> 10)))
                     && writeShort (static_cast<short> (0xDC00 + ((c - 0x10000) & 0x3FF)));
            if (! ok)
                return false;
            last = c;
        }
        return true;
    }

    // Unchanged stretches go out in one write each: "a\nb" is written as "a", "\r\n" and "b".
    const auto* runStart = p;
    for (const auto* q = p; q < end; ++q)
    {
        // The test for the first byte comes before the look at q[-1], which would otherwise read
        // in front of the text.
        if (*q == '\n' && (q == p || q[-1] != '\r'))
        {
            if (q > runStart && ! write (runStart, static_cast<size_t> (q - runStart)))
                return false;
            if (! write ("\r\n", 2))
                return false;
            runStart = q + 1;
        }
    }
    if (end > runStart)
        return write (runStart, static_cast<size_t> (end - runStart));
    return true;
}

int64_t OutputStream::writeFromInputStream (InputStream& source, int64_t numBytesToWrite)
{
    // A negative count means everything, so the loop then ends at the first read that gives no
    // bytes.
    if (numBytesToWrite < 0)
        numBytesToWrite = std::numeric_limits<int64_t>::max();
    if (numBytesToWrite == 0)
        return 0;

    char buffer[8192];
    int64_t total = 0;
    while (numBytesToWrite > 0)
    {
        const int n = source.read (buffer, static_cast<int> (std::min<int64_t> (numBytesToWrite, sizeof (buffer))));
        if (n <= 0)
            break;
        write (buffer, static_cast<size_t> (n));
        total += n;
        numBytesToWrite -= n;
    }
    return total;
}

OutputStream& operator<< (OutputStream& stream, int number)
{
    const std::string text = std::to_string (number);
    stream.write (text.data(), text.size());
    return stream;
}

OutputStream& operator<< (OutputStream& stream, long long number)
{
    const std::string text = std::to_string (number);
    stream.write (text.data(), text.size());
    return stream;
}

OutputStream& operator<< (OutputStream& stream, double number)
{
    char text[64];
    // Up to nine significant digits, enough to restore any float exactly.
    const int n = std::snprintf (text, sizeof (text), "%.9g", number);
    stream.write (text, static_cast<size_t> (std::max (0, n)));
    return stream;
}

OutputStream& operator<< (OutputStream& stream, char character)
{
    stream.writeByte (character);
    return stream;
}

OutputStream& operator<< (OutputStream& stream, const char* text)
{
    stream.write (text, std::strlen (text));
    return stream;
}

OutputStream& operator<< (OutputStream& stream, const String& text)
{
    stream.write (text.toRawUTF8(), text.getByteOffsetOfEnd());
    return stream;
}

OutputStream& operator<< (OutputStream& stream, const File& fileToRead)
{
    FileInputStream in (fileToRead);
    // A file that cannot be opened adds nothing, and the caller gets no sign of it here.
    if (in.openedOk())
        stream.writeFromInputStream (in, -1);
    return stream;
}

OutputStream& operator<< (OutputStream& stream, const MemoryBlock& data)
{
    if (data.getSize() > 0)
        stream.write (data.getData(), data.getSize());
    return stream;
}

OutputStream& operator<< (OutputStream& stream, InputStream& streamToRead)
{
    stream.writeFromInputStream (streamToRead, -1);
    return stream;
}

OutputStream& operator<< (OutputStream& stream, const NewLine&)
{
    return stream << stream.getNewLineString();
}

OutputStream& operator<< (OutputStream& stream, MemoryOutputStream& other)
{
    if (other.getDataSize() > 0)
        stream.write (other.getData(), other.getDataSize());
    return stream;
}

//==============================================================================
MemoryOutputStream::MemoryOutputStream (size_t initialSize) : m_blockToUse (&m_internalBlock)
{
    m_internalBlock.setSize (initialSize);
}

MemoryOutputStream::MemoryOutputStream (MemoryBlock& blockToUse, bool append) : m_blockToUse (&blockToUse)
{
    // Appending starts behind the block's present content. The block must outlive this stream,
    // because the destructor still resizes it.
    if (append)
        m_position = m_size = blockToUse.getSize();
}

MemoryOutputStream::MemoryOutputStream (void* destBuffer, size_t destBufferSize)
    : m_externalData (destBuffer), m_availableSize (destBufferSize)
{
}

MemoryOutputStream::~MemoryOutputStream()
{
    trimExternalBlockSize();
}

void MemoryOutputStream::flush()
{
    trimExternalBlockSize();
}

void MemoryOutputStream::trimExternalBlockSize()
{
    // Growth leaves a caller's block larger than its content, so it is cut to m_size here. The
    // internal block keeps its spare room, and a fixed buffer has no block.
    if (m_blockToUse != nullptr && m_blockToUse != &m_internalBlock)
        m_blockToUse->setSize (m_size);
}

void MemoryOutputStream::preallocate (size_t bytesToPreallocate)
{
    // The additional byte leaves room for the zero that getData puts behind the content.
    if (m_blockToUse != nullptr)
        m_blockToUse->ensureSize (bytesToPreallocate + 1);
}

char* MemoryOutputStream::dataPointer() noexcept
{
    return m_blockToUse != nullptr ? static_cast<char*> (m_blockToUse->getData()) : static_cast<char*> (m_externalData);
}

// Reserves numBytes at the current position, advances past them and returns where to copy them.
char* MemoryOutputStream::prepareToWrite (size_t numBytes)
{
    const uint64_t needed = static_cast<uint64_t> (m_position) + numBytes;

    if (m_blockToUse != nullptr)
    {
        // Growing already at equality keeps at least one byte free behind the content for
        // getData's zero.
        if (needed >= m_blockToUse->getSize())
        {
            // Adds half the need, up to 1 MiB, and lands on a multiple of 32 that is greater than
            // the need: 100 gives 182, rounded down to 160.
            const uint64_t grown = (needed + std::min<uint64_t> (needed / 2, 1048576) + 32) & ~static_cast<uint64_t> (31);
            m_blockToUse->ensureSize (static_cast<size_t> (grown));
        }
    }
    else if (needed > m_availableSize)
    {
        // A fixed buffer takes a write whole or not at all; position and size stay as they were.
        return nullptr;
    }

    // Fetched after the growth above, since that may have moved the storage.
    char* const data = dataPointer() + m_position;
    m_position = static_cast<size_t> (needed);
    // Writing over earlier bytes after setPosition must not shorten the content.
    m_size = std::max (m_size, m_position);
    return data;
}

bool MemoryOutputStream::write (const void* data, size_t numBytes)
{
    if (numBytes == 0)
        return true;
    char* const dest = prepareToWrite (numBytes);
    if (dest == nullptr)
        return false;
    std::memcpy (dest, data, numBytes);
    return true;
}

bool MemoryOutputStream::writeRepeatedByte (unsigned char byte, size_t numTimesToRepeat)
{
    if (numTimesToRepeat == 0)
        return true;
    char* const dest = prepareToWrite (numTimesToRepeat);
    if (dest == nullptr)
        return false;
    std::memset (dest, byte, numTimesToRepeat);
    return true;
}

bool MemoryOutputStream::appendUTF8Char (uint32_t character)
{
    std::string bytes;
    appendUTF8 (bytes, character);
    return write (bytes.data(), bytes.size());
}

bool MemoryOutputStream::setPosition (int64_t newPosition)
{
    // A position past the end is refused and nothing changes, while a negative one moves to the
    // end for appending.
    if (newPosition > static_cast<int64_t> (m_size))
        return false;
    m_position = newPosition < 0 ? m_size : static_cast<size_t> (newPosition);
    return true;
}

int64_t MemoryOutputStream::writeFromInputStream (InputStream& source, int64_t maxNumBytesToWrite)
{
    // When the source knows its length, the limit is cut to what is left and the block grows once
    // up front. Otherwise the copy runs without that step.
    const int64_t available = source.getTotalLength() - source.getPosition();
    if (available > 0)
    {
        if (maxNumBytesToWrite < 0 || maxNumBytesToWrite > available)
            maxNumBytesToWrite = available;
        if (m_blockToUse != nullptr)
            preallocate (m_blockToUse->getSize() + static_cast<size_t> (maxNumBytesToWrite));
    }
    return OutputStream::writeFromInputStream (source, maxNumBytesToWrite);
}

const void* MemoryOutputStream::getData()
{
    if (m_blockToUse == nullptr)
        return m_externalData;
    // Puts a zero behind the content so that it can be read as a C string; the zero is not counted
    // in m_size. A fixed buffer gets none.
    if (m_blockToUse->getSize() > m_size)
        (*m_blockToUse)[m_size] = 0;
    return m_blockToUse->getData();
}

MemoryBlock MemoryOutputStream::getMemoryBlock()
{
    return MemoryBlock (getData(), m_size);
}

String MemoryOutputStream::toUTF8()
{
    return String (std::string (static_cast<const char*> (getData()), m_size));
}

// Decodes by byte order mark: FF FE or FE FF selects UTF-16, and EF BB BF is dropped from UTF-8.
// Unlike toUTF8, it leaves the mark out and ends the text at the first zero.
String MemoryOutputStream::toString()
{
    const auto* data = static_cast<const unsigned char*> (getData());
    const size_t size = m_size;

    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE)
        return String (fromUTF16 (data + 2, size - 2, false));
    if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF)
        return String (fromUTF16 (data + 2, size - 2, true));

    size_t start = 0;
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
        start = 3;

    std::string text (reinterpret_cast<const char*> (data) + start, size - start);
    const size_t zero = text.find ('\0');
    if (zero != std::string::npos)
        text.resize (zero);
    return String (text);
}
} // namespace ostrel
