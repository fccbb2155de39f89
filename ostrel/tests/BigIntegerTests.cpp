/*
 * Exercises the big integer from single bits up to modular arithmetic and text conversion. Values
 * are built from ints, from text through hex() and dec(), or bit by bit, and results are read back
 * with toInteger(), str() or a direct comparison. The cases treat a number as a magnitude with a
 * separate sign, so bit queries and byte output ignore the sign while arithmetic and text honour
 * it. Small hand-worked cases cover signs, zeros and aliasing, and a table file supplies the large
 * operands.
 */
#include <ostrel/BigInteger.h>
#include <ostrel/Logger.h>
#include <ostrel/OutputStream.h>

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using ostrel::BigInteger;

namespace
{
BigInteger hex (const std::string& text)
{
    BigInteger v;
    v.parseString (ostrel::String (text), 16);
    return v;
}

BigInteger dec (const char* text)
{
    BigInteger v;
    v.parseString (text, 10);
    return v;
}

// A minimum of one digit makes zero print as "0"; with a minimum of 0 it would be an empty string.
std::string str (const BigInteger& v, int base = 10)
{
    return v.toString (base, 1).toStdString();
}
} // namespace

TEST (BigIntegerBits, StorageGrowthAndTheMarkFollowTheirRules)
{
    const BigInteger minusFive (-5);
    // Bits describe the magnitude, not two's complement: 5 is binary 101, so its top bit is 2
    // whatever the sign.
    EXPECT_EQ (minusFive.getHighestBit(), 2);
    EXPECT_TRUE (minusFive.isNegative());
    EXPECT_EQ (minusFive.toInteger(), -5);
    EXPECT_EQ (minusFive.toInt64(), -5);

    // The magnitude of INT_MIN is 2^31, which does not fit an int. It must be stored as bit 31
    // alone, with the sign kept apart.
    const BigInteger smallest (INT_MIN);
    EXPECT_EQ (smallest.getHighestBit(), 31);
    EXPECT_EQ (smallest.countNumberOfSetBits(), 1);
    EXPECT_EQ (smallest.toInteger(), 0); // only the low 31 bits are kept
    EXPECT_EQ (BigInteger (static_cast<int64_t> (LLONG_MIN)).getHighestBit(), 63);

    BigInteger v;
    EXPECT_EQ (v.getNumAllocatedWords(), 4u);
    // Bit 200 lies in word 200 / 32 = 6, beyond the four words a new value starts with.
    v.setBit (200);
    EXPECT_EQ (v.getNumAllocatedWords(), 12u);
    v.clearBit (200);
    EXPECT_EQ (v.getHighestBit(), -1);
    EXPECT_TRUE (v.isZero());
    v.clear();
    EXPECT_EQ (v.getNumAllocatedWords(), 12u); // 16 or fewer words are kept
    // Bit 1200 is in word 37, so storage grows past the 16-word limit and clear() goes back to
    // four words.
    v.setBit (1200);
    v.clear();
    EXPECT_EQ (v.getNumAllocatedWords(), 4u);

    BigInteger zero;
    // The sign flag can be set on a zero, but isNegative() still has to report false and
    // comparison has to ignore it.
    zero.setNegative (true);
    EXPECT_FALSE (zero.isNegative());
    EXPECT_EQ (zero.compare (BigInteger()), 0);
    zero.negate();
    EXPECT_FALSE (zero.isNegative());
    zero.setNegative (true);
    zero += BigInteger (5); // a zero carrying the flag adds like zero
    EXPECT_EQ (str (zero), "5");
}

