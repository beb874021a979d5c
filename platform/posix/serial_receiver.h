#pragma once
// From open to close, a thread of its own reads the device into the receive queue, whatever the
// program's thread is doing: a terminal's own buffer holds only a couple of seconds at 115200
// baud, and bytes the line delivers while it is full are lost.

#include "platform/receive_queue.h"
#include "platform/serial_device.h"

#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class CSerialReceiver {
public:
    // Borrows the descriptor, which must stay open until the receiver is gone.
    CSerialReceiver(int fd, std::size_t capacity);
    ~CSerialReceiver();
    CSerialReceiver(const CSerialReceiver&) = delete;
    CSerialReceiver& operator=(const CSerialReceiver&) = delete;

    // False when the thread could not be started.
    bool Start();
    CReceiveQueue& Queue() { return m_queue; }
    // Discards what the driver and the queue hold, as one step against the reading thread.
    bool Purge();

private:
    void Run();
    // Reads what the driver holds; false once the device has gone.
    bool ReadAvailable();
    void MarkLineErrors();

    const int m_fd;
    int m_wake = -1; // an eventfd: written once to end the thread
    CReceiveQueue m_queue;
    std::mutex m_reading; // held across each read and each purge, so none falls between them
    std::vector<std::uint8_t> m_scratch;
    bool m_counting = false; // the driver counts line errors
    LineErrorCounts m_baseline{};
    std::thread m_thread;
};

} // namespace platform
