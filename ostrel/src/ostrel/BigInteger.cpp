/*
 * Stores a signed integer of arbitrary size as a sign flag plus a magnitude in 32-bit words, least
 * significant word first. The highest-bit mark is an upper bound on the set bits, and the words
 * above it are zero; operations that raise it roughly, such as addition and multiplication,
 * tighten it afterwards, while clearing bits and subtracting leave it loose. The signed operators
 * sort out signs first and then hand over to the magnitude helpers, with += and -= calling each
 * other on non-negative operands. Division, remainder, greatest common divisor, the modular
 * functions and decimal output go through divideBy, which works on word copies. Code that writes a
 * word beyond the mark must call ensureSize first, because indexing is unchecked.
 */
#include "BigInteger.h"

#include "Logger.h"
#include "OutputStream.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace ostrel
{
namespace
{
    const char* const sourceName = "ostrel/src/ostrel/BigInteger";
    // toInteger and toInt64 read words 0 and 1 without a check, so fresh storage must not be
    // smaller than two words; four leaves room for 128 bits before the first growth.
    constexpr size_t minimumWords = 4;

    // The word must not be zero, as that would give -1. Example: 0x100 has 23 leading zeros, so
    // the result is 8.
    int highestBitOf (uint32_t word) noexcept { return 31 - std::countl_zero (word); }

    // Words of a magnitude up to its highest non-zero word (empty for zero).
    std::vector<uint32_t> magnitudeWords (const BigInteger& v, const uint32_t* words)
    {
        // The copy lets callers overwrite the source afterwards, which is what makes x *= x and a
        // divisor that is also the dividend work. Highest bit 31 gives one word, 32 gives two.
        const int highest = v.getHighestBit();
        return highest < 0 ? std::vector<uint32_t>() : std::vector<uint32_t> (words, words + (highest >> 5) + 1);
    }

    // Long division of magnitudes (Knuth's algorithm D on 32-bit words): u / v, v not empty
    // and its top word non-zero. Fills quotient and remainder.
    void divideWords (const std::vector<uint32_t>& u, const std::vector<uint32_t>& v, std::vector<uint32_t>& quotient,
                      std::vector<uint32_t>& remainder)
    {
        const size_t n = v.size();
        // A dividend with fewer words is smaller than the divisor, so the quotient is zero and the
        // dividend is the remainder.
        if (u.size() < n)
        {
            quotient.clear();
            remainder = u;
            return;
        }

        const size_t m = u.size() - n;
        quotient.assign (m + 1, 0);

        // The general loop looks at the two top words of the divisor, so a one-word divisor needs
        // its own path. Here rest stays below v[0], which keeps each partial quotient within 32
        // bits.
        if (n == 1)
        {
            uint64_t rest = 0;
            for (size_t j = u.size(); j-- > 0;)
            {
                const uint64_t current = (rest << 32) | u[j];
                quotient[j] = static_cast<uint32_t> (current / v[0]);
                rest = current % v[0];
            }
            remainder.assign (1, static_cast<uint32_t> (rest));
            return;
        }

        // Normalise so that the divisor's top word has its top bit set.
        const int s = std::countl_zero (v[n - 1]);
        // The dividend gets one extra word for the bits shifted out of its top. Shifting both
        // operands by the same s leaves the quotient unchanged and scales the remainder by 2^s,
        // which is undone at the end.
        std::vector<uint32_t> vn (n), un (u.size() + 1);
        for (size_t i = n - 1; i > 0; --i)
            vn[i] = (v[i] << s) | (s == 0 ? 0 : static_cast<uint32_t> (static_cast<uint64_t> (v[i - 1]) >> (32 - s)));
        vn[0] = v[0] << s;
        un[u.size()] = s == 0 ? 0 : static_cast<uint32_t> (static_cast<uint64_t> (u[u.size() - 1]) >> (32 - s));
        for (size_t i = u.size() - 1; i > 0; --i)
            un[i] = (u[i] << s) | (s == 0 ? 0 : static_cast<uint32_t> (static_cast<uint64_t> (u[i - 1]) >> (32 - s)));
        un[0] = u[0] << s;

        constexpr uint64_t base = 1ull << 32;
        // Each pass produces one quotient word, from the top down, and leaves the part still to be
        // divided in un.
        for (size_t j = m + 1; j-- > 0;)
        {
            const uint64_t numerator = (static_cast<uint64_t> (un[j + n]) << 32) | un[j + n - 1];
            uint64_t qhat = numerator / vn[n - 1];
            uint64_t rhat = numerator % vn[n - 1];
            // The estimate from the divisor's top word alone can be too large; the second word
            // corrects it. Once rhat reaches 2^32 the test can no longer succeed, and shifting
            // rhat left would lose bits, hence the break. After this the estimate is at most one
            // too large.
            while (qhat >= base || qhat * vn[n - 2] > ((rhat << 32) | un[j + n - 2]))
            {
                --qhat;
                rhat += vn[n - 1];
                if (rhat >= base)
                    break;
            }

            // Multiply and subtract.
            int64_t borrow = 0;
            uint64_t carry = 0;
            for (size_t i = 0; i < n; ++i)
            {
                // The low half of the product is subtracted from this word and the high half
                // travels on in carry. The borrow is kept apart, as the signed 64-bit difference
                // can go down to -2^32.
                const uint64_t product = qhat * vn[i] + carry;
                carry = product >> 32;
                const int64_t t = static_cast<int64_t> (un[i + j]) - borrow - static_cast<int64_t> (product & 0xFFFFFFFFu);
                un[i + j] = static_cast<uint32_t> (t);
                borrow = t < 0 ? 1 : 0;
            }
            const int64_t t = static_cast<int64_t> (un[j + n]) - borrow - static_cast<int64_t> (carry);
            un[j + n] = static_cast<uint32_t> (t);

            quotient[j] = static_cast<uint32_t> (qhat);
            if (t < 0) // subtracted one time too many: add back
            {
                --quotient[j];
                uint64_t c = 0;
                for (size_t i = 0; i < n; ++i)
                {
                    const uint64_t sum = static_cast<uint64_t> (un[i + j]) + vn[i] + c;
                    un[i + j] = static_cast<uint32_t> (sum);
                    c = sum >> 32;
                }
                // The carry out of this top word is dropped on purpose: it cancels the borrow that
                // made t negative.
                un[j + n] = static_cast<uint32_t> (un[j + n] + c);
            }
        }

        // The low n words of un now hold the remainder times 2^s, so each word is shifted back and
        // takes its upper bits from the next one. un[n] exists because un is one word longer than
        // u.
        remainder.assign (n, 0);
        for (size_t i = 0; i < n; ++i)
            remainder[i] = (un[i] >> s) | (s == 0 ? 0 : static_cast<uint32_t> (static_cast<uint64_t> (un[i + 1]) << (32 - s)));
    }
} // namespace

//==============================================================================================
// Storage

void BigInteger::allocateZeroed (size_t numWords)
{
    // One word more than the recorded count is allocated, because getHighestBit may look one word
    // past the mark. The new block is obtained before the old one is freed, so a failed allocation
    // leaves the object as it was. Constructors come through here too, so m_words must be null by
    // then.
    auto* fresh = new uint32_t[numWords + 1]();
    delete[] m_words;
    m_words = fresh;
    m_numAllocatedWords = numWords;
}

BigInteger::BigInteger()
{
    allocateZeroed (minimumWords);
}

BigInteger::BigInteger (int32_t value)
{
    allocateZeroed (minimumWords);
    // Negating in unsigned arithmetic keeps the lowest int32_t valid: -2147483648 becomes the
    // magnitude 0x80000000 with no signed overflow.
    m_words[0] = value < 0 ? 0u - static_cast<uint32_t> (value) : static_cast<uint32_t> (value);
    m_negative = value < 0;
    // Bit 31 is a rough bound covering the whole word, which the next call narrows; for the value
    // 5 the mark ends at 2.
    m_highestBit = 31;
    setHighestBitMarkExactly();
}

BigInteger::BigInteger (uint32_t value)
{
    allocateZeroed (minimumWords);
    m_words[0] = value;
    m_highestBit = 31;
    setHighestBitMarkExactly();
}

BigInteger::BigInteger (int64_t value)
{
    allocateZeroed (minimumWords);
    const uint64_t magnitude = value < 0 ? 0ull - static_cast<uint64_t> (value) : static_cast<uint64_t> (value);
    m_words[0] = static_cast<uint32_t> (magnitude);
    m_words[1] = static_cast<uint32_t> (magnitude >> 32);
    m_negative = value < 0;
    m_highestBit = 63;
    setHighestBitMarkExactly();
}

// The mark must be at or above the top set bit of other, since words past it are not copied.
// Storage is sized from the mark and not from other's capacity, so a copy may be smaller than its
// source: mark 200 gives 200 / 32 + 1 = 7 words, mark -1 gives the minimum.
void BigInteger::copyFrom (const BigInteger& other, int mark)
{
    const size_t numWords = std::max (minimumWords, static_cast<size_t> (mark < 0 ? 0 : (mark >> 5) + 1));
    auto* fresh = new uint32_t[numWords + 1]();
    if (mark >= 0)
        std::memcpy (fresh, other.m_words, sizeof (uint32_t) * static_cast<size_t> ((mark >> 5) + 1));
    delete[] m_words;
    m_words = fresh;
    m_numAllocatedWords = numWords;
    m_highestBit = mark;
    setHighestBitMarkExactly();
    m_negative = other.m_negative;
}

BigInteger::BigInteger (const BigInteger& other)
{
    copyFrom (other, other.m_highestBit);
}

// Ownership of the words moves here; the source is left with a null pointer, so its destructor
// frees nothing.
BigInteger::BigInteger (BigInteger&& other) noexcept
    : m_words (other.m_words), m_numAllocatedWords (other.m_numAllocatedWords), m_highestBit (other.m_highestBit), m_negative (other.m_negative)
{
    other.m_words = nullptr;
    other.m_numAllocatedWords = 0;
    other.m_highestBit = -1;
    other.m_negative = false;
}

BigInteger::~BigInteger()
{
    delete[] m_words;
}

BigInteger& BigInteger::operator= (const BigInteger& other)
{
    // Uses the exact top bit, not the mark, so slack above the value is not carried over.
    if (this != &other)
        copyFrom (other, other.getHighestBit());
    return *this;
}

BigInteger& BigInteger::operator= (BigInteger&& other) noexcept
{
    // The old value and its storage go to other, which releases them when it is destroyed or
    // reassigned.
    swapWith (other);
    return *this;
}

void BigInteger::swapWith (BigInteger& other) noexcept
{
    std::swap (m_words, other.m_words);
    std::swap (m_numAllocatedWords, other.m_numAllocatedWords);
    std::swap (m_highestBit, other.m_highestBit);
    std::swap (m_negative, other.m_negative);
}

// Afterwards words 0 to n are writable, and newly gained words are zero, which the callers rely
// on. Growth takes half as much again to avoid reallocating for each added word: with 4 words
// recorded, n = 1 returns at once and n = 2 reallocates to 6. The pointer may change, so do not
// keep m_words across this call.
void BigInteger::ensureSize (size_t n)
{
    if (n + 2 < m_numAllocatedWords)
        return;

    const size_t numWords = ((n + 2) * 3) / 2;
    auto* fresh = new uint32_t[numWords + 1]();
    std::memcpy (fresh, m_words, sizeof (uint32_t) * (m_numAllocatedWords + 1));
    delete[] m_words;
    m_words = fresh;
    m_numAllocatedWords = numWords;
}

void BigInteger::clear()
{
    // Large storage is given back; blocks of up to 16 words are zeroed in place and kept for the
    // next value.
    if (m_numAllocatedWords > 16)
        allocateZeroed (minimumWords);
    else
        std::memset (m_words, 0, sizeof (uint32_t) * (m_numAllocatedWords + 1));
    m_highestBit = -1;
    m_negative = false;
}

//==============================================================================================
// Bits

bool BigInteger::operator[] (int bit) const noexcept
{
    // Positions outside 0..mark read as clear, so callers such as the partial shifts can ask
    // beyond the value. The sign plays no part.
    return bit >= 0 && bit <= m_highestBit && (m_words[bit >> 5] & (1u << (bit & 31))) != 0;
}

int BigInteger::getHighestBit() const noexcept
{
    if (m_highestBit < 0)
        return -1;
    // The scan starts at the word holding bit mark + 1, which for a mark of 31 is word 1 and may
    // be the spare word at the end of the storage. It then walks down to the first non-zero word,
    // so a loose mark costs time but not correctness.
    for (int i = (m_highestBit + 1) >> 5; i >= 0; --i)
        if (m_words[i] != 0)
            return (i << 5) + highestBitOf (m_words[i]);
    return -1;
}

void BigInteger::setBit (int bit)
{
    if (bit < 0)
        return;
    // Storage has to grow before the mark is raised and the word written. Negative positions were
    // ignored above.
    if (bit > m_highestBit)
    {
        ensureSize (static_cast<size_t> (bit >> 5));
        m_highestBit = bit;
    }
    m_words[bit >> 5] |= 1u << (bit & 31);
}

void BigInteger::setBit (int bit, bool value)
{
    if (value)
        setBit (bit);
    else
        clearBit (bit);
}

// The mark is not lowered, even when the top bit goes; it stays a valid upper bound. Bits beyond
// it are already zero.
void BigInteger::clearBit (int bit) noexcept
{
    if (bit >= 0 && bit <= m_highestBit)
        m_words[bit >> 5] &= ~(1u << (bit & 31));
}

void BigInteger::setRange (int startBit, int numBits, bool value)
{
    for (int i = 0; i < numBits; ++i)
        setBit (startBit + i, value);
}

// Bits at and above the position move up by one to open a gap. Example: 5 (binary 101) with a set
// bit inserted at 1 becomes 1001 and then 1011, which is 11.
void BigInteger::insertBit (int bit, bool value)
{
    if (bit >= 0)
        shiftBits (1, bit);
    setBit (bit, value);
}

uint32_t BigInteger::getBitRangeAsInt (int startBit, int numBits) const noexcept
{
    if (numBits > 32)
    {
        logAssertion (sourceName, 197);
        numBits = 32;
    }
    // Cutting the count at the mark makes missing upper bits read as zero and keeps the word
    // access inside the storage.
    numBits = std::min (numBits, m_highestBit + 1 - startBit);
    if (numBits <= 0 || startBit < 0)
        return 0;

    const int pos = startBit >> 5, offset = startBit & 31;
    uint32_t n = m_words[pos] >> offset;
    // The range crosses into the next word. Start 28 with 8 bits takes 4 bits from word 0 and 4
    // from word 1. Since numBits is at most 32, offset is above zero here and the shift stays
    // below 32.
    if (offset > 32 - numBits)
        n |= m_words[pos + 1] << (32 - offset);
    // A full word is returned unmasked because shifting 1u by 32 is undefined.
    return numBits == 32 ? n : n & ((1u << numBits) - 1);
}

// Writes zeros as well as ones, so the old contents of the range are replaced; more than 32 bits
// are logged and cut to 32.
void BigInteger::setBitRangeAsInt (int startBit, int numBits, uint32_t valueToSet)
{
    if (numBits > 32)
    {
        logAssertion (sourceName, 222);
        numBits = 32;
    }
    for (int i = 0; i < numBits; ++i)
        setBit (startBit + i, (valueToSet >> i) & 1);
}

BigInteger BigInteger::getBitRange (int startBit, int numBits) const
{
    // The range is cut at the real top bit, and an empty range yields zero. The words are then
    // filled in chunks of up to 32 bits: 40 bits take one chunk of 32 and one of 8.
    numBits = std::max (0, std::min (numBits, getHighestBit() + 1 - startBit));
    BigInteger r;
    r.ensureSize (static_cast<size_t> (numBits >> 5));
    r.m_highestBit = numBits - 1;
    for (int i = 0; numBits > 0; ++i, numBits -= 32)
        r.m_words[i] = getBitRangeAsInt (startBit + 32 * i, std::min (32, numBits));
    r.setHighestBitMarkExactly();
    return r;
}

int BigInteger::countNumberOfSetBits() const noexcept
{
    // Counts the magnitude's bits, so a number and its negation give the same total.
    int total = 0;
    if (m_highestBit >= 0)
        for (int i = m_highestBit >> 5; i >= 0; --i)
            total += std::popcount (m_words[i]);
    return total;
}

int BigInteger::findNextSetBit (int i) const noexcept
{
    for (i = std::max (i, 0); i <= m_highestBit; ++i)
    {
        if ((i & 31) == 0 && m_words[i >> 5] == 0)
        {
            // Together with the loop's own increment this lands on bit 0 of the next word.
            i += 31; // a whole empty word
            continue;
        }
        if ((m_words[i >> 5] & (1u << (i & 31))) != 0)
            return i;
    }
    return -1;
}

int BigInteger::findNextClearBit (int i) const noexcept
{
    for (; i <= m_highestBit; ++i)
        if ((m_words[i >> 5] & (1u << (i & 31))) == 0)
            return i;
    // Everything past the mark is clear, so the first position beyond it is the answer when no gap
    // was found below.
    return i;
}

//==============================================================================================
// Shifts

void BigInteger::shiftBits (int distance, int fromBit)
{
    // Positive distances move towards higher bits, and bits below fromBit stay in place. Zero has
    // nothing to move.
    if (m_highestBit < 0)
        return;
    // INT_MIN has no positive counterpart in int, so the largest distance stands in for it.
    if (distance < 0)
        shiftRight (distance == INT_MIN ? INT_MAX : -distance, fromBit);
    else if (distance > 0)
        shiftLeft (distance, fromBit);
}

void BigInteger::shiftLeft (int bits, int fromBit)
{
    if (fromBit > 0)
    {
        // Runs from the top down so that each bit is read before a lower one is written over it.
        for (int i = m_highestBit; i >= fromBit; --i)
            setBit (i + bits, (*this)[i]);
        for (int i = 0; i < bits; ++i)
            clearBit (fromBit + i);
        return;
    }

    const int oldMark = m_highestBit;
    // The extra word is needed because the bit shift below also writes the word above the moved
    // top word.
    ensureSize (static_cast<size_t> (((static_cast<int64_t> (bits) + oldMark) >> 5) + 1));
    m_highestBit += bits;

    const size_t wordShift = static_cast<size_t> (bits >> 5);
    const size_t top = static_cast<size_t> (oldMark >> 5);
    if (wordShift > 0)
    {
        // Highest word first, as source and destination overlap when the shift is shorter than the
        // value. A shift by 40, for instance, is one whole word here and 8 bits below.
        for (size_t i = top + 1; i-- > 0;)
            m_words[i + wordShift] = m_words[i];
        std::memset (m_words, 0, sizeof (uint32_t) * wordShift);
    }

    const int r = bits & 31;
    // With r = 0 the expression 32 - r would shift by a full word, which is undefined, and there
    // is nothing left to move anyway.
    if (r != 0)
    {
        // Goes downwards so that the lower neighbour is still unshifted when its top bits are
        // taken.
        for (size_t i = wordShift + top + 1; i > wordShift; --i)
            m_words[i] = (m_words[i] << r) | (m_words[i - 1] >> (32 - r));
        m_words[wordShift] <<= r;
    }
    setHighestBitMarkExactly();
}

void BigInteger::shiftRight (int bits, int fromBit)
{
    if (fromBit > 0)
    {
        // Runs upwards so that the source bit is read before it is overwritten. Sources past the
        // mark read as clear, which empties the top; the comparison with INT_MAX avoids overflow
        // in i + bits.
        for (int i = fromBit; i <= m_highestBit; ++i)
            setBit (i, i > INT_MAX - bits ? false : (*this)[i + bits]);
        setHighestBitMarkExactly();
        return;
    }

    // All bits would fall off the bottom. Past this point at least one word survives, so survivors
    // - 1 is a valid index.
    if (bits > m_highestBit)
    {
        clear();
        return;
    }

    const int oldMark = m_highestBit;
    m_highestBit -= bits;
    const size_t wordShift = static_cast<size_t> (bits >> 5);
    const size_t inUse = static_cast<size_t> (oldMark >> 5) + 1;
    const size_t survivors = inUse - wordShift;
    if (wordShift > 0)
    {
        for (size_t i = 0; i < survivors; ++i)
            m_words[i] = m_words[i + wordShift];
        // Vacated words must be zeroed, or the rule that words above the mark are zero would break
        // and later growth would expose old bits.
        for (size_t i = survivors; i < inUse; ++i)
            m_words[i] = 0;
    }

    const int r = bits & 31;
    if (r != 0)
    {
        // Works upwards, taking the low bits of the next word before that word is shifted. Only
        // the magnitude moves, so -5 >> 1 gives -2, rounding towards zero.
        for (size_t i = 0; i + 1 < survivors; ++i)
            m_words[i] = (m_words[i] >> r) | (m_words[i + 1] << (32 - r));
        m_words[survivors - 1] >>= r;
    }
    setHighestBitMarkExactly();
}

BigInteger& BigInteger::operator<<= (int numBits)
{
    shiftBits (numBits, 0);
    return *this;
}

BigInteger& BigInteger::operator>>= (int numBits)
{
    shiftBits (numBits == INT_MIN ? INT_MAX : -numBits, 0);
    return *this;
}

BigInteger BigInteger::operator<< (int numBits) const
{
    BigInteger b (*this);
    return b <<= numBits;
}

BigInteger BigInteger::operator>> (int numBits) const
{
    BigInteger b (*this);
    return b >>= numBits;
}

int BigInteger::toInteger() const noexcept
{
    // Keeps the low 31 bits and applies the sign, so larger values are cut: 2^31 + 5 gives 5. The
    // mask also makes the negation free of overflow. toInt64 does the same with 63 bits.
    const auto n = static_cast<int> (m_words[0] & 0x7FFFFFFF);
    return m_negative ? -n : n;
}

int64_t BigInteger::toInt64() const noexcept
{
    const auto n = static_cast<int64_t> ((static_cast<uint64_t> (m_words[1] & 0x7FFFFFFF) << 32) | m_words[0]);
    return m_negative ? -n : n;
}

//==============================================================================================
// Arithmetic

void BigInteger::addMagnitude (const BigInteger& other)
{
    // A sum can be one bit longer than its longer operand, so the mark is raised by one before
    // storage is sized. Signs are ignored here.
    m_highestBit = std::max (m_highestBit, other.m_highestBit) + 1;
    const size_t last = static_cast<size_t> (m_highestBit >> 5) + 1;
    ensureSize (last);

    uint64_t carry = 0;
    for (size_t i = 0; i <= last; ++i)
    {
        carry += m_words[i];
        // The other number may have less storage; its missing words count as zero. When both are
        // the same object, each word is read twice before it is written, so doubling works.
        if (i < other.m_numAllocatedWords)
            carry += other.m_words[i];
        m_words[i] = static_cast<uint32_t> (carry);
        carry >>= 32;
    }
    setHighestBitMarkExactly();
}

void BigInteger::subtractMagnitude (const BigInteger& other)
{
    // |this| >= |other|: word by word with borrow; the mark stays an upper bound.
    const size_t last = static_cast<size_t> (m_highestBit >> 5) + 1;
    const int otherHighest = other.getHighestBit();
    const size_t otherLast = otherHighest < 0 ? 0 : static_cast<size_t> (otherHighest >> 5) + 1;
    uint32_t borrow = 0;
    for (size_t i = 0; i <= last; ++i)
    {
        // Held in 64 bits because 0xFFFFFFFF plus a borrow does not fit in a word. Example: word 0
        // minus 1 stores 0xFFFFFFFF and sets the borrow.
        const uint64_t take = static_cast<uint64_t> (i < otherLast ? other.m_words[i] : 0) + borrow;
        const uint32_t word = m_words[i];
        borrow = word < take ? 1 : 0;
        m_words[i] = static_cast<uint32_t> (word - take);
        // Past the other's words and with no borrow pending, the remaining words cannot change.
        if (borrow == 0 && i >= otherLast)
            break;
    }
}

BigInteger& BigInteger::operator+= (const BigInteger& other)
{
    // a + (-b) becomes a - b. The magnitude is copied because other is const and may be this very
    // object.
    if (other.isNegative())
    {
        BigInteger magnitude (other);
        magnitude.m_negative = false;
        return *this -= magnitude;
    }

    if (isNegative())
    {
        // The smaller magnitude must be the one subtracted. -3 + 10 becomes 10 - 3 = 7, while -10
        // + 3 becomes 10 - 3 = 7 and is then negated to -7.
        if (compareAbsolute (other) < 0)
        {
            BigInteger kept (*this);
            kept.m_negative = false;
            *this = other;
            *this -= kept;
        }
        else
        {
            m_negative = false;
            *this -= other;
            negate();
        }
        return *this;
    }

    m_negative = false; // a zero may carry the flag: the sum is not negative
    addMagnitude (other);
    return *this;
}

BigInteger& BigInteger::operator-= (const BigInteger& other)
{
    if (other.isNegative())
    {
        BigInteger magnitude (other);
        magnitude.m_negative = false;
        return *this += magnitude;
    }

    // -a - b equals -(a + b): add as positives, then restore the sign unless the result is zero.
    if (isNegative())
    {
        m_negative = false;
        *this += other;
        m_negative = ! isZero();
        return *this;
    }

    m_negative = false;
    // subtractMagnitude needs the larger operand on the left, so the operands trade places and the
    // result is negated: 3 - 10 is worked out as 10 - 3 = 7 and becomes -7.
    if (compareAbsolute (other) < 0)
    {
        BigInteger temp;
        swapWith (temp);
        *this = other;
        m_negative = false;
        subtractMagnitude (temp);
        negate();
        return *this;
    }

    subtractMagnitude (other);
    return *this;
}

BigInteger& BigInteger::operator*= (const BigInteger& other)
{
    // Schoolbook multiplication on 32-bit words; the product is exact.
    const bool resultNegative = isNegative() != other.isNegative();
    const std::vector<uint32_t> a = magnitudeWords (*this, m_words);
    const std::vector<uint32_t> b = magnitudeWords (other, other.m_words);

    BigInteger total;
    if (! a.empty() && ! b.empty())
    {
        total.ensureSize (a.size() + b.size());
        for (size_t i = 0; i < a.size(); ++i)
        {
            uint64_t carry = 0;
            for (size_t j = 0; j < b.size(); ++j)
            {
                // Cannot overflow: (2^32 - 1)^2 plus a carry and a word of at most 2^32 - 1 each
                // is exactly 2^64 - 1.
                carry += static_cast<uint64_t> (a[i]) * b[j] + total.m_words[i + j];
                total.m_words[i + j] = static_cast<uint32_t> (carry);
                carry >>= 32;
            }
            // Plain assignment is enough, since no earlier row has reached this word.
            total.m_words[i + b.size()] = static_cast<uint32_t> (carry);
        }
        total.m_highestBit = static_cast<int> ((a.size() + b.size()) * 32 - 1);
        total.setHighestBitMarkExactly();
    }

    swapWith (total);
    m_negative = resultNegative && ! isZero();
    return *this;
}

// Leaves the quotient in this object and hands the remainder back. The quotient rounds towards
// zero and the remainder takes the dividend's sign: -7 by 2 gives -3 and -1. A zero dividend or
// divisor sets both results to zero. Both operands are copied before anything is written, so the
// arguments may overlap.
void BigInteger::divideBy (const BigInteger& divisor, BigInteger& remainder)
{
    const std::vector<uint32_t> v = magnitudeWords (divisor, divisor.m_words);
    const bool divisorNegative = divisor.isNegative();
    const std::vector<uint32_t> u = magnitudeWords (*this, m_words);
    const bool dividendNegative = isNegative();

    if (u.empty() || v.empty())
    {
        clear();
        remainder.clear();
        return;
    }

    std::vector<uint32_t> q, r;
    divideWords (u, v, q, r);

    const auto load = [] (BigInteger& target, const std::vector<uint32_t>& words, bool negative) {
        target.clear();
        if (! words.empty())
        {
            target.ensureSize (words.size());
            std::memcpy (target.m_words, words.data(), sizeof (uint32_t) * words.size());
            target.m_highestBit = static_cast<int> (words.size() * 32 - 1);
            target.setHighestBitMarkExactly();
        }
        target.m_negative = negative && ! target.isZero();
    };

    BigInteger quotient, rest;
    load (quotient, q, divisorNegative != dividendNegative);
    load (rest, r, dividendNegative);
    remainder.swapWith (rest);
    // When the caller passes this object as the remainder, the remainder is kept and the quotient
    // is dropped.
    if (&remainder != this)
        swapWith (quotient);
}

BigInteger& BigInteger::operator/= (const BigInteger& other)
{
    BigInteger remainder;
    divideBy (other, remainder);
    return *this;
}

BigInteger& BigInteger::operator%= (const BigInteger& other)
{
    BigInteger remainder;
    divideBy (other, remainder);
    // divideBy has left the quotient here; the swap replaces it with the remainder, which may be
    // negative for a negative dividend.
    swapWith (remainder);
    return *this;
}

// The bitwise operators combine magnitudes and do not look at the signs; this object's flag stays
// as it was.
BigInteger& BigInteger::operator|= (const BigInteger& other)
{
    if (other.m_highestBit >= 0)
    {
        const size_t n = static_cast<size_t> (other.m_highestBit >> 5);
        ensureSize (n);
        for (size_t i = 0; i <= n; ++i)
            m_words[i] |= other.m_words[i];
        m_highestBit = std::max (m_highestBit, other.m_highestBit);
        setHighestBitMarkExactly();
    }
    return *this;
}

BigInteger& BigInteger::operator&= (const BigInteger& other)
{
    const size_t common = std::min (m_numAllocatedWords, other.m_numAllocatedWords);
    // Words the other number has no storage for count as zero there, so they are cleared here.
    for (size_t i = other.m_numAllocatedWords; i < m_numAllocatedWords; ++i)
        m_words[i] = 0;
    for (size_t i = 0; i < common; ++i)
        m_words[i] &= other.m_words[i];
    m_highestBit = std::min (m_highestBit, other.m_highestBit);
    setHighestBitMarkExactly();
    return *this;
}

BigInteger& BigInteger::operator^= (const BigInteger& other)
{
    if (other.m_highestBit >= 0)
    {
        const size_t n = static_cast<size_t> (other.m_highestBit >> 5);
        ensureSize (n);
        for (size_t i = 0; i <= n; ++i)
            m_words[i] ^= other.m_words[i];
        m_highestBit = std::max (m_highestBit, other.m_highestBit);
        // Equal top bits cancel out, so the mark may have to drop a long way, down to none for x
        // ^= x.
        setHighestBitMarkExactly();
    }
    return *this;
}

BigInteger& BigInteger::operator++()
{
    return *this += BigInteger (1);
}

BigInteger& BigInteger::operator--()
{
    return *this -= BigInteger (1);
}

BigInteger BigInteger::operator++ (int)
{
    BigInteger before (*this);
    ++*this;
    return before;
}

BigInteger BigInteger::operator-- (int)
{
    BigInteger before (*this);
    --*this;
    return before;
}

BigInteger BigInteger::operator-() const
{
    BigInteger b (*this);
    b.negate();
    return b;
}

// The binary forms copy the left operand and apply the compound operator, so the rules for signs
// and a zero divisor carry over.
BigInteger BigInteger::operator+ (const BigInteger& other) const { BigInteger b (*this); return b += other; }
BigInteger BigInteger::operator- (const BigInteger& other) const { BigInteger b (*this); return b -= other; }
BigInteger BigInteger::operator* (const BigInteger& other) const { BigInteger b (*this); return b *= other; }
BigInteger BigInteger::operator/ (const BigInteger& other) const { BigInteger b (*this); return b /= other; }
BigInteger BigInteger::operator% (const BigInteger& other) const { BigInteger b (*this); return b %= other; }
BigInteger BigInteger::operator| (const BigInteger& other) const { BigInteger b (*this); return b |= other; }
BigInteger BigInteger::operator& (const BigInteger& other) const { BigInteger b (*this); return b &= other; }
BigInteger BigInteger::operator^ (const BigInteger& other) const { BigInteger b (*this); return b ^= other; }

int BigInteger::compareAbsolute (const BigInteger& other) const noexcept
{
    // Compares exact top bits, because the marks may be loose and would give a wrong order. With
    // equal lengths the first differing word from the top decides.
    const int h1 = getHighestBit(), h2 = other.getHighestBit();
    if (h1 != h2)
        return h1 > h2 ? 1 : -1;
    for (int i = h1 >> 5; i >= 0 && h1 >= 0; --i)
        if (m_words[i] != other.m_words[i])
            return m_words[i] > other.m_words[i] ? 1 : -1;
    return 0;
}

int BigInteger::compare (const BigInteger& other) const noexcept
{
    const bool negative = isNegative(), otherNegative = other.isNegative();
    if (negative != otherNegative)
        return negative ? -1 : 1;
    const int c = compareAbsolute (other);
    // Among negatives the larger magnitude is the smaller number: -5 against -3 gives -1.
    return negative ? -c : c;
}

BigInteger BigInteger::findGreatestCommonDivisor (BigInteger n) const
{
    // Euclid on the magnitudes with division steps throughout (a subtraction loop can run for
    // as many steps as the quotient is large).
    BigInteger m (*this);
    m.m_negative = false;
    n.m_negative = false;
    while (! n.isZero())
    {
        BigInteger r;
        // m now holds a quotient that is not needed; the two swaps leave the old n in m and the
        // remainder in n. For 12 and 18 the pairs run (18, 12), (12, 6), (6, 0), giving 6. If n is
        // zero from the start, the magnitude of this number is returned.
        m.divideBy (n, r);
        m.swapWith (n);
        n.swapWith (r);
    }
    return m;
}

void BigInteger::exponentModulo (const BigInteger& exponent, const BigInteger& modulus)
{
    // Copied because the modulus may be this object, which is overwritten below. A zero modulus
    // gives 1.
    BigInteger m (modulus);
    m.m_negative = false;
    if (m.isZero())
    {
        *this = BigInteger (1);
        return;
    }

    BigInteger base (*this);
    base %= m;
    if (base.isNegative())
        base += m;

    // The exponent is copied for the same reason, and its magnitude alone is used.
    BigInteger e (exponent);
    e.m_negative = false;

    *this = BigInteger (1);
    *this %= m; // a modulus of one leaves 0
    const int highest = e.getHighestBit();
    // Square and multiply from the lowest bit, reducing after each product so that the numbers
    // stay below the square of m. Example, 3^5 mod 7: bit 0 gives 3, the base goes 3, 2, 4, and
    // bit 2 gives 3 * 4 = 12, which is 5.
    for (int bit = 0; bit <= highest; ++bit)
    {
        if (e[bit])
        {
            *this *= base;
            *this %= m;
        }
        // The square after the last bit would not be used.
        if (bit < highest)
        {
            base *= base;
            base %= m;
        }
    }
}

void BigInteger::inverseModulo (const BigInteger& modulus)
{
    // No inverse is computed for a modulus of one or less; the result is zero.
    if (modulus.isNegative() || modulus.isZero() || modulus.isOne())
    {
        clear();
        return;
    }

    BigInteger a (*this);
    a %= modulus;
    if (a.isNegative())
        a += modulus;

    // Extended Euclid: (oldR, r) walk the remainders, (oldS, s) the coefficients of a.
    BigInteger oldR (a), r (modulus), oldS (1), s (0);
    // Each round keeps oldR equal to oldS * a modulo the modulus, so when oldR ends as 1, oldS is
    // the inverse. For 3 modulo 7, oldS runs 1, 0, 1, -2, and -2 + 7 = 5; indeed 3 * 5 = 15 leaves
    // 1.
    while (! r.isZero())
    {
        BigInteger q (oldR), rest;
        q.divideBy (r, rest);

        oldR.swapWith (r);
        r.swapWith (rest);

        BigInteger nextS (oldS - q * s);
        oldS.swapWith (s);
        s.swapWith (nextS);
    }

    if (! oldR.isOne())
    {
        clear(); // a shared factor: no inverse
        return;
    }

    // The coefficient may be negative, so it is brought into 0..modulus - 1.
    oldS %= modulus;
    if (oldS.isNegative())
        oldS += modulus;
    swapWith (oldS);
}

//==============================================================================================
// Text and bytes

String BigInteger::toString (int base, int minimumNumCharacters) const
{
    int bitsPerDigit;
    switch (base)
    {
        case 2: bitsPerDigit = 1; break;
        case 8: bitsPerDigit = 3; break;
        case 16: bitsPerDigit = 4; break;
        case 10: bitsPerDigit = 0; break;
        default:
            logAssertion (sourceName, 948);
            return {};
    }

    // Digits come out lowest first and are turned round at the end.
    std::string reversed;
    BigInteger v (*this);
    v.m_negative = false;
    if (bitsPerDigit > 0)
    {
        for (;;)
        {
            const uint32_t digit = v.getBitRangeAsInt (0, bitsPerDigit);
            if (! v.isZero())
                v >>= bitsPerDigit;
            // A zero digit ends the loop only when nothing is left above it, so inner zeros are
            // kept: 0x10 yields 0, then 1, then stops.
            if (digit == 0 && v.isZero())
                break;
            reversed += "0123456789abcdef"[digit];
        }
    }
    else
    {
        // Nine decimal digits per division step.
        const BigInteger billion (static_cast<uint32_t> (1000000000u));
        while (! v.isZero())
        {
            BigInteger r;
            v.divideBy (billion, r);
            uint32_t chunk = r.m_words[0];
            // While higher digits remain, the chunk must give all nine digits, zeros included:
            // 1000000005 splits into 5, written with eight zeros, and 1. The topmost chunk stops
            // at its last non-zero digit.
            for (int i = 0; i < 9 && (chunk != 0 || ! v.isZero()); ++i)
            {
                reversed += static_cast<char> ('0' + chunk % 10);
                chunk /= 10;
            }
        }
    }

    const std::string digits (reversed.rbegin(), reversed.rend());
    // Zero has produced no digits, so its text comes from the padding alone. The minus sign is
    // added afterwards and does not count towards the minimum width.
    String text = String (CharPointer_UTF8 (digits.c_str())).paddedLeft ('0', minimumNumCharacters);
    if (isNegative())
        text = "-" + text;
    return text;
}

void BigInteger::parseString (StringRef text, int base)
{
    clear();
    CharPointer_UTF8 t = text.text;
    while (CharacterFunctions::isWhitespace (*t))
        ++t;
    // The sign is noted but not stepped over; the digit loops skip characters that are not digits
    // of the base. It is applied at the end, since the loops build a magnitude.
    const bool negative = *t == '-';

    if (base == 2 || base == 8 || base == 16)
    {
        const int bitsPerDigit = base == 2 ? 1 : (base == 8 ? 3 : 4);
        while (! t.isEmpty())
        {
            // The cast turns a negative result into a huge number, so a single comparison with the
            // base rejects it.
            const auto digit = static_cast<uint32_t> (CharacterFunctions::getHexDigitValue (t.getAndAdvance()));
            if (digit < static_cast<uint32_t> (base))
            {
                if (! isZero())
                    *this <<= bitsPerDigit;
                m_words[0] |= digit;
                // A zero value has no mark yet, so the mark must cover word 0 before it is
                // tightened, or the new digit would go unseen.
                if (m_highestBit < 31)
                    m_highestBit = 31;
                setHighestBitMarkExactly();
            }
        }
    }
    else if (base == 10)
    {
        // Digits collect in 32-bit chunks of up to nine; each chunk is one multiply-add.
        uint32_t chunk = 0, scale = 1;
        // Computes value * scale + chunk in one pass. For 12345678901 the first flush stores
        // 123456789, and the last one multiplies by 100 and adds 1. A scale of 1 means no digits
        // are waiting.
        const auto flush = [this, &chunk, &scale] {
            if (scale == 1)
                return;
            // One word above the current top is included to receive the final carry.
            const size_t last = static_cast<size_t> (std::max (m_highestBit, 0) >> 5) + 1;
            ensureSize (last);
            uint64_t carry = chunk;
            for (size_t i = 0; i <= last; ++i)
            {
                carry += static_cast<uint64_t> (m_words[i]) * scale;
                m_words[i] = static_cast<uint32_t> (carry);
                carry >>= 32;
            }
            m_highestBit = static_cast<int> (last * 32 + 31);
            setHighestBitMarkExactly();
            chunk = 0;
            scale = 1;
        };
        while (! t.isEmpty())
        {
            const wchar_t c = t.getAndAdvance();
            if (c >= '0' && c <= '9')
            {
                chunk = chunk * 10 + static_cast<uint32_t> (c - '0');
                scale *= 10;
                if (scale == 1000000000u)
                    flush();
            }
        }
        // Adds the last digits when their number is not a multiple of nine.
        flush();
    }

    m_negative = negative && ! isZero();
}

MemoryBlock BigInteger::toMemoryBlock() const
{
    // Rounds up to whole bytes: highest bit 7 gives 1, 8 gives 2, and zero (-1) gives an empty
    // block. Bytes run from the lowest up, and the sign is not stored.
    const int numBytes = (getHighestBit() + 8) >> 3;
    MemoryBlock block (static_cast<size_t> (numBytes), false);
    for (int i = 0; i < numBytes; ++i)
        block[static_cast<size_t> (i)] = static_cast<unsigned char> (getBitRangeAsInt (i * 8, 8));
    return block;
}

void BigInteger::loadFromMemoryBlock (const MemoryBlock& data)
{
    clear();
    const size_t numBytes = data.getSize();
    // Starting with the last, most significant byte lets the storage reach its size at the first
    // set bits. Leading zero bytes add nothing, and the result is not negative because clear
    // dropped the sign.
    for (size_t i = numBytes; i-- > 0;)
        for (int bit = 0; bit < 8; ++bit)
            setBit (static_cast<int> (i * 8) + bit, ((data[i] >> bit) & 1) != 0);
}

OutputStream& operator<< (OutputStream& stream, const BigInteger& value)
{
    // The minimum width of one makes zero print a digit.
    return stream << value.toString (10, 1);
}
} // namespace ostrel
