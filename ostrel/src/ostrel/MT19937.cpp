/*
 * Generates 64-bit Mersenne Twister output and shapes it into booleans, ranges, doubles and random
 * bits. Seeding fills the state and puts the index at its end, so the next draw first renews the
 * whole block; each draw then scrambles one word and moves the index on. The public draws take the
 * shared lock and rely on nextRaw, which must not lock, because std::mutex is not recursive.
 */
#include "MT19937.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace ostrel
{
namespace
{
    constexpr int middleOffset = 156;
    constexpr uint64_t matrixA = 0xB5026F5AA96619E9ull;
    constexpr uint64_t upperMask = 0xFFFFFFFF80000000ull;
    constexpr uint64_t lowerMask = 0x7FFFFFFFull;
} // namespace

uint64_t _get_seed_from_time_()
{
    using namespace std::chrono;
    return static_cast<uint64_t> (duration_cast<milliseconds> (system_clock::now().time_since_epoch()).count());
}

uint64_t _get_seed_from_pid_()
{
    return (static_cast<uint64_t> (static_cast<uint32_t> (::getpid())) << 32) | static_cast<uint32_t> (::getppid());
}

bool _get_seed_from_device_ (const char* path, uint64_t* buffer, size_t count)
{
    const int fd = ::open (path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;

    auto* bytes = reinterpret_cast<unsigned char*> (buffer);
    size_t wanted = count * sizeof (uint64_t), got = 0;
    while (got < wanted)
    {
        // A read may return fewer bytes than asked for, so the loop goes on from where it stopped.
        // End of file or a real error leaves got short and the result false, with the buffer
        // perhaps partly filled.
        const ssize_t n = ::read (fd, bytes + got, wanted - got);
        if (n > 0)
            got += static_cast<size_t> (n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    ::close (fd);
    return got == wanted;
}

MT19937::MT19937()
{
    set_seed();
}

MT19937::MT19937 (uint64_t seed)
{
    set_seed (seed);
}

MT19937::MT19937 (const uint64_t* key, size_t keyLength)
{
    set_seed_array (key, keyLength);
}

RefCountHolder<MT19937> MT19937::getSharedInstance()
{
    static std::mutex sharedLock;
    static const RefCountHolder<MT19937> instance = [] {
        RefCountHolder<MT19937> generator (new MT19937());
        // Set after the constructor has seeded the generator, which therefore ran without a lock.
        // No other thread can see the object until this static initialiser has finished.
        generator->m_sharedLock = &sharedLock;
        return generator;
    }();
    return instance;
}

std::unique_lock<std::mutex> MT19937::lockIfShared()
{
    // A private generator gets an empty unique_lock, which owns nothing and unlocks nothing.
    return m_sharedLock != nullptr ? std::unique_lock<std::mutex> (*m_sharedLock) : std::unique_lock<std::mutex>();
}

void MT19937::set_seed()
{
    auto lock = lockIfShared();
    seedFromSystem();
}

void MT19937::seedFromSystem()
{
    // The random device first; where it cannot be read the kernel's getrandom, and only where
    // that fails too the time and the process ids. Seeding never ends the process.
    uint64_t key[4];
    if (_get_seed_from_device_ ("/dev/urandom", key, 4))
    {
        set_seed_array (key, 4);
        return;
    }

    size_t got = 0;
    auto* bytes = reinterpret_cast<unsigned char*> (key);
    while (got < sizeof (key))
    {
        const ssize_t n = ::getrandom (bytes + got, sizeof (key) - got, 0);
        if (n > 0)
            got += static_cast<size_t> (n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    if (got == sizeof (key))
    {
        set_seed_array (key, 4);
        return;
    }

    const uint64_t fallback[2] = { _get_seed_from_time_(), _get_seed_from_pid_() };
    set_seed_array (fallback, 2);
}

// Takes no lock, because nextRaw and seedFromSystem call it with the shared lock already held.
void MT19937::set_seed (uint64_t seed)
{
    m_state[0] = seed;
    // Adding i keeps a seed of 0 from giving an all-zero state: word 1 then becomes 1.
    for (int i = 1; i < stateSize; ++i)
        m_state[i] = 6364136223846793005ull * (m_state[i - 1] ^ (m_state[i - 1] >> 62)) + static_cast<uint64_t> (i);
    m_index = stateSize;
}

void MT19937::set_seed_array (const uint64_t* key, size_t keyLength)
{
    if (keyLength == 0)
    {
        set_seed (19650218ull);
        return;
    }

    set_seed (19650218ull);
    size_t i = 1, j = 0;
    // The longer of state and key sets the number of steps, so every key word is used and every
    // state word is mixed. A key of 4 words is repeated over 312 steps.
    for (size_t k = std::max (static_cast<size_t> (stateSize), keyLength); k > 0; --k)
    {
        m_state[i] = (m_state[i] ^ ((m_state[i - 1] ^ (m_state[i - 1] >> 62)) * 3935559000370003845ull)) + key[j] + j;
        if (++i >= static_cast<size_t> (stateSize))
        {
            // Word 0 stands in as the predecessor of word 1 when the index wraps, so the chain
            // runs on unbroken.
            m_state[0] = m_state[stateSize - 1];
            i = 1;
        }
        if (++j >= keyLength)
            j = 0;
    }
    // Here i carries on from the first pass and is not reset; after 312 steps it is 2.
    for (int k = stateSize - 1; k > 0; --k)
    {
        m_state[i] = (m_state[i] ^ ((m_state[i - 1] ^ (m_state[i - 1] >> 62)) * 2862933555777941757ull)) - i;
        if (++i >= static_cast<size_t> (stateSize))
        {
            m_state[0] = m_state[stateSize - 1];
            i = 1;
        }
    }
    // Guarantees a state that is not all zero, from which the recurrence could produce nothing but
    // zeros.
    m_state[0] = 1ull << 63;
    m_index = stateSize;
}

void MT19937::generateBlock() noexcept
{
    for (int k = 0; k < stateSize; ++k)
    {
        // Joins the top 33 bits of one word to the low 31 bits of the next. The update is in place
        // and must run upwards: from k = 156 on, the word at k + 156 wraps round to one already
        // renewed in this pass, as k = 200 uses word 44.
        const uint64_t y = (m_state[k] & upperMask) | (m_state[(k + 1) % stateSize] & lowerMask);
        m_state[k] = m_state[(k + middleOffset) % stateSize] ^ (y >> 1) ^ ((y & 1) != 0 ? matrixA : 0);
    }
    m_index = 0;
}

uint64_t MT19937::nextRaw() noexcept
{
    if (m_index >= stateSize)
    {
        if (m_index == stateSize + 1)
            set_seed (5489ull);
        generateBlock();
    }

    uint64_t y = m_state[m_index++];
    // These steps change only the returned copy; the stored word stays as the recurrence needs it.
    y ^= (y >> 29) & 0x5555555555555555ull;
    y ^= (y << 17) & 0x71D67FFFEDA60000ull;
    y ^= (y << 37) & 0xFFF7EEE000000000ull;
    y ^= y >> 43;
    return y;
}

uint64_t MT19937::next_uint64()
{
    auto lock = lockIfShared();
    return nextRaw();
}

bool MT19937::next_bool()
{
    return (next_uint64() >> 63) != 0;
}

int64_t MT19937::next_int63()
{
    return static_cast<int64_t> (next_uint64() >> 1);
}

uint64_t MT19937::next_uint64_in_range (uint64_t bound)
{
    if (bound == 0)
        bound = 1;
    // The limit is a multiple of bound, so each remainder is equally likely. For bound 10, 2^64 -
    // 1 leaves 5, so the limit lies 5 below it and the few draws from there up are thrown away.
    const uint64_t limit = ~(~0ull % bound);
    auto lock = lockIfShared();
    for (;;)
    {
        const uint64_t r = nextRaw();
        if (r < limit)
            return r % bound;
    }
}

double MT19937::next_double_yy()
{
    double scale;
    // The bit pattern of a double just above 2^-53, so that the largest 53-bit draw, 2^53 - 1,
    // rounds to exactly 1.0.
    const uint64_t bits = 0x3CA0000000000001ull;
    std::memcpy (&scale, &bits, sizeof (scale));
    return static_cast<double> (next_uint64() >> 11) * scale;
}

double MT19937::next_double_yn()
{
    // The divisor is 2^53, so the largest result is 1 - 2^-53.
    return static_cast<double> (next_uint64() >> 11) * (1.0 / 9007199254740992.0);
}

double MT19937::next_double_nn()
{
    // The added half keeps the result off both ends: it runs from 2^-53 to 1 - 2^-53.
    return (static_cast<double> (next_uint64() >> 12) + 0.5) * (1.0 / 4503599627370496.0);
}

void MT19937::fill_bits_randomly (unsigned char* buffer, size_t length)
{
    auto lock = lockIfShared();
    size_t i = 0;
    for (; i + 8 <= length; i += 8)
    {
        const uint64_t r = nextRaw();
        std::memcpy (buffer + i, &r, 8);
    }
    const uint64_t tail = nextRaw();
    std::memcpy (buffer + i, &tail, length & 7);
}

void MT19937::fill_bits_randomly (BigInteger& value, int fromBit, int bitCount)
{
    if (bitCount <= 0 || fromBit < 0)
        return;

    auto lock = lockIfShared();
    value.setBit (fromBit + bitCount - 1); // grow once to the final size
    // Single bits lead up to a 32-bit boundary, then whole words follow, then the rest from the
    // top down. For fromBit 30 and bitCount 40 these are bits 30 and 31, the word from 32 to 63,
    // and bits 69 down to 64, taking nine draws.
    while ((fromBit & 31) != 0 && bitCount > 0)
    {
        value.setBit (fromBit++, (nextRaw() >> 63) != 0);
        --bitCount;
    }
    while (bitCount >= 32)
    {
        value.setBitRangeAsInt (fromBit, 32, static_cast<uint32_t> (nextRaw()));
        fromBit += 32;
        bitCount -= 32;
    }
    while (--bitCount >= 0)
        value.setBit (fromBit + bitCount, (nextRaw() >> 63) != 0);
}
} // namespace ostrel
