#include "link/capture_poller.h"

#include <algorithm>
#include <cstring>
#include <string>

void CCapturePoller::Begin() {
    if (!m_port.IsOpen()) {
        m_window.ShowMessage(u"Open port first");
        return;
    }
    m_port.PurgeReceive();
    m_framer.DropHeld(); // whatever was held, a partial frame included, went with the purge
    if (m_phase == Phase::Timed) {
        m_port.SetRate(CSerialPort::kBaudRate); // the request goes at the default rate
    }
    m_phase = m_timedWanted ? Phase::AwaitGrant : Phase::Default;
    if (!(m_timedWanted ? WriteBytes(kTimedRequest) : m_port.WriteByte(kStartByte) == 1)) {
        m_phase = Phase::Default;
        m_window.ShowMessage(u"Write to port failed.");
        return;
    }
    m_answerMayFollow = m_handshakeDone && !m_timedWanted;
    m_grantDeadline = std::chrono::steady_clock::now() + kGrantWait;
    m_grantSize = 0;
    m_answerAwaitedSince = std::chrono::steady_clock::now();
    // The timer starts before the reset; its first tick comes only after Begin returns.
    m_window.SetTimer(kTimerId, kTimerPeriodMs);
    m_framer.Begin(); // the classic sink resets the controller and shows the panel blank
}

void CCapturePoller::Tick() {
    if (m_phase == Phase::AwaitGrant) {
        AwaitGrant();
        return;
    }
    if (m_phase == Phase::Timed) {
        if (DrainTimed() > 0) {
            m_framer.EndTick();
        }
        return;
    }
    if (!m_handshakeDone) {
        AwaitAcknowledgement();
        return;
    }
    // Views draw once, after the tick's frames: repaints come only between ticks.
    if (Drain() > 0) {
        m_framer.EndTick();
    }
}

// Bounded: a backlog never keeps the window from repainting or answering a click for long.
std::size_t CCapturePoller::Drain() {
    const auto deadline = std::chrono::steady_clock::now() + m_tickBudget;
    std::size_t taken = 0;
    do {
        for (std::size_t i = 0; i < kFramesPerClockCheck; ++i, ++taken) {
            if (!ProcessFrame()) {
                return taken;
            }
        }
    } while (std::chrono::steady_clock::now() < deadline);
    return taken;
}

void CCapturePoller::Stop() {
    m_window.KillTimer(kTimerId);
    m_answerAwaitedSince.reset(); // nothing reads the answer now
}

void CCapturePoller::AwaitAcknowledgement() {
    if (m_port.BytesWaiting() == 0) {
        return;
    }
    std::array<std::uint8_t, 1> byte{};
    if (m_port.Read(byte) != 1 || byte[0] != kAcknowledgeByte) {
        return; // anything before the acknowledgement is dropped, one byte a tick
    }
    Connected();
}

void CCapturePoller::Connected() {
    m_answerAwaitedSince.reset();
    // No tick may run while the box is up: frames wait in the receive queue until it is closed.
    m_window.KillTimer(kTimerId);
    m_window.ShowMessage(u"Connected.");
    m_handshakeDone = true;
    m_window.SetTimer(kTimerId, kTimerPeriodMs);
}

// Hands the next whole frame to the sinks; false when none waits, even after reading the port.
bool CCapturePoller::ProcessFrame() {
    return (m_framer.HasFrame() || Refill()) && m_framer.TakeFrame();
}

// Reads what the port holds into the framer; true when a whole frame is held then.
bool CCapturePoller::Refill() {
    const std::size_t waiting = m_port.BytesWaiting(); // a failed query reports 0 and ends the drain
    const std::size_t count = std::min({waiting, m_chunk.size(), m_framer.Room()});
    if (count > 0) {
        const std::uint32_t got = m_port.Read(std::span(m_chunk).first(count));
        m_framer.Feed(DropRepeatedAcknowledgement(std::span(m_chunk).first(std::min<std::size_t>(got, count))));
    }
    return m_framer.HasFrame();
}

