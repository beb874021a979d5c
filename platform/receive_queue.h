#pragma once
// The receive queue of a serial device: bytes that the line delivered and nobody has read yet,
// filled by a reader of the device and emptied by the program. Line errors and the end of the
// line are events in the stream: each becomes visible only once the bytes received before it have
// been taken, so nothing received before a fault is lost to it.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>

namespace platform {

class CReceiveQueue {
public:
    using Clock = std::chrono::steady_clock;

    // At most `capacity` bytes wait; memory is taken as bytes arrive and given back as they go.
    explicit CReceiveQueue(std::size_t capacity) : m_capacity(capacity) {}

    // The reader's side. Bytes that do not fit are dropped and a receive overrun (kCeRxOver) is
    // marked where they would have been.
    void Push(std::span<const std::uint8_t> bytes);
    // Error flags (the Windows CE_ values) that belong after the bytes pushed so far.
    void MarkErrors(std::uint32_t flags);
    // The line has gone: nothing follows the bytes pushed so far.
    void End();

    struct Status {
        std::size_t queued = 0;
        std::uint32_t errors = 0; // flags of the error marks the taker has passed
        bool drained = false;     // the line has gone and every byte has been taken
    };
    // The state as one consistent view; `clearErrors` takes the reported flags away.
    Status Query(bool clearErrors);

    struct Taken {
        std::size_t count = 0;
        Status status;
    };
    // Takes bytes in order. With `stopAtErrors` nothing is taken past an error mark, and nothing
    // at all while passed errors are not cleared.
    Taken Take(std::span<std::uint8_t> into, bool stopAtErrors);
    // Discards every waiting byte; error marks among them count as passed.
    void Purge();
    // Waits until bytes wait, an error is passed, or the line has gone; false when the deadline
    // came first. Clock::time_point::max() waits as long as it takes.
    bool WaitUntil(Clock::time_point deadline);

private:
    struct Mark {
        std::uint64_t offset; // the number of bytes in the stream before the event
        std::uint32_t flags;
    };

    void PassMarks();
    Status StatusNow() const;
    bool Ready() const { return !m_bytes.empty() || m_errors != 0 || m_ended; }

    const std::size_t m_capacity;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::uint8_t> m_bytes; // grows and shrinks in small blocks
    std::deque<Mark> m_marks;
    std::uint64_t m_pushed = 0; // bytes ever queued
    std::uint64_t m_taken = 0;  // bytes ever taken or purged
    std::uint32_t m_errors = 0;
    bool m_ended = false;
};

} // namespace platform
