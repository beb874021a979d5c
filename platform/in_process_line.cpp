#include "platform/in_process_line.h"

#include "platform/timed_read.h"

#include <algorithm>
#include <utility>

namespace platform {

namespace {

// What a serial port reports before anyone set it: 9600 baud, 8 data bits, no parity, one stop bit.
Dcb PowerOnSettings() {
    Dcb dcb;
    dcb.BaudRate = 9600;
    dcb.Flags = Dcb::fBinary | 0x0010U | 0x1000U; // DTR and RTS on while open
    dcb.ByteSize = 8;
    dcb.Parity = Dcb::kNoParity;
    dcb.StopBits = Dcb::kOneStopBit;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    return dcb;
}

bool Carried(const Dcb& dcb) {
    return dcb.BaudRate != 0 && dcb.ByteSize >= 5 && dcb.ByteSize <= 8 && dcb.Parity <= Dcb::kSpaceParity &&
           dcb.StopBits <= Dcb::kTwoStopBits;
}

} // namespace

CInProcessLine::CInProcessLine(std::u16string name, std::size_t capacity)
    : m_name(std::move(name)), m_toProgram(capacity) {}

void CInProcessLine::Send(std::span<const std::uint8_t> bytes) {
    const std::lock_guard lock(m_mutex); // held, so that a detach cannot come between
    if (m_attached) {
        m_toProgram.Push(bytes);
    }
}

std::vector<std::uint8_t> CInProcessLine::Receive(Clock::time_point deadline) {
    std::unique_lock lock(m_mutex);
    m_written.wait_until(lock, deadline, [this] { return !m_fromProgram.empty() || m_stopped; });
    return std::exchange(m_fromProgram, {});
}

void CInProcessLine::Stop() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_toProgram.End();
    }
    m_written.notify_all();
}

bool CInProcessLine::Attach() {
    const std::lock_guard lock(m_mutex);
    return !std::exchange(m_attached, true);
}

void CInProcessLine::Detach() {
    const std::lock_guard lock(m_mutex);
    m_attached = false;
    m_toProgram.Purge();
    m_toProgram.Query(true);
}

void CInProcessLine::Write(std::span<const std::uint8_t> bytes) {
    {
        const std::lock_guard lock(m_mutex);
        m_fromProgram.insert(m_fromProgram.end(), bytes.begin(), bytes.end());
    }
    m_written.notify_all();
}

std::unique_ptr<CInProcessPort> CInProcessPort::Open(std::shared_ptr<CInProcessLine> line) {
    if (!line || !line->Attach()) {
        return nullptr;
    }
    return std::unique_ptr<CInProcessPort>(new CInProcessPort(std::move(line)));
}

CInProcessPort::CInProcessPort(std::shared_ptr<CInProcessLine> line)
    : m_line(std::move(line)), m_settings(PowerOnSettings()) {}

CInProcessPort::~CInProcessPort() {
    m_line->Detach();
}

bool CInProcessPort::GetCommState(Dcb& dcb) const {
    dcb = m_settings;
    return true;
}

bool CInProcessPort::SetCommState(const Dcb& dcb) {
    if (!Carried(dcb)) {
        return false;
    }
    if ((dcb.Flags & Dcb::fAbortOnError) != 0 && (m_settings.Flags & Dcb::fAbortOnError) == 0) {
        m_line->Received().Query(true); // errors from before do not stop reads
    }
    m_settings = dcb;
    return true;
}

bool CInProcessPort::SetCommTimeouts(const CommTimeouts& timeouts) {
    if (!ReadTimeoutsValid(timeouts)) {
        return false;
    }
    m_timeouts = timeouts;
    return true;
}

bool CInProcessPort::ClearCommError(std::uint32_t* errors, ComStat* status) {
    const CReceiveQueue::Status queue = m_line->Received().Query(true);
    if (queue.drained) {
        return false;
    }
    if (errors != nullptr) {
        *errors = queue.errors;
    }
    if (status != nullptr) {
        status->cbInQue = static_cast<std::uint32_t>(std::min<std::size_t>(queue.queued, kMaxDword));
        status->cbOutQue = 0; // the device takes every byte as it is written
    }
    return true;
}

bool CInProcessPort::ReadFile(std::span<std::uint8_t> buffer, std::uint32_t& bytesRead) {
    const bool abortOnError = (m_settings.Flags & Dcb::fAbortOnError) != 0;
    return ReadWithTimeouts(m_line->Received(), m_timeouts, abortOnError, buffer, bytesRead);
}

bool CInProcessPort::WriteFile(std::span<const std::uint8_t> bytes, std::uint32_t& bytesWritten) {
    bytesWritten = 0;
    const bool abortOnError = (m_settings.Flags & Dcb::fAbortOnError) != 0;
    if (ReadErrorLatched(m_line->Received(), abortOnError)) {
        return false;
    }
    const std::span<const std::uint8_t> put = bytes.first(std::min<std::size_t>(bytes.size(), kMaxDword));
    m_line->Write(put);
    bytesWritten = static_cast<std::uint32_t>(put.size());
    return true;
}

bool CInProcessPort::PurgeComm(std::uint32_t flags) {
    if ((flags & kPurgeRxClear) != 0) {
        m_line->Received().Purge();
    }
    return true; // nothing written waits, so the other flags have nothing to do
}

} // namespace platform