// After a repeated start the device's 0x5F comes first; any other first byte begins a frame.
std::span<const std::uint8_t> CCapturePoller::DropRepeatedAcknowledgement(std::span<const std::uint8_t> bytes) {
    if (!m_answerMayFollow || bytes.empty()) {
        return bytes;
    }
    m_answerMayFollow = false;
    m_answerAwaitedSince.reset(); // whatever came, the device is talking
    return bytes.front() == kAcknowledgeByte ? bytes.subspan(1) : bytes;
}

bool CCapturePoller::WriteBytes(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [this](std::uint8_t byte) { return m_port.WriteByte(byte) == 1; });
}

// Waits in the tick, never blocking the window. A grant switches the rate and starts the timed
// stream; no grant, a wrong one or a rate the port refuses: the default start, as without asking.
void CCapturePoller::AwaitGrant() {
    while (m_grantSize < m_grant.size() && m_port.BytesWaiting() > 0) {
        std::array<std::uint8_t, 1> byte{};
        if (m_port.Read(byte) != 1) {
            break;
        }
        if (m_grantSize > 0 || byte[0] == kTimedRequest[0]) { // bytes before the grant are dropped
            m_grant.at(m_grantSize++) = byte[0];
        }
    }
    const bool whole = m_grantSize == m_grant.size();
    if (!whole && std::chrono::steady_clock::now() < m_grantDeadline) {
        return;
    }
    const bool granted = whole && m_grant[1] == kTimedRequest[1] && m_grant[2] == kTimedRequest[2] && m_grant[3] >= 1 &&
                         m_grant[3] <= kTimedRequest[3] && m_grant[4] <= kTimedRequest[4];
    static constexpr std::array<std::uint8_t, 3> kTimedStart = {kTimedStartByte, kTimedStartByte, kTimedStartByte};
    if (granted && m_port.SetRate(m_grant[4] == 1 ? kTimedRate : CSerialPort::kBaudRate) && WriteBytes(kTimedStart)) {
        m_phase = Phase::Timed;
        m_decoder.emplace(static_cast<ITimedLinkSink&>(*this));
        if (m_handshakeDone) {
            m_answerAwaitedSince.reset();
        } else {
            Connected();
        }
        return;
    }
    StartDefault();
}

void CCapturePoller::StartDefault() {
    m_phase = Phase::Default;
    m_port.SetRate(CSerialPort::kBaudRate);
    m_port.PurgeReceive();
    if (m_port.WriteByte(kStartByte) != 1) {
        m_window.ShowMessage(u"Write to port failed.");
        return;
    }
    m_answerMayFollow = m_handshakeDone;
    m_answerAwaitedSince = std::chrono::steady_clock::now();
}

// Bounded like Drain; the decoder hands whole transfers to the framer as it finds them.
std::size_t CCapturePoller::DrainTimed() {
    m_timedTransfers = 0;
    const auto deadline = std::chrono::steady_clock::now() + m_tickBudget;
    do {
        const std::size_t count = std::min<std::size_t>(m_port.BytesWaiting(), m_chunk.size());
        if (count == 0) {
            break;
        }
        const std::uint32_t got = m_port.Read(std::span(m_chunk).first(count));
        m_decoder->Feed(std::span(m_chunk).first(std::min<std::size_t>(got, count)));
    } while (std::chrono::steady_clock::now() < deadline);
    return m_timedTransfers;
}

void CCapturePoller::OnTransfer(const TimedTransfer& transfer, bool fourBit) {
    m_framer.TakeTransfer(transfer, fourBit);
    ++m_timedTransfers;
}

namespace {
std::u16string Widened(const std::string& text) {
    return {text.begin(), text.end()};
}
} // namespace

void CCapturePoller::OnLoss(const TimedLinkLoss& loss) {
    static constexpr std::uint64_t kNsPerUs = 1000;
    m_framer.ReportLoss(loss.transfers, std::uint64_t{loss.firstUs} * kNsPerUs);
    ++m_timedTransfers;
    m_window.ShowLinkNote(Widened("The device lost " + std::to_string(loss.transfers) + " transfers at " +
                                  std::to_string(loss.firstUs / kNsPerUs) + " ms"));
}

void CCapturePoller::OnFramesLost(std::uint32_t frames) {
    m_window.ShowLinkNote(Widened("The line lost " + std::to_string(frames) + " timed frames"));
}
