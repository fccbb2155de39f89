#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

/** The appointed-string requests from outside the audio thread: a fixed ring of 4096 entries that
    any number of producers push to and the audio thread alone pops from. Nothing ever grows it,
    nobody waits on it: a push into a full ring drops the request and returns false, and the first
    such drop is logged, once. */
class AppointedRequestQueue
{
public:
    static constexpr std::size_t capacity = 4096;

    struct Request
    {
        std::int8_t string = 0;
        std::int16_t fret = -1;
        std::int64_t wallClockMs = 0;
    };

    AppointedRequestQueue() noexcept;

    /** Any thread but the audio thread: queues a request; false when the ring is full (the request
        is dropped; only the first drop is logged). */
    bool push (const Request& r) noexcept;

    /** Audio thread (single consumer): takes the oldest request; false when empty. */
    bool pop (Request& r) noexcept;

    /** Drops every queued request (the consumer's side). */
    void drain() noexcept;

    /** Requests dropped because the ring was full, since construction. */
    std::int64_t droppedCount() const noexcept { return dropped.load (std::memory_order_relaxed); }

private:
    struct Cell
    {
        std::atomic<std::uint64_t> sequence { 0 };
        Request request;
    };

    std::array<Cell, capacity> cells;
    alignas (64) std::atomic<std::uint64_t> tail { 0 };   // next position to push
    alignas (64) std::atomic<std::uint64_t> head { 0 };   // next position to pop
    std::atomic<std::int64_t> dropped { 0 };
    std::atomic<bool> fullReported { false };
};
