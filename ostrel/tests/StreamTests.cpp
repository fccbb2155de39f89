// Typed stream reads and writes, the memory output stream, file streams, memory-mapped files
// and a writer killed in the middle of a replacement.
#include <ostrel/FileStreams.h>
#include <ostrel/InputStream.h>
#include <ostrel/MemoryBlock.h>
#include <ostrel/OutputStream.h>

#include <gtest/gtest.h>

#include "TempDir.h"

#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
ostrel::String S (const std::string& s) { return ostrel::String (s); }

// Writes bytes as two-digit hex with single spaces between. The buffer of 4 fits two digits, a
// space and the terminator, and the unsigned loop variable keeps bytes from 0x80 up from being
// sign-extended to more digits.
std::string hex (const std::string& bytes)
{
    std::string text;
    char b[4];
    for (unsigned char c : bytes)
    {
        std::snprintf (b, sizeof (b), "%02X ", c);
        text += b;
    }
    // Drops the space after the last byte; pop_back on an empty string would be undefined.
    if (! text.empty())
        text.pop_back();
    return text;
}

// Takes int values so that bytes such as 0x84 can be listed without a cast, and builds strings
// that may contain zero bytes.
std::string bytesOf (std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += static_cast<char> (v);
    return s;
}

// Returns exactly the bytes that fn writes to a memory stream. The inner scope ends the stream
// before the block is read, because the block can be larger than the data while the stream is
// still open. The explicit length keeps zero bytes in the result.
template <typename Fn>
std::string written (Fn&& fn)
{
    ostrel::MemoryBlock block;
    {
        ostrel::MemoryOutputStream out (block, false);
        fn (out);
    }
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

TEST (Streams, TypedValuesRoundTripInBothByteOrders)
{
    // The fixed seed gives the same values in every run, so a failure can be repeated.
    std::mt19937_64 random (7);
    ostrel::MemoryBlock block;
    std::vector<int64_t> values;
    {
        ostrel::MemoryOutputStream out (block, false);
        for (int i = 0; i < 500; ++i)
        {
            const auto v = static_cast<int64_t> (random());
            values.push_back (v);
            out.writeShort (static_cast<short> (v));
            out.writeShortBigEndian (static_cast<short> (v));
            out.writeInt (static_cast<int> (v));
            out.writeIntBigEndian (static_cast<int> (v));
            out.writeInt64 (v);
            out.writeInt64BigEndian (v);
            // The reading loop computes the same expression again, so exact comparison is right
            // here: the stream only has to carry the bits unchanged.
            out.writeFloat (static_cast<float> (v) * 1e-10f);
            out.writeFloatBigEndian (static_cast<float> (v) * 1e-10f);
            out.writeDouble (static_cast<double> (v) * 1e-10);
            out.writeDoubleBigEndian (static_cast<double> (v) * 1e-10);
            // The shift depends on i, so the reading loop has to walk the values in the same order
            // and use the same i % 32.
            out.writeCompressedInt (static_cast<int> (v >> (i % 32)));
            out.writeBool ((v & 1) != 0);
        }
        // The magnitude of the smallest int, 2147483648, does not fit in a positive int, which
        // makes it the edge case for a format that stores sign and magnitude apart.
        out.writeCompressedInt (std::numeric_limits<int>::min());
        out.writeString (S ("tail"));
    }

    ostrel::MemoryInputStream in (block.getData(), block.getSize(), false);
    for (size_t i = 0; i < values.size(); ++i)
    {
        // The stream carries no type marks, so the reads must follow the order of the writes
        // exactly; one call out of place shifts everything after it.
        const int64_t v = values[i];
        ASSERT_EQ (in.readShort(), static_cast<short> (v));
        ASSERT_EQ (in.readShortBigEndian(), static_cast<short> (v));
        ASSERT_EQ (in.readInt(), static_cast<int> (v));
        ASSERT_EQ (in.readIntBigEndian(), static_cast<int> (v));
        ASSERT_EQ (in.readInt64(), v);
        ASSERT_EQ (in.readInt64BigEndian(), v);
        ASSERT_EQ (in.readFloat(), static_cast<float> (v) * 1e-10f);
        ASSERT_EQ (in.readFloatBigEndian(), static_cast<float> (v) * 1e-10f);
        ASSERT_EQ (in.readDouble(), static_cast<double> (v) * 1e-10);
        ASSERT_EQ (in.readDoubleBigEndian(), static_cast<double> (v) * 1e-10);
        ASSERT_EQ (in.readCompressedInt(), static_cast<int> (v >> (i % 32)));
        ASSERT_EQ (in.readBool(), (v & 1) != 0);
    }
    EXPECT_EQ (in.readCompressedInt(), std::numeric_limits<int>::min());
    EXPECT_EQ (in.readString().toStdString(), "tail");
    // The terminating zero of the string was the last byte, so readString must have consumed it
    // too.
    EXPECT_TRUE (in.isExhausted());
    EXPECT_EQ (in.readInt(), 0);
}

// Compares against literal bytes, which a round trip cannot replace: a writer and a reader changed
// in the same way would still agree with each other while old data became unreadable.
TEST (Streams, FixedByteLayouts)
{
    EXPECT_EQ (hex (written ([] (auto& o) { o.writeShortBigEndian (0x1234); })), "12 34");
    EXPECT_EQ (hex (written ([] (auto& o) { o.writeDouble (1.0); })), "00 00 00 00 00 00 F0 3F");
    EXPECT_EQ (hex (written ([] (auto& o) { o.writeString (S ("ab")); })), "61 62 00");
    EXPECT_EQ (hex (written ([] (auto& o) { o.writeString (S ("")); })), "00");

    // The first byte holds the number of magnitude bytes, with the top bit set for negative
    // values; the magnitude follows, lowest byte first. So -256 becomes 82 for negative and two
    // bytes, then 00 01, and 0 needs no magnitude bytes.
    const struct
    {
        int value;
        const char* bytes;
    } compressed[] = { { 0, "00" }, { 255, "01 FF" }, { -256, "82 00 01" }, { 256, "02 00 01" }, { -1, "81 01" }, { std::numeric_limits<int>::min(), "84 00 00 00 80" } };
    for (const auto& c : compressed)
        EXPECT_EQ (hex (written ([&] (auto& o) { o.writeCompressedInt (c.value); })), c.bytes) << c.value;

    // Covers malformed input as well. 0x80, a negative zero, reads as 0. 0x85 announces five
    // bytes, more than an int holds, so the result is 0 and the two bytes after it stay unread. {
    // 2, 5 } announces two bytes but has one, which gives 0 with nothing remaining.
    const struct
    {
        std::string in;
        int expected;
        int remaining;
    } reads[] = {
        { bytesOf ({ 0 }), 0, 0 }, { bytesOf ({ 1, 0x7F }), 127, 0 }, { bytesOf ({ 0x81, 0x7F }), -127, 0 },
        { bytesOf ({ 2, 0, 1 }), 256, 0 }, { bytesOf ({ 0x84, 0xFF, 0xFF, 0xFF, 0x7F }), -2147483647, 0 },
        { bytesOf ({ 0x80 }), 0, 0 }, { bytesOf ({ 0x85, 1, 2 }), 0, 2 }, { bytesOf ({ 2, 5 }), 0, 0 },
    };
    for (const auto& c : reads)
    {
        ostrel::MemoryInputStream in (c.in.data(), c.in.size(), false);
        EXPECT_EQ (in.readCompressedInt(), c.expected) << hex (c.in);
        EXPECT_EQ (in.getNumBytesRemaining(), c.remaining) << hex (c.in);
    }

    const std::string le = bytesOf ({ 0x34, 0x12 });
    // Two streams over the same two bytes, since each read moves its own position.
    ostrel::MemoryInputStream a (le.data(), 2, false), b (le.data(), 2, false);
    EXPECT_EQ (a.readShort(), 0x1234);
    EXPECT_EQ (b.readShortBigEndian(), 0x3412);
    // Twelve bytes: 1.0f as a little-endian float, then 1.0 as a big-endian double.
    const std::string f = bytesOf ({ 0, 0, 0x80, 0x3F, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0 });
    ostrel::MemoryInputStream c (f.data(), f.size(), false);
    EXPECT_EQ (c.readFloat(), 1.0f);
    EXPECT_EQ (c.readDoubleBigEndian(), 1.0);
    const std::string three = "abc";
    ostrel::MemoryInputStream d (three.data(), 3, false);
    EXPECT_EQ (d.readInt(), 0);
    EXPECT_TRUE (d.isExhausted()); // the short read consumed the three bytes
}

TEST (Streams, LinesStringsAndSkipping)
{
    // The text is ab CR LF cd CR x LF, so each kind of line end occurs once. CR LF must count as
    // one end, or an empty line would appear after ab. The fourth read is at the end of the stream
    // and gives an empty string.
    const std::string text = bytesOf ({ 0x61, 0x62, 0x0D, 0x0A, 0x63, 0x64, 0x0D, 0x78, 0x0A });
    ostrel::MemoryInputStream in (text.data(), text.size(), false);
    for (const char* expected : { "ab", "cd", "x", "" })
        EXPECT_EQ (in.readNextLine().toStdString(), expected);

    // A CR as the very last byte has nothing after it to check for an LF, and must still end the
    // line without becoming part of it.
    const std::string cr = "ab\r";
    ostrel::MemoryInputStream crIn (cr.data(), cr.size(), false);
    EXPECT_EQ (crIn.readNextLine().toStdString(), "ab");

    const std::string z = bytesOf ({ 0x68, 0x69, 0x00, 0x6A });
    ostrel::MemoryInputStream zIn (z.data(), z.size(), false);
    EXPECT_EQ (zIn.readString().toStdString(), "hi");
    // Two letters and the terminator are consumed, which leaves one byte for the skip below to
    // pass.
    EXPECT_EQ (zIn.getPosition(), 3);
    zIn.skipNextBytes (1);
    EXPECT_EQ (zIn.readString().toStdString(), "");

    const std::string big (100000, 'x');
    ostrel::MemoryInputStream bigIn (big.data(), big.size(), false);
    // Zero and negative counts leave the position alone, so a skip never moves backwards.
    bigIn.skipNextBytes (0);
    bigIn.skipNextBytes (-5);
    EXPECT_EQ (bigIn.getPosition(), 0);
    bigIn.skipNextBytes (40000);
    EXPECT_EQ (bigIn.getPosition(), 40000);
    // Only 60000 bytes are left; the skip stops at the end.
    bigIn.skipNextBytes (1000000);
    EXPECT_TRUE (bigIn.isExhausted());
}

TEST (Streams, TextWithLineEndsAndUtf16)
{
    // A lone LF becomes CR LF, while an existing CR LF is not doubled and a lone CR stays as it
    // is.
    EXPECT_EQ (hex (written ([] (auto& o) { o.writeText (S (bytesOf ({ 0x61, 0x0A, 0x62, 0x0D, 0x0A, 0x63, 0x0D, 0x64 })), false, false); })),
               "61 0D 0A 62 0D 0A 63 0D 64");
    EXPECT_EQ (hex (written ([] (auto& o) { o.writeText (S ("a\n"), true, true); })), "FF FE 61 00 0D 00 0A 00");
    EXPECT_EQ (hex (written ([] (auto& o) { o.writeText (S ("a\n"), true, false); })), "61 00 0D 00 0A 00");
    // This character lies above U+FFFF, so it takes a surrogate pair, D83D DE00, each half written
    // low byte first.
    EXPECT_EQ (hex (written ([] (auto& o) { o.writeText (S ("\xF0\x9F\x98\x80"), true, false); })), "3D D8 00 DE");

    const std::string s = written ([] (auto& o) {
        o.setNewLineString (S ("\n"));
        o << 42 << ' ' << -7LL << ostrel::newLine << "x";
        // writeText still ends the line with CR LF here: the string set above applies to newLine
        // only.
        o.writeText (S ("\n"), false, false);
    });
    EXPECT_EQ (hex (s), "34 32 20 2D 37 0A 78 0D 0A");

    // toString recognises UTF-16 from its mark.
    ostrel::MemoryOutputStream mo;
    mo.writeText (S ("h\xC3\xA9"), true, true);
    EXPECT_EQ (mo.toString().toStdString(), "h\xC3\xA9");
}

TEST (MemoryOutputStream, GrowthPositionsAndFixedBuffers)
{
    ostrel::MemoryOutputStream own (0);
    own.writeByte ('a');
    // The three sizes in this part match one rule: the bytes needed, plus half of that but at most
    // 1048576, plus 32, rounded down to a multiple of 32. 1 gives 33, so 32; 100 gives 182, so
    // 160; 4000000 gives 5048608.
    EXPECT_EQ (own.getBlockSize(), 32u);
    std::string hundred (99, 'b');
    own.write (hundred.data(), hundred.size());
    EXPECT_EQ (own.getBlockSize(), 160u);
    std::string big (4000000 - 100, 'c');
    own.write (big.data(), big.size());
    EXPECT_EQ (own.getBlockSize(), 5048608u);

    ostrel::MemoryOutputStream pos (64);
    pos.write ("abcde", 5);
    // Writing after a move back overwrites in place: X replaces c and the size stays 5.
    EXPECT_TRUE (pos.setPosition (2));
    pos.write ("X", 1);
    EXPECT_EQ (pos.getDataSize(), 5u);
    EXPECT_EQ (pos.toUTF8().toStdString(), "abXde");
    // A position past the end of the data is refused, while -1 is accepted and moves from 3 to the
    // end at 5.
    EXPECT_FALSE (pos.setPosition (6));
    EXPECT_TRUE (pos.setPosition (-1));
    EXPECT_EQ (pos.getPosition(), 5);

    char fixed[4];
    ostrel::MemoryOutputStream f (fixed, sizeof (fixed));
    EXPECT_TRUE (f.write ("abc", 3));
    // One byte is free but two are offered, so nothing is written at all and the size stays 3. The
    // single zero below then fills the buffer.
    EXPECT_FALSE (f.write ("de", 2));
    EXPECT_EQ (f.getDataSize(), 3u);
    EXPECT_TRUE (f.writeRepeatedByte (0, 1));
    EXPECT_FALSE (f.writeByte ('z'));

    ostrel::MemoryBlock block (10);
    block.fillWith ('k');
    {
        ostrel::MemoryOutputStream append (block, true);
        append.write ("xyz", 3);
        EXPECT_GE (block.getSize(), 14u); // grown while the stream writes
    }
    EXPECT_EQ (block.toString().toStdString(), "kkkkkkkkkkxyz");
    // Ending the stream cuts the block back to the 10 old and 3 new bytes.
    EXPECT_EQ (block.getSize(), 13u);

    ostrel::MemoryOutputStream text (32);
    text.write ("abc", 3);
    // strlen can only give 3 if a zero follows the data, so getData() can be used as a C string.
    EXPECT_EQ (std::strlen (static_cast<const char*> (text.getData())), 3u);
}

//==============================================================================
class FileStreams : public ::testing::Test
{
protected:
    // The test framework builds a new fixture for each test, so files of the same name in
    // different tests do not meet.
    gvn::test::TempDir dir;
    ostrel::File at (const std::string& name) const { return ostrel::File (S (dir.file (name))); }
    std::string read (const std::string& name) const { return gvn::test::TempDir::read (dir.path() / name); }
};

TEST_F (FileStreams, OutputAppendsAndBuffersAsDocumented)
{
    dir.write ("ten", "0123456789");
    {
        ostrel::FileOutputStream out (at ("ten"), 16);
        // An existing file is opened at its end, which is why the next write appends.
        EXPECT_EQ (out.getPosition(), 10);
        out.write ("abc", 3);
        // Reads the file by its name, not through the stream, so it shows only what has left the
        // buffer.
        EXPECT_EQ (read ("ten"), "0123456789"); // still buffered
    }
    EXPECT_EQ (read ("ten"), "0123456789abc");

    ostrel::FileOutputStream out (at ("new"), 16);
    out.write ("0123456789", 10);
    out.write ("ABCDEF", 6); // 10 + 6 is not below 16: the ten go out, the six wait
    EXPECT_EQ (read ("new"), "0123456789");
    out.flushBuffer();
    out.write ("0123456789abcdef", 16); // a full buffer's worth goes straight out
    EXPECT_EQ (read ("new"), "0123456789ABCDEF0123456789abcdef");

    // Without a buffer each write is in the file at once, so the check needs no flush although the
    // stream is still open.
    ostrel::FileOutputStream unbuffered (at ("zero"), 0);
    unbuffered.write ("ab", 2);
    unbuffered.writeRepeatedByte ('z', 3);
    EXPECT_EQ (read ("zero"), "abzzz");

    dir.write ("cut", "0123456789");
    {
        ostrel::FileOutputStream cut (at ("cut"));
        EXPECT_TRUE (cut.setPosition (0));
        cut.write ("xy", 2);
        // Cuts the file at the current position, 2. The buffered xy must reach the file as well,
        // or the result would not be these two bytes.
        EXPECT_TRUE (cut.truncate().wasOk());
    }
    EXPECT_EQ (read ("cut"), "xy");
}

TEST_F (FileStreams, InputReportsFailuresAsStatus)
{
    // Opening a missing file does not throw. The status carries the message, reads return 0 and
    // the stream counts as exhausted, so a loop that reads until the end still finishes.
    ostrel::FileInputStream missing (at ("missing"));
    EXPECT_TRUE (missing.failedToOpen());
    EXPECT_FALSE (missing.getStatus().getErrorMessage().isEmpty());
    char buffer[4];
    EXPECT_EQ (missing.read (buffer, 4), 0);
    EXPECT_TRUE (missing.isExhausted());

    dir.write ("f", "abcdef");
    ostrel::FileInputStream in (at ("f"));
    EXPECT_EQ (in.getTotalLength(), 6);
    // A position past the end of the 6 bytes is accepted here, unlike in MemoryOutputStream; only
    // the read shows that nothing is there.
    EXPECT_TRUE (in.setPosition (100));
    EXPECT_EQ (in.read (buffer, 4), 0);
    EXPECT_TRUE (in.setPosition (4));
    EXPECT_EQ (in.getNumBytesRemaining(), 2);
    EXPECT_EQ (in.readShort(), static_cast<short> ('e' | ('f' << 8)));

    ostrel::FileOutputStream noFolder (at ("no/such/folder/file"));
    EXPECT_TRUE (noFolder.failedToOpen());
    EXPECT_FALSE (noFolder.write ("x", 100000));
    EXPECT_TRUE (noFolder.truncate().failed());
}

TEST_F (FileStreams, MappedReadEqualsStreamRead)
{
    // 12411 bytes: three blocks of 4096 and a partial one, so the mapping has to end inside a
    // page.
    std::string bytes (3 * 4096 + 123, 0);
    std::mt19937 random (3);
    for (auto& b : bytes)
        b = static_cast<char> (random());
    dir.write ("data.bin", bytes);

    {
        ostrel::MemoryMappedFile whole (at ("data.bin"), ostrel::MemoryMappedFile::readOnly);
        ASSERT_NE (whole.getData(), nullptr);
        ostrel::FileInputStream in (at ("data.bin"));
        ostrel::MemoryBlock streamed;
        in.readIntoMemoryBlock (streamed);
        ASSERT_EQ (whole.getSize(), streamed.getSize());
        EXPECT_EQ (std::memcmp (whole.getData(), streamed.getData(), streamed.getSize()), 0);
    }

    // A mapping can only start on a page boundary, so a start is rounded down: with 4096-byte
    // pages 5000 becomes 4096. The end is not rounded. Reversed bounds are swapped, bounds outside
    // the file are clipped to it, and a range wholly past the end maps nothing.
    const long page = sysconf (_SC_PAGESIZE);
    const struct
    {
        int64_t start, end, expectedStart, expectedEnd;
        bool mapped;
    } ranges[] = {
        { 5000, 9000, (5000 / page) * page, 9000, true },
        { 10, 5, 0, 10, true },
        { 20000, 30000, 0, 0, false },
        { -50, 100, 0, 100, true },
        { 4096, 100000, 4096, static_cast<int64_t> (bytes.size()), true },
    };
    for (const auto& r : ranges)
    {
        ostrel::MemoryMappedFile m (at ("data.bin"), { r.start, r.end }, ostrel::MemoryMappedFile::readOnly);
        EXPECT_EQ (m.getData() != nullptr, r.mapped) << r.start;
        EXPECT_EQ (m.getRange().start, r.expectedStart) << r.start;
        EXPECT_EQ (m.getRange().end, r.expectedEnd) << r.start;
        if (m.getData() != nullptr)
        {
            // The data begins at the rounded start, not the requested one, so the comparison must
            // offset by getRange().start.
            EXPECT_EQ (std::memcmp (m.getData(), bytes.data() + m.getRange().start, m.getSize()), 0);
        }
    }

    // The library's byte block takes the same bytes, after what it holds.
    ostrel::MemoryBlock block ("ab", 2);
    ostrel::FileInputStream again (at ("data.bin"));
    // The return value counts only the bytes read, 12411, while the block ends up with 12413.
    EXPECT_EQ (again.readIntoMemoryBlock (block), static_cast<int64_t> (bytes.size()));
    ASSERT_EQ (block.getSize(), bytes.size() + 2);
    EXPECT_EQ (std::memcmp (static_cast<const char*> (block.getData()) + 2, bytes.data(), bytes.size()), 0);
    ostrel::MemoryBlock loaded;
    EXPECT_TRUE (at ("data.bin").loadFileAsData (loaded));
    EXPECT_EQ (loaded.getSize(), bytes.size());
    ostrel::MemoryBlock copied;
    {
        ostrel::MemoryOutputStream out (copied, false);
        out << loaded;
    }
    EXPECT_TRUE (copied.matches (bytes.data(), bytes.size()));

    dir.write ("empty", "");
    // A mapping of length zero is not possible, so an empty file gives null data and size 0, the
    // same as a file that could not be mapped.
    ostrel::MemoryMappedFile empty (at ("empty"), ostrel::MemoryMappedFile::readOnly);
    EXPECT_EQ (empty.getData(), nullptr);
    EXPECT_EQ (empty.getSize(), 0u);

    {
        // The scope removes the mapping before the file is read back to look for the changed byte.
        ostrel::MemoryMappedFile rw (at ("data.bin"), ostrel::MemoryMappedFile::readWrite);
        ASSERT_NE (rw.getData(), nullptr);
        static_cast<char*> (rw.getData())[7] = 'Q';
    }
    EXPECT_EQ (read ("data.bin")[7], 'Q');
}

// A child process replaces the file over and over until it is killed at a varying moment; the
// parent then checks that the file is entirely one version. The contents differ in letter and
// length, so a truncated or mixed file equals neither.
TEST_F (FileStreams, KilledWriterLeavesTheOldFileOrTheNewOne)
{
    const std::string oldContent (200000, 'o'), newContent (3000000, 'n');
    dir.write ("doc", oldContent);
    const ostrel::File target = at ("doc");

    int sawOld = 0, sawNew = 0;
    for (int round = 0; round < 12; ++round)
    {
        const pid_t pid = fork();
        ASSERT_GE (pid, 0);
        if (pid == 0)
        {
            // The child must never leave this loop: it is a copy of the test process and would
            // otherwise go on to run the rest of the test.
            for (;;)
            {
                target.replaceWithData (newContent.data(), newContent.size());
                target.replaceWithData (oldContent.data(), oldContent.size());
            }
        }
        // The delay grows from 3 ms to 30.5 ms over the twelve rounds, so the kill lands at
        // different stages of a replacement.
        usleep (static_cast<useconds_t> (3000 + round * 2500));
        kill (pid, SIGKILL);
        int status = 0;
        // Waits until the child is really gone; without this it could still change the file during
        // the read, and dead children would pile up.
        waitpid (pid, &status, 0);

        const std::string now = read ("doc");
        if (now == oldContent)
            ++sawOld;
        else if (now == newContent)
            ++sawNew;
        else
            FAIL() << "a mix of " << now.size() << " bytes after round " << round;
    }
    // Only the sum is fixed. How often each version is found depends on timing, so neither count
    // may be required to be above zero.
    EXPECT_EQ (sawOld + sawNew, 12);
}
} // namespace
