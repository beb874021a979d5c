#include "tests/firmware/i2c_capture_rig.h"

#include <algorithm>

namespace tessary_test {

namespace {

constexpr std::uint64_t kMs = 1'000'000;
constexpr std::uint8_t kStart = 0xF5;
constexpr std::uint8_t kAcknowledge = 0x5F;

} // namespace

CI2cCaptureRig::CI2cCaptureRig(const I2cHostOptions& options, const std::vector<std::uint8_t>& eeprom)
    : m_host(options), m_capture(TESSARY_FIRMWARE_ELF), m_reference{kAcknowledge},
      m_decoder(m_host.ExpanderAddress(), *FindExpanderLayout(options.d0Rs4 ? "d0-rs4" : "standard"), *this) {
    if (!IsLoaded()) {
        return;
    }
    m_capture.SetLine(BusLine::ModeStrap, false);
    m_capture.SetLine(kSdaPin, true); // the pull-ups hold an idle bus high
    m_capture.SetLine(kSclPin, true);
    if (!eeprom.empty()) {
        m_capture.WriteEeprom(eeprom);
    }
    m_capture.RunUntilNs(1 * kMs);
    m_capture.Receive(kStart);
}

bool CI2cCaptureRig::RunUntilNs(std::uint64_t ns) {
    constexpr std::uint64_t kSliceNs = 5 * kMs;
    constexpr std::uint64_t kStepNs = 100'000;
    // A run ends on a free bus: a byte's frames go to the line at the byte after it or the stop.
    while ((m_host.NowNs() < ns || m_host.InTransaction()) && m_capture.IsRunning()) {
        m_host.RunUntilNs(m_host.NowNs() < ns ? std::min(ns, m_host.NowNs() + kSliceNs) : m_host.NowNs() + kStepNs);
        m_capture.Play(m_host.TakePins());
        for (const I2cChange& change : m_host.TakeChanges()) {
            m_decoder.Change(change);
        }
    }
    return m_capture.IsRunning();
}

bool CI2cCaptureRig::Drain() {
    // The last byte's frames are made after its last clock, which may be the last thing played.
    m_capture.RunUntilNs(m_capture.NowNs() + 1 * kMs);
    return m_capture.RunUntilQuiet(5 * kMs);
}

std::vector<std::uint8_t> CI2cCaptureRig::Expected() {
    std::vector<std::uint8_t> expected{kAcknowledge};
    const std::vector<std::uint8_t>& frames = m_host.LcdFrames();
    expected.insert(expected.end(), frames.begin(), frames.end());
    return expected;
}

std::vector<std::uint8_t> CI2cCaptureRig::Reference() {
    m_decoder.Flush();
    return m_reference;
}

void CI2cCaptureRig::OnCycle(const BusCycle& cycle) {
    m_encoder.Cycle(cycle.rs, cycle.rw, cycle.dataLines, m_reference);
}

} // namespace tessary_test
