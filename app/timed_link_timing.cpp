#include "app/timed_link_timing.h"

namespace {

TimingSettings TimedLinkSettings() {
    TimingSettings settings;
    settings.powerOnNs = std::nullopt;
    settings.resolutionNs = CTimedLinkTiming::kResolutionNs;
    return settings;
}

BusCycle CycleAt(const BusTransfer& bus, std::uint8_t dataLines, std::uint64_t timeNs) {
    return BusCycle{.rs = bus.rs,
                    .rw = bus.rw,
                    .dataLines = dataLines,
                    .eRiseNs = timeNs,
                    .eFallNs = timeNs,
                    .addressSetNs = timeNs,
                    .dataSetNs = timeNs};
}

} // namespace

CTimedLinkTiming::CTimedLinkTiming(const CCapturePoller& poller, CTimingMarks& marks)
    : m_poller(poller), m_checker(TimedLinkSettings(), nullptr, &marks) {}

void CTimedLinkTiming::OnCaptureBegin() {
    m_checker.Restart();
    m_judging = false;
    m_stoppedAtLoss = false;
}

void CTimedLinkTiming::OnTransfer(std::span<const std::uint8_t> /*frame*/, bool eightBit,
                                  const TimedTransfer& transfer) {
    if (m_stoppedAtLoss || !transfer.timeNs || !m_poller.IsTimedLinkActive()) {
        return;
    }
    m_judging = true;
    const BusTransfer& bus = transfer.transfer;
    if (eightBit) {
        m_checker.OnCycle(CycleAt(bus, bus.value, *transfer.timeNs));
        return;
    }
    m_checker.OnCycle(CycleAt(bus, static_cast<std::uint8_t>(bus.value & 0xF0U), *transfer.timeNs));
    m_checker.OnCycle(CycleAt(bus, static_cast<std::uint8_t>((bus.value & 0x0FU) << 4U), *transfer.timeNs));
}

void CTimedLinkTiming::OnLoss(std::uint32_t /*transfers*/, std::uint64_t /*firstNs*/) {
    m_stoppedAtLoss = m_judging;
    m_judging = false;
}

std::string CTimedLinkTiming::Summary() const {
    std::string text = m_checker.Summary();
    if (m_stoppedAtLoss) {
        text += "Not judged after the device lost transfers.\n";
    }
    return text;
}