TEST (BigIntegerBits, RangesSearchesAndShifts)
{
    BigInteger v;
    // Sets bits 30 to 37: two in word 0 and six in word 1. Reading from bit 32 therefore finds six
    // ones, 63, however long the requested range is.
    v.setRange (30, 8, true);
    EXPECT_EQ (v.getBitRangeAsInt (30, 8), 255u); // straddles two words
    EXPECT_EQ (v.getBitRangeAsInt (0, 40), v.getBitRangeAsInt (0, 32)); // reported and cut to 32 bits
    EXPECT_TRUE (BigInteger (5).getBitRange (1000, 8).isZero());
    EXPECT_EQ (str (v.getBitRange (32, 100)), "63");

    v = BigInteger (1);
    v <<= 33;
    EXPECT_EQ (v.getHighestBit(), 33);
    v >>= 40;
    EXPECT_TRUE (v.isZero());
    EXPECT_FALSE (v.isNegative());
    BigInteger six (6);
    // A negative shift count reverses the direction, so this is 6 >> 1.
    six <<= -1;
    EXPECT_EQ (six.toInteger(), 3);

    BigInteger partial;
    for (int bit : { 0, 2, 4, 5 })
        partial.setBit (bit);
    // Only bits from 4 upwards move: 4 and 5 become 6 and 7, while 0 and 2 stay, giving 197.
    partial.shiftBits (2, 4);
    EXPECT_EQ (partial.toInteger(), 1 + 4 + 64 + 128);

    BigInteger five (5);
    // Bits at and above the position move up to make room: binary 101 becomes 1011.
    five.insertBit (1, true);
    EXPECT_EQ (five.toInteger(), 11);

    const BigInteger seven (7);
    // Above the top bit everything counts as clear, so this search always has an answer, whereas a
    // search for a set bit can run out and return -1.
    EXPECT_EQ (seven.findNextClearBit (0), 3);
    EXPECT_EQ (seven.findNextSetBit (3), -1);
    BigInteger sparse;
    sparse.setBit (300);
    EXPECT_EQ (sparse.findNextSetBit (0), 300);

    // Whole-value shifts across word boundaries agree with multiplying by powers of two.
    const BigInteger x = hex ("123456789abcdef0fedcba9876543210");
    // 32 and 64 move whole words only, 1 and 31 stay under a word, 33 and 95 combine both, and 200
    // exceeds the operand's own 125 bits.
    for (int n : { 1, 31, 32, 33, 64, 95, 200 })
    {
        BigInteger power;
        power.setBit (n);
        EXPECT_EQ (x << n, x * power) << n;
        EXPECT_EQ ((x << n) >> n, x) << n;
    }
}

TEST (BigIntegerArithmetic, SignsDivisionAndComparisonEdgeCases)
{
    struct Case
    {
        int a, b, sum, difference, product, quotient, remainder;
    };
    // Division truncates towards zero and the remainder takes the dividend's sign: -7 / 2 is -3
    // with remainder -1. Dividing by zero yields 0 for both results.
    const Case cases[] = {
        { 5, -3, 2, 8, -15, -1, 2 },   { -5, 3, -2, -8, -15, -1, -2 }, { -3, 5, 2, -8, -15, 0, -3 },
        { 7, 2, 9, 5, 14, 3, 1 },      { -7, 2, -5, -9, -14, -3, -1 }, { 7, -2, 5, 9, -14, -3, 1 },
        { -7, -2, -9, -5, 14, 3, -1 }, { 7, 0, 7, 7, 0, 0, 0 },        { 0, 7, 7, -7, 0, 0, 0 },
        { 5, 5, 10, 0, 25, 1, 0 },     { -6, -6, -12, 0, 36, 1, 0 },
    };
    for (const auto& c : cases)
    {
        const BigInteger a (c.a), b (c.b);
        EXPECT_EQ ((a + b).toInteger(), c.sum) << c.a << " " << c.b;
        EXPECT_EQ ((a - b).toInteger(), c.difference) << c.a << " " << c.b;
        EXPECT_EQ ((a * b).toInteger(), c.product) << c.a << " " << c.b;
        EXPECT_EQ ((a / b).toInteger(), c.quotient) << c.a << " " << c.b;
        EXPECT_EQ ((a % b).toInteger(), c.remainder) << c.a << " " << c.b;
    }
    EXPECT_FALSE ((BigInteger (5) - BigInteger (5)).isNegative());

    BigInteger x (-6);
    // Here and in the loop below, the operand is the object being written, so the operators must
    // not overwrite it while still reading from it.
    x *= x;
    EXPECT_EQ (x.toInteger(), 36);
    for (int value : { 9, -9 })
    {
        BigInteger q (value), r (value);
        q /= q;
        r %= r;
        EXPECT_TRUE (q.isOne());
        EXPECT_TRUE (r.isZero());
    }

    BigInteger flagged;
    flagged.setNegative (true);
    EXPECT_EQ (flagged.compare (BigInteger()), 0);
    EXPECT_EQ (BigInteger (-1).compare (BigInteger (0)), -1);
    EXPECT_EQ (BigInteger (-2).compare (BigInteger (-3)), 1);

    BigInteger low, wide;
    low.setRange (0, 4, true);
    wide.setRange (2, 8, true);
    // Bits 0 to 3 and bits 2 to 9 overlap in bits 2 and 3, which is 4 + 8.
    EXPECT_EQ ((low & wide).toInteger(), 12);
    // The OR combines the magnitudes 1 and 2, and the result is not negative although one operand
    // is.
    const BigInteger orred = BigInteger (1) | BigInteger (-2);
    EXPECT_EQ (orred.toInteger(), 3);
    EXPECT_FALSE (orred.isNegative());

    // Steps from -1 to 0 and back, where the magnitude has to shrink going up and grow going down.
    // The postfix form returns the value from before the step.
    BigInteger counter (-1);
    EXPECT_EQ ((counter++).toInteger(), -1);
    EXPECT_TRUE (counter.isZero());
    --counter;
    EXPECT_EQ (counter.toInteger(), -1);
}

