#pragma once

#include "BigInteger.h"
#include "RefCountObject.h"

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace ostrel
{
/** The 64-bit Mersenne Twister (MT19937-64 with its published parameters) and draws derived
    from its output.

    A generator object is for one thread at a time. The process-wide shared generator
    (`getSharedInstance`, seeded from the system on first request) serialises its draws with a
    lock of its own, so any thread may draw from it. */
class MT19937 : public RefCountObject
{
public:
    static constexpr int stateSize = 312;

    /** Seeded from the system: the random device, else getrandom, else the time and process ids. */
    MT19937();
    explicit MT19937 (uint64_t seed);
    MT19937 (const uint64_t* key, size_t keyLength);

    /** The process-wide generator, created on first request and kept until the process ends. */
    static RefCountHolder<MT19937> getSharedInstance();

    void set_seed();
    void set_seed (uint64_t seed);
    /** keyLength must be at least 1. */
    void set_seed_array (const uint64_t* key, size_t keyLength);

    uint64_t next_uint64();
    /** Bit 63 of one output. */
    bool next_bool();
    /** One output shifted right by one. */
    int64_t next_int63();
    /** Uniform in 0 to bound - 1 (bound at least 1; 0 is taken as 1). */
    uint64_t next_uint64_in_range (uint64_t bound);
    /** In [0, 1]. */
    double next_double_yy();
    /** In [0, 1). */
    double next_double_yn();
    /** In (0, 1). */
    double next_double_nn();
    /** length random bytes: one output per 8 bytes, then one more for the tail (drawn even
        when there is no tail). */
    void fill_bits_randomly (unsigned char* buffer, size_t length);
    /** Replaces bitCount bits of value from fromBit upwards with random bits. */
    void fill_bits_randomly (BigInteger& value, int fromBit, int bitCount);

private:
    uint64_t nextRaw() noexcept;
    void generateBlock() noexcept;
    void seedFromSystem();
    std::unique_lock<std::mutex> lockIfShared();

    uint64_t m_state[stateSize];
    int m_index = stateSize + 1;
    std::mutex* m_sharedLock = nullptr;
};

/** Milliseconds since 1 January 1970. */
uint64_t _get_seed_from_time_();
/** (process id << 32) | parent process id. */
uint64_t _get_seed_from_pid_();
/** Reads count 64-bit values from the file at path into buffer; false when it cannot (the
    caller then seeds another way). */
bool _get_seed_from_device_ (const char* path, uint64_t* buffer, size_t count);
} // namespace ostrel
