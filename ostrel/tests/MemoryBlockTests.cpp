/*
 * Pins how MemoryBlock edits byte ranges, reads and writes bit ranges, and converts to and from
 * hex, base64 and plain text. Small blocks come from block(), and bytesOf() turns the result into
 * something comparable. Steps within a test build on one another because the same block is edited
 * repeatedly, so moving or dropping one changes the bytes that later lines expect.
 */
#include <ostrel/MemoryBlock.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

using ostrel::MemoryBlock;

namespace
{
// Widens the bytes to int, so they compare with plain literals and a failure prints numbers, not
// characters.
std::vector<int> bytesOf (const MemoryBlock& b)
{
    return std::vector<int> (b.begin(), b.end());
}

MemoryBlock block (std::initializer_list<unsigned char> bytes)
{
    return MemoryBlock (std::data (bytes), bytes.size());
}

using Bytes = std::vector<int>;
} // namespace

TEST (MemoryBlock, EditsByteRanges)
{
    MemoryBlock b = block ({ 1, 2, 3, 4 });
    b.removeSection (1, 2);
    EXPECT_EQ (bytesOf (b), (Bytes { 1, 4 }));
    b = block ({ 1, 2, 3, 4 });
    b.removeSection (2, 10);
    EXPECT_EQ (bytesOf (b), (Bytes { 1, 2 }));
    b = block ({ 1, 2, 3, 4 });
    // A start past the end makes that start the new size: 4 bytes become 6.
    b.removeSection (6, 1);
    EXPECT_EQ (b.getSize(), 6u);
    b.removeSection (0, 6);
    EXPECT_EQ (b.getData(), nullptr);

    b = block ({ 1, 2 });
    const unsigned char nine = 9;
    b.insert (&nine, 1, 99);
    EXPECT_EQ (bytesOf (b), (Bytes { 1, 2, 9 }));
    b.insert (&nine, 1, 0);
    EXPECT_EQ (bytesOf (b), (Bytes { 9, 1, 2, 9 }));
    b.append (b.begin() + 1, 2); // a part of itself
    EXPECT_EQ (bytesOf (b), (Bytes { 9, 1, 2, 9, 1, 2 }));
    b.replaceWith (&nine, 0);
    EXPECT_EQ (b.getSize(), 6u);
    // The source again lies inside the block being replaced, so its bytes must survive any change
    // of storage.
    b.replaceWith (b.begin() + 2, 2);
    EXPECT_EQ (bytesOf (b), (Bytes { 2, 9 }));

    const MemoryBlock source = block ({ 1, 2, 3 });
    unsigned char out[6] = { 7, 7, 7, 7, 7, 7 };
    // Positions outside the source give zeros: -2 and -1 fill two, then come 1, 2, 3, and position
    // 3 fills the last.
    source.copyTo (out, -2, 6);
    EXPECT_EQ (Bytes (out, out + 6), (Bytes { 0, 0, 1, 2, 3, 0 }));
    source.copyTo (out, 10, 2);
    EXPECT_EQ (out[0] + out[1], 0);

    MemoryBlock four (4, true);
    const unsigned char src[] = { 9, 8, 7, 6, 5 };
    // A negative target offset drops source bytes: 9 and 8 fall before the block, while 7, 6, 5
    // land at 0 to 2.
    four.copyFrom (src, -2, 5);
    EXPECT_EQ (bytesOf (four), (Bytes { 7, 6, 5, 0 }));
    four.copyFrom (src, 3, 5);
    EXPECT_EQ (bytesOf (four), (Bytes { 7, 6, 5, 9 }));
    four.copyFrom (src, -9, 5);
    four.copyFrom (src, 9, 5);
    EXPECT_EQ (bytesOf (four), (Bytes { 7, 6, 5, 9 }));

    MemoryBlock grown = block ({ 5 });
    grown.setSize (3, true);
    EXPECT_EQ (bytesOf (grown), (Bytes { 5, 0, 0 }));
    grown.ensureSize (1);
    EXPECT_EQ (grown.getSize(), 3u);
    EXPECT_TRUE (grown == block ({ 5, 0, 0 }));
    EXPECT_TRUE (grown != block ({ 5, 0 }));
}

TEST (MemoryBlock, BitRanges)
{
    MemoryBlock b = block ({ 0xAB, 0xCD });
    // Bits count from the lowest bit of byte 0, so the block acts as 0xCDAB and bits 4 to 11 are
    // 0xDA.
    EXPECT_EQ (b.getBitRange (4, 8), 0xDA);
    EXPECT_EQ (b.getBitRange (12, 8), 0xC); // past the end reads as zero
    EXPECT_EQ (b.getBitRange (3, 0), 0);
    b.setBitRange (4, 8, 0x5E);
    EXPECT_EQ (bytesOf (b), (Bytes { 0xEB, 0xC5 }));
    b.setBitRange (12, 8, 0xFF); // bits past the end are dropped
    EXPECT_EQ (bytesOf (b), (Bytes { 0xEB, 0xF5 }));
}

TEST (MemoryBlock, TextForms)
{
    MemoryBlock b;
    b.loadFromHexString ("0a1B ff");
    EXPECT_EQ (bytesOf (b), (Bytes { 0x0A, 0x1B, 0xFF }));
    b.loadFromHexString ("abc");
    EXPECT_EQ (bytesOf (b), (Bytes { 0xAB }));
    b.loadFromHexString ("");
    EXPECT_EQ (b.getSize(), 0u);

    EXPECT_EQ (MemoryBlock().toBase64Encoding(), "0.");
    EXPECT_EQ (block ({ 0, 1, 2 }).toBase64Encoding(), "3..Df.");
    // The form is the decimal byte count, a dot, then six bits per character, lowest first: 0xFF
    // splits into 63 and 3, written + and C.
    EXPECT_EQ (block ({ 0xFF }).toBase64Encoding(), "1.+C");

    MemoryBlock kept = block ({ 1, 2 });
    EXPECT_FALSE (kept.fromBase64Encoding ("no dot"));
    EXPECT_EQ (bytesOf (kept), (Bytes { 1, 2 }));
    EXPECT_FALSE (kept.fromBase64Encoding ("-4.AAAA"));
    EXPECT_TRUE (kept.fromBase64Encoding ("0."));
    EXPECT_EQ (kept.getSize(), 0u);
    kept = block ({ 9, 9, 9, 9 });
    EXPECT_TRUE (kept.fromBase64Encoding ("4.")); // a short text leaves zeros, not old bytes
    EXPECT_EQ (bytesOf (kept), (Bytes { 0, 0, 0, 0 }));

    EXPECT_EQ (block ({ 'h', 'i' }).toString(), "hi");

    // Round trips of random blocks of every length class through both text forms.
    std::mt19937 rng (11);
    for (size_t size : { 1u, 2u, 3u, 4u, 5u, 6u, 7u, 63u, 64u, 65u, 1000u })
    {
        MemoryBlock original (size);
        for (auto& byte : original)
            byte = static_cast<unsigned char> (rng());

        MemoryBlock fromBase64;
        EXPECT_TRUE (fromBase64.fromBase64Encoding (original.toBase64Encoding()));
        EXPECT_EQ (fromBase64, original) << size;

        const ostrel::String hex = ostrel::String::toHexString (original.getData(), static_cast<int> (size), 1);
        MemoryBlock fromHex;
        fromHex.loadFromHexString (hex);
        EXPECT_EQ (fromHex, original) << size;
    }
}