TEST (BigIntegerArithmetic, GcdPowerAndInverse)
{
    EXPECT_EQ (BigInteger (12).findGreatestCommonDivisor (BigInteger (18)).toInteger(), 6);
    BigInteger twoTo40;
    twoTo40.setBit (40);
    EXPECT_EQ (twoTo40.findGreatestCommonDivisor (BigInteger (6)).toInteger(), 2);
    // A zero operand yields the other one, in either order, and the result for two negative
    // operands is positive.
    EXPECT_EQ (BigInteger (9).findGreatestCommonDivisor (BigInteger (0)).toInteger(), 9);
    EXPECT_EQ (BigInteger (0).findGreatestCommonDivisor (BigInteger (9)).toInteger(), 9);
    EXPECT_EQ (BigInteger (-12).findGreatestCommonDivisor (BigInteger (-18)).toInteger(), 6);

    // A step with a huge quotient between close-sized operands ends at once.
    const BigInteger big = hex ("1" + std::string (1000, '0') + "1");
    // The operands are 16^1001 + 1 and 16^996, so the first quotient is 16^5 = 1048576 and the
    // remainder is 1. Plain repeated subtraction would need that many rounds.
    EXPECT_TRUE (big.findGreatestCommonDivisor (hex ("1" + std::string (996, '0'))).isOne());

    struct PowerCase
    {
        int base, exponent, modulus, result;
    };
    // A negative base is reduced to a non-negative result: (-2)^3 = -8, which is 2 modulo 5.
    // Modulus 1 gives 0, and modulus 0 gives 1.
    for (const auto& c : { PowerCase { 4, 13, 497, 445 }, PowerCase { 2, 5, 3, 2 }, PowerCase { -2, 3, 5, 2 }, PowerCase { 7, 0, 13, 1 },
                           PowerCase { 7, 3, 1, 0 }, PowerCase { 7, 3, 0, 1 } })
    {
        BigInteger v (c.base);
        v.exponentModulo (BigInteger (c.exponent), BigInteger (c.modulus));
        EXPECT_EQ (v.toInteger(), c.result) << c.base << "^" << c.exponent << " mod " << c.modulus;
    }

    struct InverseCase
    {
        int value, modulus, result;
    };
    // A result r satisfies value * r = 1 modulo the modulus: 3 * 5 = 15 = 2 * 7 + 1, and -3 acts
    // as 4, with 4 * 2 = 8. Zero stands for no inverse, as with 3 and 9, which share a factor;
    // moduli of 1 and below zero also give 0.
    for (const auto& c : { InverseCase { 3, 7, 5 }, InverseCase { 10, 7, 5 }, InverseCase { -3, 7, 2 }, InverseCase { 2, 7, 4 },
                           InverseCase { 4, 9, 7 }, InverseCase { 3, 9, 0 }, InverseCase { 5, 1, 0 }, InverseCase { 5, -7, 0 },
                           InverseCase { 1, 7, 1 }, InverseCase { 0, 7, 0 } })
    {
        BigInteger v (c.value);
        v.inverseModulo (BigInteger (c.modulus));
        EXPECT_EQ (v.toInteger(), c.result) << c.value << " mod " << c.modulus;
    }
}

// Random 64- to 4096-bit operands against Python's integers (tests/data/make_biginteger_table.py).
TEST (BigIntegerArithmetic, MatchesTheReferenceTable)
{
    std::ifstream file (OSTREL_TEST_DATA_DIR "/biginteger_table.txt");
    ASSERT_TRUE (file.good());

    int lines = 0;
    for (std::string line; std::getline (file, line);)
    {
        std::istringstream fields (line);
        std::string op;
        std::vector<std::string> numbers;
        fields >> op;
        for (std::string n; fields >> n;)
            numbers.push_back (n);
        // A line holds an operation, its operands in hexadecimal and the expected result last. Two
        // operands and a result are the least that the indexing below needs; powmod carries its
        // modulus as a third operand.
        ASSERT_GE (numbers.size(), 3u) << line;

        const BigInteger a = hex (numbers[0]), b = hex (numbers[1]);
        const std::string& expected = numbers.back();
        BigInteger result;
        if (op == "add")
            result = a + b;
        else if (op == "sub")
            result = a - b;
        else if (op == "mul")
            result = a * b;
        else if (op == "div")
            result = a / b;
        else if (op == "mod")
            result = a % b;
        else if (op == "gcd")
            result = a.findGreatestCommonDivisor (b);
        else if (op == "powmod")
        {
            result = a;
            result.exponentModulo (b, hex (numbers[2]));
        }
        else if (op == "invmod")
        {
            result = a;
            result.inverseModulo (b);
        }
        else
            FAIL() << line;

        // Results are compared as text, so the table must use this class's own form: lower-case
        // digits, no leading zeros and a minus sign in front.
        EXPECT_EQ (str (result, 16), expected) << op << " " << numbers[0].size() * 4 << " bits";
        ++lines;
    }
    // Without this check an empty table would pass, since the loop would never run.
    EXPECT_GT (lines, 0);
}

