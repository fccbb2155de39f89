#pragma once

#include "MemoryBlock.h"
#include "String.h"

#include <cstddef>
#include <cstdint>

namespace ostrel
{
class OutputStream;

/** An arbitrary-precision signed integer: a magnitude in 32-bit words (least significant first)
    and a separate sign flag. A zero with the flag set is zero and counts as non-negative.

    The word array always holds one word more than the words in use for bits; that top word
    reads as zero. The highest-bit mark is an upper bound of the highest set bit (-1 when no
    bit can be set); `getHighestBit()` gives the exact index. A plain value: one object is not
    for two threads at once. */
class BigInteger
{
public:
    BigInteger();
    BigInteger (int32_t value);
    BigInteger (uint32_t value);
    BigInteger (int64_t value);
    BigInteger (const BigInteger& other);
    /** Takes the other's array; the source may afterwards only be destroyed or assigned to. */
    BigInteger (BigInteger&& other) noexcept;
    ~BigInteger();

    BigInteger& operator= (const BigInteger& other);
    BigInteger& operator= (BigInteger&& other) noexcept;
    void swapWith (BigInteger& other) noexcept;

    //==========================================================================================
    // Bits

    /** The bit; false for a negative index or one above the mark. */
    bool operator[] (int bit) const noexcept;
    /** Exact index of the highest set bit, or -1 for zero. */
    int getHighestBit() const noexcept;
    void setBit (int bit);
    void setBit (int bit, bool value);
    void clearBit (int bit) noexcept;
    void setRange (int startBit, int numBits, bool value);
    /** Moves every bit from bit upwards one place up, then sets bit to value. */
    void insertBit (int bit, bool value);
    /** At most 32 bits from startBit, lowest first. */
    uint32_t getBitRangeAsInt (int startBit, int numBits) const noexcept;
    void setBitRangeAsInt (int startBit, int numBits, uint32_t valueToSet);
    /** A new non-negative value of numBits bits from startBit, shifted down to bit 0. */
    BigInteger getBitRange (int startBit, int numBits) const;
    int countNumberOfSetBits() const noexcept;
    /** Lowest set bit at or above i, or -1. */
    int findNextSetBit (int i) const noexcept;
    /** Lowest clear bit at or above i. */
    int findNextClearBit (int i) const noexcept;
    /** Zero (large arrays return to four words). */
    void clear();
    /** Makes word index n usable (grows to ((n + 2) * 3) / 2 words when n + 2 is not below the size). */
    void ensureSize (size_t n);

    /** Moves the bits from fromBit upwards by distance places (negative: down); with fromBit 0
        or less the whole value moves. */
    void shiftBits (int distance, int fromBit);
    void shiftLeft (int bits, int fromBit);
    void shiftRight (int bits, int fromBit);
    BigInteger& operator<<= (int numBits);
    BigInteger& operator>>= (int numBits);
    BigInteger operator<< (int numBits) const;
    BigInteger operator>> (int numBits) const;

    bool isZero() const noexcept { return getHighestBit() < 0; }
    bool isOne() const noexcept { return getHighestBit() == 0 && ! m_negative; }
    bool isNegative() const noexcept { return m_negative && ! isZero(); }
    void setNegative (bool negative) noexcept { m_negative = negative; }
    void negate() noexcept { m_negative = ! m_negative && ! isZero(); }
    /** The low 31 bits, negated for a negative value. */
    int toInteger() const noexcept;
    /** The low 63 bits, negated for a negative value. */
    int64_t toInt64() const noexcept;

    /** Words in use for bits (the array holds one more). */
    size_t getNumAllocatedWords() const noexcept { return m_numAllocatedWords; }

    //==========================================================================================
    // Arithmetic (sign and magnitude; quotients truncate toward zero, remainders take the
    // dividend's sign; division by zero gives zero)

    BigInteger& operator+= (const BigInteger& other);
    BigInteger& operator-= (const BigInteger& other);
    BigInteger& operator*= (const BigInteger& other);
    BigInteger& operator/= (const BigInteger& other);
    BigInteger& operator%= (const BigInteger& other);
    /** Bitwise combination of the magnitudes; signs are neither read nor changed. */
    BigInteger& operator|= (const BigInteger& other);
    BigInteger& operator&= (const BigInteger& other);
    BigInteger& operator^= (const BigInteger& other);
    BigInteger& operator++();
    BigInteger& operator--();
    BigInteger operator++ (int);
    BigInteger operator-- (int);

    BigInteger operator-() const;
    BigInteger operator+ (const BigInteger& other) const;
    BigInteger operator- (const BigInteger& other) const;
    BigInteger operator* (const BigInteger& other) const;
    BigInteger operator/ (const BigInteger& other) const;
    BigInteger operator% (const BigInteger& other) const;
    BigInteger operator| (const BigInteger& other) const;
    BigInteger operator& (const BigInteger& other) const;
    BigInteger operator^ (const BigInteger& other) const;

    /** This becomes the quotient, remainder the remainder. */
    void divideBy (const BigInteger& divisor, BigInteger& remainder);

    /** -1, 0 or 1 comparing the magnitudes. */
    int compareAbsolute (const BigInteger& other) const noexcept;
    /** -1, 0 or 1 comparing the signed values. */
    int compare (const BigInteger& other) const noexcept;
    bool operator== (const BigInteger& other) const noexcept { return compare (other) == 0; }
    bool operator!= (const BigInteger& other) const noexcept { return compare (other) != 0; }
    bool operator< (const BigInteger& other) const noexcept { return compare (other) < 0; }
    bool operator<= (const BigInteger& other) const noexcept { return compare (other) <= 0; }
    bool operator> (const BigInteger& other) const noexcept { return compare (other) > 0; }
    bool operator>= (const BigInteger& other) const noexcept { return compare (other) >= 0; }

    /** The greatest common divisor of the two magnitudes (non-negative). */
    BigInteger findGreatestCommonDivisor (BigInteger other) const;
    /** This becomes this ^ |exponent| mod |modulus|, in 0 to |modulus| - 1 (1 for a zero modulus). */
    void exponentModulo (const BigInteger& exponent, const BigInteger& modulus);
    /** This becomes its inverse modulo a modulus above one, in 1 to modulus - 1, or zero when
        there is none (a shared factor, or a modulus of one or below). */
    void inverseModulo (const BigInteger& modulus);

    //==========================================================================================
    // Text and bytes

    /** Base 2, 8, 10 or 16, lower-case digits, padded with '0' to minLength, '-' in front of a
        negative value; any other base gives the empty text. */
    String toString (int base, int minimumNumCharacters = 1) const;
    /** Replaces the value by the digits of the base in the text (every other character is
        skipped; a leading '-' after white space makes it negative). */
    void parseString (StringRef text, int base);
    /** The magnitude, least significant byte first, in as few bytes as it needs. */
    MemoryBlock toMemoryBlock() const;
    /** The non-negative value whose bytes, least significant first, are the block's. */
    void loadFromMemoryBlock (const MemoryBlock& data);

private:
    void allocateZeroed (size_t numWords);
    void setHighestBitMarkExactly() noexcept { m_highestBit = getHighestBit(); }
    void copyFrom (const BigInteger& other, int mark);
    void addMagnitude (const BigInteger& other);
    void subtractMagnitude (const BigInteger& other);

    uint32_t* m_words = nullptr;
    size_t m_numAllocatedWords = 0;
    int m_highestBit = -1;
    bool m_negative = false;
};

/** Writes the value's decimal text (toString (10, 1)) through the stream's string writer. */
OutputStream& operator<< (OutputStream& stream, const BigInteger& value);
} // namespace ostrel
