#include "link/link_watch.h"

void CLinkWatch::Check(Clock::time_point now) {
    if (!m_port.IsOpen() || m_trouble == Trouble::DeviceGone) {
        return; // a device that has gone stays gone until the port closes
    }
    if (!m_port.CheckDevice()) {
        Report(Trouble::DeviceGone, kDeviceGone,
               "the device on " + m_port.Where() +
                   " has gone (unplugged, ended, or its terminal hung up); nothing more will come from it");
        return;
    }
    const auto since = m_poller.AnswerAwaitedSince();
    if (!since) {
        Report(Trouble::None, {}, {});
        return;
    }
    const auto waited = now - *since;
    if (m_trouble == Trouble::None && waited >= kAnswerWait) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(waited).count();
        Report(Trouble::NoAnswer, kNoAnswer,
               "no answer from the device on " + m_port.Where() +
                   ": the start byte 0xF5 has had no acknowledgement for " + std::to_string(seconds) + " s");
    } else if (waited < kAnswerWait) {
        Report(Trouble::None, {}, {}); // a new start since: it has its own time to answer
    }
}

void CLinkWatch::OnPortClosed() {
    Report(Trouble::None, {}, {});
}

void CLinkWatch::Report(Trouble trouble, std::u16string_view status, const std::string& reason) {
    if (trouble != m_trouble) {
        m_trouble = trouble;
        m_listener.OnLinkStatus(status, reason);
    }
}
