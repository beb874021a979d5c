#pragma once
// Reads from a receive queue as the Windows ReadFile reads a serial device: the five time-outs
// decide how long a read waits, and with abort-on-error a line error stops reads until the error
// state is cleared. Shared by every serial device whose bytes wait in a CReceiveQueue.

#include "platform/receive_queue.h"
#include "platform/serial_device.h"

#include <cstdint>
#include <span>

namespace platform {

// False for the one setting Windows refuses: all three read time-outs at MAXDWORD.
bool ReadTimeoutsValid(const CommTimeouts& timeouts);

// True while abort-on-error holds a line error that the program has read up to and not cleared.
bool ReadErrorLatched(CReceiveQueue& queue, bool abortOnError);

// Takes up to buffer.size() bytes; false when the line has gone and everything was read, or when
// abort-on-error stopped the read at an error. bytesRead counts what was taken either way.
bool ReadWithTimeouts(CReceiveQueue& queue, const CommTimeouts& timeouts, bool abortOnError,
                      std::span<std::uint8_t> buffer, std::uint32_t& bytesRead);

} // namespace platform