TEST (BigIntegerText, BasesPaddingSignsAndParsing)
{
    EXPECT_EQ (str (BigInteger (255), 16), "ff");
    EXPECT_EQ (str (BigInteger (255), 2), "11111111");
    EXPECT_EQ (str (BigInteger (8), 8), "10");
    EXPECT_EQ (str (BigInteger (256), 16), "100");
    BigInteger twoTo64;
    twoTo64.setBit (64);
    EXPECT_EQ (str (twoTo64), "18446744073709551616");
    EXPECT_EQ (str (BigInteger()), "0");
    EXPECT_EQ (BigInteger().toString (10, 0).toStdString(), "");
    // The minimum length counts digits only; the minus sign comes on top of it.
    EXPECT_EQ (BigInteger (-5).toString (10, 3).toStdString(), "-005");
    EXPECT_EQ (BigInteger (-255).toString (16, 4).toStdString(), "-00ff");
    // Base 7 is not supported: formatting gives an empty string, and parsing in the table below
    // gives 0.
    EXPECT_TRUE (BigInteger (5).toString (7, 1).isEmpty());

    struct ParseCase
    {
        const char* text;
        int base;
        int64_t value;
    };
    // A minus counts only ahead of the digits, after optional white space, so "5-3" reads as 53.
    // The comma in "1,000" is passed over as well.
    const ParseCase cases[] = {
        { "  -123", 10, -123 }, { "-0x1F", 16, -31 }, { "0x1F", 16, 31 }, { "1,000", 10, 1000 }, { "12ab", 10, 12 },
        { "12ab", 16, 0x12ab }, { "777", 8, 511 },    { "19", 8, 1 },     { "5", 7, 0 },         { "5-3", 10, 53 },
        { "\t\n-101", 2, -5 },  { "", 10, 0 },
    };
    for (const auto& c : cases)
    {
        // Starting from 99 shows that parsing replaces the old value even when the text holds no
        // usable digits.
        BigInteger v (99);
        v.parseString (c.text, c.base);
        EXPECT_EQ (v, BigInteger (c.value)) << c.text << " base " << c.base;
    }
    BigInteger minusZero;
    minusZero.parseString ("-0", 10);
    EXPECT_FALSE (minusZero.isNegative());

    // Decimal text round trip of a large value, and against the hexadecimal reading.
    const char* digits = "123456789012345678901234567890123456789012345678901234567890";
    EXPECT_EQ (str (dec (digits)), digits);
    EXPECT_EQ (dec ("18446744073709551616"), twoTo64);
}

TEST (BigIntegerText, BytesLeastSignificantFirstAndStreamText)
{
    const ostrel::MemoryBlock bytes = BigInteger (0x1234).toMemoryBlock();
    ASSERT_EQ (bytes.getSize(), 2u);
    EXPECT_EQ (bytes[0], 0x34);
    EXPECT_EQ (bytes[1], 0x12);
    // 256 is 0x100, so its low byte is zero yet still has to be written. Zero itself takes no
    // bytes at all.
    EXPECT_EQ (BigInteger (256).toMemoryBlock().getSize(), 2u);
    EXPECT_EQ (BigInteger().toMemoryBlock().getSize(), 0u);
    // The sign is not part of the bytes, so -5 gives the same block as 5 and cannot be restored
    // from it.
    const ostrel::MemoryBlock minusFive = BigInteger (-5).toMemoryBlock();
    ASSERT_EQ (minusFive.getSize(), 1u);
    EXPECT_EQ (minusFive[0], 5);

    // The last byte is the most significant, so the trailing 0x00 adds nothing to 0x1234. Loading
    // also replaces the old negative sign.
    const unsigned char raw[] = { 0x34, 0x12, 0x00 };
    BigInteger v (-7);
    v.loadFromMemoryBlock (ostrel::MemoryBlock (raw, sizeof (raw)));
    EXPECT_EQ (v.toInteger(), 0x1234);
    v.loadFromMemoryBlock (ostrel::MemoryBlock());
    EXPECT_TRUE (v.isZero());

    ostrel::MemoryOutputStream stream;
    stream << BigInteger (-42) << " " << hex ("10000000000000000");
    EXPECT_EQ (stream.toString(), "-42 18446744073709551616");

    // These 34 digits make 17 bytes, one more than four 32-bit words, so the round trip includes a
    // partly filled top word.
    const BigInteger big = hex ("fedcba98765432100123456789abcdef55");
    BigInteger back;
    back.loadFromMemoryBlock (big.toMemoryBlock());
    EXPECT_EQ (back, big);
}
