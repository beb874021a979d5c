#include "link/capture_poller.h"

#include <algorithm>
#include <cstring>
#include <string>

void CCapturePoller::Begin() {
    if (!m_port.IsOpen()) {
        m_window.ShowMessage(u"Open port first");
        return;
    }
    const bool ending = m_phase == Phase::Timed;
    if (!(ending ? EndTimedLink() : SendStart())) {
        m_window.ShowMessage(u"Write to port failed.");
        return;
    }
    // The timer starts before the reset; its first tick comes only after Begin returns.
    m_window.SetTimer(kTimerId, kTimerPeriodMs);
    m_framer.Begin(); // the classic sink resets the controller and shows the panel blank
}

// The request for the timed link, or the start byte; false when the port took neither.
bool CCapturePoller::SendStart() {
    m_port.PurgeReceive();
    m_framer.DropHeld(); // whatever was held, a partial frame included, went with the purge
    if (m_phase != Phase::Default) {
        m_port.SetRate(CSerialPort::kBaudRate); // the request and the start byte go at the default rate
    }
    m_phase = m_timedWanted ? Phase::AwaitGrant : Phase::Default;
    if (!(m_timedWanted ? WriteBytes(kTimedRequest) : m_port.WriteByte(kStartByte) == 1)) {
        m_phase = Phase::Default;
        return false;
    }
    m_answerMayFollow = m_handshakeDone && !m_timedWanted;
    m_phaseDeadline = std::chrono::steady_clock::now() + kGrantWait;
    m_grantSize = 0;
    m_answerAwaitedSince = std::chrono::steady_clock::now();
    return true;
}

// A device on the timed link reads only the running rate: 0xF5 goes at it, and the port goes back
// to the default rate once the byte has left, in time for the device's 0x5F.
bool CCapturePoller::EndTimedLink() {
    if (m_port.WriteByte(kStartByte) != 1) {
        return false;
    }
    m_port.SetRate(CSerialPort::kBaudRate);
    m_port.PurgeReceive(); // the rest of the timed stream, read at the wrong rate or not
    m_framer.DropHeld();
    m_decoder.reset();
    m_phase = Phase::EndTimed;
    m_phaseDeadline = std::chrono::steady_clock::now() + kEndWait;
    m_answerAwaitedSince = std::chrono::steady_clock::now();
    return true;
}

void CCapturePoller::Tick() {
    switch (m_phase) {
    case Phase::AwaitGrant:
        AwaitGrant();
        return;
    case Phase::Timed:
        if (DrainTimed() > 0) {
            m_framer.EndTick();
        }
        WatchTimedStart();
        return;
    case Phase::EndTimed:
        AwaitEndOfTimedLink();
        return;
    case Phase::FallBack:
        if (std::chrono::steady_clock::now() >= m_phaseDeadline) {
            StartDefault();
        }
        return;
    case Phase::Default:
        break;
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
    if (m_phase == Phase::Timed) {
        // Left on the timed link, the device would not hear the next start at the default rate.
        m_port.WriteByte(kStartByte);
        m_port.SetRate(CSerialPort::kBaudRate);
        m_decoder.reset();
        m_phase = Phase::Default;
    }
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
    bool whole = false;
    while (!whole && m_port.BytesWaiting() > 0) {
        std::array<std::uint8_t, 1> byte{};
        if (m_port.Read(byte) != 1) {
            break;
        }
        whole = TakeGrantByte(byte[0]);
    }
    if (!whole && std::chrono::steady_clock::now() < m_phaseDeadline) {
        return;
    }
    const bool granted = whole && m_grant[3] >= 1 && m_grant[3] <= kTimedRequest[3] && m_grant[4] <= kTimedRequest[4];
    static constexpr std::array<std::uint8_t, 3> kTimedStart = {kTimedStartByte, kTimedStartByte, kTimedStartByte};
    if (granted && m_port.SetRate(m_grant[4] == 1 ? kTimedRate : CSerialPort::kBaudRate) && WriteBytes(kTimedStart)) {
        StartTimed();
        return;
    }
    StartDefault();
}

// Bytes before the grant are dropped, default frames of a device that was running included: a
// grant begins with 0xF6 "TL", and a byte that breaks that head starts the search over.
bool CCapturePoller::TakeGrantByte(std::uint8_t byte) {
    static constexpr std::size_t kHead = 3;
    if (m_grantSize < kHead && byte != kTimedRequest.at(m_grantSize)) {
        m_grantSize = byte == kTimedRequest[0] ? 1 : 0;
        m_grant[0] = byte;
        return false;
    }
    m_grant.at(m_grantSize++) = byte;
    return m_grantSize == m_grant.size();
}

void CCapturePoller::StartTimed() {
    m_phase = Phase::Timed;
    m_decoder.emplace(static_cast<ITimedLinkSink&>(*this));
    m_timedFrameSeen = false;
    m_phaseDeadline = std::chrono::steady_clock::now() + kFirstFrameWait;
    m_framer.TimedLinkStarted();
    if (m_handshakeDone) {
        m_answerAwaitedSince.reset();
    } else {
        Connected();
    }
}

// No valid frame since the timed start: the device did not switch, or the line does not carry the
// rate. Back to the default rate; the device, if it switched, falls back itself before 0xF5 goes.
void CCapturePoller::WatchTimedStart() {
    if (m_timedFrameSeen || std::chrono::steady_clock::now() < m_phaseDeadline) {
        return;
    }
    m_decoder.reset();
    m_port.SetRate(CSerialPort::kBaudRate);
    m_phase = Phase::FallBack;
    m_phaseDeadline = std::chrono::steady_clock::now() + kFallBackWait;
    m_window.ShowLinkNote(u"The device sent nothing on the timed link: the default link follows");
}

// The device answers the 0xF5 that ended the timed link with 0x5F and goes on with the default
// stream: that answers the new start too, unless the timed link is asked for again.
void CCapturePoller::AwaitEndOfTimedLink() {
    bool answered = false;
    while (!answered && m_port.BytesWaiting() > 0) {
        std::array<std::uint8_t, 1> byte{};
        if (m_port.Read(byte) != 1) {
            break;
        }
        answered = byte[0] == kAcknowledgeByte; // the end of the timed stream, read at this rate, goes
    }
    if (!answered && std::chrono::steady_clock::now() < m_phaseDeadline) {
        return;
    }
    if (!answered || m_timedWanted) {
        m_phase = Phase::Default; // at the default rate already
        if (!SendStart()) {
            m_window.ShowMessage(u"Write to port failed.");
        }
        return;
    }
    m_phase = Phase::Default;
    m_answerMayFollow = false;
    m_answerAwaitedSince.reset();
}

void CCapturePoller::StartDefault() {
    if (m_phase != Phase::Default) {
        m_port.SetRate(CSerialPort::kBaudRate);
    }
    m_phase = Phase::Default;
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
